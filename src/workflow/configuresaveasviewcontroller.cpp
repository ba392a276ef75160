/*
 * Fills the Save As form and carries out the copy. Each show that the program itself causes
 * proposes a path from the static pdfInfo and openURL, so the opener has to set both before
 * showing the widget. The path field then holds the only copy of the choice: saveAction reads it
 * back, checks it, copies the record's afterURL file there and closes the window.
 */
#include "configuresaveasviewcontroller.h"
#include "appstate.h"
#include "ui_configuresaveasviewcontroller.h"

#include "dialogstyle.h"
#include "alert.h"
#include "filereveal.h"
#include "fileurl.h"
#include "savedcopy.h"
#include "uiinfo.h"
#include "uiutil.h"
#include "viewcontroller.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QShowEvent>

CategoryInfoPtr ConfigureSaveAsViewController::pdfInfo;
std::optional<QUrl> ConfigureSaveAsViewController::openURL;

namespace {

const QString cannotSave = QStringLiteral("Cann't save compress pdf");

// QColor's alpha is an integer from 0 to 255, the same scale as the 56 and 48 in the field's style
// sheet, so opaque black becomes rgba(0, 0, 0, 255).
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

ConfigureSaveAsViewController::ConfigureSaveAsViewController(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ConfigureSaveAsViewController>())
{
    ui->setupUi(this);
    connect(ui->saveBtn, &QAbstractButton::clicked, this,
            &ConfigureSaveAsViewController::saveAction);
}

ConfigureSaveAsViewController::~ConfigureSaveAsViewController() = default;

QString ConfigureSaveAsViewController::handleURL(const QUrl &url)
{
    return FileUrl::toPath(url);
}

void ConfigureSaveAsViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Refilling the field then would throw away a path the user has edited.
    if (!event->spontaneous())
        viewWillAppear();
}

void ConfigureSaveAsViewController::viewWillAppear()
{
    ui->imageQualityLabel->setText(QStringLiteral("Save as path:"));
    UIUtil::setTextAttribute(ui->imageQualityLabel,
                             UIInfo::nsMyUI(QStringLiteral("configure_info_font")), UIUtil::Center);

    // Without a record or a folder the placeholder goes in. It is not an absolute path, so
    // saveAction refuses it if the user presses Save unchanged.
    if (pdfInfo && openURL)
        ui->outputTextField->setText(handleURL(SavedCopy::chooseTarget(*openURL, pdfInfo->url)));
    else
        ui->outputTextField->setText(QStringLiteral("Unkown"));
    styleOutputField();

    DialogStyle::apply(ui->saveBtn, ui->saveBtnView, ui->topCustomView, ui->customViews);
}

// The path field is editable, so it is styled directly rather than as a label: the theme's font,
// colour and centring, on a field a little darker than the dialog so it reads as one.
void ConfigureSaveAsViewController::styleOutputField()
{
    const QString key = QStringLiteral("output_path_title_font");
    const MyUI myui = UIInfo::nsMyUI(key);
    QFont font = QApplication::font();
    // A family that is not installed leaves the application font's family in place, while the size
    // below still applies.
    if (QFontDatabase::hasFamily(myui.name))
        font.setFamilies({myui.name});
    // Qt accepts only point sizes above zero, so any other value keeps the application font's
    // size.
    if (myui.size > 0)
        font.setPointSizeF(myui.size);
    QLineEdit *field = ui->outputTextField;
    field->setFont(font);
    field->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    field->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background-color: rgba(0, 0, 0, 56);"
                       " border: 1px solid rgba(255, 255, 255, 48); border-radius: 3px;"
                       " padding: 0 8px; }")
            .arg(cssColor(UIInfo::nsColor(key))));
}

void ConfigureSaveAsViewController::saveAction()
{
    // While a compression runs its output may be half written: refuse, the user can press again.
    if (AppState::isScanning)
        return;

    const QString text = ui->outputTextField->text();
    if (text.isEmpty()) {
        Alert::show(QStringLiteral("Save path cann't empty"));
        return;
    }
    // A relative path would land wherever the program happened to be started from.
    const QString target = handleURL(QUrl::fromLocalFile(text));
    // Existence is checked on target rather than on the typed text, because target is the path the
    // copy is given.
    if (!QDir::isAbsolutePath(text) || QFileInfo::exists(target)) {
        Alert::show(cannotSave);
        return;
    }
    if (!pdfInfo || !pdfInfo->afterURL)
        return;

    if (SavedCopy::copyExclusive(handleURL(*pdfInfo->afterURL), target)) {
        FileReveal::reveal(target, this, [](bool revealed) {
            if (!revealed)
                Alert::show(QStringLiteral("Cann't open compress pdf"));
        });
    } else {
        Alert::show(cannotSave);
    }
    // Reached after a copy attempt, whether it worked or not. The refusals above return earlier
    // and leave the dialog open with the typed path. This widget sits inside the dialog, so
    // window() is what has to close.
    window()->close();
}
