/*
 * Triggers the main window's named actions and starts the application, then checks what comes out:
 * addresses handed to QDesktopServices, widgets shown, alerts raised. initTestCase points Bundle
 * at a private copy of the test bundle and registers this object as URL handler, so opened links
 * land in m_opened, which is emptied before each test and data row. The link tests rewrite the
 * settings table in that copy, then build a MainWindow and trigger an action. The Ghostscript test
 * swaps in a bundle folder and a PATH of its own and puts the copy back when it leaves.
 */
#include "app/application.h"
#include "base/bundle.h"
#include "dialogs/configuredialog.h"
#include "engine/ghostscript/ghostscript.h"
#include "session/compressioncontroller.h"
#include "testsupport.h"
#include "base/workingfolder.h"
#include "mainwindow/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

// The menu's commands: links from the settings table, the history pane and the Configure dialog.
class TestCommands : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the browser: records what would have been opened.
    void openInBrowser(const QUrl &url) { m_opened.append(url); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_opened.clear(); }

    void linkCommandsOpenTheirAddress_data();
    void linkCommandsOpenTheirAddress();
    void linkWithoutAddressOpensNothing_data();
    void linkWithoutAddressOpensNothing();
    void historyCommandsShowAndHideThePane();
    void configureCommandReusesOneDialog();
    void moreToolsOpensTheProductsPage();
    void missingGhostscriptIsNamedAtStart_data();
    void missingGhostscriptIsNamedAtStart();

private:
    void writeSettings(const QVariantMap &table);
    // Finds the action by object name anywhere below the window. A failed check in here returns
    // from this helper only: the test is marked as failed, but the caller's next lines still run.
    void trigger(QMainWindow &window, const char *actionName);

    QTemporaryDir m_bundleCopy;
    QList<QUrl> m_opened;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
};

void TestCommands::initTestCase()
{
    // A bundle of our own, so the settings table can be rewritten.
    QProcess copy;
    // The trailing "/." makes cp copy the folder's contents, hidden entries included, into the
    // temporary folder instead of nesting a subfolder there.
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(TEST_BUNDLE_DIR "/."),
                                      m_bundleCopy.path()});
    QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
    Bundle::setFolder(m_bundleCopy.path());
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    QVERIFY(WorkingFolder::ensureExists());
    // The handler is called by name through the meta-object system, so openInBrowser has to stay a
    // slot that takes one QUrl. Renaming it compiles but breaks the link tests.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openInBrowser");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openInBrowser");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openInBrowser");
}

void TestCommands::cleanupTestCase()
{
    // The registrations point at this object, so they are withdrawn before it is destroyed.
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void TestCommands::writeSettings(const QVariantMap &table)
{
    QVERIFY(TestSupport::writePlist(Bundle::resourcesPath() + QStringLiteral("/BrimlowSetting.plist"),
                                    table, false));
}

void TestCommands::trigger(QMainWindow &window, const char *actionName)
{
    auto *action = window.findChild<QAction *>(QLatin1String(actionName));
    QVERIFY2(action, actionName);
    action->trigger();
}

void TestCommands::linkCommandsOpenTheirAddress_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("key");
    QTest::newRow("support") << "supportAction" << "support_link";
    QTest::newRow("home") << "homeAction" << "home_link";
    QTest::newRow("product") << "productAction" << "product_link";
    QTest::newRow("help") << "helpAction" << "help_link";
    // The test passes only if the action reads the key in exactly this spelling.
    QTest::newRow("social") << "facebookAction" << "fackbook_link";
    QTest::newRow("feedback") << "feedbackAction" << "feedback_link";
}

void TestCommands::linkCommandsOpenTheirAddress()
{
    QFETCH(QString, action);
    QFETCH(QString, key);
    const QString address = QStringLiteral("https://pages.example/") + key;
    writeSettings({{key, address}});
    MainWindow window;
    trigger(window, action.toLatin1().constData());
    QCOMPARE(m_opened, QList<QUrl>{QUrl(address)});
}

void TestCommands::linkWithoutAddressOpensNothing_data()
{
    QTest::addColumn<QVariantMap>("settings");
    // The table has an address, but under another key than the one helpAction needs; it must not
    // be used in its place.
    QTest::newRow("key missing") << QVariantMap{{QStringLiteral("home_link"), QStringLiteral("https://a.example")}};
    QTest::newRow("value not a text") << QVariantMap{{QStringLiteral("help_link"), qint64(12)}};
    // A bare path parses as a URL without a scheme.
    QTest::newRow("value not a web address")
        << QVariantMap{{QStringLiteral("help_link"), QStringLiteral("/etc/passwd")}};
}

void TestCommands::linkWithoutAddressOpensNothing()
{
    QFETCH(QVariantMap, settings);
    writeSettings(settings);
    MainWindow window;
    trigger(window, "helpAction");
    QVERIFY(m_opened.isEmpty());
}

void TestCommands::historyCommandsShowAndHideThePane()
{
    MainWindow window;
    // A child widget counts as visible only while its window is shown, so without this the check
    // after showHistoryListAction would fail.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *pane = window.findChild<QWidget *>(QStringLiteral("historyPane"));
    QVERIFY(!pane->isVisible());
    trigger(window, "showHistoryListAction");
    QVERIFY(pane->isVisible());
    trigger(window, "hideHistoryListAction");
    QVERIFY(!pane->isVisible());
}

void TestCommands::configureCommandReusesOneDialog()
{
    MainWindow window;
    window.show();
    // Kept to show that opening and closing the dialog changes no setting.
    const Quality quality = window.compression()->settings().quality;
    trigger(window, "openConfigureAction");
    // A QPointer becomes null if closing the dialog deletes it, which would make the comparison
    // below fail instead of leaving a dangling pointer.
    QPointer<ConfigureDialog> first = window.findChild<ConfigureDialog *>();
    QVERIFY(first);
    QTRY_VERIFY(first->isVisible());
    first->close();
    trigger(window, "openConfigureAction");
    QCOMPARE(window.findChildren<ConfigureDialog *>(), QList<ConfigureDialog *>{first});
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(window.compression()->settings().quality, quality);
    first->close();

    // The quality pop-up's "Page size…" item brings up the same dialog.
    auto *popUp = window.findChild<QComboBox *>(QStringLiteral("qualityPopUp"));
    const int pageSize = popUp->findText(QStringLiteral("Page size…"));
    QVERIFY(pageSize >= 0);
    popUp->setCurrentIndex(pageSize);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is sent by hand.
    emit popUp->activated(pageSize);
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(window.findChildren<ConfigureDialog *>().size(), 1);
    first->close();
}

void TestCommands::moreToolsOpensTheProductsPage()
{
    MainWindow window;
    window.openProductsPage();
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first().scheme(), QStringLiteral("https"));
}

void TestCommands::missingGhostscriptIsNamedAtStart_data()
{
    QTest::addColumn<bool>("inBundle");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<bool>("alerted");

    QTest::newRow("in the bundle") << true << false << false;
    QTest::newRow("on PATH only") << false << true << false;
    QTest::newRow("nowhere") << false << false << true;
}

void TestCommands::missingGhostscriptIsNamedAtStart()
{
    QFETCH(bool, inBundle);
    QFETCH(bool, onPath);
    QFETCH(bool, alerted);
    QTemporaryDir scratch;
    const QString bundle = scratch.filePath(QStringLiteral("bundle"));
    const QString bin = scratch.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")) && QDir().mkpath(bin));
    if (inBundle)
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/ps2pdfwr"),
                            bundle + QStringLiteral("/Contents/Resources/ps2pdfwr")));
    if (onPath)
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/ps2pdfwr"), bin + QStringLiteral("/ps2pdfwr")));
    Bundle::setFolder(bundle);
    // PATH holds nothing but the scratch folder, so a Ghostscript installed on the system cannot
    // hide the alert in the "nowhere" row.
    const TestSupport::ScopedVariable path("PATH", QFile::encodeName(bin));
    QStringList alerts;
    UserOutlets outlets;
    outlets.alert = [&alerts](const QString &message, const QString &informative) {
        alerts << message << informative;
    };
    // Runs on an early return from a failed check too, so later tests do not inherit a bundle
    // folder that is deleted with `scratch`.
    const auto restore = qScopeGuard([this] { Bundle::setFolder(m_bundleCopy.path()); });

    // Declared last and so destroyed first, while `alerts`, which the outlet holds by reference,
    // still exists.
    Application application(outlets);
    application.start();
    // The message waits for the event loop, so that it stands in front of the window.
    QVERIFY(alerts.isEmpty());
    QCoreApplication::processEvents();

    if (alerted) {
        // One alert adds two entries, message and details, so this also shows that it was raised
        // exactly once.
        QCOMPARE(alerts, (QStringList{Ghostscript::missingMessage(), Ghostscript::missingDetails()}));
        QVERIFY(alerts.first().contains(QStringLiteral("ghostscript package")));
        QVERIFY(alerts.last().contains(QStringLiteral("apt install ghostscript")));
    } else {
        QVERIFY(alerts.isEmpty());
    }
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
