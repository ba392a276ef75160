#pragma once

#include <QWidget>

#include <memory>

class QTimer;

class Announcer;

namespace Ui {
class ResultPanel;
}

// The main window's result area: the sizes before and after, the saving (and what kept the copy
// within a size limit) or the failure and its reason, the progress and its Cancel button while a
// compression runs, the "More Tools" button shown with a result, and a notice line for what the
// user should know without an alert. The result is also one accessible text, announced when it is
// shown.
class ResultPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ResultPanel(QWidget *parent = nullptr);
    ~ResultPanel() override;

    // Styles the buttons from the theme; the texts are styled as they are shown.
    void applyTheme();

    // The state before any record: no sizes; the result's lines only when there is one.
    void showEmpty(bool hasResult);
    // A new compression: the previous result goes, the progress shows.
    void reset();
    void setProgressVisible(bool visible);
    // What the running compression is doing, in one line cut to fit (the whole text is its
    // tooltip). The bar shows `done` of `total` where the steps are counted, and is busy while
    // total is 0.
    void showStage(const QString &text, int done = 0, int total = 0);
    void showOriginalSize(qint64 bytes);
    // `howKept`, when not empty, says under the saving what made the copy fit a size limit;
    // `scaledPages`, when not empty, says beside the sizes what a fixed size did to the pages.
    void showSuccess(qint64 originalSize, qint64 size, const QString &howKept = QString(),
                     const QString &scaledPages = QString());
    // `headline` says that nothing was kept; `reason`, when not empty, why.
    void showFailure(const QString &headline, const QString &reason);
    // A line the user should read, not a result: shown until the next notice or `seconds` pass.
    void showNotice(const QString &text, int seconds = 12);
    QString notice() const;

    // The result as one sentence, as a screen reader gets it.
    QString summary() const;
    // Tells assistive technology that a result is on screen.
    void announce();
    // Tells assistive technology that `fileName` is being compressed.
    void announceStart(const QString &fileName);
    // Tells assistive technology that a long stage of the job shown has begun.
    void announceStage(const QString &stage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void moreToolsClicked();
    // A result was announced to assistive technology, with the words it was given.
    void announced(const QString &text);
    void cancelClicked();

private:
    void showAfterSizeUnknown();
    void updateSummary();
    void elideStage();

    std::unique_ptr<Ui::ResultPanel> ui;
    QTimer *m_noticeTimer;
    Announcer *m_announcer;
    QString m_stage;
};
