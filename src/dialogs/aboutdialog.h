#pragma once

#include <QDialog>

class QLabel;
class QProcess;

// Help > About: the program's name, version and licence, and the libraries and the Ghostscript it
// runs on. Ghostscript's version is asked of `gs --version` without waiting for it.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    QString text() const;

private:
    void askGhostscript();
    void showText();

    QLabel *m_text = nullptr;
    QProcess *m_ghostscript = nullptr;
    QString m_ghostscriptVersion;
};
