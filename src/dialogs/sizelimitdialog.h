#pragma once

#include "ui/buttontitles.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class SizeLimitDialog;
}

// "Fit a size…": asks how large the compressed copy may be, in megabytes written as the user's
// locale writes numbers, starting from the last limit chosen. What is no limit is told under the
// field and cannot be accepted. Accepting remembers the limit; Cancel changes nothing.
class SizeLimitDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr double defaultMegabytes = 10.0;
    static constexpr double minimumMegabytes = 0.01; // 10 kB
    static constexpr double maximumMegabytes = 100000.0;

    explicit SizeLimitDialog(QWidget *parent = nullptr);
    ~SizeLimitDialog() override;

    // What a typed limit says: its bytes (1 MB is 1,000,000 bytes, as the program shows sizes), or
    // why it is no limit.
    struct Reading
    {
        qint64 bytes = 0;
        QString problem; // empty for a limit
    };
    // Reads `text` with the default locale's decimal separator. Group separators are refused: in
    // another locale's habit they would make 2,5 read as 25.
    static Reading read(const QString &text);

    // The limit in the field, in bytes; 0 while it holds none.
    qint64 limitBytes() const;
    // The accept button's title: "Compress" when a document is compressed at once.
    void setAcceptTitle(const QString &title) { m_acceptTitle = title; }

    // The limit accepted last (the user's settings, "MaxSizeMB"), within the range; the default
    // when none was, or when what is stored is not a number.
    static double rememberedMegabytes();

public slots:
    // Remembers the limit in the field, then closes the dialog as accepted; without a limit in the
    // field, does nothing.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Fills and styles the dialog; runs each time it is about to be shown.
    void prepareToShow();
    // Tells under the field what is wrong with its text, and lets OK take only a limit.
    void checkField();

    std::unique_ptr<Ui::SizeLimitDialog> ui;
    QString m_acceptTitle = ButtonTitles::ok();
};
