#include "app/application.h"
#include "app/quitsignals.h"
#include "app/singleinstance.h"
#include "app/translations.h"
#include "base/crashreporter.h"
#include "base/mallocarenas.h"
#include "base/settinginfo.h"
#include "base/workingfolder.h"
#include "cli/batchrun.h"
#include "cli/commandlineoptions.h"
#include "mainwindow/mainwindow.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

QString startupError()
{
    const QString packaging = SettingInfo::packagingError();
    if (!packaging.isEmpty())
        return packaging;
    if (WorkingFolder::path().isEmpty())
        return QCoreApplication::translate(
            "main", "No data folder is known for this user (set HOME or XDG_DATA_HOME).");
    return QString();
}

// Without a window: only Qt Core, so that no display is needed.
int compressFiles(int argc, char *argv[], const CommandLineOptions &options)
{
    QCoreApplication app(argc, argv);
    const Translations translations;
    BatchRun run(options);
    // Ctrl+C or SIGTERM stops the running file, so nothing is left in the temporary folder.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &run, &BatchRun::stop);
    return run.exec();
}

int openWindow(int argc, char *argv[], const QList<QUrl> &files)
{
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("com.brimlow.PDFCompressor"));
    const Translations translations;

    const QString error = startupError();
    if (!error.isEmpty()) {
        const QString name = QCoreApplication::applicationName();
        std::fputs(qPrintable(QCoreApplication::translate("main", "%1 cannot start: %2\n").arg(name, error)),
                   stderr);
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::critical(
                nullptr, name, QCoreApplication::translate("main", "The program cannot start.\n\n%1").arg(error));
        return 2;
    }

    // Before anything can be seen from outside, so that every quit from here on cleans up.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);

    // One program per session: a second launch hands its files to the running one and ends.
    SingleInstance instance(QGuiApplication::desktopFileName());
    if (instance.start(files) == SingleInstance::Role::HandedOver)
        return 0;

    Application application;
    application.start();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::release);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &application, &Application::shutDown);

    MainWindow window;
    application.watchWindow(&window);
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
    QObject::connect(&instance, &SingleInstance::filesOffered, &window, &MainWindow::addFiles);
    window.show();
    window.addFiles(files);

    app.exec();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    MallocArenas::limit();
    CrashReporter::start();
    QCoreApplication::setApplicationName(QStringLiteral("Brimlow PDF Compressor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brimlow"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIMLOW_VERSION));

    // Read under an application object of its own, so that its texts are in the user's language,
    // and gone before the one the mode needs: only the window needs a display.
    CommandLineOptions options;
    {
        QCoreApplication reading(argc, argv);
        const Translations translations;
        options = CommandLineOptions::parse(CommandLineOptions::decodeArguments(argc, argv));
        switch (options.mode) {
        case CommandLineOptions::Mode::Help:
            std::fputs(qPrintable(CommandLineOptions::helpText()), stdout);
            return CommandLineOptions::exitSuccess;
        case CommandLineOptions::Mode::Version:
            std::fputs(qPrintable(CommandLineOptions::versionText()), stdout);
            return CommandLineOptions::exitSuccess;
        case CommandLineOptions::Mode::UsageError:
            std::fputs(qPrintable(CommandLineOptions::usageErrorText(options.error)), stderr);
            return CommandLineOptions::exitUsage;
        case CommandLineOptions::Mode::Compress:
        case CommandLineOptions::Mode::Window:
            break;
        }
    }
    if (options.mode == CommandLineOptions::Mode::Compress)
        return compressFiles(argc, argv, options);
    return openWindow(argc, argv, options.files);
}
