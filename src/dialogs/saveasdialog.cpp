#include "dialogs/saveasdialog.h"
#include "ui_saveasdialog.h"

#include "base/fileurl.h"
#include "base/savedcopy.h"
#include "dialogs/dialogslog.h"
#include "dialogs/dialogstyle.h"
#include "ui/themecolor.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QDir>
#include <QFileInfo>
#include <QShowEvent>

namespace {

const QString cannotSave = QStringLiteral("Cann't save compress pdf");

} // namespace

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
    if (!event->spontaneous())
        prepareToShow();
}

void SaveAsDialog::prepareToShow()
{
    DialogStyle::apply(*ui, QStringLiteral("Save as path:"));
    proposePath();
    styleOutputField();
}

void SaveAsDialog::proposePath()
{
    if (m_record && !m_folder.isEmpty())
        ui->pathField->setText(FileUrl::toPath(SavedCopy::chooseTarget(m_folder, m_record->url)));
    else
        ui->pathField->setText(QStringLiteral("Unkown"));
}

// The path field is styled as text from the theme, on a field a little darker than the dialog so
// it reads as one.
void SaveAsDialog::styleOutputField()
{
    const QString key = QStringLiteral("output_path_title_font");
    ThemeStyle::setTextAttribute(ui->pathField, Theme::nsMyUI(key), ThemeStyle::Center);
    ui->pathField->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background-color: rgba(0, 0, 0, 56);"
                       " border: 1px solid rgba(255, 255, 255, 48); border-radius: 3px;"
                       " padding: 0 8px; }")
            .arg(ThemeColor::css(Theme::nsColor(key))));
}

void SaveAsDialog::save()
{
    // The user can press again once the compression has ended.
    if (m_busy)
        return;

    const QString text = ui->pathField->text();
    if (text.isEmpty()) {
        m_outlets.alert(QStringLiteral("Save path cann't empty"), QString());
        return;
    }
    // A relative path would land wherever the program happened to be started from.
    const QString target = FileUrl::toPath(QUrl::fromLocalFile(text));
    if (!QDir::isAbsolutePath(text) || QFileInfo::exists(target)) {
        qCInfo(lcDialogs).noquote() << "Not saved: the path" << text << "is relative or taken";
        m_outlets.alert(cannotSave, QString());
        return;
    }
    if (!m_record || !m_record->afterURL)
        return;

    if (SavedCopy::copyExclusive(FileUrl::toPath(*m_record->afterURL), target)) {
        m_outlets.reveal(target, this, [alert = m_outlets.alert, target](bool revealed) {
            if (revealed)
                return;
            qCInfo(lcDialogs).noquote() << "No file manager could show" << target;
            alert(QStringLiteral("Cann't open compress pdf"), QString());
        });
    } else {
        qCWarning(lcDialogs).noquote() << "Could not save a copy as" << target;
        m_outlets.alert(cannotSave, QString());
    }
    close();
}
