/*
 * Speaks texts through a widget of no size: say() stores the text and shows the widget anew, and
 * the accessible interface reads that text back as its name.
 */
#include "ui/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class AnnouncerAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(Announcer *announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<Announcer *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *announcerFactory(const QString &className, QObject *object)
{
    // Null leaves an object of another class to Qt's other factories.
    if (className == QLatin1String("Announcer") && object && object->isWidgetType())
        return new AnnouncerAccessible(static_cast<Announcer *>(object));
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget *parent)
    : QWidget(parent)
{
    // The static initialiser runs once, so later announcers do not install the factory again.
    static const bool installed = (QAccessible::installFactory(announcerFactory), true);
    Q_UNUSED(installed);
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void Announcer::say(const QString &text)
{
    m_text = text;
    // Screen readers speak a notification as it appears.
    hide();
    // Without the hide() before it, this would do nothing for a widget already visible.
    show();
}
