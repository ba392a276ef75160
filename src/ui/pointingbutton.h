#pragma once

#include <QPushButton>

// A button that shows the pointing hand while the pointer is over it.
class PointingButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PointingButton(QWidget *parent = nullptr);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
