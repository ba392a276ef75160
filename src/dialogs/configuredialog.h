#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ConfigureDialog;
}

// The Configure dialog: a slider for the page-size fraction of the fixed-size mode, handed over by
// pageScaleChosen() only when the user presses "Save", which then accepts the dialog.
class ConfigureDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigureDialog(QWidget *parent = nullptr);
    ~ConfigureDialog() override;

    // "%.0f%%" of the fraction times 100: 0.456 gives "46%".
    static QString percentText(double fraction);

public slots:
    // Hands the slider's fraction over and closes the dialog.
    void save();

signals:
    void pageScaleChosen(double fraction);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Fills and styles the dialog; runs each time it is about to be shown.
    void prepareToShow();

    // The slider counts thousandths of the page size.
    static constexpr double sliderScale = 1000.0;
    static int sliderValue(double fraction);

    void showPercent(double fraction);

    std::unique_ptr<Ui::ConfigureDialog> ui;
};
