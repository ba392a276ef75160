#pragma once

#include "ui/buttontitles.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class SizeLimitDialog;
}

// "Fit a size…": asks how large the compressed copy may be, in megabytes with one decimal,
// starting from the last limit chosen. Accepting remembers the limit; Cancel changes nothing.
class SizeLimitDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr double defaultMegabytes = 10.0;
    static constexpr double minimumMegabytes = 0.1;
    static constexpr double maximumMegabytes = 100000.0;

    explicit SizeLimitDialog(QWidget *parent = nullptr);
    ~SizeLimitDialog() override;

    // The limit in the field, in bytes: 1 MB is 1,000,000 bytes, as the program shows sizes.
    qint64 limitBytes() const;
    // The accept button's title: "Compress" when a document is compressed at once.
    void setAcceptTitle(const QString &title) { m_acceptTitle = title; }

    // The limit accepted last (the user's settings, "MaxSizeMB"), within the range; the default
    // when none was, or when what is stored is not a number.
    static double rememberedMegabytes();

public slots:
    // Remembers the limit in the field, then closes the dialog as accepted.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Fills and styles the dialog; runs each time it is about to be shown.
    void prepareToShow();

    std::unique_ptr<Ui::SizeLimitDialog> ui;
    QString m_acceptTitle = ButtonTitles::ok();
};
