// What theme lookups cost on the GUI thread, against the shipped theme: a lookup within a styling
// pass, the first lookup of a pass (the file read again), a pass after the file changed (read and
// parsed), and one pass styling 1,000 list rows (three lookups a row). Prints medians.

#include "base/bundle.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int runs = 21;
constexpr int rowCount = 1000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A styling pass lasts until control returns to the event loop.
void endPass()
{
    QCoreApplication::processEvents();
}

double microseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // A copy of the built bundle's property lists, so that its theme can be changed.
    QTemporaryDir bundle;
    const QString built = QStringLiteral(BENCH_BUNDLE_DIR);
    const QString theme = bundle.path() + QStringLiteral("/Contents/Resources/BrimlowUI.plist");
    bool copied = QDir().mkpath(bundle.path() + QStringLiteral("/Contents/Resources"));
    for (const QString &name : {QStringLiteral("/Contents/Info.plist"),
                                QStringLiteral("/Contents/Resources/BrimlowSetting.plist"),
                                QStringLiteral("/Contents/Resources/BrimlowUI.plist")})
        copied = copied && QFile::copy(built + name, bundle.path() + name);
    if (!copied) {
        std::fprintf(stderr, "bench_theme: the built bundle's property lists could not be copied\n");
        return 1;
    }
    Bundle::setFolder(bundle.path());
    if (Theme::table().isEmpty()) {
        std::fprintf(stderr, "bench_theme: the theme could not be read\n");
        return 1;
    }
    const QString key = QStringLiteral("category_title_unselect_font");
    const QStringList rowKeys = {QStringLiteral("category_title_unselect_font"),
                                 QStringLiteral("category_size_text_unselect_font"),
                                 QStringLiteral("category_select_font")};

    QList<double> inPass;
    QList<double> firstOfPass;
    QList<double> afterChange;
    QList<double> rows;
    double checksum = 0;
    for (int run = 0; run < runs; ++run) {
        endPass();
        QElapsedTimer timer;
        timer.start();
        checksum += Theme::entry(key).size;
        firstOfPass.append(microseconds(timer));

        constexpr int lookups = 1000;
        timer.restart();
        for (int i = 0; i < lookups; ++i)
            checksum += Theme::entry(key).size;
        inPass.append(microseconds(timer) / lookups);

        endPass();
        timer.restart();
        for (int row = 0; row < rowCount; ++row) {
            for (const QString &rowKey : rowKeys)
                checksum += Theme::color(rowKey).redF();
        }
        rows.append(microseconds(timer) / 1000.0);

        // A changed file: one byte of trailing white space more, so it is parsed again.
        {
            QFile file(theme);
            if (!file.open(QIODevice::Append) || file.write("\n") != 1) {
                std::fprintf(stderr, "bench_theme: the theme could not be changed\n");
                return 1;
            }
        }
        endPass();
        timer.restart();
        checksum += Theme::entry(key).size;
        afterChange.append(microseconds(timer));
    }

    out << "theme lookups on the GUI thread, " << runs << " runs (checksum " << checksum << ")\n";
    out << "  lookup within a styling pass:         median " << QString::number(median(inPass), 'f', 2)
        << " us\n";
    out << "  first lookup of a pass (file read):   median "
        << QString::number(median(firstOfPass), 'f', 1) << " us\n";
    out << "  first lookup after a change (parse):  median "
        << QString::number(median(afterChange), 'f', 1) << " us\n";
    out << "  one pass styling " << rowCount << " rows (3 lookups each): median "
        << QString::number(median(rows), 'f', 2) << " ms (target well under 50 ms)\n";
    return 0;
}
