#pragma once

#include <QtGlobal>

// Tells the history list which of its rows is the current one. The main window controller
// inherits it, so `current_row` is the controller's own field.
class CategorySelectRow
{
public:
    virtual ~CategorySelectRow() = default;

    qint64 current_row = 0;
};
