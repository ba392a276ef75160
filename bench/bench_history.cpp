// The history list with 1,000 records, on the real model, view and delegate (offscreen):
// - reload: the model set on the view again, the last row selected, the view laid out and painted;
// - intake: one record appended, selected and painted, as after a drop;
// - choice: another row selected and painted, as after a click;
// and the heap each record costs, made and shown. Prints min / median / max of repeated runs and
// exits 1 when a median or the memory misses its target.

#include "base/bundle.h"
#include "history/historymodel.h"
#include "history/historyrecord.h"
#include "ui/historytableview.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

namespace {

// Counts the warm-up record too: main appends record 0 first and then 1 to 999, which is why the
// per-record figures divide by recordCount - 1.
constexpr int recordCount = 1000;
// Odd, so that the sorted runs have a true middle: index 21 / 2 = 10 has ten values on each side.
constexpr int runs = 21;
constexpr double timeTargetMs = 50;
constexpr qint64 bytesPerRecordTarget = 256 * 1024;
// The main window keeps this thumbnail (device pixels) of each record's first page.
const QSize thumbnailSize(96, 128);

// Small blocks are counted in uordblks, large ones that malloc maps on their own in hblkhd;
// without the second, a big image buffer could go unseen.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// A one-page document with text and shapes, rendered at 600 x 800 pixels.
QImage renderedFirstPage(const QString &folder)
{
    // The inner block ends the painter and then the writer, which completes the PDF on disk before
    // poppler opens it.
    const QString path = folder + QStringLiteral("/page.pdf");
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (int line = 0; line < 40; ++line)
            painter.drawText(400, 600 + line * 300, QStringLiteral("Quarterly figures, line %1").arg(line));
        painter.fillRect(QRect(400, 13000, 6000, 3000), QColor(40, 90, 160));
    }
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->pages() < 1)
        return {};
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    // The smaller ratio makes the whole page fit. A4 is about 595 x 842 points: 600 / 595 = 1.01
    // and 800 / 842 = 0.95, so about 68 dpi and 565 x 800 pixels.
    const double dpi = 72.0 * std::min(600.0 / box.width(), 800.0 / box.height());
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    if (!image.is_valid())
        return {};
    // This QImage constructor only borrows the pixels, which belong to the local poppler image;
    // copy() gives the result its own before they are freed.
    return QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(),
                  image.height(), image.bytes_per_row(), QImage::Format_ARGB32)
        .copy();
}

HistoryRecordPtr makeRecord(int number, const QImage &page)
{
    auto record = HistoryRecordPtr::create();
    // arg() replaces only the lowest-numbered marker, %1, so the %20 escapes survive: number 7
    // gives "Quarterly%20Report%207.pdf".
    record->title = QStringLiteral("Quarterly%20Report%20%1.pdf").arg(number);
    record->url = QUrl(QStringLiteral("file:///home/user/Documents/") + record->title);
    record->originalSize = 1'000'000 + number;
    record->afterURL = QUrl(QStringLiteral("file:///tmp/output%1.pdf").arg(number));
    record->afterSize = 400'000 + number;
    // Scaling gives each record its own pixels, at most 96 x 128 x 4 = 49,152 bytes, so the heap
    // figures include a thumbnail per record instead of one shared page.
    record->images = page.scaled(thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return record;
}

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

// Takes the list by value because it sorts it. The list must not be empty.
Spread spreadOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.first(), values.at(values.size() / 2), values.last()};
}

// Milliseconds for `work` and the paint that shows it; -1 when nothing could be painted.
double timed(HistoryTableView &view, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // grab() lays out and paints at once, inside the timed span. An ordinary repaint would wait
    // for the event loop, which main never runs.
    const QPixmap shot = view.grab();
    const double ms = timer.nsecsElapsed() / 1e6;
    return shot.isNull() ? -1 : ms;
}

class Report
{
public:
    explicit Report(QTextStream &out)
        : m_out(out)
    {
    }

    void time(const char *name, const QList<double> &values)
    {
        const Spread spread = spreadOf(values);
        // A failed paint is timed as -1 and sorts first, so the minimum reveals it: twenty runs of
        // 10 ms and one of -1 have a good median but still miss.
        const bool met = spread.min >= 0 && spread.median < timeTargetMs;
        m_out << "  " << QString::fromLatin1(name).leftJustified(10) << "median "
              << QString::number(spread.median, 'f', 2) << " ms  (min "
              << QString::number(spread.min, 'f', 2) << " / median "
              << QString::number(spread.median, 'f', 2) << " / max "
              << QString::number(spread.max, 'f', 2) << ")  target < " << timeTargetMs << " ms  "
              << verdict(met) << "\n";
    }

    // Without a target the figure is only printed and cannot change the exit code.
    void bytes(const char *name, qint64 perRecord, bool hasTarget)
    {
        m_out << "  " << QString::fromLatin1(name).leftJustified(26) << perRecord << " bytes";
        if (hasTarget)
            m_out << "  target <= " << bytesPerRecordTarget << "  "
                  << verdict(perRecord <= bytesPerRecordTarget);
        m_out << "\n";
    }

    bool allMet() const { return m_allMet; }

private:
    // Also records the outcome: after one miss m_allMet stays false, whatever follows.
    QString verdict(bool met)
    {
        m_allMet = m_allMet && met;
        return met ? QStringLiteral("ok") : QStringLiteral("MISSED");
    }

    QTextStream &m_out;
    bool m_allMet = true;
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bundle::setFolder(QStringLiteral(BENCH_BUNDLE_DIR));
    QTextStream out(stdout);

    QTemporaryDir folder;
    const QImage page = renderedFirstPage(folder.path());
    if (page.isNull()) {
        std::fprintf(stderr, "bench_history: the first page could not be rendered\n");
        return 1;
    }

    HistoryModel model;
    HistoryTableView view;
    view.setModel(&model);
    view.resize(449, 640);
    view.show();
    // Warm up: fonts, theme and the first layout are not what is measured.
    model.appendRecord(makeRecord(0, page));
    timed(view, [&] { view.selectRow(0); });

    // Taken after the warm-up, so the view, the fonts and record 0 are not charged to the 999
    // records that follow.
    const qint64 before = heapInUse();
    QList<HistoryRecordPtr> made;
    for (int i = 1; i < recordCount; ++i)
        made.append(makeRecord(i, page));
    const qint64 afterMade = heapInUse();
    QElapsedTimer fillTimer;
    fillTimer.start();
    for (const HistoryRecordPtr &record : std::as_const(made))
        model.appendRecord(record);
    const double fillMs = timed(view, [&] { view.selectRow(model.rowCount() - 1); })
        + fillTimer.nsecsElapsed() / 1e6;
    // Drops the list's storage and its references, so the next reading counts what the model and
    // view hold.
    made.clear();
    const qint64 afterShown = heapInUse();

    QList<double> reload;
    QList<double> intake;
    QList<double> choice;
    for (int run = 0; run < runs; ++run) {
        // Detaching the model and painting the empty view happen outside the timer, so reload
        // times only the way back from an empty list.
        view.setModel(nullptr);
        view.grab();
        reload.append(timed(view, [&] {
            view.setModel(&model);
            view.selectRow(model.rowCount() - 1);
        }));
        // Made before the timer starts, so that scaling the thumbnail does not count as intake.
        // The store's size serves as the next unused number.
        const HistoryRecordPtr record = makeRecord(int(model.store().records.size()), page);
        intake.append(timed(view, [&] {
            model.appendRecord(record);
            view.selectRow(model.rowCount() - 1);
        }));
        // Cycles through rows 0 to 7. Intake has just selected the last row, so the selection
        // really changes in each run.
        choice.append(timed(view, [&] { view.selectRow(run % 8); }));
    }

    out << "history list, " << model.rowCount() << " records, view " << view.width() << "x"
        << view.height() << " at pixel ratio " << view.devicePixelRatioF() << ", " << runs
        << " runs\n";
    const QImage &thumbnail = model.store().records.first()->images;
    out << "  record: thumbnail " << thumbnail.width() << "x" << thumbnail.height() << ", "
        << thumbnail.sizeInBytes() << " bytes\n";
    out << "  first fill of " << recordCount - 1 << " records, one insert each: "
        << QString::number(fillMs, 'f', 2) << " ms\n";
    Report report(out);
    report.time("reload", reload);
    report.time("intake", intake);
    report.time("choice", choice);
    report.bytes("heap per record, made:", (afterMade - before) / (recordCount - 1), false);
    // Measured from the same start as the line above, so it includes making the records as well as
    // what showing them adds; only this total is held to the target.
    report.bytes("heap per record, shown:", (afterShown - before) / (recordCount - 1), true);
    out.flush();
    return report.allMet() ? 0 : 1;
}
