#pragma once

#include "dialogs/useroutlets.h"
#include "history/historyrecord.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Ui {
class SaveAsDialog;
}

// The Save As dialog: proposes a free path in the chosen folder, lets the user edit it, and
// copies the record's output there without ever replacing a file. A path it cannot take is told
// with its reason (taken, no such folder, not writable); a name without ".pdf" gets it.
class SaveAsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SaveAsDialog(QWidget *parent = nullptr);
    ~SaveAsDialog() override;

    // The record whose output is saved, and the folder the user chose. Both are kept until
    // replaced; a dialog on screen proposes a new path at once.
    void setRecord(const HistoryRecordPtr &record);
    void setFolder(const QUrl &folder);
    // Where failures are told and the saved copy is shown.
    void setOutlets(const UserOutlets &outlets) { m_outlets = outlets; }
    // Asked at every press: while a compression runs its output may be half written, so Save is
    // refused until it ends. Without one the dialog is never busy.
    void setBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }

public slots:
    // Copies the record's output to the path in the field, unless something is in the way.
    void save();

signals:
    // The copy is written at `path`; whoever shows it in the file manager says so.
    void saved(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Fills and styles the dialog; runs each time it is about to be shown.
    void prepareToShow();
    void proposePath();
    void styleOutputField();

    std::unique_ptr<Ui::SaveAsDialog> ui;
    HistoryRecordPtr m_record;
    QUrl m_folder;
    UserOutlets m_outlets;
    std::function<bool()> m_busy;
};
