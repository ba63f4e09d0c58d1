/*
 * Builds keymaps that give each keysym its own keycode, counted upward from FirstKeycode in the
 * order keysyms are added, and renders them as a self-contained XKB text keymap. plain and with
 * both fill keys_ only through add, so the keycodes depend only on the sequence of keysyms added.
 * Lookups go from character to keysym to keycode, with 0 meaning not held.
 */
#include "platform/wayland/CharacterKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include "platform/Keysyms.h"

namespace velkora {

CharacterKeymap CharacterKeymap::plain()
{
    CharacterKeymap keymap;
    // The 95 printable characters take keycodes 9 to 103, so the keys that with adds start at 104.
    for (char32_t c = 0x20; c <= 0x7E; ++c)
        keymap.add(keysymOfCharacter(c));
    return keymap;
}

CharacterKeymap CharacterKeymap::with(const std::u32string& extra, const std::vector<std::uint32_t>& keysyms)
{
    CharacterKeymap keymap = plain();
    std::vector<std::uint32_t> wanted;
    for (char32_t c : extra)
        wanted.push_back(keysymOfCharacter(c));
    wanted.insert(wanted.end(), keysyms.begin(), keysyms.end());
    for (std::uint32_t keysym : wanted) {
        // next_ passes LastKeycode only once keycode 255 is given out (next_ becomes 256);
        // checking before add keeps every keycode at or below 255.
        if (keymap.next_ > LastKeycode)
            break;
        // Keysym 0, and any keysym already present (such as a repeated character or one already in
        // plain), takes no key.
        if (keysym != 0 && !keymap.keys_.count(keysym))
            keymap.add(keysym);
    }
    return keymap;
}

void CharacterKeymap::add(std::uint32_t keysym)
{
    keys_[keysym] = next_++;
}

unsigned CharacterKeymap::keycodeOf(char32_t c) const
{
    const std::uint32_t keysym = keysymOfCharacter(c);
    return keysym == 0 ? 0 : keycodeOfKeysym(keysym);
}

unsigned CharacterKeymap::keycodeOfKeysym(std::uint32_t keysym) const
{
    const auto it = keys_.find(keysym);
    return it == keys_.end() ? 0 : it->second;
}

std::string CharacterKeymap::text() const
{
    // Inverting the map lists the keys in ascending keycode order in both sections, whatever order
    // their keysyms sort in.
    std::map<unsigned, std::uint32_t> byKeycode;
    for (const auto& [keysym, keycode] : keys_)
        byKeycode[keycode] = keysym;

    std::string keycodes;
    std::string symbols;
    for (const auto& [keycode, keysym] : byKeycode) {
        const std::string key = "<K" + std::to_string(keycode) + ">";
        keycodes += "    " + key + " = " + std::to_string(keycode) + ";\n";
        char name[64] = {};
        xkb_keysym_get_name(keysym, name, sizeof name);
        symbols += "    key " + key + " { type = \"ONE_LEVEL\", symbols[Group1] = [ " + name + " ] };\n";
    }
    return "xkb_keymap {\n"
           "xkb_keycodes \"velkora\" {\n"
           "    minimum = 8;\n"
           "    maximum = 255;\n" +
           keycodes +
           "};\n"
           "xkb_types \"velkora\" {\n"
           "    type \"ONE_LEVEL\" {\n"
           "        modifiers = none;\n"
           "        level_name[Level1] = \"Any\";\n"
           "    };\n"
           "};\n"
           "xkb_compatibility \"velkora\" {\n"
           "};\n"
           "xkb_symbols \"velkora\" {\n" +
           symbols +
           "};\n"
           "};\n";
}

} // namespace velkora
