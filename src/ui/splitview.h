#pragma once

#include <QPointer>
#include <QSplitter>
#include <QVariantAnimation>

#include <functional>

// The main window's split view: no visible divider, and a pane toggle that reports when it is
// done.
class SplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit SplitView(QWidget *parent = nullptr);


    // Shows or collapses a pane beside divider `dividerIndex`. With `collapseTowardRight` false the
    // right-hand pane is opened to `rememberedWidth`; with it true the right-hand pane is collapsed
    // and the left one takes the room. `completion` runs once the toggle is done (at once when
    // `duration` is 0 or less, else after an animation of that many seconds).
    void togglePane(QWidget *pane, int dividerIndex, int rememberedWidth, double duration,
                    bool collapseTowardRight, const std::function<void(bool)> &completion);

private:
    QPointer<QVariantAnimation> m_animation;
};
