#include "ui/themestyle.h"

#include "ui/theme.h"
#include "ui/themecolor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {

// The pieces of a button's style sheet, kept on the button so that setBtnAttribute and
// setBtnBorder can each change their own part and rebuild the whole sheet.
const char *const textColorProperty = "brimlowTextColor";
const char *const backgroundProperty = "brimlowBackground";
const char *const borderWidthProperty = "brimlowBorderWidth";
const char *const borderColorProperty = "brimlowBorderColor";
const char *const borderRadiusProperty = "brimlowBorderRadius";

constexpr int popupArrowWidth = 20;
const QLatin1String popupArrowName("brimlowPopupArrow");

// QFontDatabase::hasFamily asks fontconfig anew on every call, most of a millisecond: far too
// slow for list rows that are styled as they scroll. The installed families are read once.
bool isKnownFamily(const QString &name)
{
    static const QSet<QString> families = [] {
        QSet<QString> folded;
        for (const QString &family : QFontDatabase::families())
            folded.insert(family.toCaseFolded());
        return folded;
    }();
    return families.contains(name.toCaseFolded());
}

Qt::Alignment alignmentFor(int fontStyle)
{
    switch (fontStyle) {
    case ThemeStyle::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ThemeStyle::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void setTextColor(QWidget *widget, const QColor &color)
{
    constexpr QPalette::ColorRole roles[] = {QPalette::WindowText, QPalette::Text,
                                             QPalette::ButtonText};
    // Setting a palette costs tens of microseconds even when nothing changes, and list rows
    // are restyled with the same entry over and over.
    const QPalette &current = widget->palette();
    const bool unchanged = std::all_of(std::begin(roles), std::end(roles), [&](auto role) {
        return current.isBrushSet(QPalette::Active, role)
            && current.isBrushSet(QPalette::Inactive, role)
            && current.isBrushSet(QPalette::Disabled, role)
            && current.color(QPalette::Active, role) == color
            && current.color(QPalette::Inactive, role) == color
            && current.color(QPalette::Disabled, role) == color;
    });
    if (unchanged)
        return;
    QPalette palette = current;
    for (const auto role : roles)
        palette.setColor(role, color);
    widget->setPalette(palette);
}

void rebuildButtonStyle(QAbstractButton *btn)
{
    const QColor text = btn->property(textColorProperty).value<QColor>();
    const QVariant background = btn->property(backgroundProperty);
    const double borderWidth = btn->property(borderWidthProperty).toDouble();
    const bool bordered = btn->property(borderWidthProperty).isValid();
    const bool drawn = bordered || background.isValid();

    QStringList rules;
    if (text.isValid())
        rules << QStringLiteral("color: %1;").arg(ThemeColor::css(text));
    if (qobject_cast<QPushButton *>(btn))
        rules << QStringLiteral("text-align: center;");
    if (background.isValid())
        rules << QStringLiteral("background-color: %1;").arg(ThemeColor::css(background.value<QColor>()));
    if (drawn) {
        // Once the sheet paints the background or the border, the style's own frame and padding
        // are gone: give the button its room back so it still reads as a button.
        if (bordered) {
            rules << QStringLiteral("border: %1px solid %2;")
                         .arg(borderWidth)
                         .arg(ThemeColor::css(btn->property(borderColorProperty).value<QColor>()));
        } else {
            rules << QStringLiteral("border: none;");
        }
        rules << QStringLiteral("border-radius: %1px;")
                     .arg(std::max(0.0, btn->property(borderRadiusProperty).toDouble()));
        rules << QStringLiteral("padding: 4px 12px;");
    }

    QString sheet = QStringLiteral("* { %1 }").arg(rules.join(QLatin1Char(' ')));
    if (drawn) {
        // Feedback for the pointer: a light veil on hover, a darker one while pressed.
        const QColor base = background.isValid() ? background.value<QColor>() : QColor(Qt::transparent);
        QColor hover = base.alpha() > 0 ? base.lighter(115) : QColor(255, 255, 255, 40);
        QColor pressed = base.alpha() > 0 ? base.darker(120) : QColor(0, 0, 0, 50);
        sheet += QStringLiteral(" *:hover { background-color: %1; }").arg(ThemeColor::css(hover));
        sheet += QStringLiteral(" *:pressed { background-color: %1; }").arg(ThemeColor::css(pressed));
        // A sheet also hides the style's disabled look: a button that cannot act is faded.
        QColor fadedText = text.isValid() ? text : btn->palette().color(QPalette::ButtonText);
        fadedText.setAlpha(110);
        QColor fadedBorder = btn->property(borderColorProperty).value<QColor>();
        fadedBorder.setAlpha(bordered ? 90 : 0);
        sheet += QStringLiteral(" *:disabled { color: %1; border-color: %2; }")
                     .arg(ThemeColor::css(fadedText), ThemeColor::css(fadedBorder));
        // The sheet hides the style's focus frame: keyboard users get a mark of their own.
        sheet += QStringLiteral(" *:focus { border: 2px solid %1; padding: 3px 11px; }")
                     .arg(ThemeColor::css(Theme::color(QStringLiteral("focus_mark_color"))));
    }
    if (btn->styleSheet() != sheet)
        btn->setStyleSheet(sheet);
}

// Once a style sheet shapes the pop-up's box, the style draws no arrow in it: this draws one
// after the pop-up has painted itself.
class PopupArrow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *popup = qobject_cast<QComboBox *>(watched);
        if (!popup || event->type() != QEvent::Paint)
            return false;
        static_cast<QObject *>(popup)->event(event);

        QPainter painter(popup);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(popup->palette().color(QPalette::ButtonText), 1.6, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        const QPointF center(popup->width() - popupArrowWidth / 2.0 - 4, popup->height() / 2.0);
        painter.drawPolyline(QPolygonF({center + QPointF(-4, -2), center + QPointF(0, 2),
                                        center + QPointF(4, -2)}));
        return true;
    }
};

} // namespace

QFont ThemeStyle::font(const ThemeEntry &entry)
{
    // The size is kept even when the family falls back to the application's default.
    QFont font = QApplication::font();
    if (isKnownFamily(entry.name))
        font.setFamilies({entry.name});
    if (entry.size > 0)
        font.setPointSizeF(entry.size);
    return font;
}

void ThemeStyle::setTextAttribute(QWidget *txt, const ThemeEntry &entry, int fontStyle)
{
    if (!txt)
        return;
    txt->setFont(font(entry));
    setTextColor(txt, ThemeColor::foreground(entry));
    if (auto *label = qobject_cast<QLabel *>(txt))
        label->setAlignment(alignmentFor(fontStyle));
    else if (auto *field = qobject_cast<QLineEdit *>(txt))
        field->setAlignment(alignmentFor(fontStyle));
}

void ThemeStyle::styleText(QLabel *label, const QString &text, const char *themeKey, int alignment)
{
    label->setText(text);
    setTextAttribute(label, Theme::entry(QLatin1String(themeKey)), alignment);
}

void ThemeStyle::setBtnAttribute(QAbstractButton *btn, const QString &title, const ThemeEntry &entry,
                             bool addBgColor)
{
    if (!btn)
        return;
    btn->setText(title);
    btn->setFont(font(entry));
    const QColor text = ThemeColor::foreground(entry);
    setTextColor(btn, text);
    btn->setProperty(textColorProperty, text);
    // Without addBgColor an entry with no background opacity leaves the background as it was.
    if (addBgColor || entry.backgroundAlpha > 0)
        btn->setProperty(backgroundProperty, ThemeColor::background(entry));
    rebuildButtonStyle(btn);
}

void ThemeStyle::setPopup(QComboBox *popUpButton)
{
    if (!popUpButton)
        return;
    const ThemeEntry entry = Theme::entry(QStringLiteral("sortby_button_font"));
    const QFont font = ThemeStyle::font(entry);
    const QColor text = ThemeColor::foreground(entry);
    for (int i = 0; i < popUpButton->count(); ++i) {
        popUpButton->setItemData(i, font, Qt::FontRole);
        popUpButton->setItemData(i, text, Qt::ForegroundRole);
        popUpButton->setItemData(i, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    }
    popUpButton->setFont(font);
    setTextColor(popUpButton, text);

    const QColor background = Theme::color(QStringLiteral("sortby_button_color"));
    popUpButton->setStyleSheet(
        QStringLiteral("QComboBox { color: %1; background-color: %2; border: none;"
                       " border-radius: 10px; padding: 2px 10px; }"
                       " QComboBox:focus { border: 2px solid %4; padding: 0px 8px; }"
                       " QComboBox::drop-down { border: none; width: %3px; }")
            .arg(ThemeColor::css(text), ThemeColor::css(background))
            .arg(popupArrowWidth)
            .arg(ThemeColor::css(Theme::color(QStringLiteral("focus_mark_color")))));
    if (!popUpButton->findChild<QObject *>(popupArrowName, Qt::FindDirectChildrenOnly)) {
        auto *arrow = new PopupArrow(popUpButton);
        arrow->setObjectName(popupArrowName);
        popUpButton->installEventFilter(arrow);
    }
}

void ThemeStyle::setBtnBorder(QAbstractButton *btn, double width, const QColor &color, double radius)
{
    if (!btn)
        return;
    btn->setProperty(borderWidthProperty, std::max(0.0, width));
    btn->setProperty(borderColorProperty, color);
    btn->setProperty(borderRadiusProperty, std::max(0.0, radius));
    rebuildButtonStyle(btn);
}
