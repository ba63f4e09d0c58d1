#pragma once
// The main window as Ctrl+F12, the tray click and 显示/隐藏 see it: a minimised window counts as
// not shown, so that the first press brings it back rather than hiding it. Showing it restores it
// from minimised, brings it to the front, and keeps an open modal window (the editor, a message
// box) in front of it: otherwise the window looks frozen, every click refused by a box it hides.

#include "mainwindow/HotKeyTyping.h"

class QWidget;

namespace velkora {

class QtToggledWindow final : public ToggledWindow {
public:
    explicit QtToggledWindow(QWidget& window) : window_(window) {}
    bool isVisible() const override;
    void show() override;
    void hide() override;

private:
    QWidget& window_;
};

} // namespace velkora
