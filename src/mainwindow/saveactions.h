#pragma once

#include "history/historyrecord.h"

#include <QObject>
#include <QPointer>

#include <functional>

class SaveAsDialog;
class QWidget;

// Save and Save As of the main window: copies of a record's output that never replace a file.
class SaveActions : public QObject
{
    Q_OBJECT

public:
    // `currentRecord` gives the record the window shows, or null; it is asked again after every
    // wait for the user, since the choice may have changed meanwhile.
    SaveActions(QWidget *window, std::function<HistoryRecordPtr()> currentRecord);

    // A copy next to the source, shown in the file manager.
    void save();
    // A folder first, then the Save As dialog.
    void saveAs();

private:
    QWidget *m_window;
    std::function<HistoryRecordPtr()> m_currentRecord;
    QPointer<SaveAsDialog> m_saveAs;
};
