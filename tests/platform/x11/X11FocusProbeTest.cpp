// Whether an X window has the keyboard focus, as a Wayland session's Xwayland tells it: the X
// window manager's _NET_ACTIVE_WINDOW first, the X input focus where there is none.

#include <gtest/gtest.h>

#include "platform/x11/X11FocusProbe.h"
#include "platform/x11/X11HotKeys.h"

// Last: the X headers define macros such as None and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velkora::testing {
namespace {

TEST(X11FocusProbe, TheWindowManagersWordElseTheInputFocus)
{
    Display* display = XOpenDisplay(x11DisplayName(qtX11Display()).c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const auto setActive = [&](Window w) {
        XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&w), 1);
        XSync(display, False);
    };
    const auto setFocus = [&](Window w) {
        XSetInputFocus(display, w, RevertToNone, CurrentTime);
        XSync(display, False);
    };

    X11FocusProbe probe(x11DisplayName(qtX11Display()));
    // The window manager names the active window, or None for a native Wayland one, whatever
    // X window holds the X input focus meanwhile (GNOME keeps it on a window of its own).
    setFocus(window);
    setActive(window);
    EXPECT_TRUE(probe.xwaylandWindowFocused());
    setActive(None);
    EXPECT_FALSE(probe.xwaylandWindowFocused());
    // No window manager's word: the input focus.
    XDeleteProperty(display, root, active);
    XSync(display, False);
    EXPECT_TRUE(probe.xwaylandWindowFocused());
    for (Window nowhere : {Window(PointerRoot), Window(None), root}) {
        setFocus(nowhere);
        EXPECT_FALSE(probe.xwaylandWindowFocused()) << nowhere;
    }

    X11FocusProbe unreachable("");
    EXPECT_FALSE(unreachable.xwaylandWindowFocused());
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
} // namespace velkora::testing
