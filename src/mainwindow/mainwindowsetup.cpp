// How the main window is put together: its actions and their keys, and its looks from the theme.

#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/settinginfo.h"
#include "dialogs/aboutdialog.h"
#include "mainwindow/resultpanel.h"
#include "session/compressioncontroller.h"
#include "ui/appimages.h"
#include "ui/buttontitles.h"
#include "ui/pointingbutton.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include <algorithm>

namespace {

// Opens the address that the settings table gives `key`. A key without an address names no page:
// only a web address with a host is opened.
void openLink(const QString &key)
{
    const QUrl url(SettingInfo::valueOf(key), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    QDesktopServices::openUrl(url);
}

// The desktop's keys for a standard command, or `fallback` where the desktop has none.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence &fallback)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
}

const QString openButtonName = QStringLiteral("openButton");

} // namespace

void MainWindow::createActions()
{
    ui->openFileAction->setShortcuts(standardKeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
    connect(ui->openFileAction, &QAction::triggered, this, &MainWindow::openFile);
    ui->stopAction->setShortcuts(standardKeys(QKeySequence::Cancel, Qt::Key_Escape));
    connect(ui->stopAction, &QAction::triggered, this, &MainWindow::cancelCompression);
    ui->openConfigureAction->setShortcuts(
        standardKeys(QKeySequence::Preferences, Qt::CTRL | Qt::Key_Comma));
    connect(ui->openConfigureAction, &QAction::triggered, this, &MainWindow::openConfigure);
    ui->quitAction->setShortcuts(standardKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
    // Queued, so the quit never runs inside the menu's own event handling.
    connect(ui->quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(ui->showHistoryListAction, &QAction::triggered, this, &MainWindow::showHistoryList);
    connect(ui->hideHistoryListAction, &QAction::triggered, this, &MainWindow::hideHistoryList);
    ui->helpAction->setShortcuts(standardKeys(QKeySequence::HelpContents, Qt::Key_F1));
    connect(ui->aboutAction, &QAction::triggered, this, [this] {
        auto *about = new AboutDialog(this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->open();
    });

    // The empty drop area offers File > Open for those who do not drag; it goes with the prompt
    // above it when the first file starts.
    auto *openButton = new PointingButton(ui->dropArea);
    openButton->setObjectName(openButtonName);
    openButton->setMinimumSize(96, 30);
    ui->pageColumn->insertWidget(ui->pageColumn->indexOf(ui->emptyLabel) + 1, openButton, 0,
                                 Qt::AlignHCenter);
    connect(openButton, &QAbstractButton::clicked, ui->openFileAction, &QAction::trigger);
    connect(m_compression.get(), &CompressionController::started, openButton, &QWidget::hide);
    // Tab follows the eye: the drop area and the report, the history, then the bottom bar.
    QWidget *const order[] = {openButton,
                              ui->resultPanel->findChild<QWidget *>(QStringLiteral("moreToolsButton")),
                              ui->resultPanel->findChild<QWidget *>(QStringLiteral("cancelButton")),
                              ui->historyView, ui->qualityPopUp, ui->previewButton, ui->saveAsButton,
                              ui->saveButton};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        if (order[i] && order[i + 1])
            QWidget::setTabOrder(order[i], order[i + 1]);
    }
    // In a narrow window the first page gives way first, so that the report beside it and the
    // history list keep their words whole.
    ui->pageView->setMinimumWidth(160);
    ui->dropLayout->setStretchFactor(ui->pageColumn, 1);
    ui->dropLayout->setStretchFactor(ui->infoColumn, 2);

    // Each page's address comes from the settings table.
    const std::pair<QAction *, const char *> links[] = {
        {ui->helpAction, "help_link"},       {ui->supportAction, "support_link"},
        {ui->feedbackAction, "feedback_link"}, {ui->productAction, "product_link"},
        {ui->homeAction, "home_link"},       {ui->facebookAction, "fackbook_link"},
    };
    for (const auto &[action, key] : links)
        connect(action, &QAction::triggered, this, [key] { openLink(QLatin1String(key)); });
}

void MainWindow::applyTheme()
{
    // The window manager's title bar stays: without it the window cannot be moved or closed.
    setWindowIcon(AppImages::icon(QStringLiteral("AppIcon")));

    const QList<QColor> bands = Theme::gradientColors(QStringLiteral("bg_gradual"));
    ui->topBand->setGradient(bands, QPointF(0, 0), QPointF(0, 1));
    ui->middleBand->setBackgroundColor(Theme::color(QStringLiteral("middle_band_color")));
    ui->bottomBand->setGradient(bands, QPointF(0, 0), QPointF(0, 1));

    ThemeStyle::styleText(ui->titleLabel, QCoreApplication::applicationName(), "top_title_font",
                          ThemeStyle::Center);
    ThemeStyle::styleText(ui->qualityLabel, tr("Filter:"), "filter_title_font",
                          ThemeStyle::Right);
    ThemeStyle::styleText(ui->emptyLabel, tr("Drop your files here"),
                          "top_empty_title_font", ThemeStyle::Center);
    ThemeStyle::setPopup(ui->qualityPopUp);

    const ThemeEntry buttonFont = Theme::entry(QStringLiteral("preview_font"));
    const QColor border = Theme::color(QStringLiteral("sortby_border_color"));
    const std::pair<QAbstractButton *, QString> buttons[] = {
        {ui->previewButton, tr("Preview")},
        {ui->saveAsButton, tr("Save As")},
        {ui->saveButton, ButtonTitles::save()},
        {findChild<QAbstractButton *>(openButtonName), tr("Open…")},
    };
    for (const auto &[button, title] : buttons) {
        ThemeStyle::setBtnAttribute(button, title, buttonFont, false);
        ThemeStyle::setBtnBorder(button, 1, border, 5);
        // At least as wide as its words, which other languages make longer: in a narrow window
        // the Filter pop-up gives way instead.
        if (button)
            button->setMinimumWidth(std::max(96, button->sizeHint().width()));
    }

    const qreal ratio = devicePixelRatioF();
    ui->dropImage->setImage(
        AppImages::pixmap(QStringLiteral("Drop"), ui->dropImage->size(), ratio).toImage());
    ui->emptyImage->setImage(
        AppImages::pixmap(QStringLiteral("TransferBtn"), QSize(96, 96), ratio).toImage());
    ui->resultPanel->applyTheme();
    // 640 pixels, half a small screen, unless a language's words need more: never squeezed.
    if (layout())
        setMinimumWidth(std::max(640, layout()->minimumSize().width()));
}
