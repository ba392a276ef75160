// Reloading the history list with 1,000 records, as the main window does after an intake (the
// row count changes) and after a choice (same row count); and the memory each record costs.
// Prints median times and bytes per record.

#include "bundle.h"
#include "categoryinfo.h"
#include "categoryselectrow.h"
#include "categoryservice.h"
#include "historycatgorydd.h"
#include "historytableview.h"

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
#include <memory>
#include <unistd.h>

namespace {

constexpr int recordCount = 1000;
constexpr int runs = 21;
// The main window keeps this thumbnail (device pixels) of each record's first page.
const QSize thumbnailSize(96, 128);

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A one-page document with text and shapes, rendered at 600 x 800 pixels.
QImage renderedFirstPage(const QString &folder)
{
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
    const double dpi = 72.0 * std::min(600.0 / box.width(), 800.0 / box.height());
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    if (!image.is_valid())
        return {};
    return QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(),
                  image.height(), image.bytes_per_row(), QImage::Format_ARGB32)
        .copy();
}

CategoryInfoPtr makeRecord(int finder, const QImage &page)
{
    auto record = CategoryInfoPtr::create();
    record->title = QStringLiteral("Quarterly%20Report%20%1.pdf").arg(finder);
    record->url = QUrl(QStringLiteral("file:///home/user/Documents/") + record->title);
    record->size = 1'000'000 + finder;
    record->originalSize = record->size;
    record->finder = finder;
    record->afterURL = QUrl(QStringLiteral("file:///tmp/output%1.pdf").arg(finder));
    record->afterSize = 400'000 + finder;
    record->images = page.scaled(thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return record;
}

qint64 recordBytes(const CategoryInfo &record)
{
    return qint64(sizeof(CategoryInfo)) + record.images.sizeInBytes()
        + record.title.capacity() * qint64(sizeof(QChar))
        + record.url.toString().size() * qint64(sizeof(QChar))
        + (record.afterURL ? record.afterURL->toString().size() * qint64(sizeof(QChar)) : 0);
}

class Controller : public CategorySelectRow
{
public:
    Controller()
        : model({}, [](qint64) {})
    {
        model.selectRow = this;
        view.setModel(&model);
        view.resize(449, 640);
    }

    // The main window's reloadCategoryTableView() then initData(): copy, filter, reload, select,
    // and the paint that follows.
    double reload()
    {
        QElapsedTimer timer;
        timer.start();
        model.categories = store.cates;
        model.searchFiles(model.keywords);
        view.reloadData();
        view.selectRow(int(current_row));
        const QPixmap shot = view.grab();
        const double ms = timer.nsecsElapsed() / 1e6;
        return shot.isNull() ? -1 : ms;
    }

    CategoryService store;
    HistoryCatgoryDD model;
    HistoryTableView view;
};

} // namespace

int main(int argc, char **argv)
{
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

    Controller controller;
    controller.view.show();
    // Warm up: fonts, theme, the "PDF" image and the first layout are not what is measured.
    controller.store.cates.append(makeRecord(0, page));
    controller.reload();

    const qint64 before = residentBytes();
    for (int i = 1; i < recordCount; ++i)
        controller.store.cates.append(makeRecord(i, page));
    const qint64 afterRecords = residentBytes();
    controller.current_row = controller.store.cates.size() - 1;
    controller.reload();
    const qint64 afterLoad = residentBytes();

    QList<double> intake;
    QList<double> choice;
    for (int run = 0; run < runs; ++run) {
        // A new record: the row count changes and the list is reset.
        controller.store.cates.append(makeRecord(int(controller.store.cates.size()), page));
        controller.current_row = controller.store.cates.size() - 1;
        intake.append(controller.reload());
        // A choice: same row count, every row announced as changed.
        controller.current_row = run % 8;
        choice.append(controller.reload());
    }

    qint64 fieldBytes = 0;
    for (const CategoryInfoPtr &record : std::as_const(controller.store.cates))
        fieldBytes += recordBytes(*record);
    const qint64 count = controller.store.cates.size();

    out << "history list, " << count << " records, view " << controller.view.width() << "x"
        << controller.view.height() << " at pixel ratio " << controller.view.devicePixelRatioF()
        << ", " << runs << " runs\n";
    out << "  reload after an intake (reset):       median " << QString::number(median(intake), 'f', 2)
        << " ms (target < 50 ms)\n";
    out << "  reload after a choice (same count):   median " << QString::number(median(choice), 'f', 2)
        << " ms (target < 50 ms)\n";
    out << "  record, thumbnail " << thumbnailSize.width() << "x" << thumbnailSize.height()
        << " + fields:     " << fieldBytes / count << " bytes (target <= 262144)\n";
    out << "  resident growth per record, made:     " << (afterRecords - before) / (recordCount - 1)
        << " bytes\n";
    out << "  resident growth per record, shown:    " << (afterLoad - before) / (recordCount - 1)
        << " bytes (target <= 262144)\n";
    return 0;
}
