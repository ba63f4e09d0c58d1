#include "platform/x11/X11FocusProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velkora {

X11FocusProbe::X11FocusProbe(std::string displayName) : displayName_(std::move(displayName)) {}

X11FocusProbe::~X11FocusProbe()
{
    if (display_)
        XCloseDisplay(display_);
}

bool X11FocusProbe::xwaylandWindowFocused()
{
    if (!connectTried_) {
        connectTried_ = true;
        if (!displayName_.empty())
            display_ = XOpenDisplay(displayName_.c_str());
        if (display_)
            activeAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    }
    if (!display_)
        return false;
    const Window root = DefaultRootWindow(display_);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Window managers write it as a WINDOW; any 32-bit value of one item is taken the same.
    const bool read = XGetWindowProperty(display_, root, activeAtom_, 0, 1, False, AnyPropertyType, &type, &format,
                                         &items, &after, &data) == Success;
    if (read && type != None && format == 32 && items == 1 && data) {
        const Window active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        return active != None;
    }
    if (data)
        XFree(data);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus != None && focus != PointerRoot && focus != root;
}

} // namespace velkora
