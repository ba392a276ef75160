#pragma once

#include "dialogs/useroutlets.h"
#include "history/historyrecord.h"

#include <QObject>
#include <QPointer>

#include <functional>

class SaveAsDialog;
class QWidget;

// Save, Save As and Save All of the main window: copies of records' outputs that never replace a
// file. Only a Done record is copied: a record still waiting or compressing has no whole output.
class SaveActions : public QObject
{
    Q_OBJECT

public:
    // `currentRecord` gives the record the window shows, or null; it is asked again after every
    // wait for the user, since the choice may have changed meanwhile.
    SaveActions(QWidget *window, std::function<HistoryRecordPtr()> currentRecord);

    // Where failures are told and saved copies are shown; the Save As dialog gets the same.
    void setOutlets(const UserOutlets &outlets);

public slots:
    // A copy next to the source, shown in the file manager.
    void save();
    // A folder first, then the Save As dialog.
    void saveAs();
    // Every Done record's copy next to its source, as Save names it; says how many and where.
    void saveAll(const QList<HistoryRecordPtr> &records);

signals:
    // A copy was written: `notice` says where, and whether the file manager shows it.
    void saved(const QString &notice);

private:
    // Shows the new copy in the file manager and says where it is.
    void revealSaved(const QString &path);

    QWidget *m_window;
    std::function<HistoryRecordPtr()> m_currentRecord;
    QPointer<SaveAsDialog> m_saveAs;
    UserOutlets m_outlets;
};
