// A keyboard for end-to-end tests on a Wayland compositor, kept for its whole run (a keyboard made
// afresh can lose its first key while the compositor sets it up). It presses what its standard
// input asks, one request a line:
//   type TEXT   the characters of TEXT (UTF-8, printable ASCII and Chinese)
//   key NAME    the key of an XKB keysym name (Return, Down, Tab, Escape)
// and writes "done" on standard output once the compositor has taken each; "ready" first, once the
// keyboard is made. Ends at the end of its input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/Keysyms.h"
#include "platform/wayland/CharacterKeymap.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;

void onGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener Listener = {onGlobal, onGlobalRemoved};

void setKeymap(zwp_virtual_keyboard_v1* keyboard, const velkora::CharacterKeymap& keymap)
{
    const std::string text = keymap.text();
    const int fd = memfd_create("keys", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.c_str(), text.size() + 1) != static_cast<ssize_t>(text.size() + 1)) {
        std::perror("keymap");
        std::exit(1);
    }
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(text.size() + 1));
    close(fd);
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
}

void press(zwp_virtual_keyboard_v1* keyboard, unsigned keycode, std::uint32_t& time)
{
    zwp_virtual_keyboard_v1_key(keyboard, ++time, keycode - 8, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard, ++time, keycode - 8, WL_KEYBOARD_KEY_STATE_RELEASED);
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &Listener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::fprintf(stderr, "the compositor offers no virtual keyboard\n");
        return 1;
    }
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    setKeymap(keyboard, velkora::CharacterKeymap::plain());
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    std::uint32_t time = 0;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("type ", 0) == 0) {
            const std::u32string text = velkora::codePointsOfUtf8(line.substr(5));
            const velkora::CharacterKeymap keymap = velkora::CharacterKeymap::with(text);
            setKeymap(keyboard, keymap);
            for (char32_t c : text)
                press(keyboard, keymap.keycodeOf(c), time);
        } else if (line.rfind("key ", 0) == 0) {
            const xkb_keysym_t keysym = xkb_keysym_from_name(line.substr(4).c_str(), XKB_KEYSYM_NO_FLAGS);
            const velkora::CharacterKeymap keymap = velkora::CharacterKeymap::with(U"", {keysym});
            setKeymap(keyboard, keymap);
            press(keyboard, keymap.keycodeOfKeysym(keysym), time);
        } else {
            std::fprintf(stderr, "not a request: %s\n", line.c_str());
            return 1;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        std::cout << "done" << std::endl;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
