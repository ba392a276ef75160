#include "preview/previewwindow.h"
#include "ui_previewwindow.h"

#include "base/bytecountformatter.h"
#include "preview/screenfit.h"

#include <QAction>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

namespace {

QString sizeOf(const QUrl &url)
{
    const QFileInfo file(url.toLocalFile());
    return file.isFile() ? ByteCountFormatter::stringFromByteCount(file.size()) : QString();
}

// Escape, and the desktop's keys for closing a document window with Ctrl+W among them.
QList<QKeySequence> closeKeys()
{
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        keys.append(QKeySequence(Qt::CTRL | Qt::Key_W));
    return keys;
}

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PreviewWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool);
    // A helper window: closing the main window quits even while the preview is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The panels are floating windows on their own; here they are parts of this one.
    for (PreviewPanel *panel : {ui->originalPanel, ui->compressedPanel}) {
        panel->setWindowFlags(Qt::Widget);
        panel->setMinimumSize(160, 160);
    }
    auto *closeAction = new QAction(this);
    closeAction->setShortcuts(closeKeys());
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
    connect(ui->viewChoice, &QComboBox::currentIndexChanged, this,
            [this](int item) { setView(View(item)); });
    connect(ui->originalPanel->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { follow(ui->originalPanel, ui->compressedPanel); });
    connect(ui->compressedPanel->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { follow(ui->compressedPanel, ui->originalPanel); });
    for (PreviewPanel *panel : {ui->originalPanel, ui->compressedPanel})
        connect(panel, &PreviewPanel::itemLoaded, this, &PreviewWindow::drawAtTrueSizes);
}

// A copy whose pages were scaled is drawn that much smaller than the original beside it: both
// measure their pages against the wider of the two documents.
void PreviewWindow::drawAtTrueSizes()
{
    const qreal widest = qMax(ui->originalPanel->widestPage(), ui->compressedPanel->widestPage());
    for (PreviewPanel *panel : {ui->originalPanel, ui->compressedPanel})
        panel->setReferenceWidth(widest);
}

PreviewWindow::~PreviewWindow() = default;

PreviewPanel *PreviewWindow::originalPanel() const
{
    return ui->originalPanel;
}

PreviewPanel *PreviewWindow::compressedPanel() const
{
    return ui->compressedPanel;
}

void PreviewWindow::showItem(const QPersistentModelIndex &index, int originalRole, int copyRole,
                             const Password &password)
{
    const QUrl original = index.data(originalRole).toUrl();
    const QUrl copy = index.data(copyRole).toUrl();
    m_hasCopy = !copy.isEmpty();
    setWindowTitle(tr("Preview: %1").arg(QFileInfo(original.toLocalFile()).fileName()));
    ui->originalTitle->setText(tr("Original: %1").arg(sizeOf(original)));
    ui->compressedTitle->setText(m_hasCopy ? tr("Compressed copy: %1").arg(sizeOf(copy))
                                           : tr("No compressed copy"));
    ui->originalPanel->showItem(index, originalRole, password);
    ui->compressedPanel->showItem(index, copyRole, password);
    updateColumns();
    if (!isVisible())
        fitOnScreen();
    show();
    raise();
    activateWindow();
}

void PreviewWindow::setView(View view)
{
    m_chosen = view;
    updateColumns();
}

PreviewWindow::View PreviewWindow::view() const
{
    return View(ui->viewChoice->currentIndex());
}

void PreviewWindow::fitOnScreen()
{
    const QWidget *over = parentWidget() ? parentWidget()->window() : this;
    const QScreen *screen = over->screen();
    if (!screen)
        return;
    // The frame is known once the window is made; where the window manager adds it later, it
    // keeps the window on the screen itself.
    if (!windowHandle())
        create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect placed = ScreenFit::placed(size().grownBy(frame), over->frameGeometry().center(),
                                           screen->availableGeometry());
    setGeometry(placed.marginsRemoved(frame));
}

void PreviewWindow::updateColumns()
{
    // Without a copy only the original can be shown, whatever the choice; the pop-up says so.
    const View shown = m_hasCopy ? m_chosen : View::Original;
    {
        const QSignalBlocker quiet(ui->viewChoice);
        ui->viewChoice->setCurrentIndex(int(shown));
    }
    ui->viewChoice->setEnabled(m_hasCopy);
    ui->originalColumn->setVisible(shown != View::Compressed);
    ui->compressedColumn->setVisible(shown != View::Original);
    // The one shown alone has just been resized: it lines up with the other's place.
    if (shown == View::Compressed)
        follow(ui->originalPanel, ui->compressedPanel);
    else
        follow(ui->compressedPanel, ui->originalPanel);
}

void PreviewWindow::follow(PreviewPanel *from, PreviewPanel *to)
{
    if (m_following)
        return;
    m_following = true;
    // Both show the same pages fit to the same width: the same share of the way down is the same
    // place, also when the copy's pages were scaled.
    const QScrollBar *source = from->verticalScrollBar();
    QScrollBar *target = to->verticalScrollBar();
    if (source->maximum() > 0)
        target->setValue(int(qint64(source->value()) * target->maximum() / source->maximum()));
    m_following = false;
}
