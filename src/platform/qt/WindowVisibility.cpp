/*
 * Treats a minimised window as hidden. Showing clears the minimised state, raises and activates
 * the window, then does the same for any other active modal widget so it stays in front.
 */
#include "platform/qt/WindowVisibility.h"

#include <QApplication>
#include <QWidget>

namespace velkora {

bool QtToggledWindow::isVisible() const
{
    return window_.isVisible() && !window_.isMinimized();
}

void QtToggledWindow::show()
{
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != &window_) {
        modal->show();
        modal->raise();
        modal->activateWindow();
    }
}

void QtToggledWindow::hide()
{
    window_.hide();
}

} // namespace velkora
