#include "platform/wayland/WaylandVirtualKeyboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <wayland-client.h>

#include "carddata/Text.h"
#include "platform/Keysyms.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace velkora {
namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* keyboard = static_cast<WaylandVirtualKeyboard*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !keyboard->seat_)
        keyboard->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 && !keyboard->manager_)
        keyboard->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener = {onGlobal, onGlobalRemoved};

std::uint32_t nowMs()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

std::unique_ptr<WaylandVirtualKeyboard> WaylandVirtualKeyboard::connect(const char* displayName)
{
    std::unique_ptr<WaylandVirtualKeyboard> keyboard(new WaylandVirtualKeyboard);
    keyboard->display_ = wl_display_connect(displayName);
    if (!keyboard->display_)
        return nullptr;
    keyboard->registry_ = wl_display_get_registry(keyboard->display_);
    wl_registry_add_listener(keyboard->registry_, &RegistryListener, keyboard.get());
    if (wl_display_roundtrip(keyboard->display_) < 0 || !keyboard->seat_ || !keyboard->manager_)
        return nullptr;
    keyboard->keyboard_ =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard->manager_, keyboard->seat_);
    // A compositor that lets only some clients make virtual keyboards ends the connection here.
    if (!keyboard->upload(CharacterKeymap::plain()) || wl_display_roundtrip(keyboard->display_) < 0)
        return nullptr;
    return keyboard;
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard()
{
    if (!display_)
        return;
    if (keyboard_)
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_)
        zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

bool WaylandVirtualKeyboard::canType()
{
    return keyboard_ && wl_display_get_error(display_) == 0;
}

bool WaylandVirtualKeyboard::upload(const CharacterKeymap& keymap)
{
    if (keymapSet_ && keymap == keymap_)
        return true;
    const std::string text = keymap.text();
    // The compositor maps the file; it holds the keymap with its terminating zero byte.
    const int fd = ::memfd_create("velkora-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = ::ftruncate(fd, static_cast<off_t>(text.size() + 1)) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    if (written)
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(text.size() + 1));
    ::close(fd); // the request carries a copy of the descriptor
    if (!written)
        return false;
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    keymap_ = keymap;
    keymapSet_ = true;
    return wl_display_flush(display_) >= 0 || wl_display_get_error(display_) == 0;
}

void WaylandVirtualKeyboard::press(unsigned keycode)
{
    const std::uint32_t evdev = keycode - 8;
    zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), evdev, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), evdev, WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WaylandVirtualKeyboard::typeText(const std::string& gbText)
{
    if (gbText.empty() || !canType())
        return;
    std::u32string text;
    for (char32_t c : codePointsOfUtf8(gbToUtf8(gbText))) {
        if (keysymOfCharacter(c) != 0)
            text.push_back(c);
    }
    // Piece by piece, each piece with the characters beyond ASCII that one keymap can hold. The
    // compositor takes the requests in order: the keys of a piece are read with its keymap.
    for (std::size_t from = 0; from < text.size();) {
        std::u32string extra;
        std::size_t to = from;
        for (; to < text.size(); ++to) {
            const char32_t c = text[to];
            if (CharacterKeymap::inPlain(c) || extra.find(c) != std::u32string::npos)
                continue;
            if (extra.size() == CharacterKeymap::ExtraKeys)
                break;
            extra.push_back(c);
        }
        const CharacterKeymap keymap = extra.empty() ? CharacterKeymap::plain() : CharacterKeymap::with(extra);
        if (!upload(keymap))
            return;
        for (std::size_t i = from; i < to; ++i)
            press(keymap.keycodeOf(text[i]));
        from = to;
    }
    // The keymap that held this text's characters is given back for the plain one.
    upload(CharacterKeymap::plain());
    wl_display_roundtrip(display_);
}

} // namespace velkora
