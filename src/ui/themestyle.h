#pragma once

#include "ui/themeentry.h"

#include <QColor>
#include <QFont>

class QAbstractButton;
class QComboBox;
class QLabel;
class QWidget;

// Applies theme entries to controls. Alignment values: 0 left, 1 right, 2 centred.
class ThemeStyle
{
public:
    ThemeStyle() = delete;

    enum Alignment { Left = 0, Right = 1, Center = 2 };

    // The entry's font: family `name` at `size` points (the default family when it is unknown).
    static QFont font(const ThemeEntry &entry);

    // Restyles the text a label or a text field holds: font `name` at `size` points (the default
    // font when the family is unknown), foreground colour and alignment.
    static void setTextAttribute(QWidget *txt, const ThemeEntry &entry, int fontStyle);
    // Sets the label's text and styles it with the theme entry `themeKey`.
    static void styleText(QLabel *label, const QString &text, const char *themeKey, int alignment);

    // Gives the button `title`, centred, in the entry's font and colour. With `addBgColor`, or when
    // the entry's `backgroundAlpha` is above 0, the button's background gets the entry's
    // background colour.
    static void setBtnAttribute(QAbstractButton *btn, const QString &title, const ThemeEntry &entry,
                                bool addBgColor);

    // Styles the pop-up and each of its items from "sortby_button_font", its background from
    // "sortby_button_color", with rounded corners (radius 10).
    static void setPopup(QComboBox *popUpButton);

    // A bordered, clipped, rounded button: border `width` pixels of `color`, corner `radius`.
    // Composes with setBtnAttribute: neither undoes the other.
    static void setBtnBorder(QAbstractButton *btn, double width, const QColor &color, double radius);
};
