/*
 * Builds input PDFs by running Ghostscript, and drives a real window by sending it Qt events and
 * searching its child objects. The functions share no variables, but the settings redirect changes
 * process-wide Qt state, so it has to run before the QSettings objects it is meant to affect are
 * created. Failures surface in two ways: the PDF writer and the dialog lookups return an empty or
 * null value for the caller to check, while the drop records a QtTest failure itself.
 */
#include "windowfixture.h"

#include "dialogs/sizelimitdialog.h"
#include "mainwindow/mainwindow.h"
#include "ui/droparea.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QUrl>

namespace WindowFixture {

QString writeCompressiblePdf(const QString &folder, const QString &name, int pages)
{
    // Uncompressed page content: Ghostscript's rewrite is much smaller.
    QByteArray postScript("%!PS\n/Helvetica findfont 12 scalefont setfont\n");
    for (int page = 0; page < pages; ++page) {
        // Baselines run from 760 down to 760 - 49 * 14 = 74 points, so all 50 lines stay on the
        // page.
        for (int line = 0; line < 50; ++line)
            postScript += QByteArray("72 ") + QByteArray::number(760 - line * 14)
                + " moveto (Line of text that repeats itself on every page of the document.) show\n";
        postScript += "showpage\n";
    }
    const QString psPath = QDir(folder).filePath(QStringLiteral("source.ps"));
    QFile ps(psPath);
    if (!ps.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    ps.write(postScript);
    // Closing flushes the buffered text to disk before Ghostscript opens the file.
    ps.close();
    // Ghostscript reads "%" in an output name as a page-number template: write, then rename.
    const QString written = QDir(folder).filePath(QStringLiteral("written.pdf"));
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-sDEVICE=pdfwrite"),
                                    QStringLiteral("-dCompressPages=false"),
                                    QStringLiteral("-o"), written, psPath});
    // Also false when gs could not be started, so a machine without Ghostscript gets the empty
    // path.
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
        return QString();
    const QString path = QDir(folder).filePath(name);
    // QFile::rename refuses to overwrite, so a file left by an earlier call would make it fail.
    QFile::remove(path);
    return QFile::rename(written, path) ? path : QString();
}

void drop(MainWindow *window, const QStringList &paths)
{
    auto *target = window->findChild<DropArea *>(QStringLiteral("dropArea"));
    QVERIFY(target);
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // On failure QVERIFY returns from this function only; the calling test carries on unless it
    // checks for the failure.
    QVERIFY(enter.isAccepted());
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);
}

void useSettingsIn(const QString &folder)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brimlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Brimlow PDF Compressor"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

SizeLimitDialog *sizeLimitDialog(MainWindow *window)
{
    // Searches afresh on each poll, since the dialog may not exist yet when waiting begins.
    const auto shown = [window] {
        auto *dialog = window->findChild<SizeLimitDialog *>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    };
    return QTest::qWaitFor([&shown] { return shown() != nullptr; }, 5000) ? shown() : nullptr;
}

// Passes null through, so it can be called directly on the result of sizeLimitDialog().
QLineEdit *limitField(SizeLimitDialog *dialog)
{
    return dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("limitField")) : nullptr;
}

} // namespace WindowFixture
