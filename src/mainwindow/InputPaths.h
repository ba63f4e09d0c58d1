#pragma once
// The hot keys and the typing of a Wayland session, where several means serve at once and none
// serves everywhere: the desktop's own shortcuts (a portal) reach the program whatever window has
// the focus, but many desktops bind nothing for a program outside a sandbox; X11 key grabs through
// Xwayland fire only while a window of Xwayland has the focus; XTest types only into such a
// window, and a native Wayland window is reached only through the compositor (a virtual keyboard)
// or the desktop (a portal). Each means is a back end of its own; these two classes only choose.

#include "mainwindow/HotKeyTyping.h"

namespace velkora {

// Asks the desktop first; where the desktop binds a key, that is enough (its presses reach us
// from every window, and an X11 grab as well would fire twice in Xwayland windows). Otherwise
// Xwayland's grab catches the key in Xwayland windows and the desktop's keyboard settings are
// left to bind the program's commands. A grab refused in Xwayland means that another program
// holds the key: that refusal stands.
class WaylandHotKeys final : public HotKeyRegistrar {
public:
    // Either may be null (no portal connection; no Xwayland display).
    WaylandHotKeys(HotKeyRegistrar* desktop, HotKeyRegistrar* xwayland) : desktop_(desktop), xwayland_(xwayland) {}

    KeyBinding registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override;

private:
    HotKeyRegistrar* desktop_;
    HotKeyRegistrar* xwayland_;
};

// Where the keyboard focus is.
class FocusProbe {
public:
    virtual ~FocusProbe() = default;
    // Whether a window of Xwayland has the keyboard focus (rather than a native Wayland window).
    virtual bool xwaylandWindowFocused() = 0;
};

// Types with the back end that reaches the focused window: XTest for a window of Xwayland, the
// native typer (virtual keyboard or portal) for any other. Asked afresh at every call, since the
// user may move the focus while the typing waits for the keys to be let go.
class FocusRoutedTyper final : public KeyTyper {
public:
    // Any may be null: without a probe every window counts as native.
    FocusRoutedTyper(FocusProbe* probe, KeyTyper* xwayland, KeyTyper* native)
        : probe_(probe), xwayland_(xwayland), native_(native)
    {
    }

    bool keysDown() override;
    bool canType() override;
    void typeText(const std::string& gbText) override;

private:
    KeyTyper* target();

    FocusProbe* probe_;
    KeyTyper* xwayland_;
    KeyTyper* native_;
};

} // namespace velkora
