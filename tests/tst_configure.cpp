/*
 * Opens the Configure window over a plain host widget, moves its slider by value or by key, clicks
 * Save, and checks the percent label, the theme colours on screen and the fraction held in
 * AppState::pdfPercent. A test calls openDialog first and then finds child widgets by object name
 * through the static ConfigureWindow::windowController. Closing only hides the window, so its
 * slider position carries over from one test to the next, while AppState is reset before each.
 */
#include "appstate.h"
#include "btnview.h"
#include "configurewindow.h"
#include "configureviewcontroller.h"
#include "destinationview.h"
#include "layerview.h"
#include "testsupport.h"
#include "uiinfo.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

#include <atomic>

namespace {

// Compares red, green and blue one by one and leaves out alpha. A difference of 6 still passes, so
// a red of 100 matches 106 but not 107.
bool closeTo(const QColor &seen, const QColor &expected)
{
    const int tolerance = 6;
    return qAbs(seen.red() - expected.red()) <= tolerance
        && qAbs(seen.green() - expected.green()) <= tolerance
        && qAbs(seen.blue() - expected.blue()) <= tolerance;
}

} // namespace

// Qt Test runs the private slots in the order declared here. opensStyledAndNotModal has to stay
// ahead of the tests that move the slider, because it expects the 30% of an untouched window.
class TestConfigure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensStyledAndNotModal();
    void percentFollowsSlider_data();
    void percentFollowsSlider();
    void keyboardMovesSlider();
    void saveStoresFractionAndCloses_data();
    void saveStoresFractionAndCloses();
    void closingWithoutSaveKeepsFraction();
    void oneDialogIsReused();

private:
    ConfigureWindow *openDialog();
    QSlider *slider() const;
    QLabel *label(const char *name) const;
    void pressSave();

    // Parent of the window under test, and so its owner in Qt's object tree.
    QWidget m_main;
};

void TestConfigure::initTestCase()
{
    TestSupport::useBuiltBundle();
    m_main.resize(800, 600);
    m_main.show();
}

// Runs before every test and every data row, so pdfPercent is back at 0.3 whatever an earlier Save
// stored.
void TestConfigure::init()
{
    AppState::reset();
}

void TestConfigure::cleanup()
{
    // The pointer can still be null if a test ends before it has opened the window.
    if (ConfigureWindow::windowController)
        ConfigureWindow::windowController->close();
}

ConfigureWindow *TestConfigure::openDialog()
{
    ConfigureWindow::open(&m_main);
    return ConfigureWindow::windowController;
}

// Needs an open window. The object name must match letter for letter, since findChild gives null
// for an unknown name and the callers dereference the result at once.
QSlider *TestConfigure::slider() const
{
    return ConfigureWindow::windowController->findChild<QSlider *>(QStringLiteral("silderView"));
}

QLabel *TestConfigure::label(const char *name) const
{
    return ConfigureWindow::windowController->findChild<QLabel *>(QLatin1String(name));
}

void TestConfigure::pressSave()
{
    auto *button
        = ConfigureWindow::windowController->findChild<BtnView *>(QStringLiteral("saveBtn"));
    // A failure here is recorded but leaves only this helper; the calling test carries on with its
    // next line.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestConfigure::opensStyledAndNotModal()
{
    ConfigureWindow *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Configure"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    // Transient for the main window, with the window manager's own frame.
    QCOMPARE(dialog->parentWidget(), &m_main);
    QVERIFY(!dialog->windowFlags().testFlag(Qt::FramelessWindowHint));

    QLabel *caption = label("imageQualityLabel");
    QCOMPARE(caption->text(), QStringLiteral("Image Quality:"));
    QCOMPARE(caption->palette().color(QPalette::WindowText),
             UIInfo::nsColor(QStringLiteral("configure_info_font")));
    QVERIFY(caption->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("30%"));

    auto *button = dialog->findChild<BtnView *>(QStringLiteral("saveBtn"));
    QCOMPARE(button->text(), QStringLiteral("Save"));

    auto *background = dialog->findChild<LayerView *>(QStringLiteral("customViews"));
    QCOMPARE(background->backgroundColor(),
             UIInfo::nsColor(QStringLiteral("configure_bg_view_color")));
    auto *top = dialog->findChild<LayerView *>(QStringLiteral("topCustomView"));
    QCOMPARE(top->gradientColors(),
             UIInfo::nsGradualColor(QStringLiteral("configure_top_view_gradual")));
    auto *behindButton = dialog->findChild<LayerView *>(QStringLiteral("saveBtnView"));
    QCOMPARE(behindButton->gradientColors(), UIInfo::nsGradualColor(QStringLiteral("bg_gradual")));
    QCOMPARE(top->gradientColors().size(), 3);
    QCOMPARE(behindButton->gradientColors().size(), 3);

    // What is on screen: the top band runs from the theme's first stop at its top edge to the last
    // at its bottom edge, the band behind the button the other way round.
    const QImage shot = dialog->grab().toImage();
    // Samples the middle column of a band at row y of that band. The point is mapped to the dialog
    // because the image covers the whole dialog, and it indexes the image directly, which relies
    // on a device pixel ratio of 1.
    const auto pixelIn = [&](const QWidget *view, int y) {
        return shot.pixelColor(view->mapTo(dialog, QPoint(view->width() / 2, y)));
    };
    const QList<QColor> topStops = top->gradientColors();
    QVERIFY(closeTo(pixelIn(top, 0), topStops.first()));
    QVERIFY(closeTo(pixelIn(top, top->height() - 1), topStops.last()));
    const QList<QColor> buttonStops = behindButton->gradientColors();
    QVERIFY(closeTo(pixelIn(behindButton, behindButton->height() - 1), buttonStops.first()));
    QVERIFY(closeTo(pixelIn(behindButton, 0), buttonStops.last()));
}

void TestConfigure::percentFollowsSlider_data()
{
    QTest::addColumn<int>("thousandths");
    QTest::addColumn<QString>("shown");

    QTest::newRow("0.3") << 300 << QStringLiteral("30%");
    // 456 thousandths are 45.6% and show as 46%; 454 are 45.4% and show as 45%. Cutting off the
    // decimals would give 45% for both.
    QTest::newRow("0.456 rounds up") << 456 << QStringLiteral("46%");
    QTest::newRow("0.454 rounds down") << 454 << QStringLiteral("45%");
    // setValue clamps to the slider's range, so this row and the next fail if the range stops
    // short of 1000 or of 50.
    QTest::newRow("1.0") << 1000 << QStringLiteral("100%");
    QTest::newRow("smallest") << 50 << QStringLiteral("5%");
}

void TestConfigure::percentFollowsSlider()
{
    QFETCH(int, thousandths);
    QFETCH(QString, shown);

    openDialog();
    slider()->setValue(thousandths);
    QCOMPARE(label("percentLabel")->text(), shown);
    // Moving the slider stores nothing.
    QCOMPARE(AppState::pdfPercent, 0.3);
}

void TestConfigure::keyboardMovesSlider()
{
    openDialog();
    slider()->setValue(300);
    slider()->setFocus();
    // One step from 300 has to reach a value that rounds to 31%, such as 310. A step of a single
    // thousandth would give 301 and leave the label at 30%.
    QTest::keyClick(slider(), Qt::Key_Right);
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("31%"));
    QTest::keyClick(slider(), Qt::Key_End);
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("100%"));
}

void TestConfigure::saveStoresFractionAndCloses_data()
{
    QTest::addColumn<int>("thousandths");
    QTest::addColumn<double>("stored");

    // The stored value keeps the slider's precision: 456 becomes 0.456, not the 0.46 that the 46%
    // label would suggest.
    QTest::newRow("0.456 unscaled") << 456 << 0.456;
    QTest::newRow("0.45") << 450 << 0.45;
    QTest::newRow("1.0") << 1000 << 1.0;
}

void TestConfigure::saveStoresFractionAndCloses()
{
    QFETCH(int, thousandths);
    QFETCH(double, stored);

    ConfigureWindow *dialog = openDialog();
    slider()->setValue(thousandths);
    pressSave();
    QCOMPARE(AppState::pdfPercent, stored);
    QVERIFY(!dialog->isVisible());
}

void TestConfigure::closingWithoutSaveKeepsFraction()
{
    ConfigureWindow *dialog = openDialog();
    slider()->setValue(456);
    pressSave();
    // Saving a value other than the default first lets the later check tell a kept 0.456 from a
    // fall back to 0.3.
    QCOMPARE(AppState::pdfPercent, 0.456);

    openDialog();
    slider()->setValue(800);
    dialog->close();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(AppState::pdfPercent, 0.456);

    // Shown again, the slider is where the user left it, not at the stored fraction.
    QCOMPARE(openDialog(), dialog);
    QCOMPARE(slider()->value(), 800);
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("80%"));
}

void TestConfigure::oneDialogIsReused()
{
    ConfigureWindow *first = openDialog();
    ConfigureWindow *again = openDialog();
    QCOMPARE(again, first);
    QVERIFY(again->isVisible());

    first->close();
    QCOMPARE(openDialog(), first);
    // Counting the children also catches a second window that was created but not returned by
    // openDialog.
    QCOMPARE(m_main.findChildren<ConfigureWindow *>().size(), 1);
}

QTEST_MAIN(TestConfigure)
#include "tst_configure.moc"
