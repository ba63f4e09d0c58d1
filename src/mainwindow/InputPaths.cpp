#include "mainwindow/InputPaths.h"

namespace velkora {

KeyBinding WaylandHotKeys::registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey)
{
    if (desktop_) {
        const KeyBinding desktop = desktop_->registerHotKey(id, modifiers, virtualKey);
        if (desktop != KeyBinding::LeftToDesktop)
            return desktop;
    }
    if (xwayland_ && xwayland_->registerHotKey(id, modifiers, virtualKey) == KeyBinding::Refused)
        return KeyBinding::Refused;
    return KeyBinding::LeftToDesktop;
}

KeyTyper* FocusRoutedTyper::target()
{
    if (xwayland_ && probe_ && probe_->xwaylandWindowFocused())
        return xwayland_;
    return native_;
}

bool FocusRoutedTyper::keysDown()
{
    KeyTyper* typer = target();
    return typer != nullptr && typer->keysDown();
}

bool FocusRoutedTyper::canType()
{
    KeyTyper* typer = target();
    return typer != nullptr && typer->canType();
}

void FocusRoutedTyper::typeText(const std::string& gbText)
{
    if (KeyTyper* typer = target())
        typer->typeText(gbText);
}

} // namespace velkora
