#pragma once
// Types text through the desktop's RemoteDesktop portal, for Wayland sessions, where no program may
// send keys to another. The first typing of a run opens a portal session with a keyboard only,
// which makes the desktop ask the user for consent; the session then serves the whole run. Where
// the portal offers it, the consent is remembered: the desktop hands out a restore token, kept in
// a per-user file, with which the next run gets its session without asking again.
//
// Each character goes out as its keysym, pressed and released, so the desktop's keyboard layout
// applies and characters without a key of their own (Chinese) are typed as the characters they are.

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>

#include "mainwindow/HotKeyTyping.h"

namespace velkora {

class PortalConnection;

class PortalKeyTyper final : public QObject, public KeyTyper {
    Q_OBJECT
public:
    // `tokenFile` keeps the restore token between runs. `keysHeld` tells whether the user still
    // holds the hot key (PortalHotKeys::anyHeld); a Wayland program learns nothing else about keys
    // pressed while another program has the focus.
    PortalKeyTyper(PortalConnection& portal, std::filesystem::path tokenFile, std::function<bool()> keysHeld);
    ~PortalKeyTyper() override; // closes the session

    bool keysDown() override;
    bool canType() override { return ready(); }
    void typeText(const std::string& gbText) override; // GB18030

    // Opens the session, asking the user's consent once a run; true when a keyboard is granted.
    // After a refusal (or with no portal) it stays false for the rest of the run: the user is not
    // asked at every press.
    bool ready();
    bool hasSession() const { return !session_.isEmpty(); }

private Q_SLOTS:
    void onSessionClosed();

private:
    bool openSession();
    void closeSession();
    void sendKeysym(std::uint32_t keysym, unsigned state, bool waitForReply);

    PortalConnection& portal_;
    std::filesystem::path tokenFile_;
    std::function<bool()> keysHeld_;
    QString session_;
    bool givenUp_ = false;
};

// The restore-token file for the current user: beside the password record, in
// $XDG_CONFIG_HOME/tamrel studio/vlkr/.
std::filesystem::path defaultRemoteDesktopTokenFile();

} // namespace velkora
