#pragma once

#include <QString>

namespace Ui {
class MainWindow;
}
class QLabel;
class QWidget;

// The main window's look, from the theme: bands, titles, buttons, the quality pop-up and the
// empty drop area. The result area's texts are ResultDisplay's.
namespace MainWindowStyle {
void apply(Ui::MainWindow &ui, QWidget *window);
// A label's text in the theme entry `themeKey`, aligned as ThemeStyle::Alignment says.
void styleText(QLabel *label, const QString &text, const char *themeKey, int alignment);
} // namespace MainWindowStyle
