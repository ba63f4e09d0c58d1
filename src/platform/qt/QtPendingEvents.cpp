/*
 * Counts nested waits so that only the outermost begin and end set and restore the busy cursor and
 * disable and re-enable the window. Between them, each pass over pending events may show a hidden
 * window once the wait has lasted graceMs with no other window on the screen.
 */
#include "platform/qt/QtPendingEvents.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

namespace velkora {

bool anyWindowShown()
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Popups and tool tips are not counted as windows.
        if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
            return true;
    }
    return false;
}

QtPendingEvents::QtPendingEvents(QWidget* window, int graceMs) : window_(window), graceMs_(graceMs) {}

void QtPendingEvents::waitBegins()
{
    // Post-increment: only the call that finds the count at 0 starts the timer and sets the
    // cursor.
    if (waits_++ > 0)
        return;
    waiting_.start();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    if (window_)
        window_->setEnabled(false);
}

void QtPendingEvents::processPendingEvents()
{
    QCoreApplication::processEvents();
    // No black screen: a wait that goes on shows the window it belongs to.
    if (waits_ > 0 && window_ && !window_->isVisible() && waiting_.elapsed() >= graceMs_ && !anyWindowShown())
        window_->show();
}

void QtPendingEvents::waitEnds()
{
    // An end with no matching begin is ignored; after two begins, only the second end restores the
    // cursor and re-enables the window.
    if (waits_ == 0 || --waits_ > 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    if (window_)
        window_->setEnabled(true);
}

} // namespace velkora
