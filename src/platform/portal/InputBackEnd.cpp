#include "platform/portal/InputBackEnd.h"

namespace velkora {

InputBackEnd chooseInputBackEnd(std::string_view qtPlatform, const char* waylandDisplay, const char* sessionType)
{
    if (qtPlatform.starts_with("wayland"))
        return InputBackEnd::Portal;
    // Without a display server of either kind (offscreen), the X11 back end refuses every hot key.
    if (qtPlatform != "xcb")
        return InputBackEnd::X11;
    const bool waylandSession = (waylandDisplay != nullptr && waylandDisplay[0] != '\0') ||
                                (sessionType != nullptr && std::string_view(sessionType) == "wayland");
    return waylandSession ? InputBackEnd::Portal : InputBackEnd::X11;
}

} // namespace velkora
