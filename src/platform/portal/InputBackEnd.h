#pragma once
// Which back end takes the hot keys and types the answers, from the session the program runs in.
// In a Wayland session only the desktop portals reach native Wayland programs: X11 key grabs
// through Xwayland see no key pressed in them, and XTest types into none of them. So the portals
// serve every Wayland session, whether Qt itself runs on Wayland or on Xwayland.

#include <string_view>

namespace velkora {

enum class InputBackEnd { X11, Portal };

// `qtPlatform` as QGuiApplication::platformName() gives it; `waylandDisplay` and `sessionType` the
// values of WAYLAND_DISPLAY and XDG_SESSION_TYPE (nullptr when unset).
InputBackEnd chooseInputBackEnd(std::string_view qtPlatform, const char* waylandDisplay, const char* sessionType);

} // namespace velkora
