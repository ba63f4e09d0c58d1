#pragma once
// The tray icon: the main window's icon with its tooltip. A left click shows or hides the main
// window; a right click (or the tray's context request) pops up the tray menu beside the pointer.
// The icon is added once events are handled again after the request, so that asking for the tray
// does not hold up the main window. Where the desktop has no tray, the program runs on without an
// icon and adds it as soon as a tray appears (at login a tray often starts after the programs of
// the session).

#include <QObject>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

#include "startup/StartupSequence.h"

class QMenu;
class QWidget;

namespace velkora {

class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    // `menu` is the main window's 托盘菜单; `toggleWindow` runs on a left click.
    QtTrayIcon(QWidget& window, QMenu& menu, std::function<void()> toggleWindow);
    ~QtTrayIcon() override;

    void addTrayIcon(const std::string& tip) override;

    // What a notification from the tray does; `pointer` is the mouse pointer on the screen.
    void activate(QSystemTrayIcon::ActivationReason reason, const QPoint& pointer);

    QSystemTrayIcon* icon() const { return icon_.get(); } // none without a tray

    static constexpr int MenuOffset = 3; // the menu opens this far right of and below the pointer
    static constexpr int TrayLookMs = 1000; // how often a missing tray is looked for

private:
    void addWhenTrayIsThere();
    void lookForLateTray();

    QWidget& window_;
    QMenu& menu_;
    std::function<void()> toggleWindow_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString tip_;
    QTimer* lookForTray_ = nullptr;
};

} // namespace velkora
