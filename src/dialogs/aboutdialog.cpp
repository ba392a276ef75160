/*
 * Fills one label with the program's details and library versions, and completes the Ghostscript
 * line later from a child process. The constructor shows the text with a placeholder before it
 * starts that process. The process's signals then change m_ghostscriptVersion and have the whole
 * text built anew, so the dialog can open without waiting.
 */
#include "dialogs/aboutdialog.h"

#include "dialogs/libraryversions.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("About %1").arg(QCoreApplication::applicationName()));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("aboutText"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    // Has to be set before showText(), which puts it into the label.
    m_ghostscriptVersion = tr("asking…");
    showText();
    askGhostscript();
}

AboutDialog::~AboutDialog()
{
    // A `gs` still running is killed with the dialog's children, and says it finished: by then
    // there is no dialog left to show it.
    if (m_ghostscript)
        m_ghostscript->disconnect(this);
}

QString AboutDialog::text() const
{
    return m_text->text();
}

void AboutDialog::askGhostscript()
{
    // The script the compression runs starts `gs` from PATH; that is the one asked.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gs"));
    // m_ghostscript stays null on this path, which is why the destructor tests it.
    if (program.isEmpty()) {
        m_ghostscriptVersion = tr("not found");
        showText();
        return;
    }
    m_ghostscript = new QProcess(this);
    // A crash, an exit code other than 0 and empty output all end as "unknown".
    connect(m_ghostscript, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        const QString printed = QString::fromLocal8Bit(m_ghostscript->readAllStandardOutput()).trimmed();
        m_ghostscriptVersion = status == QProcess::NormalExit && exitCode == 0 && !printed.isEmpty()
            ? printed
            : tr("unknown");
        showText();
    });
    // A process that fails to start never emits finished(), so that case is handled here. A crash
    // does emit it, and the handler above then sets the text.
    connect(m_ghostscript, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_ghostscriptVersion = tr("unknown");
        showText();
    });
    // Started only after both connections are made, so that no early failure is missed.
    m_ghostscript->start(program, {QStringLiteral("--version")});
}

void AboutDialog::showText()
{
    // The empty string makes a blank line between the licence and the list of libraries.
    QStringList lines{QCoreApplication::applicationName(),
                      tr("Version %1").arg(QCoreApplication::applicationVersion()),
                      tr("Released under the MIT License."), QString(), tr("Runs on:")};
    for (const LibraryVersions::Library &library : LibraryVersions::linked())
        lines.append(library.name + u' ' + library.version);
    lines.append(tr("Ghostscript %1").arg(m_ghostscriptVersion));
    m_text->setText(lines.join(u'\n'));
}
