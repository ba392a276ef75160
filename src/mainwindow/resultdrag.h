#pragma once

#include "history/historyrecord.h"

#include <QObject>
#include <QPoint>
#include <QTemporaryDir>

#include <memory>

class QWidget;

// Lets the compressed copy be dragged out of the window to a file manager, under the name a saved
// copy gets ("Brimlow-report.pdf"). The file handed over is a link to the output (a copy where
// links cannot be made) in a private folder that lives as long as this object.
class ResultDrag : public QObject
{
    Q_OBJECT

public:
    // Drags start on `source`.
    explicit ResultDrag(QWidget *source);
    ~ResultDrag() override;

    // The record whose copy is dragged; nothing is dragged without a kept copy.
    void setRecord(const HistoryRecordPtr &record);

    // The named file for `record`'s copy, made on first use; empty when there is none or it cannot
    // be made.
    QString fileFor(const HistoryRecordPtr &record);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_source;
    HistoryRecordPtr m_record;
    QPoint m_pressedAt;
    bool m_pressed = false;
    std::unique_ptr<QTemporaryDir> m_folder;
    int m_made = 0;
};
