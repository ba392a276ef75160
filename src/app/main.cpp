#include "appdelegate.h"
#include "crashreporter.h"
#include "quitsignals.h"
#include "settinginfo.h"
#include "singleinstance.h"
#include "viewcontroller.h"
#include "workingfolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

namespace {

QString startupError()
{
    const QString packaging = SettingInfo::packagingError();
    if (!packaging.isEmpty())
        return packaging;
    if (WorkingFolder::path().isEmpty())
        return QStringLiteral("No data folder is known for this user (set HOME or XDG_DATA_HOME).");
    return QString();
}

// Arguments as a file manager's "Open With" passes them: paths or file:// URIs.
QList<QUrl> filesFromArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1String("file:")))
            urls.append(QUrl(argument));
        else if (!argument.startsWith(QLatin1Char('-')))
            urls.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));
    }
    return urls;
}

} // namespace

int main(int argc, char *argv[])
{
    CrashReporter::start();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimlow PDF Compressor"));
    QApplication::setOrganizationName(QStringLiteral("Brimlow"));
    QApplication::setDesktopFileName(QStringLiteral("com.brimlow.PDFCompressor"));

    const QString error = startupError();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "Brimlow PDF Compressor cannot start: %s\n", qPrintable(error));
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::critical(nullptr, QStringLiteral("Brimlow PDF Compressor"),
                                  QStringLiteral("The program cannot start.\n\n") + error);
        return 2;
    }

    // Before anything can be seen from outside, so that every quit from here on cleans up.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);

    // One program per session: a second launch hands its files to the running one and ends.
    const QList<QUrl> files = filesFromArguments(QCoreApplication::arguments());
    SingleInstance instance(QGuiApplication::desktopFileName());
    if (instance.start(files) == SingleInstance::Role::HandedOver)
        return 0;

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::release);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationShouldTerminate);

    ViewController window;
    delegate.connectMenu(&window);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     [&window](const QByteArray &token) {
                         // Wayland lets a window come forward only with the launcher's token.
                         if (!token.isEmpty())
                             qputenv("XDG_ACTIVATION_TOKEN", token);
                         window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                         window.show();
                         window.raise();
                         window.activateWindow();
                     });
    QObject::connect(&instance, &SingleInstance::filesOffered, &window, &ViewController::offerFiles);
    window.show();
    window.offerFiles(files);

    app.exec();
    return 0;
}
