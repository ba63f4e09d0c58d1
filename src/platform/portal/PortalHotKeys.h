#pragma once
// System-wide hot keys through the desktop's GlobalShortcuts portal, for Wayland sessions, where no
// program may grab keys itself. Each hot key becomes a shortcut of one portal session with its key
// combination as the preferred trigger; the desktop may bind it to that key, let the user pick
// another, or leave it without one. A hot key counts as registered only when the desktop bound it
// to a key: one that no key triggers is left to the desktop's own keyboard settings.
//
// All hot keys of a session are bound in one request (desktops ask the user about them together,
// and some accept only one request per session), so the combinations that the program will ask
// for are offered beforehand.

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "mainwindow/HotKeyTyping.h"

namespace velkora {

class PortalConnection;

// The portal's name for a combination of Windows modifier flags and virtual key ("CTRL+F12",
// "ALT+p"), and the shortcut identifier derived from it ("ctrl-f12", "alt-p"). Letters, digits,
// keypad digits and F1 to F24; no value for other keys.
std::optional<QString> portalTrigger(std::uint32_t modifiers, std::uint32_t virtualKey);
QString portalShortcutId(const QString& trigger);

class PortalHotKeys final : public QObject, public HotKeyRegistrar {
    Q_OBJECT
public:
    explicit PortalHotKeys(PortalConnection& portal);
    ~PortalHotKeys() override; // closes the portal session, which releases the shortcuts

    // A combination that will be registered, with the text the desktop shows for it. Offered
    // combinations are bound together with the first registration.
    void offer(std::uint32_t modifiers, std::uint32_t virtualKey, const QString& description);

    // Receives the identifier of a pressed hot key (HotKeyTyping::dispatchHotKey).
    void setDispatcher(std::function<bool(int)> dispatch) { dispatch_ = std::move(dispatch); }

    // Bound when the desktop bound the combination to a key; LeftToDesktop when it bound none (or
    // has no such portal); Refused for a combination that the portal cannot name or that serves
    // another hot key already.
    KeyBinding registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override;

    // Whether a pressed hot key has not been let go yet: the portal says when with its Deactivated
    // signal, the only word on the keyboard that a Wayland program gets while another has the focus.
    bool anyHeld() const { return !held_.empty(); }

private Q_SLOTS:
    void onActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp, const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp, const QVariantMap& options);

private:
    struct Shortcut {
        QString id;
        QString trigger;
        QString description;
    };

    bool available();
    bool bindAll();
    void closeSession();
    void watchPresses(bool watch); // the Activated and Deactivated signals

    PortalConnection& portal_;
    std::optional<bool> available_;
    std::vector<Shortcut> wanted_;  // offered and asked for, in that order
    std::set<QString> asked_;       // sent in the current session's request
    std::set<QString> triggered_;   // bound to a key in the current session
    std::map<QString, int> registered_; // shortcut id -> hot key identifier
    std::set<QString> held_;
    QString session_;
    std::function<bool(int)> dispatch_;
};

} // namespace velkora
