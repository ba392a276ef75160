// What can be done with one record of the history list: its keys, its context menu, Save All,
// Show in Folder and Remove from Queue.

#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/fileurl.h"
#include "history/historymodel.h"
#include "mainwindow/resultpanel.h"
#include "mainwindow/saveactions.h"
#include "session/compressioncontroller.h"

#include <QAction>
#include <QMenu>

// Builds the record actions as children of the list widget and adds them to it, so the same
// QAction objects serve the keyboard and the menu of showRecordMenu(). The menu signal is
// connected last, when the action members that it reads are set.
void MainWindow::createRecordActions()
{
    const auto make = [this](const char *name, const QString &text, const QKeySequence &keys,
                             void (MainWindow::*slot)()) {
        auto *action = new QAction(text, ui->historyView);
        action->setObjectName(QLatin1String(name));
        // An empty sequence, as Show in Folder passes, leaves the action without a key.
        action->setShortcut(keys);
        // The keys act on the chosen row while the list has the keyboard.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        ui->historyView->addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_saveAction = make("saveRecordAction", tr("Save"), Qt::CTRL | Qt::Key_S, &MainWindow::saveCopy);
    m_saveAsAction = make("saveRecordAsAction", tr("Save As…"), Qt::CTRL | Qt::SHIFT | Qt::Key_S,
                          &MainWindow::saveCopyAs);
    m_previewAction = make("previewRecordAction", tr("Preview"), Qt::Key_Space, &MainWindow::showPreview);
    m_showInFolderAction =
        make("showInFolderAction", tr("Show in Folder"), {}, &MainWindow::showInFolder);
    m_removeAction = make("removeFromQueueAction", tr("Remove from Queue"), Qt::Key_Delete,
                          &MainWindow::removeFromQueue);
    connect(ui->saveAllAction, &QAction::triggered, this, &MainWindow::saveAll);
    // Qt emits customContextMenuRequested only under this policy.
    ui->historyView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->historyView, &QWidget::customContextMenuRequested, this, &MainWindow::showRecordMenu);
}

void MainWindow::showRecordMenu(const QPoint &position)
{
    // Below the last row there is no valid index, so no menu opens there.
    const QModelIndex index = ui->historyView->indexAt(position);
    if (!index.isValid())
        return;
    // The menu acts on the row under the pointer, which becomes the one on screen.
    if (m_history->recordAt(index.row()) != m_current) {
        ui->historyView->selectRow(index.row());
        showRecordAt(index.row());
    }
    // A new menu for each request, since its entries depend on the record's state. popup() returns
    // at once, so the menu lives on the heap and deletes itself on closing; the actions belong to
    // the list and outlive it.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("recordMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions({m_saveAction, m_saveAsAction, m_previewAction, m_showInFolderAction});
    // By now m_current has to be the record of the clicked row. A waiting one can leave the queue,
    // the running one can be stopped, and any other gets just the four shared actions.
    if (m_current->state == HistoryRecord::State::Waiting) {
        menu->addSeparator();
        menu->addAction(m_removeAction);
    } else if (m_current == m_compression->runningRecord()) {
        menu->addSeparator();
        menu->addAction(ui->stopAction);
    }
    // The position is relative to the viewport, not to the list's frame, so it is mapped from
    // there.
    menu->popup(ui->historyView->viewport()->mapToGlobal(position));
}

void MainWindow::saveAll()
{
    m_save->saveAll(store()->records);
}

void MainWindow::showInFolder()
{
    if (!m_current)
        return;
    const QString path = FileUrl::toPath(m_current->url);
    // The path is captured by value, because the answer may come after this method has returned.
    m_outlets.reveal(path, this, [this, path](bool revealed) {
        if (!revealed)
            ui->resultPanel->showNotice(tr("No file manager could show %1.").arg(path));
    });
}

void MainWindow::removeFromQueue()
{
    if (m_current)
        m_compression->takeOut(m_current);
}

// Removing a record that is not on screen leaves the view alone and refreshes the actions.
// Removing the one on screen picks a successor: with A shown and C running, dropping A shows C.
void MainWindow::dropRecord(const HistoryRecordPtr &record)
{
    m_history->removeRecord(record);
    if (record != m_current) {
        updateActions();
        return;
    }
    // The running record takes the screen, or the last one when nothing runs.
    HistoryRecordPtr next = m_compression->runningRecord();
    if (!next && !store()->records.isEmpty())
        next = store()->records.constLast();
    // `record` may be a reference to m_current itself, so it is not read after this line. With an
    // empty list m_current stays null, which showInFolder() and removeFromQueue() check for.
    m_current = nullptr;
    m_followQueue = true;
    if (next) {
        showRecord(next);
        selectCurrentRecord();
    }
    updateActions();
}
