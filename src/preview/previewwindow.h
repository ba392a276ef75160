#pragma once

#include "base/password.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>

class PreviewPanel;

namespace Ui {
class PreviewWindow;
}

// A floating tool window with a document and its compressed copy side by side, each titled with
// its size, fit to the same width and scrolling together; or either of them alone. Escape and the
// desktop's Close key (Ctrl+W) close it.
class PreviewWindow : public QWidget
{
    Q_OBJECT

public:
    enum class View { SideBySide, Original, Compressed };

    // With a parent window the preview stays above it and goes with it; it never keeps the
    // application running.
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Shows the documents whose file URLs `index` holds under `originalRole` and `copyRole` (an
    // empty URL: no copy, the original alone), opened with `password` where they need one, and
    // brings the window to the front.
    void showItem(const QPersistentModelIndex &index, int originalRole, int copyRole,
                  const Password &password = {});

    // The view chosen; the window shows it whenever there is a copy, else the original alone.
    void setView(View view);
    // The view shown, which the "Show" pop-up names.
    View view() const;

    PreviewPanel *originalPanel() const;
    PreviewPanel *compressedPanel() const;

private:
    void updateColumns();
    // Opening, the window fits the screen of the window it belongs to and is centred over it.
    void fitOnScreen();
    void follow(PreviewPanel *from, PreviewPanel *to);
    void drawAtTrueSizes();

    std::unique_ptr<Ui::PreviewWindow> ui;
    View m_chosen = View::SideBySide;
    bool m_hasCopy = false;
    bool m_following = false;
};
