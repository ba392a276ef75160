/*
 * Each title is translated at the call, so text already fetched does not follow a later language
 * change.
 */
#include "ui/buttontitles.h"

#include <QCoreApplication>

namespace ButtonTitles {

QString ok()
{
    return QCoreApplication::translate("ButtonTitles", "OK");
}

QString cancel()
{
    return QCoreApplication::translate("ButtonTitles", "Cancel");
}

QString save()
{
    return QCoreApplication::translate("ButtonTitles", "Save");
}

} // namespace ButtonTitles
