#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ResultPanel;
}

// The main window's result area: the sizes before and after, the saving or the failure and its
// reason, the progress while a compression runs, and the "More Tools" button shown with a result.
class ResultPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ResultPanel(QWidget *parent = nullptr);
    ~ResultPanel() override;

    // Styles the "More Tools" button from the theme; the texts are styled as they are shown.
    void applyTheme();

    // The state before any record: no sizes; the result's lines only when there is one.
    void showEmpty(bool hasResult);
    // A new request: the previous result goes, the progress shows.
    void reset();
    void setProgressVisible(bool visible);
    void showWaiting();
    void showOriginalSize(qint64 bytes);
    void showSuccess(qint64 originalSize, qint64 size);
    // An empty reason shows the failure text alone.
    void showFailure(const QString &reason);

signals:
    void moreToolsClicked();

private:
    void showAfterSizeUnknown();

    std::unique_ptr<Ui::ResultPanel> ui;
};
