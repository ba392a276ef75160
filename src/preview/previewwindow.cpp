#include "preview/previewwindow.h"
#include "ui_previewwindow.h"

#include "base/bytecountformatter.h"

#include <QFileInfo>
#include <QScrollBar>

namespace {

QString sizeOf(const QUrl &url)
{
    const QFileInfo file(url.toLocalFile());
    return file.isFile() ? ByteCountFormatter::stringFromByteCount(file.size()) : QString();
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
    connect(ui->viewChoice, &QComboBox::currentIndexChanged, this, &PreviewWindow::updateColumns);
    connect(ui->originalPanel->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { follow(ui->originalPanel, ui->compressedPanel); });
    connect(ui->compressedPanel->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { follow(ui->compressedPanel, ui->originalPanel); });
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

void PreviewWindow::showItem(const QPersistentModelIndex &index, int originalRole, int copyRole)
{
    const QUrl original = index.data(originalRole).toUrl();
    const QUrl copy = index.data(copyRole).toUrl();
    m_hasCopy = !copy.isEmpty();
    setWindowTitle(tr("Preview: %1").arg(QFileInfo(original.toLocalFile()).fileName()));
    ui->originalTitle->setText(tr("Original: %1").arg(sizeOf(original)));
    ui->compressedTitle->setText(m_hasCopy ? tr("Compressed copy: %1").arg(sizeOf(copy))
                                           : tr("No compressed copy"));
    ui->originalPanel->showItem(index, originalRole);
    ui->compressedPanel->showItem(index, copyRole);
    updateColumns();
    show();
    raise();
    activateWindow();
}

void PreviewWindow::setView(View view)
{
    ui->viewChoice->setCurrentIndex(int(view));
}

PreviewWindow::View PreviewWindow::view() const
{
    return View(ui->viewChoice->currentIndex());
}

void PreviewWindow::updateColumns()
{
    // Without a copy only the original can be shown, whatever the choice.
    ui->viewChoice->setEnabled(m_hasCopy);
    const View shown = m_hasCopy ? view() : View::Original;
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
