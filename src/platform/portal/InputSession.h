#pragma once
// Which kind of session the program runs in, as far as hot keys and typing are concerned. An X11
// session has one means for both: key grabs and XTest on its X server. A Wayland session has
// several, each for part of the desktop (the desktop's portals, Xwayland's grabs and XTest for its
// windows, the compositor's virtual keyboard, the commands bound in the desktop's settings), and
// the program uses all that the session offers, whether Qt itself runs on Wayland or on Xwayland.

#include <string_view>

namespace velkora {

enum class InputSession { X11, Wayland };

// `qtPlatform` as QGuiApplication::platformName() gives it; `waylandDisplay` and `sessionType` the
// values of WAYLAND_DISPLAY and XDG_SESSION_TYPE (nullptr when unset).
InputSession inputSessionOf(std::string_view qtPlatform, const char* waylandDisplay, const char* sessionType);

} // namespace velkora
