#include "platform/qt/QtTrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

#include <utility>

#include "mainwindow/WindowShell.h"
#include "platform/qt/QtText.h"

namespace velkora {

QtTrayIcon::QtTrayIcon(QWidget& window, QMenu& menu, std::function<void()> toggleWindow)
    : window_(window), menu_(menu), toggleWindow_(std::move(toggleWindow))
{
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::addTrayIcon(const std::string& tip)
{
    if (icon_ || lookForTray_ != nullptr)
        return;
    tip_ = toQt(trayTipText(tip));
    // Whether the desktop has a tray is asked once events are handled again (the window is then
    // on its way, or a message box or the survey of the start is up): the question goes to the
    // X server and, where the desktop may have a D-Bus tray, to the session bus, neither of which
    // the window needs to show.
    lookForTray_ = new QTimer(this);
    lookForTray_->setSingleShot(true);
    connect(lookForTray_, &QTimer::timeout, this, [this] {
        lookForTray_->deleteLater();
        lookForTray_ = nullptr;
        if (QSystemTrayIcon::isSystemTrayAvailable())
            addWhenTrayIsThere();
        else
            lookForLateTray();
    });
    lookForTray_->start(0);
}

void QtTrayIcon::lookForLateTray()
{
    lookForTray_ = new QTimer(this);
    connect(lookForTray_, &QTimer::timeout, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        lookForTray_->deleteLater();
        lookForTray_ = nullptr;
        addWhenTrayIsThere();
    });
    lookForTray_->start(TrayLookMs);
}

void QtTrayIcon::addWhenTrayIsThere()
{
    icon_ = std::make_unique<QSystemTrayIcon>(window_.windowIcon());
    icon_->setToolTip(tip_);
    // No context menu is handed to the tray: the menu opens at our own place on the context request.
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activate(reason, QCursor::pos()); });
    icon_->show();
}

void QtTrayIcon::activate(QSystemTrayIcon::ActivationReason reason, const QPoint& pointer)
{
    switch (reason) {
    // Every left click toggles. Qt reports the second click of a quick pair as a double click
    // instead of a second trigger; it is still a click of its own, so it toggles back.
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        if (toggleWindow_)
            toggleWindow_();
        break;
    case QSystemTrayIcon::Context:
        menu_.popup(pointer + QPoint(MenuOffset, MenuOffset));
        break;
    default: // the middle button has no action of its own
        break;
    }
}

} // namespace velkora
