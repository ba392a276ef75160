#pragma once

#include "history/historyrecord.h"

#include <QList>

// The records of the run, oldest first. Records are only ever appended.
class HistoryStore
{
public:
    QList<HistoryRecordPtr> records;
};
