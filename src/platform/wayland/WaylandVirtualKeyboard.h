#pragma once
// Types text into the focused native Wayland window through the compositor's virtual keyboard
// (zwp_virtual_keyboard_v1, offered by wlroots compositors such as sway), on a Wayland connection
// of its own. One virtual keyboard serves the whole run: a keyboard made afresh for a text can lose
// its first key while the compositor is still setting the new device up.
//
// The keyboard types characters through keymaps of its own (CharacterKeymap): each character is
// one key pressed and released, with no modifier. A virtual keyboard is a keyboard of its own, so
// the focused window receives it with its own modifiers, none, and not with the Alt that the user
// may still hold on the real keyboard: there is nothing to wait for before typing.

#include <memory>
#include <string>

#include "mainwindow/HotKeyTyping.h"
#include "platform/wayland/CharacterKeymap.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace velkora {

class WaylandVirtualKeyboard final : public KeyTyper {
public:
    // The keyboard on the compositor of `displayName` (nullptr: WAYLAND_DISPLAY), made at once;
    // nullptr when there is no compositor or it offers no virtual keyboard.
    static std::unique_ptr<WaylandVirtualKeyboard> connect(const char* displayName = nullptr);
    ~WaylandVirtualKeyboard() override;
    WaylandVirtualKeyboard(const WaylandVirtualKeyboard&) = delete;
    WaylandVirtualKeyboard& operator=(const WaylandVirtualKeyboard&) = delete;

    bool keysDown() override { return false; }
    // False once the compositor has ended the connection.
    bool canType() override;
    void typeText(const std::string& gbText) override; // GB18030

    // The keymap the compositor holds for the keyboard now (the plain one between texts).
    const CharacterKeymap& keymap() const { return keymap_; }

    // Internal: the registry's listener fills these in.
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;

private:
    WaylandVirtualKeyboard() = default;
    bool upload(const CharacterKeymap& keymap);
    void press(unsigned keycode);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    CharacterKeymap keymap_;
    bool keymapSet_ = false;
};

} // namespace velkora
