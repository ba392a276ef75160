/*
 * Proposes a path for a copy of a record's output, checks what the user made of it and writes the
 * copy. The record and folder may arrive in either order, before or after the dialog is shown; the
 * proposal is recomputed whenever one changes on screen and at each showing. save() refuses an
 * unusable path with an alert and leaves the dialog open for correction, but closes it once a copy
 * has been attempted.
 */
#include "dialogs/saveasdialog.h"
#include "ui_saveasdialog.h"

#include "base/fileurl.h"
#include "base/savedcopy.h"
#include "base/writefailure.h"
#include "dialogs/dialogslog.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/savefailure.h"
#include "ui/theme.h"
#include "ui/themecolor.h"
#include "ui/themestyle.h"

#include <QDir>
#include <QFileInfo>
#include <QShowEvent>

SaveAsDialog::SaveAsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SaveAsDialog>())
{
    ui->setupUi(this);
    connect(ui->saveButton, &QAbstractButton::clicked, this,
            &SaveAsDialog::save);
}

SaveAsDialog::~SaveAsDialog() = default;

void SaveAsDialog::setRecord(const HistoryRecordPtr &record)
{
    m_record = record;
    // A hidden dialog can wait, as showEvent() proposes a path anyway. On a visible one the new
    // proposal replaces whatever the user had typed.
    if (isVisible())
        proposePath();
}

void SaveAsDialog::setFolder(const QUrl &folder)
{
    m_folder = folder;
    if (isVisible())
        proposePath();
}

void SaveAsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a showing by the program prepares the dialog; restoring a minimized window must not
    // overwrite an edited path.
    if (!event->spontaneous())
        prepareToShow();
}

void SaveAsDialog::prepareToShow()
{
    DialogStyle::apply(*ui, tr("Save as path:"));
    proposePath();
    styleOutputField();
}

void SaveAsDialog::proposePath()
{
    // Both parts are needed: the folder says where, and the record's source URL is what the
    // proposed name is chosen from.
    if (m_record && !m_folder.isEmpty())
        ui->pathField->setText(FileUrl::toPath(SavedCopy::chooseTarget(m_folder, m_record->url)));
    else
        ui->pathField->setText(tr("Unkown"));
}

// The path field is styled as text from the theme, on a field a little darker than the dialog so
// it reads as one.
void SaveAsDialog::styleOutputField()
{
    const QString key = QStringLiteral("output_path_title_font");
    ThemeStyle::setTextAttribute(ui->pathField, Theme::entry(key), ThemeStyle::Center);
    ui->pathField->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background-color: rgba(0, 0, 0, 56);"
                       " border: 1px solid rgba(255, 255, 255, 48); border-radius: 3px;"
                       " padding: 0 8px; }")
            .arg(ThemeColor::css(Theme::color(key))));
}

void SaveAsDialog::save()
{
    // The user can press again once the compression has ended.
    if (m_busy && m_busy())
        return;

    QString text = ui->pathField->text();
    if (text.isEmpty()) {
        m_outlets.alert(tr("Save path cann't empty"), QString());
        return;
    }
    // For paths the user can correct: each caller returns right after it, so the dialog stays open
    // with the text in place.
    const auto refuse = [this](const QString &why) {
        qCInfo(lcDialogs).noquote() << "Not saved:" << why;
        m_outlets.alert(SaveFailure::title(), why);
    };
    // A relative path would land wherever the program happened to be started from.
    if (!QDir::isAbsolutePath(text)) {
        refuse(tr("Type the whole path, starting with “/”."));
        return;
    }
    // Without its extension the copy would not open as a PDF.
    if (!text.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // Added before the existence check, so that the check sees the final name: "/tmp/report"
        // is tested as "/tmp/report.pdf", while "/tmp/report.PDF" stays as typed. The field is
        // updated to show the path really used.
        text += QStringLiteral(".pdf");
        ui->pathField->setText(text);
    }
    // The path as typed: a URL would take "//folder/…" for another machine's.
    const QString target = text;
    const QFileInfo entry(target);
    const QFileInfo folder(entry.absolutePath());
    // exists() follows symbolic links and is false for one whose target is gone, so the link
    // itself is tested too; its name is taken all the same.
    if (entry.exists() || entry.isSymLink()) {
        refuse(tr("“%1” already exists in %2.").arg(entry.fileName(), folder.filePath()));
        return;
    }
    if (!folder.isDir()) {
        refuse(tr("The folder %1 does not exist.").arg(folder.filePath()));
        return;
    }
    if (!folder.isWritable()) {
        refuse(WriteFailure::text(folder.filePath()));
        return;
    }
    if (!m_record || !m_record->afterURL)
        return;

    QString error;
    const QString output = FileUrl::toPath(*m_record->afterURL);
    // The checks above describe the moment they ran. The disk can change or fill up since then, so
    // the copy reports its own failure through `error`.
    if (SavedCopy::copyExclusive(output, target, FileUrl::toPath(m_record->url), &error)) {
        emit saved(target);
    } else {
        qCWarning(lcDialogs).noquote() << "Could not save a copy as" << target << ":" << error;
        m_outlets.alert(SaveFailure::title(), WriteFailure::text(folder.filePath(), error));
    }
    // Reached after a success and after a failed copy alike; the refusals above have returned
    // before this.
    close();
}
