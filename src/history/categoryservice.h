#pragma once

#include "categoryinfo.h"

#include <QList>

// The records of the run, oldest first. Records are only ever appended.
class CategoryService
{
public:
    QList<CategoryInfoPtr> cates;
};
