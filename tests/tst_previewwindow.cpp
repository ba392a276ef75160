/*
 * Checks a preview window that shows an original PDF beside its compressed copy: how it closes,
 * what its pop-up says, where it opens and how large it draws pages. main() describes a 1024×640
 * offscreen screen before the application exists, and the placement checks count on that size.
 * initTestCase() writes the PDFs once for all tests, while init() builds a new owner window,
 * preview and model for each. show() puts the two file URLs into the model's single item, hands
 * its index to the preview and waits until the window is active.
 */
#include "preview/previewpanel.h"
#include "preview/previewwindow.h"
#include "preview/screenfit.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QScreen>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <memory>

namespace {

// The two roles must differ: both URLs are stored on the same item, and an equal role would
// overwrite the first.
constexpr int OriginalRole = Qt::UserRole + 1;
constexpr int CopyRole = Qt::UserRole + 2;

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeKeysCloseTheWindow_data();
    void closeKeysCloseTheWindow();
    void showPopUpNamesWhatIsShown();
    void opensInsideTheScreen();
    void copiesAreDrawnAtTheirTrueSizes_data();
    void copiesAreDrawnAtTheirTrueSizes();
    void placedInsideTheAvailableArea_data();
    void placedInsideTheAvailableArea();

private:
    // Shows the original with the copy (none when empty) and waits until the window is active.
    bool show(const QString &copyName);
    QComboBox *showChoice() const { return m_preview->findChild<QComboBox *>(QStringLiteral("viewChoice")); }

    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<QStandardItemModel> m_model;
    // Owned by m_owner as its child, so it must not be deleted here. It dangles between cleanup()
    // and the next init().
    PreviewWindow *m_preview = nullptr;
};

void TestPreviewWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::writePdf(m_dir.filePath(QStringLiteral("original.pdf")), 4));
    QVERIFY(TestSupport::writePdf(m_dir.filePath(QStringLiteral("copy.pdf")), 4));
    // The original's pages scaled to 30 %, as the fixed sizes make them by default.
    QVERIFY(TestSupport::writePdf(m_dir.filePath(QStringLiteral("scaled copy.pdf")), 4, QSizeF(183.6, 237.6)));
}

void TestPreviewWindow::init()
{
    m_owner = std::make_unique<QWidget>();
    m_owner->resize(400, 300);
    m_owner->show();
    m_preview = new PreviewWindow(m_owner.get());
    m_model = std::make_unique<QStandardItemModel>();
    m_model->appendRow(new QStandardItem(QStringLiteral("a record")));
}

void TestPreviewWindow::cleanup()
{
    // The preview goes with its owner, ahead of the model whose index it was given, so no window
    // is left showing an item of a deleted model.
    m_owner.reset();
    m_model.reset();
}

bool TestPreviewWindow::show(const QString &copyName)
{
    QStandardItem *item = m_model->item(0);
    item->setData(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("original.pdf"))), OriginalRole);
    // An empty name stores an empty URL, which stands for no copy. The role is written either way,
    // because later calls within a test use the same item and would otherwise find the earlier
    // copy.
    item->setData(copyName.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_dir.filePath(copyName)), CopyRole);
    m_preview->showItem(m_model->index(0, 0), OriginalRole, CopyRole);
    return QTest::qWaitForWindowActive(m_preview);
}

void TestPreviewWindow::closeKeysCloseTheWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestPreviewWindow::closeKeysCloseTheWindow()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QVERIFY(show(QStringLiteral("copy.pdf")));
    // Pressed in a pane, where the reader's focus is.
    m_preview->originalPanel()->setFocus();
    QTRY_VERIFY(m_preview->originalPanel()->hasFocus());
    // The key goes to the pane and not to the window, so a pane that swallowed it would fail the
    // test.
    QTest::keyClick(m_preview->originalPanel(), Qt::Key(key), modifiers);
    QTRY_VERIFY(!m_preview->isVisible());

    // Opened again, both panes are there, as the pop-up says.
    QVERIFY(show(QStringLiteral("copy.pdf")));
    QVERIFY(m_preview->originalPanel()->isVisible());
    QVERIFY(m_preview->compressedPanel()->isVisible());
    QCOMPARE(showChoice()->currentText(), QStringLiteral("Both, side by side"));
}

void TestPreviewWindow::showPopUpNamesWhatIsShown()
{
    QVERIFY(show(QStringLiteral("copy.pdf")));
    // The chosen view outlives the next two show() calls: the one without a copy falls back to the
    // original, and the one after it returns to the compressed copy.
    m_preview->setView(PreviewWindow::View::Compressed);
    QCOMPARE(showChoice()->currentText(), QStringLiteral("Compressed copy"));
    QVERIFY(!m_preview->originalPanel()->isVisible());

    // Without a copy the original is shown alone, and the pop-up says so.
    QVERIFY(show(QString()));
    QCOMPARE(showChoice()->currentText(), QStringLiteral("Original"));
    QVERIFY(!showChoice()->isEnabled());
    QVERIFY(m_preview->originalPanel()->isVisible());
    QVERIFY(!m_preview->compressedPanel()->isVisible());

    // With a copy again, the choice comes back.
    QVERIFY(show(QStringLiteral("copy.pdf")));
    QVERIFY(showChoice()->isEnabled());
    QCOMPARE(showChoice()->currentText(), QStringLiteral("Compressed copy"));
    QVERIFY(!m_preview->originalPanel()->isVisible());
    QVERIFY(m_preview->compressedPanel()->isVisible());

    // Chosen in the pop-up, the panes follow.
    showChoice()->setCurrentIndex(0);
    QVERIFY(m_preview->originalPanel()->isVisible());
    QVERIFY(m_preview->compressedPanel()->isVisible());
    QCOMPARE(m_preview->view(), PreviewWindow::View::SideBySide);
}

void TestPreviewWindow::opensInsideTheScreen()
{
    const QRect available = m_owner->screen()->availableGeometry();
    // Guards the set-up in main(): on a screen of another size the height check below would prove
    // something else.
    QCOMPARE(available.size(), QSize(1024, 640));
    QVERIFY(show(QStringLiteral("copy.pdf")));
    const QRect frame = m_preview->frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                       .arg(frame.x()).arg(frame.y())
                                                       .arg(frame.width()).arg(frame.height())));
    // As tall as the screen allows, and over its window.
    QCOMPARE(frame.height(), available.height());
    QVERIFY(frame.contains(m_owner->frameGeometry().center()));
}

void TestPreviewWindow::copiesAreDrawnAtTheirTrueSizes_data()
{
    QTest::addColumn<QString>("copy");
    QTest::addColumn<double>("share"); // of the original's drawn width
    QTest::newRow("pages kept as they were") << QStringLiteral("copy.pdf") << 1.0;
    // Side by side, a copy whose pages were scaled shows it.
    QTest::newRow("pages scaled to 30 %") << QStringLiteral("scaled copy.pdf") << 0.3;
}

void TestPreviewWindow::copiesAreDrawnAtTheirTrueSizes()
{
    QFETCH(QString, copy);
    QFETCH(double, share);
    QVERIFY(show(copy));
    PreviewPanel *original = m_preview->originalPanel();
    PreviewPanel *compressed = m_preview->compressedPanel();
    QTRY_VERIFY(original->pageCount() == 4 && compressed->pageCount() == 4);
    const int originalWidth = original->pageRect(0).width();
    // Rules out a division by zero and keeps rounding small: at 100 pixels, one pixel changes the
    // ratio by 0.01, a third of the tolerance.
    QVERIFY(originalWidth > 100);
    // Within what a scroll bar beside one of them takes from its width.
    QTRY_VERIFY(std::abs(double(compressed->pageRect(0).width()) / originalWidth - share) < 0.03);
}

void TestPreviewWindow::placedInsideTheAvailableArea_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    // The height of 760 is cut to the 640 available; the width fits, so x is 512 - 500 = 12.
    QTest::newRow("too large for a small screen")
        << QSize(1000, 760) << QPoint(512, 320) << QRect(0, 0, 1024, 640) << QRect(12, 0, 1000, 640);
    // Nothing needs cutting or moving: 700 - 300 = 400 and 500 - 200 = 300.
    QTest::newRow("fits, centred over its window")
        << QSize(600, 400) << QPoint(700, 500) << QRect(0, 0, 1920, 1080) << QRect(400, 300, 600, 400);
    // Centred, x would be 1000 - 300 = 700 and the right edge 1300, so the window moves left to
    // 1024 - 600 = 424. y would be 40 - 200 = -160 and is brought down to 32, below the panel.
    QTest::newRow("owner near the right edge, below a panel")
        << QSize(600, 400) << QPoint(1000, 40) << QRect(0, 32, 1024, 608) << QRect(424, 32, 600, 400);
    // This screen spans x from -1280 up to 0. Centred, x would be -100 - 500 = -600 and the window
    // would reach 400 pixels past the edge, so it moves to -1000; the height is cut from 760 to
    // 720.
    QTest::newRow("second screen to the left")
        << QSize(1000, 760) << QPoint(-100, 300) << QRect(-1280, 0, 1280, 720) << QRect(-1000, 0, 1000, 720);
}

void TestPreviewWindow::placedInsideTheAvailableArea()
{
    QFETCH(QSize, wanted);
    QFETCH(QPoint, centre);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(ScreenFit::placed(wanted, centre, available), placed);
}

// Written out in place of QTEST_MAIN, because Qt picks its platform plugin while QApplication is
// constructed: the screen description and QT_QPA_PLATFORM must be in place before that. The folder
// is a local of main(), so the file stays there for the whole run.
int main(int argc, char *argv[])
{
    // A small laptop screen, on which the window would not fit at its own size.
    QTemporaryDir config;
    QFile screens(config.filePath(QStringLiteral("screens.json")));
    if (!config.isValid() || !screens.open(QIODevice::WriteOnly)
        || screens.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1024, "height": 640}]})") < 0)
        return 1;
    // Closing flushes the text to disk, so the plugin finds the whole description.
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    QApplication app(argc, argv);
    TestPreviewWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_previewwindow.moc"
