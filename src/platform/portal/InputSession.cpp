#include "platform/portal/InputSession.h"

namespace velkora {

InputSession inputSessionOf(std::string_view qtPlatform, const char* waylandDisplay, const char* sessionType)
{
    if (qtPlatform.starts_with("wayland"))
        return InputSession::Wayland;
    // Without a display server of either kind (offscreen), the X11 back end refuses every hot key.
    if (qtPlatform != "xcb")
        return InputSession::X11;
    const bool waylandSession = (waylandDisplay != nullptr && waylandDisplay[0] != '\0') ||
                                (sessionType != nullptr && std::string_view(sessionType) == "wayland");
    return waylandSession ? InputSession::Wayland : InputSession::X11;
}

} // namespace velkora
