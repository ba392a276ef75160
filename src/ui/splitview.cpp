#include "ui/splitview.h"

#include <QVariantAnimation>

SplitView::SplitView(QWidget *parent)
    : QSplitter(parent)
{
    // No visible divider: the panes meet edge to edge.
    setHandleWidth(0);
}

void SplitView::togglePane(QWidget *pane, int dividerIndex, int rememberedWidth, double duration,
                           bool collapseTowardRight,
                           const std::function<void(bool)> &completion)
{
    const auto finish = [completion](bool done) {
        if (completion)
            completion(done);
    };

    // Divider i lies between pane i and pane i + 1; `pane` must be one of them.
    const int left = dividerIndex;
    const int right = dividerIndex + 1;
    if (!pane || left < 0 || right >= count() || (pane != widget(left) && pane != widget(right))) {
        finish(false);
        return;
    }

    // A toggle still running ends first, so that its completion runs and the sizes stay its own.
    if (m_animation)
        m_animation->setCurrentTime(m_animation->duration());

    QWidget *rightPane = widget(right);
    if (!collapseTowardRight && rightPane->isHidden())
        rightPane->show();
    setCollapsible(right, true);

    const QList<int> current = sizes();
    int room = current.at(left) + current.at(right);
    if (room <= 0) {
        // Not laid out yet: share the splitter's own length; the layout keeps the proportion.
        room = qMax(1, orientation() == Qt::Horizontal ? width() : height());
    }
    int target = 0;
    if (!collapseTowardRight) {
        // Open to the remembered width, but never squeeze the left pane under its minimum.
        const QWidget *leftPane = widget(left);
        const int leftMinimum = orientation() == Qt::Horizontal
            ? qMax(leftPane->minimumWidth(), leftPane->minimumSizeHint().width())
            : qMax(leftPane->minimumHeight(), leftPane->minimumSizeHint().height());
        target = qMin(qMax(0, rememberedWidth), qMax(0, room - leftMinimum));
    }

    const auto apply = [this, left, right, room](int rightSize) {
        QList<int> next = sizes();
        next[right] = rightSize;
        next[left] = qMax(0, room - rightSize);
        setSizes(next);
    };

    if (duration <= 0) {
        apply(target);
        finish(true);
        return;
    }

    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(current.at(right));
    animation->setEndValue(target);
    animation->setDuration(qMax(1, qRound(duration * 1000)));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [apply](const QVariant &value) { apply(value.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [apply, target, finish]() {
        apply(target);
        finish(true);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
