// Whether the window stays responsive while it takes a dropped document: a real main window
// (offscreen) receives a real drop for each document of the bench set, and a 1 ms timer on the
// main thread records the longest gap between its ticks from the drop until the request has
// ended and the first page is on screen. The main thread should never be busy for more than
// 50 ms, whatever the document. Also prints when the page was shown and when the report came.
// The bench set is generated unless files are named on the command line.
//
//   bench_drop [file.pdf ...]

#include "benchdocuments.h"
#include "base/bundle.h"
#include "base/workingfolder.h"
#include "mainwindow/mainwindow.h"
#include "ui/droparea.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

constexpr double stallLimitMs = 50.0;
constexpr int requestTimeoutMs = 170000;

QTextStream out(stdout);


struct Outcome
{
    double dropMs = -1;       // inside the drop event's delivery
    double stallMs = 0;       // longest gap between timer ticks, drop delivery included
    double stallAtMs = 0;     // when that gap ended, from the drop
    double pageShownMs = -1;
    double reportMs = -1;
};

// Delivers a drag-enter and a drop of `path` to the window's drop target and follows the request.
Outcome dropAndFollow(MainWindow &window, DropArea &target, const QString &path)
{
    Outcome outcome;
    QElapsedTimer clock;
    bool ended = false;
    bool shown = false;
    QEventLoop loop;
    const auto quitWhenDone = [&] {
        if (ended && shown)
            loop.quit();
    };
    const QMetaObject::Connection endConnection =
        QObject::connect(&window, &MainWindow::requestEnded, &loop, [&] {
            outcome.reportMs = clock.nsecsElapsed() / 1e6;
            ended = true;
            quitWhenDone();
        });
    const QMetaObject::Connection shownConnection =
        QObject::connect(&window, &MainWindow::pageShown, &loop, [&] {
            if (outcome.pageShownMs < 0)
                outcome.pageShownMs = clock.nsecsElapsed() / 1e6;
            shown = true;
            quitWhenDone();
        });

    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - lastTick) / 1e6;
        if (gap > outcome.stallMs) {
            outcome.stallMs = gap;
            outcome.stallAtMs = now / 1e6;
        }
        lastTick = now;
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);

    ticker.start();
    deadline.start(requestTimeoutMs);
    clock.start();
    QCoreApplication::sendEvent(&target, &enter);
    QCoreApplication::sendEvent(&target, &drop);
    outcome.dropMs = clock.nsecsElapsed() / 1e6;
    if (!enter.isAccepted() || !drop.isAccepted()) {
        outcome.dropMs = -1;
        ended = true;
        shown = true;
    }
    if (!(ended && shown))
        loop.exec();
    // The tick after the last event of the request closes the last gap.
    if (ended && shown && ticker.isActive()) {
        QEventLoop closing;
        QObject::connect(&ticker, &QTimer::timeout, &closing, &QEventLoop::quit);
        closing.exec();
    }
    ticker.stop();
    QObject::disconnect(endConnection);
    QObject::disconnect(shownConnection);
    return outcome;
}

QString milliseconds(double value)
{
    return value < 0 ? QStringLiteral("--") : QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        out << "bench_drop: no temporary folder\n";
        return 1;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimlow PDF Compressor"));
    QApplication::setOrganizationName(QStringLiteral("Brimlow"));
    Bundle::setFolder(QStringLiteral(BENCH_BUNDLE_DIR));
    if (!WorkingFolder::ensureExists()) {
        out << "bench_drop: the working folder cannot be created\n";
        return 1;
    }

    const QList<Document> documents = benchDocuments(app.arguments().mid(1), home.path());
    if (documents.isEmpty()) {
        out << "bench_drop: the bench set could not be written\n";
        return 1;
    }

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        out << "bench_drop: the window was not exposed\n";
        return 1;
    }
    // Let the first layout and the history pane's animation finish before anything is timed.
    QTest::qWait(500);
    auto *target = window.findChild<DropArea *>(QStringLiteral("dropArea"));
    if (!target) {
        out << "bench_drop: the window has no drop target\n";
        return 1;
    }

    out << QStringLiteral("Main-thread stall per drop (limit %1 ms), real window, real Ghostscript\n")
               .arg(stallLimitMs, 0, 'f', 0);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
               .arg(QStringLiteral("document"), -22)
               .arg(QStringLiteral("size"), 9)
               .arg(QStringLiteral("drop event"), 11)
               .arg(QStringLiteral("longest stall"), 14)
               .arg(QStringLiteral("stall at"), 11)
               .arg(QStringLiteral("page shown"), 11)
               .arg(QStringLiteral("report"), 11)
               .arg(QStringLiteral("<= limit"));
    bool allMet = true;
    for (const Document &document : std::as_const(documents)) {
        const Outcome outcome = dropAndFollow(window, *target, document.path);
        const double stall = outcome.stallMs;
        const bool complete = outcome.dropMs >= 0 && outcome.reportMs >= 0;
        const bool met = complete && stall <= stallLimitMs;
        allMet = allMet && met;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(document.label, -22)
                   .arg(QStringLiteral("%1 MB").arg(QFileInfo(document.path).size() / 1e6, 0, 'f', 2), 9)
                   .arg(milliseconds(outcome.dropMs), 11)
                   .arg(milliseconds(stall), 14)
                   .arg(milliseconds(outcome.stallAtMs), 11)
                   .arg(milliseconds(outcome.pageShownMs), 11)
                   .arg(milliseconds(outcome.reportMs), 11)
                   .arg(met ? QStringLiteral("yes")
                            : complete ? QStringLiteral("NO (+%1 ms)").arg(stall - stallLimitMs, 0, 'f', 1)
                                       : QStringLiteral("NO (request did not end)"));
        out.flush();
    }
    out << (allMet ? "Every drop within the limit\n" : "Some drop over the limit\n");
    return allMet ? 0 : 1;
}
