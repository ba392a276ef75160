/*
 * Compares the identifier exactly, case included, and builds a new window on every match, handing
 * the given parent to its constructor.
 */
#include "storyboard.h"

#include "configuresaveaswindow.h"
#include "configurewindow.h"

namespace Storyboard {

QWidget *instantiateControllerWithIdentifier(const QString &identifier, QWidget *parent)
{
    if (identifier == QLatin1String("ConfigureWindow"))
        return new ConfigureWindow(parent);
    if (identifier == QLatin1String("ConfigureSaveAsWindow"))
        return new ConfigureSaveAsWindow(parent);
    return nullptr;
}

} // namespace Storyboard
