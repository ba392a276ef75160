#pragma once

#include <QString>

class QWidget;

// Makes the application's dialog windows by their identifiers.
namespace Storyboard {

// A new ConfigureWindow for "ConfigureWindow", a new ConfigureSaveAsWindow for
// "ConfigureSaveAsWindow", null for any other identifier.
QWidget *instantiateControllerWithIdentifier(const QString &identifier, QWidget *parent);

} // namespace Storyboard
