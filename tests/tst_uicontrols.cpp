/*
 * Exercises the theme styling calls, custom buttons, gradient view, split view, drop target, image
 * loader and byte-count formatter through real widgets, mostly by reading back painted pixels.
 * Initialisation writes a small bundle with its own theme into a temporary folder and points the
 * process-wide Bundle at it. Later tests rely on that setting, so the ones that switch to the
 * built bundle put it back when they end. Paint tests follow one path: place the control on a
 * window of known colour, wait for exposure, style it, grab the window and compare pixels within a
 * tolerance. Drop tests send synthetic drag events straight to the widget and record the signals
 * that come out.
 */
#include "base/bundle.h"
#include "base/bytecountformatter.h"
#include "ui/appimages.h"
#include "ui/droparea.h"
#include "ui/gradientview.h"
#include "ui/pointingbutton.h"
#include "ui/sideimagebutton.h"
#include "ui/splitview.h"
#include "ui/themeentry.h"
#include "testsupport.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

namespace {

// Fills the text side of an entry only; the background fields keep their defaults until a test
// sets them. The colour channels are integers from 0 to 255 but alpha is a fraction, so an alpha
// of 128 is stored as about 0.502.
ThemeEntry makeEntry(const QString &name, double size, QColor color)
{
    ThemeEntry entry;
    entry.name = name;
    entry.size = size;
    entry.red = color.red();
    entry.green = color.green();
    entry.blue = color.blue();
    entry.alpha = color.alphaF();
    return entry;
}

// The family expected when a theme names a font that is not installed. It is read at the time of
// the call, so it follows whatever font the application has then.
QString defaultFamily()
{
    return QApplication::font().family();
}

// Compares channel by channel, with the limit included: 250 against 255 passes at the default of 6
// and fails at 1. Alpha counts as well, so a transparent pixel does not match an opaque one of the
// same colour.
bool near(const QColor &actual, const QColor &expected, int tolerance = 6)
{
    return qAbs(actual.red() - expected.red()) <= tolerance
        && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance
        && qAbs(actual.alpha() - expected.alpha()) <= tolerance;
}

// Returns bytes rather than a QString because QVERIFY2 takes a C string as its message, and a
// QByteArray converts to one.
QByteArray describe(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha())
        .toUtf8();
}

// A window of one known colour, so what a control paints (or leaves clear) can be read back.
class Stage : public QWidget
{
public:
    // Red and blue are zero here, so red or blue in a grabbed pixel comes from the control and not
    // from the window behind it.
    static constexpr QColor backdrop = QColor(0, 200, 0);

    Stage()
    {
        // Lets Qt fill the window from the palette's Window role, which is set to the backdrop
        // just below.
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, backdrop);
        setPalette(palette);
        resize(260, 80);
        // Away from the pointer, so no hover look gets into the pictures.
        move(400, 400);
        QCursor::setPos(0, 0);
    }

    // Takes a point in the child's coordinates but grabs the whole window, so where the child
    // paints nothing the backdrop shows through. Each call renders afresh and so sees the latest
    // styling. Widget coordinates are used directly as image coordinates, which holds at a device
    // pixel ratio of 1.
    QColor pixelAt(QWidget *child, const QPoint &point)
    {
        return grab().toImage().pixelColor(child->mapTo(this, point));
    }
};

// Returns the smallest rectangle around all matching pixels, not their exact shape: matches at (3,
// 5) and (7, 6) give x 3, y 5, width 5, height 2. With no match the result stays a null rectangle,
// so isValid() tells whether the colour occurs at all.
QRect boundsOf(const QImage &image, const QColor &color)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The tolerance of 20 takes in slightly blended pixels but leaves out strongly blended
            // ones at the edge of a glyph.
            if (near(image.pixelColor(x, y), color, 20))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The colour fills the whole 16 by 16 square, so the bounds of that colour in a picture are the
// bounds of the drawn icon.
QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Every filesDropped() of a view, in order.
struct DropRecorder
{
    // The lambda holds a pointer to this recorder and the connection is tied to the view alone.
    // The recorder must therefore stay where it is, and stay alive, for as long as the view can
    // emit.
    explicit DropRecorder(DropArea *view)
    {
        QObject::connect(view, &DropArea::filesDropped,
                         [this](const QList<QUrl> &urls) { calls.append(urls); });
    }
    // The outer list has one entry for each emission and the inner one has its URLs, so one signal
    // with three files can be told from three signals with one file each.
    QList<QList<QUrl>> calls;
};

// Delivers the event synchronously, without a real drag. Both copy and move are offered, and the
// result is true only if the target accepted and settled on copy; accepting a move counts as a
// refusal. QApplication sends later move, leave and drop events to the widget that accepted the
// enter, so this has to come first.
void sendDragEnter(QWidget *target, QMimeData *data, bool *accepted = nullptr)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (accepted)
        *accepted = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
}

// Needs an accepted sendDragEnter() before it; otherwise there is no current drag target to leave.
void sendDragLeave(QWidget *target)
{
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target, &leave);
}

// A drop event starts out ignored, so true means that the target's handler accepted it. Like the
// leave, it needs an accepted sendDragEnter() first.
bool sendDrop(QWidget *target, QMimeData *data)
{
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// The styling helpers, the small custom controls and the drop target, as real widgets offscreen.
class TestUiControls : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others, then the test slots in the order declared
    // here. A slot ending in _data supplies the rows for the slot of the same name without that
    // ending.
    void initTestCase();

    void setTextAttribute_data();
    void setTextAttribute();
    void textStylingFollowsEachCall();

    void setBtnAttributeBackground_data();
    void setBtnAttributeBackground();
    void setBtnAttributeTitleAndFont();
    void backgroundLeftUntouchedWithoutOpacity();
    void borderAndAttributeCompose_data();
    void borderAndAttributeCompose();
    void focusedButtonShowsTheFocusMark();
    void disabledButtonIsFaded();

    void setPopupStylesItems();
    void setPopupWithoutItems();

    void layerViewGradient_data();
    void layerViewGradient();
    void appImages_data();
    void appImages();
    void missingAppImage();

    void btnViewCursor();
    void imageRect_data();
    void imageRect();
    void btnCellViewDrawsImageBesideItsFrame();

    void togglePane();
    void togglePaneClampsToRoom();
    void togglePaneAnimated();
    void togglePaneRefusesStrangePane();

    void destinationAcceptsDropsOnlyWithTypes();
    void dropOffersEveryLocalFile();
    void dropOfLocalhostUrlNamesTheFile();
    void dropPassesEachFileDecodedOnce_data();
    void dropPassesEachFileDecodedOnce();
    void dropWithoutLocalFilesIsRefused_data();
    void dropWithoutLocalFilesIsRefused();
    void dragInAndOutTogglesHighlight();
    void highlightIsDrawnWhileReceiving();
    void unwelcomedDragIsIgnored();

    void byteCount_data();
    void byteCount();

private:
    // Holds the bundle folder that initTestCase() fills. It is a member so that the folder lasts
    // through every test; QTemporaryDir removes it when the test object goes.
    QTemporaryDir m_bundle;
};

// Builds the bundle that the other tests run against. A check that fails here makes Qt Test skip
// the test slots, so none of them runs with half a bundle.
void TestUiControls::initTestCase()
{
    QVERIFY(m_bundle.isValid());
    const QString resources = m_bundle.path() + QStringLiteral("/Contents/Resources");
    QVERIFY(QDir().mkpath(resources));
    QVERIFY(TestSupport::writePlist(m_bundle.path() + QStringLiteral("/Contents/Info.plist"),
                                    {{QStringLiteral("Company"), QStringLiteral("Brimlow")},
                                     {QStringLiteral("Name"), QStringLiteral("PDFCompressor")}},
                                    false));
    // Holds just the two entries that setPopup() is tested with. The numbers differ from one
    // another, so a mixed-up channel shows. There is no focus mark colour here, which is why the
    // focus test switches to the built bundle.
    const QVariantMap theme{
        {QStringLiteral("sortby_button_font"),
         QVariantMap{{QStringLiteral("name"), QStringLiteral("DejaVu Sans Mono")},
                     {QStringLiteral("size"), 15.0},
                     {QStringLiteral("red"), qint64(10)},
                     {QStringLiteral("green"), qint64(20)},
                     {QStringLiteral("blue"), qint64(30)}}},
        {QStringLiteral("sortby_button_color"),
         QVariantMap{{QStringLiteral("red"), qint64(200)},
                     {QStringLiteral("green"), qint64(100)},
                     {QStringLiteral("blue"), qint64(50)}}},
    };
    QVERIFY(TestSupport::writePlist(resources + QStringLiteral("/BrimlowUI.plist"), theme, true));
    // Comes after both files are written, so a lookup through Bundle from here on finds them.
    Bundle::setFolder(m_bundle.path());
    // Later tests compare font families by name. Without this font they would fail as if the
    // styling were wrong, so its absence is reported here first.
    QVERIFY(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
}

// Crosses four styling cases with two kinds of widget, which makes eight rows. The family column
// is the font expected afterwards: it equals fontName if that is installed and is the
// application's family if not.
void TestUiControls::setTextAttribute_data()
{
    QTest::addColumn<bool>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("fontStyle");
    QTest::addColumn<Qt::Alignment>("alignment");

    struct Row
    {
        const char *name;
        QString text;
        QString fontName;
        QString family;
        int fontStyle;
        Qt::Alignment alignment;
    };
    const QList<Row> rows = {
        {"known font, left", QStringLiteral("Filter:"), QStringLiteral("DejaVu Sans"),
         QStringLiteral("DejaVu Sans"), ThemeStyle::Left, Qt::AlignLeft},
        {"known font, right", QStringLiteral("Size reduced by "), QStringLiteral("DejaVu Sans Mono"),
         QStringLiteral("DejaVu Sans Mono"), ThemeStyle::Right, Qt::AlignRight},
        {"unknown font keeps colour and alignment", QStringLiteral("Drop your files here"),
         QStringLiteral("No Such Font Family 123"), defaultFamily(), ThemeStyle::Center,
         Qt::AlignHCenter},
        {"empty text", QString(), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans"),
         ThemeStyle::Center, Qt::AlignHCenter},
    };
    // Labels and editable text fields (the Save As path) are styled alike.
    for (const bool field : {false, true}) {
        // Both loops share the same rows, so a case added to the list is tried on the label and on
        // the text field alike.
        for (const Row &row : rows) {
            QTest::addRow("%s: %s", field ? "text field" : "label", row.name)
                << field << row.text << row.fontName << row.family << row.fontStyle << row.alignment;
        }
    }
}

// Styles one widget and reads the outcome from its properties, without showing or painting it.
void TestUiControls::setTextAttribute()
{
    QFETCH(bool, field);
    QFETCH(QString, text);
    QFETCH(QString, fontName);
    QFETCH(QString, family);
    QFETCH(int, fontStyle);
    QFETCH(Qt::Alignment, alignment);

    QLabel label;
    QLineEdit lineEdit;
    // One cast is enough for the conditional: a pointer to a label and one to a line edit have no
    // common type, but the label converts to QWidget once the other side is one.
    QWidget *widget = field ? static_cast<QWidget *>(&lineEdit) : &label;
    label.setText(text);
    lineEdit.setText(text);
    const QColor color(255, 51, 0, 128);
    // The size of 17.5 shows that fractional point sizes survive; a conversion to int would give
    // 17.
    ThemeStyle::setTextAttribute(widget, makeEntry(fontName, 17.5, color), fontStyle);

    QCOMPARE(field ? lineEdit.text() : label.text(), text);
    QCOMPARE(widget->font().family(), family);
    QCOMPARE(widget->font().pointSizeF(), 17.5);
    // A line edit draws its text in the Text role and a label in WindowText, so the styling has to
    // set a different role for each. The tolerance of 1 below allows for the trip of alpha through
    // a fraction.
    const QPalette::ColorRole role = field ? QPalette::Text : QPalette::WindowText;
    QVERIFY2(near(widget->palette().color(role), color, 1), describe(widget->palette().color(role)));
    const Qt::Alignment shown = field ? lineEdit.alignment() : label.alignment();
    // Horizontal and vertical alignment share one set of flags. Masking them apart shows that the
    // requested side is set and that vertical centring is kept.
    QCOMPARE(shown & Qt::AlignHorizontal_Mask, alignment);
    QCOMPARE(shown & Qt::AlignVertical_Mask, Qt::AlignVCenter);
}

// Styles the same label twice and expects the second call to replace the colour and alignment of
// the first. Full block characters are used as text because they paint solid areas, which
// boundsOf() finds reliably.
void TestUiControls::textStylingFollowsEachCall()
{
    Stage stage;
    auto *label = new QLabel(QStringLiteral("████"), &stage);
    label->setGeometry(10, 10, 200, 50);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    ThemeStyle::setTextAttribute(label, makeEntry(QStringLiteral("DejaVu Sans"), 20, QColor(255, 0, 0)),
                             ThemeStyle::Left);
    QVERIFY(boundsOf(stage.grab().toImage(), QColor(255, 0, 0)).isValid());

    // Restyled: the text is drawn in the new colour, right-aligned.
    label->setText(QStringLiteral("██"));
    ThemeStyle::setTextAttribute(label, makeEntry(QStringLiteral("DejaVu Sans"), 20, QColor(0, 0, 255)),
                             ThemeStyle::Right);
    const QImage picture = stage.grab().toImage();
    // No red may remain; this would fail if the second call left the first colour in force.
    QVERIFY(!boundsOf(picture, QColor(255, 0, 0)).isValid());
    const QRect blue = boundsOf(picture, QColor(0, 0, 255));
    QVERIFY(blue.isValid());
    // The label covers x 10 to 209 of the stage. The blue must reach past 198 and begin after 110,
    // so text that is left-aligned or centred fails.
    QVERIFY2(blue.right() > 10 + 200 - 12 && blue.left() > 10 + 100, "text is not right-aligned");
}

// In these rows the flag matters when the opacity is zero: without it the style's own button
// stays, with it the background becomes clear. With some opacity the background colour is painted
// either way.
void TestUiControls::setBtnAttributeBackground_data()
{
    QTest::addColumn<bool>("addBgColor");
    QTest::addColumn<double>("backgroundAlpha");
    QTest::addColumn<QString>("look");

    QTest::newRow("no background colour, no opacity: the style's own button")
        << false << 0.0 << QStringLiteral("native");
    QTest::newRow("no background colour, half opacity: red at half")
        << false << 0.5 << QStringLiteral("half red");
    QTest::newRow("background colour, no opacity: clear") << true << 0.0 << QStringLiteral("clear");
    QTest::newRow("background colour, full opacity: red") << true << 1.0 << QStringLiteral("red");
}

void TestUiControls::setBtnAttributeBackground()
{
    QFETCH(bool, addBgColor);
    QFETCH(double, backgroundAlpha);
    QFETCH(QString, look);

    Stage stage;
    auto *button = new QPushButton(&stage);
    button->setGeometry(10, 10, 200, 40);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    ThemeEntry entry = makeEntry(QStringLiteral("DejaVu Sans"), 12, Qt::white);
    // Only the red channel is set, so the expected pure red also depends on green and blue being
    // zero by default in ThemeEntry.
    entry.backgroundRed = 255;
    entry.backgroundAlpha = backgroundAlpha;
    ThemeStyle::setBtnAttribute(button, QStringLiteral("Go"), entry, addBgColor);

    // Left of the centred title, inside the button.
    const QColor pixel = stage.pixelAt(button, QPoint(16, 20));
    const QColor green = Stage::backdrop;
    // The exact shade belongs to the widget style, so the check asks only for a neutral grey:
    // neighbouring channels less than 16 apart. The red fill and the green backdrop both fail
    // that.
    if (look == QLatin1String("native")) {
        QVERIFY2(qAbs(pixel.red() - pixel.green()) < 16 && qAbs(pixel.green() - pixel.blue()) < 16,
                 describe(pixel));
    } else if (look == QLatin1String("half red")) {
        // Half of red over the backdrop gives ((255 + 0) / 2, 200 / 2, 0 / 2), which is (127, 100,
        // 0). The default tolerance takes up the rounding of the blend.
        const QColor blend((255 + green.red()) / 2, green.green() / 2, green.blue() / 2);
        QVERIFY2(near(pixel, blend), describe(pixel));
    } else if (look == QLatin1String("clear")) {
        // A clear button must leave the backdrop as it was, so hardly any deviation is allowed.
        QVERIFY2(near(pixel, green, 1), describe(pixel));
    } else {
        QVERIFY2(near(pixel, QColor(255, 0, 0), 1), describe(pixel));
    }
}

// The first half reads properties of a button that is never shown; the second half measures the
// painted title. The first button starts with a title of its own to show that the given one
// replaces it.
void TestUiControls::setBtnAttributeTitleAndFont()
{
    QPushButton button(QStringLiteral("own title"));
    ThemeStyle::setBtnAttribute(&button, QStringLiteral("Save As"),
                            makeEntry(QStringLiteral("No Such Font Family 123"), 14, QColor(1, 2, 3)),
                            false);
    QCOMPARE(button.text(), QStringLiteral("Save As"));
    // An unknown font costs only the family: the size and the text colour of the entry still
    // apply.
    QCOMPARE(button.font().family(), defaultFamily());
    QCOMPARE(button.font().pointSizeF(), 14.0);
    QCOMPARE(button.palette().color(QPalette::ButtonText), QColor(1, 2, 3));

    // The title is centred, in the entry's colour.
    Stage stage;
    auto *shown = new QPushButton(&stage);
    shown->setGeometry(10, 10, 240, 40);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    ThemeEntry entry = makeEntry(QStringLiteral("DejaVu Sans"), 16, QColor(255, 0, 0));
    // An opaque blue background gives the red title a clean contrast, so the bounds of red are
    // those of the title.
    entry.backgroundAlpha = 1;
    entry.backgroundBlue = 255;
    ThemeStyle::setBtnAttribute(shown, QStringLiteral("█████"), entry, false);
    // The button is grabbed by itself here, so x counts from its own left edge. It is 240 wide,
    // which puts the centre at 120; three pixels of slack cover glyph spacing and integer
    // rounding.
    const QRect title = boundsOf(shown->grab().toImage(), QColor(255, 0, 0));
    QVERIFY(title.isValid());
    QVERIFY2(qAbs(title.center().x() - 120) <= 3, qPrintable(QString::number(title.center().x())));
}

// With no opacity and the flag off, the second call must not touch the background: the red of the
// first call stays although the new entry says blue. The title is still replaced, so the call as a
// whole is not skipped.
void TestUiControls::backgroundLeftUntouchedWithoutOpacity()
{
    Stage stage;
    auto *button = new QPushButton(&stage);
    button->setGeometry(10, 10, 200, 40);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    ThemeEntry red = makeEntry(QStringLiteral("DejaVu Sans"), 12, Qt::white);
    red.backgroundRed = 255;
    red.backgroundAlpha = 1;
    ThemeStyle::setBtnAttribute(button, QStringLiteral("Go"), red, false);
    // Starts as a copy, so the two entries differ in the background fields alone.
    ThemeEntry blueWithoutOpacity = red;
    blueWithoutOpacity.backgroundRed = 0;
    blueWithoutOpacity.backgroundBlue = 255;
    blueWithoutOpacity.backgroundAlpha = 0;
    ThemeStyle::setBtnAttribute(button, QStringLiteral("Go again"), blueWithoutOpacity, false);

    QCOMPARE(button->text(), QStringLiteral("Go again"));
    const QColor pixel = stage.pixelAt(button, QPoint(16, 20));
    QVERIFY2(near(pixel, QColor(255, 0, 0), 1), describe(pixel));
}

// The border and the attribute are set by separate calls on the same button, and neither may wipe
// out what the other did. Both orders must end in the same look.
void TestUiControls::borderAndAttributeCompose_data()
{
    QTest::addColumn<bool>("borderFirst");
    QTest::newRow("border, then attribute") << true;
    QTest::newRow("attribute, then border") << false;
}

void TestUiControls::borderAndAttributeCompose()
{
    QFETCH(bool, borderFirst);

    Stage stage;
    auto *button = new QPushButton(&stage);
    button->setGeometry(10, 10, 200, 40);
    // The look without keyboard focus; the focus mark has a test of its own.
    button->setFocusPolicy(Qt::NoFocus);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    ThemeEntry entry = makeEntry(QStringLiteral("DejaVu Sans"), 12, QColor(250, 250, 250));
    entry.backgroundRed = 255;
    entry.backgroundAlpha = 1;
    const QColor border(0, 0, 255);
    if (borderFirst) {
        // A border 3 pixels wide with a corner radius of 8; both numbers decide which pixels are
        // sampled below.
        ThemeStyle::setBtnBorder(button, 3, border, 8);
        ThemeStyle::setBtnAttribute(button, QStringLiteral("Preview"), entry, false);
    } else {
        ThemeStyle::setBtnAttribute(button, QStringLiteral("Preview"), entry, false);
        ThemeStyle::setBtnBorder(button, 3, border, 8);
    }

    // One grab serves all the samples. At half height, x 1 lies in the 3-pixel border and x 16
    // well inside the background. Pixel (0, 0) is outside the rounding: its centre is about 10.6
    // from the arc's centre at (8, 8), more than the radius of 8.
    const QImage picture = stage.grab().toImage();
    const QPoint origin = button->mapTo(&stage, QPoint(0, 0));
    // Border on the left edge, background inside, the stage in the rounded-off corner.
    QVERIFY2(near(picture.pixelColor(origin + QPoint(1, 20)), border, 1),
             describe(picture.pixelColor(origin + QPoint(1, 20))));
    QVERIFY2(near(picture.pixelColor(origin + QPoint(16, 20)), QColor(255, 0, 0), 1),
             describe(picture.pixelColor(origin + QPoint(16, 20))));
    QVERIFY2(near(picture.pixelColor(origin), Stage::backdrop, 1),
             describe(picture.pixelColor(origin)));
    // Setting the border must also leave the title and its colour alone, even if it comes last.
    QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(250, 250, 250));
    QCOMPARE(button->text(), QStringLiteral("Preview"));
}

// Compares the same border pixel before and after disabling.
void TestUiControls::disabledButtonIsFaded()
{
    Stage stage;
    auto *button = new QPushButton(&stage);
    button->setGeometry(10, 10, 200, 40);
    button->setFocusPolicy(Qt::NoFocus);
    const QColor border(0, 0, 255);
    ThemeStyle::setBtnAttribute(button, QStringLiteral("Save"),
                                makeEntry(QStringLiteral("DejaVu Sans"), 12, QColor(250, 250, 250)), false);
    ThemeStyle::setBtnBorder(button, 2, border, 5);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    const QPoint leftEdge = button->mapTo(&stage, QPoint(0, 20));
    // Confirms first that the enabled border is plain blue; otherwise a border that was not drawn
    // at all would pass for a faded one.
    QVERIFY(near(stage.grab().toImage().pixelColor(leftEdge), border, 1));

    // A button that cannot act must not look as if it could: its border fades into the backdrop.
    button->setEnabled(false);
    const QColor faded = stage.grab().toImage().pixelColor(leftEdge);
    QVERIFY2(!near(faded, border, 40), describe(faded));
    // The border has green 0 and the backdrop 200, so more than 100 means that the backdrop makes
    // up over half of the pixel. A border at 40 percent opacity gives 120 and passes; one at 60
    // percent gives 80 and fails.
    QVERIFY2(faded.green() > 100, describe(faded));
}

// Looks at one pixel of the left edge without and then with focus, so the change can only come
// from the focus.
void TestUiControls::focusedButtonShowsTheFocusMark()
{
    TestSupport::useBuiltBundle();
    // A failing QVERIFY returns from the function at once. The guard puts this test's bundle back
    // on that path too, so later tests do not run with the wrong theme.
    const auto restore = qScopeGuard([this]() { Bundle::setFolder(m_bundle.path()); });
    Stage stage;
    auto *button = new QPushButton(&stage);
    button->setGeometry(10, 10, 200, 40);
    // Exists to hold the focus, so that the first button can be seen without it.
    auto *other = new QPushButton(&stage);
    other->setGeometry(10, 60, 20, 10);
    ThemeStyle::setBtnBorder(button, 1, QColor(0, 0, 255), 5);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    const QPoint leftEdge = button->mapTo(&stage, QPoint(0, 20));

    other->setFocus();
    QVERIFY2(near(stage.grab().toImage().pixelColor(leftEdge), QColor(0, 0, 255), 1),
             describe(stage.grab().toImage().pixelColor(leftEdge)));
    // Keyboard focus: a two-pixel mark in the theme's colour, which stands out from the border.
    button->setFocus();
    // Focus may arrive only after the window is activated through the event loop, so this waits
    // for it instead of checking once.
    QTRY_VERIFY(button->hasFocus());
    const QColor mark = Theme::color(QStringLiteral("focus_mark_color"));
    // A missing or black colour is ruled out before it is used as the expected value, so the
    // comparison below rests on a real theme entry.
    QVERIFY(mark.isValid() && mark != QColor(0, 0, 0));
    QVERIFY2(near(stage.grab().toImage().pixelColor(leftEdge), mark, 1),
             describe(stage.grab().toImage().pixelColor(leftEdge)));
}

// setPopup() takes only the widget, so the values expected here come from the two theme entries
// written in initTestCase().
void TestUiControls::setPopupStylesItems()
{
    Stage stage;
    auto *popup = new QComboBox(&stage);
    popup->addItems({QStringLiteral("Automatic"), QStringLiteral("Low"), QStringLiteral("High")});
    popup->setGeometry(10, 10, 200, 30);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    ThemeStyle::setPopup(popup);

    const QColor text(10, 20, 30);
    // Font and text colour are stored on every item as model data, apart from those of the box
    // itself, which are checked after the loop. The item's text must survive this.
    for (int i = 0; i < popup->count(); ++i) {
        const QFont font = popup->itemData(i, Qt::FontRole).value<QFont>();
        QCOMPARE(font.family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(font.pointSizeF(), 15.0);
        QCOMPARE(popup->itemData(i, Qt::ForegroundRole).value<QColor>(), text);
        QCOMPARE(popup->itemText(i).isEmpty(), false);
    }
    QCOMPARE(popup->font().family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(popup->palette().color(QPalette::ButtonText), text);

    // The background of "sortby_button_color", rounded off at the corners.
    const QImage picture = stage.grab().toImage();
    const QPoint origin = popup->mapTo(&stage, QPoint(0, 0));
    // The point (14, 3) lies within the background, past the rounded corner, while the origin lies
    // in the cut-off corner and must show the stage.
    QVERIFY2(near(picture.pixelColor(origin + QPoint(14, 3)), QColor(200, 100, 50), 1),
             describe(picture.pixelColor(origin + QPoint(14, 3))));
    QVERIFY2(near(picture.pixelColor(origin), Stage::backdrop, 1), describe(picture.pixelColor(origin)));
    // The arrow at the right end, drawn in the text colour.
    const QImage arrowArea = picture.copy(QRect(origin + QPoint(popup->width() - 24, 0),
                                                QSize(24, popup->height())));
    // Searches only the last 24 columns, x 176 to 199 of a box 200 wide, so the current item's
    // title at the left is not taken for the arrow.
    QVERIFY(boundsOf(arrowArea, text).isValid());

    // Items added later keep the plain look.
    popup->addItem(QStringLiteral("Later"));
    // The styling reaches the items present at the time of the call. A caller that adds more and
    // wants them alike has to call setPopup() again.
    QVERIFY(!popup->itemData(popup->count() - 1, Qt::FontRole).isValid());
}

// With no items there is nothing to style one by one, but the box itself must still get its font
// and background.
void TestUiControls::setPopupWithoutItems()
{
    Stage stage;
    auto *popup = new QComboBox(&stage);
    popup->setGeometry(10, 10, 200, 30);
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    ThemeStyle::setPopup(popup);
    QCOMPARE(popup->count(), 0);
    QCOMPARE(popup->font().family(), QStringLiteral("DejaVu Sans Mono"));
    QVERIFY(near(stage.pixelAt(popup, QPoint(14, 3)), QColor(200, 100, 50), 1));
}

// The first colour of the gradient belongs to the start point and the last to the end point, so
// swapping the two points swaps the expected ends.
void TestUiControls::layerViewGradient_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("bottom");

    // The unit square's origin is the bottom left corner.
    QTest::newRow("(0, 0) to (0, 1): bottom to top")
        << QPointF(0, 0) << QPointF(0, 1) << QColor(0, 0, 255) << QColor(255, 0, 0);
    QTest::newRow("(0, 1) to (0, 0): top to bottom")
        << QPointF(0, 1) << QPointF(0, 0) << QColor(255, 0, 0) << QColor(0, 0, 255);
}

void TestUiControls::layerViewGradient()
{
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);

    GradientView view;
    // An odd height of 101 has a true middle row: the centre of row 50 is at 50.5 / 101 = 0.5. The
    // centre of row 0 is half a pixel from the end, which shifts a channel by about 2.5 of 255,
    // well within the tolerance of 8.
    view.resize(40, 101);
    view.setBackgroundColor(Qt::white);
    // The colours come without positions, so they are expected to be spread evenly. All three are
    // opaque and hide the white background.
    view.setGradient({QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)}, start, end);
    const QImage picture = view.grab().toImage();
    QVERIFY2(near(picture.pixelColor(20, 0), top, 8), describe(picture.pixelColor(20, 0)));
    QVERIFY2(near(picture.pixelColor(20, 100), bottom, 8), describe(picture.pixelColor(20, 100)));
    // The middle stop sits at location 0.5.
    QVERIFY2(near(picture.pixelColor(20, 50), QColor(0, 255, 0), 8), describe(picture.pixelColor(20, 50)));
}

// Each name becomes a row of its own, so one image that fails to load is reported by name and does
// not stop the others.
void TestUiControls::appImages_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"AppIcon", "PDF", "Drop", "TransferBtn", "BrimlowLogo"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestUiControls::appImages()
{
    QFETCH(QString, name);
    TestSupport::useBuiltBundle();
    // Restores this test's bundle on every way out, including a failed check. missingAppImage()
    // runs next and needs the bundle without images.
    const auto restore = qScopeGuard([this]() { Bundle::setFolder(m_bundle.path()); });

    // The size is in logical pixels: 32 at a ratio of 2.0 must give 64 real pixels each way, with
    // the ratio recorded on the pixmap so that it is drawn at 32.
    const QPixmap image = AppImages::pixmap(name, QSize(32, 32), 2.0);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    const QImage pixels = image.toImage();
    // Counts the pixels that are not fully transparent. More than 409 of the 4096 must be drawn,
    // since a picture that failed to render can still have the right size and not be null.
    int drawn = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x)
            drawn += pixels.pixelColor(x, y).alpha() > 0;
    }
    QVERIFY2(drawn > 64 * 64 / 10, "the image is (almost) empty");
    QVERIFY(!AppImages::icon(name).isNull());
    // An icon can be non-null and still yield no picture, so one is requested at a size that was
    // not loaded before in this test.
    QVERIFY(!AppImages::icon(name).pixmap(QSize(24, 24)).isNull());
}

// An unknown or empty name must give a null result. The last check asks for a name that
// appImages() has just loaded from the built bundle: it must be null here, so an image kept from
// another bundle folder may not be returned.
void TestUiControls::missingAppImage()
{
    QVERIFY(AppImages::pixmap(QStringLiteral("NoSuchImage"), QSize(16, 16)).isNull());
    QVERIFY(AppImages::icon(QStringLiteral("NoSuchImage")).isNull());
    QVERIFY(AppImages::pixmap(QString(), QSize(16, 16)).isNull());
    // This test's bundle has none of the images.
    QVERIFY(AppImages::pixmap(QStringLiteral("AppIcon"), QSize(16, 16)).isNull());
}

// Sends enter and leave events directly, so neither a pointer nor a visible window is needed. The
// second round shows that leaving resets the button fully and that entering works again.
void TestUiControls::btnViewCursor()
{
    PointingButton button;
    QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
    for (int round = 0; round < 2; ++round) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&button, &enter);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
    }
}

// The image goes to the right of the frame with a gap of 10: the new x is x + width + 10, while y
// and the size stay. For the moved frame that is 5 + 40 + 10 = 55; an empty frame still gets the
// gap, 4 + 0 + 10 = 14.
void TestUiControls::imageRect_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("20 by 10 at the origin") << QRectF(0, 0, 20, 10) << QRectF(30, 0, 20, 10);
    QTest::newRow("moved frame") << QRectF(5, 7, 40, 16) << QRectF(55, 7, 40, 16);
    QTest::newRow("fractional frame") << QRectF(1.5, 2.5, 3, 5) << QRectF(14.5, 2.5, 3, 5);
    QTest::newRow("empty frame") << QRectF(4, 4, 0, 0) << QRectF(14, 4, 0, 0);
}

// The calculation is static and needs no button. The fractional row shows that the result is not
// rounded to whole pixels.
void TestUiControls::imageRect()
{
    QFETCH(QRectF, frame);
    QFETCH(QRectF, expected);
    QCOMPARE(SideImageButton::imageRect(frame), expected);
}

// Measures the custom button against a plain one with the same icon and size, so the differences
// come from the custom drawing and not from the widget style.
void TestUiControls::btnCellViewDrawsImageBesideItsFrame()
{
    const QColor red(255, 0, 0);
    QPushButton plain;
    SideImageButton cell;
    // The cast gives both elements of the braced list one type, which the loop needs to deduce it.
    for (QPushButton *button : {&plain, static_cast<QPushButton *>(&cell)}) {
        button->setIcon(solidIcon(red));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(120, 40);
    }
    // The size hint must reserve the empty 16-pixel frame and the gap of 10, so it is 26 wider
    // than the plain button's. Without that room the title could be cut off.
    QCOMPARE(cell.sizeHint().width(), plain.sizeHint().width() + 16 + 10);

    const QRect plainImage = boundsOf(plain.grab().toImage(), red);
    const QRect cellImage = boundsOf(cell.grab().toImage(), red);
    QCOMPARE(cellImage.size(), QSize(16, 16));
    QCOMPARE(cellImage.top(), plainImage.top());
    // The empty frame and the 10-pixel gap come first; the pair is centred where the style
    // centres the image alone, so the image moves right by half of frame plus gap.
    QCOMPARE(cellImage.left() - plainImage.left(), (16 + 10) / 2);

    // With a title, the title follows the image.
    cell.setText(QStringLiteral("██"));
    // A blue title can be told from the red image in the same picture.
    QPalette palette = cell.palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
    cell.setPalette(palette);
    // Shrinks the button to just its own hint, so the checks below also prove that the hint is
    // wide enough for frame, gap, image and title together.
    cell.setFixedSize(cell.sizeHint());
    const QImage picture = cell.grab().toImage();
    const QRect image = boundsOf(picture, red);
    const QRect title = boundsOf(picture, QColor(0, 0, 255));
    QVERIFY(image.isValid() && title.isValid());
    QVERIFY(title.left() > image.right());
    // The empty frame and the gap, 26 pixels in all, must remain free before the image even at
    // this tight width.
    QVERIFY(image.left() >= 16 + 10);
    QVERIFY(title.right() < picture.width());
}

// Uses a duration of 0, with which the toggle finishes before the call returns; the counter can be
// checked without running the event loop.
void TestUiControls::togglePane()
{
    SplitView split;
    auto *left = new QWidget;
    auto *right = new QWidget;
    split.addWidget(left);
    split.addWidget(right);
    split.resize(900, 400);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));

    int completions = 0;
    const auto completion = [&completions](bool) { ++completions; };

    // Hiding the history pane: the left one takes the room.
    split.togglePane(left, 0, 200, 0, true, completion);
    QCOMPARE(completions, 1);
    QCOMPARE(split.sizes(), QList<int>({900, 0}));
    right->hide();

    // Showing it again, even though the caller hid it.
    split.togglePane(right, 0, 449, 0, false, completion);
    QCOMPARE(completions, 2);
    QVERIFY(right->isVisible());
    QCOMPARE(split.sizes(), QList<int>({451, 449}));

    // Asked again in the state it is in: still done once.
    split.togglePane(right, 0, 449, 0, false, completion);
    // A request that changes nothing must still call back; otherwise a caller waiting for
    // completion would hang.
    QCOMPARE(completions, 3);
    QCOMPARE(split.sizes(), QList<int>({451, 449}));
}

// Asks for more than there is. The left pane may not go below 300, so of the 600 pixels only 300
// are left for the right one instead of the 449 asked for, and the call still completes once.
void TestUiControls::togglePaneClampsToRoom()
{
    SplitView split;
    auto *left = new QWidget;
    left->setMinimumWidth(300);
    auto *right = new QWidget;
    split.addWidget(left);
    split.addWidget(right);
    split.resize(600, 300);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));

    int completions = 0;
    split.togglePane(right, 0, 449, 0, false, [&completions](bool) { ++completions; });
    QCOMPARE(completions, 1);
    QCOMPARE(split.sizes(), QList<int>({300, 300}));
}

// Covers a toggle that runs over time and one that interrupts it. The completion must come exactly
// once for each, whether the animation ends by itself or is cut short.
void TestUiControls::togglePaneAnimated()
{
    SplitView split;
    auto *left = new QWidget;
    auto *right = new QWidget;
    split.addWidget(left);
    split.addWidget(right);
    split.resize(900, 400);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    // Starts with the right pane closed, so that opening it has a distance to travel.
    split.setSizes({900, 0});

    int opened = 0;
    split.togglePane(right, 0, 300, 0.05, false, [&opened](bool) { ++opened; });
    // With a duration above 0 the call returns before the work is done. The next line runs the
    // event loop until the completion arrives.
    QCOMPARE(opened, 0);
    QTRY_COMPARE(opened, 1);
    QCOMPARE(split.sizes(), QList<int>({600, 300}));

    // A toggle that comes while one is running finishes the first: each completes once.
    int reopened = 0;
    int closed = 0;
    // The long duration makes sure that this toggle is still running when the next call comes.
    // That call must complete it first and then do its own work at once, so both counters are 1
    // without waiting.
    split.togglePane(right, 0, 200, 10, false, [&reopened](bool) { ++reopened; });
    split.togglePane(left, 0, 200, 0, true, [&closed](bool) { ++closed; });
    QCOMPARE(reopened, 1);
    QCOMPARE(closed, 1);
    QCOMPARE(split.sizes(), QList<int>({900, 0}));
    // Once no animation is left, nothing can run the first completion again or move the divider.
    QTRY_VERIFY(split.findChildren<QVariantAnimation *>().isEmpty());
    // Checked again after the event loop has run, since a leftover animation would show only then,
    // as a second completion or a moved divider.
    QCOMPARE(reopened, 1);
    QCOMPARE(split.sizes(), QList<int>({900, 0}));
}

// Tries a widget that is not in the splitter, a second argument of 1, and a null pane. Each is
// refused, but the completion still runs, with false, so the caller learns of it; the sizes stay
// as they were.
void TestUiControls::togglePaneRefusesStrangePane()
{
    SplitView split;
    auto *left = new QWidget;
    auto *right = new QWidget;
    split.addWidget(left);
    split.addWidget(right);
    split.resize(900, 400);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    const QList<int> before = split.sizes();

    QWidget stranger;
    QList<bool> results;
    const auto record = [&results](bool done) { results.append(done); };
    split.togglePane(&stranger, 0, 100, 0, true, record);
    split.togglePane(left, 1, 100, 0, true, record);
    split.togglePane(nullptr, 0, 100, 0, true, record);
    QCOMPARE(results, QList<bool>({false, false, false}));
    QCOMPARE(split.sizes(), before);
}

// Whether the view takes drops follows from its list of types: off at first, on with a list, off
// again with an empty one. A view without types gets no drag events.
void TestUiControls::destinationAcceptsDropsOnlyWithTypes()
{
    DropArea view;
    QCOMPARE(DropArea::acceptableTypes(),
             QStringList({QStringLiteral("text/uri-list"), QStringLiteral("text/plain")}));
    QVERIFY(!view.acceptDrops());
    view.setAcceptedTypes(DropArea::acceptableTypes());
    QVERIFY(view.acceptDrops());
    view.setAcceptedTypes({});
    QVERIFY(!view.acceptDrops());
}

// Drops three files at once and expects them in a single signal, in the order given. One name
// contains a space, so it has to survive the trip through a URL.
void TestUiControls::dropOffersEveryLocalFile()
{
    QTemporaryDir folder;
    QStringList paths;
    for (const char *name : {"first file.pdf", "second.pdf", "third.pdf"}) {
        paths << folder.filePath(QLatin1String(name));
        QVERIFY(TestSupport::writePdf(paths.constLast(), 1));
    }

    DropArea view;
    DropRecorder drops(&view);
    view.setAcceptedTypes(DropArea::acceptableTypes());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]),
                  QUrl::fromLocalFile(paths[2])});
    bool entered = false;
    sendDragEnter(&view, &data, &entered);
    QVERIFY(entered);
    // The receiving state begins with the enter and must end with the drop, as no leave event
    // follows a drop.
    QVERIFY(view.isReceivingDrag());

    QVERIFY(sendDrop(&view, &data));
    QVERIFY(!view.isReceivingDrag());
    // All of them, in order: each is queued.
    QCOMPARE(drops.calls.size(), 1);
    QCOMPARE(drops.calls.constFirst(), QList<QUrl>({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]),
                                                    QUrl::fromLocalFile(paths[2])}));
}

// The host is removed on the way: the URL passed on must equal the one built from the plain path,
// so the receiver sees one spelling for one file.
void TestUiControls::dropOfLocalhostUrlNamesTheFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("named by host.pdf"));
    QVERIFY(TestSupport::writePdf(path, 1));
    DropArea view;
    DropRecorder drops(&view);
    view.setAcceptedTypes(DropArea::acceptableTypes());

    // Some file managers name the machine: file://localhost/… is the same file as file:///….
    QUrl url = QUrl::fromLocalFile(path);
    url.setHost(QStringLiteral("localhost"));
    QMimeData data;
    data.setUrls({url});
    bool entered = false;
    sendDragEnter(&view, &data, &entered);
    QVERIFY(sendDrop(&view, &data));

    QCOMPARE(drops.calls.size(), 1);
    QCOMPARE(drops.calls.constFirst(), QList<QUrl>({QUrl::fromLocalFile(path)}));
}

// Pairs the bytes of a dropped URI with the URL that must be passed on. In the first row %25
// becomes a percent sign and %20 a space, once, giving "100% sure.pdf".
void TestUiControls::dropPassesEachFileDecodedOnce_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QUrl>("passed");

    QTest::newRow("escapes") << QByteArray("file:///tmp/100%25%20sure.pdf") << QUrl::fromLocalFile(QStringLiteral("/tmp/100% sure.pdf"));
    // Decoded, these would name another file: they go on as they are, for the intake to refuse.
    QTest::newRow("encoded slash") << QByteArray("file:///tmp/a/c%2Fd.pdf") << QUrl(QStringLiteral("file:///tmp/a/c%2Fd.pdf"));
    // The localhost part is dropped while the escape stays. Turning %2F into a slash would point
    // to d.pdf in a folder c, a different file.
    QTest::newRow("encoded slash on localhost") << QByteArray("file://localhost/tmp/c%2Fd.pdf")
                                                << QUrl(QStringLiteral("file:///tmp/c%2Fd.pdf"));
    // A host other than localhost is kept, so the receiver can still see that the file is not on
    // this machine.
    QTest::newRow("another machine") << QByteArray("file://server/tmp/a.pdf") << QUrl(QStringLiteral("file://server/tmp/a.pdf"));
}

void TestUiControls::dropPassesEachFileDecodedOnce()
{
    QFETCH(QByteArray, uri);
    QFETCH(QUrl, passed);
    DropArea view;
    DropRecorder drops(&view);
    view.setAcceptedTypes(DropArea::acceptableTypes());
    QMimeData data;
    // Writes the raw list instead of calling setUrls(), so the escapes reach the view exactly as
    // spelled in the row. Each line of a text/uri-list ends with a carriage return and a line
    // feed.
    data.setData(QStringLiteral("text/uri-list"), uri + "\r\n");
    sendDragEnter(&view, &data);

    QVERIFY(sendDrop(&view, &data));

    // Checks both levels at once: one signal, holding one URL.
    QCOMPARE(drops.calls, QList<QList<QUrl>>{{passed}});
}

// None of these rows holds a local file. A path given as plain text counts as text and is not
// turned into a file.
void TestUiControls::dropWithoutLocalFilesIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QUrl>>("urls");

    QTest::newRow("text selection") << QStringLiteral("some selected words") << QList<QUrl>();
    QTest::newRow("path as text") << QStringLiteral("/tmp/file.pdf") << QList<QUrl>();
    QTest::newRow("web address")
        << QString() << QList<QUrl>({QUrl(QStringLiteral("https://example.org/file.pdf"))});
    QTest::newRow("empty list") << QString() << QList<QUrl>();
}

// The drag is welcome because its type matches; only the drop looks at the content and turns it
// down. A refused drop must still end the receiving state, or the highlight would stay on, and
// must emit nothing.
void TestUiControls::dropWithoutLocalFilesIsRefused()
{
    QFETCH(QString, text);
    QFETCH(QList<QUrl>, urls);

    DropArea view;
    DropRecorder drops(&view);
    view.setAcceptedTypes(DropArea::acceptableTypes());

    QMimeData data;
    if (!text.isEmpty())
        data.setText(text);
    if (!urls.isEmpty())
        data.setUrls(urls);
    // Offers the list type with no content. Without any data the drag would have no matching type
    // and would be refused on entering, so the drop would not be reached.
    if (text.isEmpty() && urls.isEmpty())
        data.setData(QStringLiteral("text/uri-list"), QByteArray());

    bool entered = false;
    sendDragEnter(&view, &data, &entered);
    QVERIFY(entered);
    QVERIFY(view.isReceivingDrag());
    QVERIFY(!sendDrop(&view, &data));
    QVERIFY(!view.isReceivingDrag());
    QVERIFY(drops.calls.isEmpty());
}

// Repeats the cycle to show that a leave resets the view completely and the next drag starts
// afresh.
void TestUiControls::dragInAndOutTogglesHighlight()
{
    DropArea view;
    view.setAcceptedTypes(DropArea::acceptableTypes());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    for (int round = 0; round < 3; ++round) {
        sendDragEnter(&view, &data);
        QVERIFY(view.isReceivingDrag());
        // The move event starts out ignored, so the check below shows that the view accepts it
        // itself. A drag over the view must also keep the highlight on.
        QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QVERIFY(move.isAccepted());
        QVERIFY(view.isReceivingDrag());
        sendDragLeave(&view);
        QVERIFY(!view.isReceivingDrag());
    }
}

// Compares the same pixels before, during and after a drag, so the border has to appear and then
// vanish again.
void TestUiControls::highlightIsDrawnWhileReceiving()
{
    Stage stage;
    auto *view = new DropArea(&stage);
    // The view reaches from the top to the bottom of the stage, 80 pixels high, and is 100 wide.
    // Its last column is 99 and its last row 79, which are the edges sampled below.
    view->setGeometry(20, 0, 100, 80);
    view->setAcceptedTypes(DropArea::acceptableTypes());
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    const QColor highlight = view->palette().color(QPalette::Highlight);
    const QColor green = Stage::backdrop;
    const auto pixel = [&](const QImage &picture, int x, int y) {
        return picture.pixelColor(view->mapTo(&stage, QPoint(x, y)));
    };
    QImage picture = stage.grab().toImage();
    QVERIFY(near(pixel(picture, 0, 40), green, 1));

    QMimeData data;
    // Plain text is enough: the highlight depends on the offered type, not on whether the drop
    // would succeed.
    data.setText(QStringLiteral("words"));
    sendDragEnter(view, &data);
    picture = stage.grab().toImage();
    // A border lineWidth (5) pixels wide inside the bounds; the view stays clear elsewhere.
    for (const QPoint &edge : {QPoint(0, 40), QPoint(4, 40), QPoint(99, 40), QPoint(50, 79), QPoint(50, 0)})
        QVERIFY2(near(pixel(picture, edge.x(), edge.y()), highlight, 1),
                 describe(pixel(picture, edge.x(), edge.y())));
    // Columns 0 and 4 are the first and last of the 5-pixel border, so column 6 is already inside
    // and must show the stage, as must the middle.
    QVERIFY(near(pixel(picture, 6, 40), green, 1));
    QVERIFY(near(pixel(picture, 50, 40), green, 1));

    sendDragLeave(view);
    picture = stage.grab().toImage();
    QVERIFY(near(pixel(picture, 0, 40), green, 1));
    QVERIFY(near(pixel(picture, 4, 40), green, 1));
}

// Text is dragged over a view that takes only URI lists. The flag starts as true, so the false
// found afterwards must have been set by the refused event.
void TestUiControls::unwelcomedDragIsIgnored()
{
    DropArea view;
    view.setAcceptedTypes({QStringLiteral("text/uri-list")});
    QMimeData data;
    data.setText(QStringLiteral("words"));
    bool entered = true;
    sendDragEnter(&view, &data, &entered);
    QVERIFY(!entered);
    QVERIFY(!view.isReceivingDrag());
}

// Units step by 1000, not 1024. The rows fix the decimals shown: none for kB, one for MB and two
// from GB on, with trailing zeros dropped. Many sit on either side of a rounding limit, where
// mistakes show first.
void TestUiControls::byteCount_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    // A negative count is shown as zero.
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("0 bytes");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 bytes");
    QTest::newRow("one") << qint64(1) << QStringLiteral("1 byte");
    QTest::newRow("two") << qint64(2) << QStringLiteral("2 bytes");
    QTest::newRow("123") << qint64(123) << QStringLiteral("123 bytes");
    QTest::newRow("999") << qint64(999) << QStringLiteral("999 bytes");
    QTest::newRow("1000") << qint64(1000) << QStringLiteral("1 kB");
    QTest::newRow("1499") << qint64(1499) << QStringLiteral("1 kB");
    QTest::newRow("1500 rounds half up") << qint64(1500) << QStringLiteral("2 kB");
    QTest::newRow("750,000") << qint64(750000) << QStringLiteral("750 kB");
    QTest::newRow("999,499") << qint64(999499) << QStringLiteral("999 kB");
    // 999,500 bytes round to 1000 kB, which is then written in the next unit. The unit therefore
    // depends on the rounded value, not on the raw count.
    QTest::newRow("999,500 moves to MB") << qint64(999500) << QStringLiteral("1 MB");
    QTest::newRow("999,999 moves to MB") << qint64(999999) << QStringLiteral("1 MB");
    QTest::newRow("1,000,000") << qint64(1000000) << QStringLiteral("1 MB");
    // 1.25 rounds up to 1.3; rounding halves to even would give 1.2.
    QTest::newRow("1,250,000 rounds half up") << qint64(1250000) << QStringLiteral("1.3 MB");
    QTest::newRow("1,500,000") << qint64(1500000) << QStringLiteral("1.5 MB");
    QTest::newRow("2,000,000 drops .0") << qint64(2000000) << QStringLiteral("2 MB");
    QTest::newRow("2,049,999") << qint64(2049999) << QStringLiteral("2 MB");
    QTest::newRow("999,949,999") << qint64(999949999) << QStringLiteral("999.9 MB");
    // 999.95 MB rounds to 1000.0 at one decimal and so moves on to GB, while the count one byte
    // lower stays at 999.9 MB.
    QTest::newRow("999,950,000 moves to GB") << qint64(999950000) << QStringLiteral("1 GB");
    QTest::newRow("1,234,567,890") << qint64(1234567890) << QStringLiteral("1.23 GB");
    QTest::newRow("1,500,000,000 drops a zero") << qint64(1500000000) << QStringLiteral("1.5 GB");
    // As a double, 1.005 is slightly less than its decimal value and would round to 1.00. The
    // expected 1.01 needs rounding that does not suffer from this.
    QTest::newRow("1,005,000,000 keeps the inner zero") << qint64(1005000000) << QStringLiteral("1.01 GB");
    QTest::newRow("1,050,000,000") << qint64(1050000000) << QStringLiteral("1.05 GB");
    // At two decimals the limit is 999.995 GB, which rounds to 1000.00 and becomes 1 TB.
    QTest::newRow("999,995,000,000 moves to TB") << qint64(999995000000) << QStringLiteral("1 TB");
    QTest::newRow("2.5 PB") << qint64(2500000000000000) << QStringLiteral("2.5 PB");
    // The largest value also guards the arithmetic: adding half a rounding step to it in a qint64
    // would overflow.
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << QStringLiteral("9.22 EB");
}

void TestUiControls::byteCount()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ByteCountFormatter::stringFromByteCount(bytes), text);
}

// Supplies main() with a QApplication, which must exist before any widget is made. The class with
// Q_OBJECT is defined in a source file, so its generated code is included right after.
QTEST_MAIN(TestUiControls)
#include "tst_uicontrols.moc"
