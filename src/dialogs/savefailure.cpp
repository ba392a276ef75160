/*
 * Translates the title through QCoreApplication, as a free function has no tr() of its own.
 */
#include "dialogs/savefailure.h"

#include <QCoreApplication>

namespace SaveFailure {

QString title()
{
    return QCoreApplication::translate("SaveFailure", "Cann't save compress pdf");
}

} // namespace SaveFailure
