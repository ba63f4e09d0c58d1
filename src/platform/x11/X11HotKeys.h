#pragma once
// System-wide hot keys on X11: a passive grab of the key combination on the root window, taken
// four times so that Num Lock and Caps Lock do not matter (plain, Num Lock, Caps Lock, both). The
// presses arrive on the Qt application's X connection and are picked out by a native event filter
// before Qt sees them. A hot key held down is one press: the presses that the keyboard's
// auto-repeat adds are dropped, whether the server reports them as presses alone (detectable
// auto-repeat, asked for here as Qt does) or, where the server cannot, as release and press pairs
// with one timestamp.

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/HotKeyTyping.h"

typedef struct _XDisplay Display;
class QSocketNotifier;

namespace velkora {

// The X display of the running Qt application when it runs on X11 (xcb), otherwise nullptr
// (Wayland, offscreen, no application).
Display* qtX11Display();

// Server name of a display, e.g. ":0", for opening a second connection to it; empty for nullptr.
std::string x11DisplayName(Display* display);

// A Windows modifier set (1 Alt, 2 Control, 4 Shift, 8 Win) and virtual-key code as an X keysym and
// modifier mask. Letters, digits, F1 to F24. False when there is no counterpart.
struct X11KeyCombination {
    unsigned long keysym = 0;
    unsigned int modifiers = 0; // X modifier mask
};
bool x11KeyFromWin32(Display* display, std::uint32_t modifiers, std::uint32_t virtualKey, X11KeyCombination& out);

class X11HotKeys final : public HotKeyRegistrar, public QAbstractNativeEventFilter {
public:
    // `display` is the connection whose events Qt reads (qtX11Display()); nullptr refuses every
    // registration. With a running Qt application the filter installs itself.
    explicit X11HotKeys(Display* display) : X11HotKeys(display, false) {}
    ~X11HotKeys() override; // releases the grabs
    // Hot keys on a connection of their own to `displayName`, for when Qt does not run on that X
    // server (Qt on Wayland, Xwayland beside it): the connection's events are read through the
    // event loop as they come. nullptr when the display cannot be reached.
    static std::unique_ptr<X11HotKeys> onOwnConnection(const std::string& displayName);
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    // Receives the identifier of a pressed hot key; returns whether it was one (HotKeyTyping::dispatchHotKey).
    void setDispatcher(std::function<bool(int)> dispatch) { dispatch_ = std::move(dispatch); }

    // Bound, or Refused: another client holds the combination (BadAccess), or there is no display
    // or no such key.
    KeyBinding registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // A key press on `window` with X `keycode`, modifier `state` and server `time`: true when it was
    // a hot key (handed to the dispatcher unless it was the auto-repeat of a held one).
    bool keyPressed(unsigned long window, unsigned int keycode, unsigned int state, unsigned long time);
    // A key release; true when it ends the press of a hot key.
    bool keyReleased(unsigned long window, unsigned int keycode, unsigned long time);

private:
    struct Grab {
        int id;
        unsigned int keycode;
        unsigned int modifiers;
    };

    // The state of a grabbed key as its events tell it.
    struct KeyState {
        bool down = false;
        unsigned long pressedAt = 0;  // the last press, first or repeated
        unsigned long releasedAt = 0; // the last release
    };

    X11HotKeys(Display* display, bool ownConnection);
    void readOwnEvents();
    bool isRepeat(const KeyState& key, unsigned long time) const;
    bool grabAll(unsigned int keycode, unsigned int modifiers);
    void ungrabAll(unsigned int keycode, unsigned int modifiers);
    unsigned int ignoredModifiers() const { return lockMask_ | numLockMask_; }

    Display* display_;
    unsigned long root_ = 0;
    unsigned int lockMask_ = 0;
    unsigned int numLockMask_ = 0;
    std::vector<Grab> grabs_;
    std::map<unsigned int, KeyState> keys_; // by keycode
    unsigned long repeatDelay_ = 660;       // ms before a held key repeats
    bool detectableRepeat_ = false;         // repeats come without releases
    std::function<bool(int)> dispatch_;
    bool filterInstalled_ = false;
    bool ownConnection_ = false;
    std::unique_ptr<QSocketNotifier> ownEvents_;
};

} // namespace velkora
