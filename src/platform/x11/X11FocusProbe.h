#pragma once
// Whether a window of the X server has the keyboard focus, for a Wayland session whose X server is
// Xwayland. The compositor's X window manager says so on the root window: _NET_ACTIVE_WINDOW names
// the active X window, and None while a native Wayland window is active (sway, GNOME and KDE keep
// it so). Where the property is missing (no window manager), the X input focus decides.

#include <string>

#include "mainwindow/InputPaths.h"

typedef struct _XDisplay Display;

namespace velkora {

class X11FocusProbe final : public FocusProbe {
public:
    // `displayName` as x11DisplayName() gives it; the connection is opened at the first question.
    // Empty or unreachable: no X window ever has the focus.
    explicit X11FocusProbe(std::string displayName);
    ~X11FocusProbe() override;
    X11FocusProbe(const X11FocusProbe&) = delete;
    X11FocusProbe& operator=(const X11FocusProbe&) = delete;

    bool xwaylandWindowFocused() override;

private:
    std::string displayName_;
    bool connectTried_ = false;
    Display* display_ = nullptr;
    unsigned long activeAtom_ = 0;
};

} // namespace velkora
