#pragma once

#include "categoryinfo.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class ConfigureSaveAsViewController;
}

// The Save As dialog's content: proposes a free path in the chosen folder, lets the user edit it,
// and copies the record's output there without ever replacing a file.
class ConfigureSaveAsViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ConfigureSaveAsViewController(QWidget *parent = nullptr);
    ~ConfigureSaveAsViewController() override;

    // The hand-over, filled by the opener before the dialog is shown and kept afterwards:
    // the record whose output is saved and the folder the user chose.
    static CategoryInfoPtr pdfInfo;
    static std::optional<QUrl> openURL;

    // File URL to path: "file://" removed, "%20" made a space, percent-decoded once.
    static QString handleURL(const QUrl &url);

    // Fills and styles the dialog; runs each time it is about to be shown.
    void viewWillAppear();

public slots:
    void saveAction();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void styleOutputField();

    std::unique_ptr<Ui::ConfigureSaveAsViewController> ui;
};
