#pragma once

#include "history/historyrecord.h"

#include <QList>

// The records of the run, oldest first. Records are appended; only a waiting one is ever taken
// out.
class HistoryStore
{
public:
    QList<HistoryRecordPtr> records;
};
