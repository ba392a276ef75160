#pragma once

#include <QString>

namespace Ui {
class MainWindow;
}

// The main window's result area: the sizes before and after, the saving or the failure and its
// reason, and the progress while a compression runs.
class ResultDisplay
{
public:
    explicit ResultDisplay(Ui::MainWindow &ui);

    // The state before any record: no sizes, no result.
    void showEmpty(bool hasResult);
    // A new request: the previous result goes, the progress shows.
    void reset();
    void hideProgress();
    void showWaiting();
    void showOriginalSize(qint64 bytes);
    void showSuccess(qint64 originalSize, qint64 size);
    // An empty reason shows the failure text alone.
    void showFailure(const QString &reason);

private:
    void showAfterSizeUnknown();
    Ui::MainWindow &ui;
};
