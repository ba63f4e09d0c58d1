#include "platform/wayland/CharacterKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include "platform/Keysyms.h"

namespace velkora {

CharacterKeymap CharacterKeymap::plain()
{
    CharacterKeymap keymap;
    for (char32_t c = 0x20; c <= 0x7E; ++c)
        keymap.add(c);
    return keymap;
}

CharacterKeymap CharacterKeymap::with(const std::u32string& extra)
{
    CharacterKeymap keymap = plain();
    for (char32_t c : extra) {
        if (keymap.next_ > LastKeycode)
            break;
        if (keysymOfCharacter(c) != 0 && !keymap.keys_.count(c))
            keymap.add(c);
    }
    return keymap;
}

void CharacterKeymap::add(char32_t c)
{
    keys_[c] = next_++;
}

unsigned CharacterKeymap::keycodeOf(char32_t c) const
{
    const auto it = keys_.find(c);
    return it == keys_.end() ? 0 : it->second;
}

std::string CharacterKeymap::text() const
{
    std::map<unsigned, char32_t> byKeycode;
    for (const auto& [c, keycode] : keys_)
        byKeycode[keycode] = c;

    std::string keycodes;
    std::string symbols;
    for (const auto& [keycode, c] : byKeycode) {
        const std::string key = "<K" + std::to_string(keycode) + ">";
        keycodes += "    " + key + " = " + std::to_string(keycode) + ";\n";
        char name[64] = {};
        xkb_keysym_get_name(keysymOfCharacter(c), name, sizeof name);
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
