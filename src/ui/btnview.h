#pragma once

#include <QPushButton>

// A button that shows the pointing hand while the pointer is over it.
class BtnView : public QPushButton
{
    Q_OBJECT

public:
    explicit BtnView(QWidget *parent = nullptr);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
