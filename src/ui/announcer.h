#pragma once

#include <QString>
#include <QWidget>

// Says something to a screen reader without taking the focus: a control of no size whose
// accessible role is a notification, shown anew with each text, which screen readers speak
// whatever has the focus.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    void say(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};
