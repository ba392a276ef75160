/*
 * Checks the Configure dialog, and how it and the Save As dialog are raised and reused over a
 * plain main widget. Most tests raise the shared dialog through openDialog, move its slider and
 * then save or dismiss it. Saved fractions arrive by the pageScaleChosen signal, which openDialog
 * collects in m_chosen, and chosen() reads back the latest. The shared dialogs are hidden rather
 * than destroyed between tests and keep their slider position, while m_chosen is emptied before
 * each test.
 */
#include "base/compressionsettings.h"
#include "dialogs/configuredialog.h"
#include "dialogs/reusablewindow.h"
#include "dialogs/saveasdialog.h"
#include "ui/gradientview.h"
#include "ui/pointingbutton.h"
#include "testsupport.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <algorithm>

namespace {

// Each of red, green and blue may be off by up to 6, so an expected green of 50 accepts 44 to 56.
// Alpha is not compared.
bool closeTo(const QColor &seen, const QColor &expected)
{
    const int tolerance = 6;
    return qAbs(seen.red() - expected.red()) <= tolerance
        && qAbs(seen.green() - expected.green()) <= tolerance
        && qAbs(seen.blue() - expected.blue()) <= tolerance;
}

} // namespace

// Qt Test runs the slots as declared, and opensStyledAndNotModal reads 30% from a dialog whose
// slider no test has moved yet, so it has to come first. A later test that needs an untouched
// dialog builds its own, as newDialogSpansTheSettingsRange does.
class TestConfigureDialog : public QObject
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
    void newDialogSpansTheSettingsRange_data();
    void newDialogSpansTheSettingsRange();
    void saveStoresFractionAndCloses_data();
    void saveStoresFractionAndCloses();
    void closingWithoutSaveKeepsFraction();
    void oneDialogIsReused();
    void onlySaveAccepts_data();
    void onlySaveAccepts();
    void dialogsRiseCentredOverTheMainWindow_data();
    void dialogsRiseCentredOverTheMainWindow();

private:
    ConfigureDialog *openDialog();
    QSlider *slider() const;
    QLabel *label(const char *name) const;
    void pressSave();
    // The fraction the dialog last handed over, or the default before any.
    double chosen() const
    {
        // last() needs a list with at least one element, hence the check. With nothing saved the
        // result is the default, 0.3.
        return m_chosen.isEmpty() ? CompressionSettings::defaultPageScale : m_chosen.last();
    }

    // Parent of both dialogs, which are destroyed with it at the latest.
    QWidget m_main;
    // Fractions received from the shared dialog since init, oldest first.
    QList<double> m_chosen;
    // The main window's slots for its dialogs.
    QPointer<ConfigureDialog> m_configure;
    // Like m_configure, this turns null by itself when its dialog is destroyed, so it never
    // dangles.
    QPointer<SaveAsDialog> m_saveAs;
};

void TestConfigureDialog::initTestCase()
{
    TestSupport::useBuiltBundle();
    m_main.resize(800, 600);
    m_main.show();
}

// The dialog outlives a test, so without this a fraction saved by an earlier test or data row
// would still be the one chosen() returns.
void TestConfigureDialog::init()
{
    m_chosen.clear();
}

void TestConfigureDialog::cleanup()
{
    // The casts give both entries the type QDialog *, as the braced list must have a single
    // element type. Either one is null until its dialog has been made.
    for (QDialog *dialog : {static_cast<QDialog *>(m_configure), static_cast<QDialog *>(m_saveAs)}) {
        if (dialog)
            dialog->close();
    }
}

ConfigureDialog *TestConfigureDialog::openDialog()
{
    // Has to be read before reusedDialog fills the pointer; afterwards it would be false every
    // time and the signal would never be connected.
    const bool made = !m_configure;
    ConfigureDialog *dialog = reusedDialog(m_configure, &m_main);
    if (made) {
        // Connected only when the dialog is new. A second connection to the same dialog would
        // append each saved fraction twice.
        connect(dialog, &ConfigureDialog::pageScaleChosen, this,
                [this](double fraction) { m_chosen.append(fraction); });
    }
    raiseDialog(dialog);
    return dialog;
}

// Works on the shared dialog, so openDialog has to run first. An object name that matches no child
// yields null.
QSlider *TestConfigureDialog::slider() const
{
    return m_configure->findChild<QSlider *>(QStringLiteral("pageScaleSlider"));
}

QLabel *TestConfigureDialog::label(const char *name) const
{
    return m_configure->findChild<QLabel *>(QLatin1String(name));
}

void TestConfigureDialog::pressSave()
{
    auto *button = m_configure->findChild<PointingButton *>(QStringLiteral("saveButton"));
    // Returns from this helper alone when it fails, so the calling test still runs its remaining
    // lines.
    QVERIFY(button);
    // The click is delivered before this returns, so callers can check the fraction and the
    // visibility on their next line.
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestConfigureDialog::opensStyledAndNotModal()
{
    ConfigureDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Configure"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    // Transient for the main window, with the window manager's own frame.
    QCOMPARE(dialog->parentWidget(), &m_main);
    QVERIFY(!dialog->windowFlags().testFlag(Qt::FramelessWindowHint));

    QLabel *caption = label("captionLabel");
    QCOMPARE(caption->text(), QStringLiteral("Image Quality:"));
    QCOMPARE(caption->palette().color(QPalette::WindowText),
             Theme::color(QStringLiteral("configure_info_font")));
    QVERIFY(caption->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("30%"));

    auto *button = dialog->findChild<PointingButton *>(QStringLiteral("saveButton"));
    QCOMPARE(button->text(), QStringLiteral("Save"));

    auto *background = dialog->findChild<GradientView *>(QStringLiteral("dialogBackground"));
    QCOMPARE(background->backgroundColor(),
             Theme::color(QStringLiteral("configure_bg_view_color")));
    auto *top = dialog->findChild<GradientView *>(QStringLiteral("topBand"));
    QCOMPARE(top->gradientColors(),
             Theme::gradientColors(QStringLiteral("configure_top_view_gradual")));
    auto *behindButton = dialog->findChild<GradientView *>(QStringLiteral("buttonBand"));
    QCOMPARE(behindButton->gradientColors(), Theme::gradientColors(QStringLiteral("bg_gradual")));
    // Fixes the number of stops, so first() and last() below are the two ends of a list that is
    // not empty.
    QCOMPARE(top->gradientColors().size(), 3);
    QCOMPARE(behindButton->gradientColors().size(), 3);

    // What is on screen: the top band runs from the theme's first stop at its top edge to the last
    // at its bottom edge, the band behind the button the other way round.
    const QImage shot = dialog->grab().toImage();
    // y counts from the top of the given band, and mapTo adds the band's place in the dialog,
    // since the image shows the whole dialog. The bottom row is height() - 1, as rows start at 0.
    const auto pixelIn = [&](const QWidget *view, int y) {
        return shot.pixelColor(view->mapTo(dialog, QPoint(view->width() / 2, y)));
    };
    const QList<QColor> topStops = top->gradientColors();
    QVERIFY(closeTo(pixelIn(top, 0), topStops.first()));
    QVERIFY(closeTo(pixelIn(top, top->height() - 1), topStops.last()));
    const QList<QColor> buttonStops = behindButton->gradientColors();
    // A band painted in the wrong direction fails here even though its list of colours passed
    // above.
    QVERIFY(closeTo(pixelIn(behindButton, behindButton->height() - 1), buttonStops.first()));
    QVERIFY(closeTo(pixelIn(behindButton, 0), buttonStops.last()));
}

void TestConfigureDialog::percentFollowsSlider_data()
{
    QTest::addColumn<int>("thousandths");
    QTest::addColumn<QString>("shown");

    QTest::newRow("0.3") << 300 << QStringLiteral("30%");
    // 45.6% goes up to 46% and, in the next row, 45.4% goes down to 45%, which tells rounding from
    // cutting off the decimals.
    QTest::newRow("0.456 rounds up") << 456 << QStringLiteral("46%");
    QTest::newRow("0.454 rounds down") << 454 << QStringLiteral("45%");
    QTest::newRow("1.0") << 1000 << QStringLiteral("100%");
    // setValue clamps to the slider's range, so 5% also shows that the range reaches down to 50.
    QTest::newRow("smallest") << 50 << QStringLiteral("5%");
}

void TestConfigureDialog::percentFollowsSlider()
{
    QFETCH(int, thousandths);
    QFETCH(QString, shown);

    openDialog();
    slider()->setValue(thousandths);
    // Read with no event loop turn after setValue, so the label has to be updated within that
    // call.
    QCOMPARE(label("percentLabel")->text(), shown);
    // Moving the slider stores nothing.
    QCOMPARE(chosen(), 0.3);
}

void TestConfigureDialog::keyboardMovesSlider()
{
    openDialog();
    // Sets a known start, because the slider still stands where an earlier test left it.
    slider()->setValue(300);
    slider()->setFocus();
    // The step has to be large enough to show: 310 reads 31%, while 301 would still read 30%.
    QTest::keyClick(slider(), Qt::Key_Right);
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("31%"));
    QTest::keyClick(slider(), Qt::Key_End);
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("100%"));
}

void TestConfigureDialog::newDialogSpansTheSettingsRange_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("stored");

    // Key 0 stands for no key press, so this row saves the position a new dialog starts with.
    QTest::newRow("untouched") << 0 << CompressionSettings::defaultPageScale;
    QTest::newRow("Home") << int(Qt::Key_Home) << CompressionSettings::minimumPageScale;
    QTest::newRow("End") << int(Qt::Key_End) << CompressionSettings::maximumPageScale;
}

// Uses a dialog of its own because the shared one keeps an old slider position. Home and End take
// the slider to the ends of its range, so the saved fractions show that these agree with the
// limits in CompressionSettings.
void TestConfigureDialog::newDialogSpansTheSettingsRange()
{
    QFETCH(int, key);
    QFETCH(double, stored);

    // Although it has a parent, the dialog lives on the stack. It is destroyed at the end of the
    // test and leaves m_main's children, so oneDialogIsReused still counts one.
    ConfigureDialog dialog(&m_main);
    // Hides the member function chosen() in this test. This dialog is not connected to m_chosen,
    // so the spy is what records its signal.
    QSignalSpy chosen(&dialog, &ConfigureDialog::pageScaleChosen);
    dialog.show();
    auto *slider = dialog.findChild<QSlider *>(QStringLiteral("pageScaleSlider"));
    if (key)
        QTest::keyClick(slider, Qt::Key(key));
    dialog.save();
    QCOMPARE(chosen.size(), 1);
    // The first first() takes the argument list of the one emission, the second its fraction.
    QCOMPARE(chosen.first().first().toDouble(), stored);
}

void TestConfigureDialog::saveStoresFractionAndCloses_data()
{
    QTest::addColumn<int>("thousandths");
    QTest::addColumn<double>("stored");

    // The fraction comes from the slider and not from the rounded label, which would give 0.46
    // here.
    QTest::newRow("0.456 unscaled") << 456 << 0.456;
    QTest::newRow("0.45") << 450 << 0.45;
    QTest::newRow("1.0") << 1000 << 1.0;
}

void TestConfigureDialog::saveStoresFractionAndCloses()
{
    QFETCH(int, thousandths);
    QFETCH(double, stored);

    ConfigureDialog *dialog = openDialog();
    slider()->setValue(thousandths);
    pressSave();
    // QCOMPARE allows doubles a tiny relative difference, so the fraction need not equal the
    // literal bit for bit.
    QCOMPARE(chosen(), stored);
    QVERIFY(!dialog->isVisible());
}

void TestConfigureDialog::closingWithoutSaveKeepsFraction()
{
    ConfigureDialog *dialog = openDialog();
    slider()->setValue(456);
    pressSave();
    QCOMPARE(chosen(), 0.456);

    openDialog();
    slider()->setValue(800);
    dialog->close();
    QVERIFY(!dialog->isVisible());
    // Had closing handed over the slider's 800, this would read 0.8.
    QCOMPARE(chosen(), 0.456);

    // Shown again, the slider is where the user left it, not at the stored fraction.
    QCOMPARE(openDialog(), dialog);
    QCOMPARE(slider()->value(), 800);
    QCOMPARE(label("percentLabel")->text(), QStringLiteral("80%"));
}

void TestConfigureDialog::oneDialogIsReused()
{
    ConfigureDialog *first = openDialog();
    ConfigureDialog *again = openDialog();
    QCOMPARE(again, first);
    QVERIFY(again->isVisible());

    first->close();
    QCOMPARE(openDialog(), first);
    // Looks through all of m_main's children, so a dialog made but not returned by openDialog
    // would be counted too.
    QCOMPARE(m_main.findChildren<ConfigureDialog *>().size(), 1);
}

void TestConfigureDialog::onlySaveAccepts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Save pressed") << QStringLiteral("save") << true;
    QTest::newRow("Enter presses Save") << QStringLiteral("enter") << true;
    QTest::newRow("window closed") << QStringLiteral("close") << false;
    QTest::newRow("Escape") << QStringLiteral("escape") << false;
}

void TestConfigureDialog::onlySaveAccepts()
{
    QFETCH(QString, how);
    QFETCH(bool, accepted);

    // The dialog's result is what a main window would act on, for instance to compress again.
    ConfigureDialog *dialog = openDialog();
    // Created anew for each row, so accepted signals from earlier rows on the same dialog are not
    // counted.
    QSignalSpy acceptedSpy(dialog, &QDialog::accepted);
    // 600 gives 0.6, which differs from the default, so the final check can tell a saved fraction
    // from none.
    slider()->setValue(600);
    // The keys below are sent to the slider, which has no use for Enter or Escape and lets them
    // pass to the dialog. There Enter clicks the default button and Escape rejects.
    slider()->setFocus();
    if (how == QLatin1String("save"))
        pressSave();
    else if (how == QLatin1String("enter"))
        QTest::keyClick(slider(), Qt::Key_Return);
    else if (how == QLatin1String("close"))
        dialog->close();
    else
        QTest::keyClick(slider(), Qt::Key_Escape);

    QVERIFY(!dialog->isVisible());
    QCOMPARE(acceptedSpy.size(), accepted ? 1 : 0);
    QCOMPARE(chosen(), accepted ? 0.6 : 0.3);
    // Hidden, not gone: the next opening shows the same dialog.
    QCOMPARE(openDialog(), dialog);
}

void TestConfigureDialog::dialogsRiseCentredOverTheMainWindow_data()
{
    QTest::addColumn<bool>("saveAs");

    QTest::newRow("Configure") << false;
    QTest::newRow("Save As") << true;
}

void TestConfigureDialog::dialogsRiseCentredOverTheMainWindow()
{
    QFETCH(bool, saveAs);

    // Returns either dialog as a QDialog, so the checks below serve both rows. It skips
    // openDialog's connection to m_chosen, which is enough here because no row saves.
    const auto raise = [&]() -> QDialog * {
        if (saveAs) {
            raiseDialog(reusedDialog(m_saveAs, &m_main));
            return m_saveAs;
        }
        raiseDialog(reusedDialog(m_configure, &m_main));
        return m_configure;
    };
    QDialog *dialog = raise();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->parentWidget(), &m_main);
    // A child widget normally sits inside its parent; this confirms that the dialog is a top-level
    // window despite having one.
    QVERIFY(dialog->isWindow());
    // The target is the middle of the usable area of the screen m_main is on, not the middle of
    // m_main itself.
    const QPoint centre = m_main.screen()->availableGeometry().center();
    // Within the few pixels that the rounding of frame sizes allows.
    const auto centred = [&] {
        // Measured with the title bar and borders included. An offset of (3, -3) passes, one of
        // (4, 0) does not.
        const QPoint offset = dialog->frameGeometry().center() - centre;
        return qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3;
    };
    QVERIFY(centred());

    // Moved away and closed, it comes back centred, the same dialog.
    dialog->move(0, 0);
    dialog->close();
    QCOMPARE(raise(), dialog);
    QVERIFY(dialog->isVisible());
    // The dialog was moved to the corner before closing, so this cannot pass on a position that
    // was merely kept.
    QVERIFY(centred());
    const QList<QDialog *> dialogs = m_main.findChildren<QDialog *>();
    QCOMPARE(std::count_if(dialogs.cbegin(), dialogs.cend(),
                           [&](const QDialog *made) {
                               // Compares the exact class at run time, since both rows handle
                               // their dialog as a plain QDialog. The other dialog may be a child
                               // of m_main as well and must not be counted.
                               return made->metaObject() == dialog->metaObject();
                           }),
             1);
}

QTEST_MAIN(TestConfigureDialog)
#include "tst_configuredialog.moc"
