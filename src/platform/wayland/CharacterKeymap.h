#pragma once
// Keymaps for a keyboard that types characters, not keys: every character sits on a key of its
// own, alone at the first level, so typing it never takes a modifier (no Shift for a capital, no
// Alt, no layout switch), whatever the user's own layout. The plain keymap holds the printable
// ASCII characters and nothing else, the same for everyone; a text with other characters (Chinese)
// gets a keymap that adds them on the remaining keys, which is given back for the plain one as
// soon as the text is typed, so that no card value stays in a keymap.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velkora {

class CharacterKeymap {
public:
    // The keycodes in use (XKB keycodes; evdev codes are 8 less). X clients cannot take more.
    static constexpr unsigned FirstKeycode = 9;
    static constexpr unsigned LastKeycode = 255;
    // Keys left for characters beyond printable ASCII.
    static constexpr unsigned ExtraKeys = LastKeycode - FirstKeycode + 1 - 95;

    // Printable ASCII (space to tilde) only.
    static CharacterKeymap plain();
    // The plain keymap plus the characters of `extra` that it lacks, in order of first appearance,
    // then the keys of `keysyms` (Return, Down ...), as many as fit (ExtraKeys); the rest are left out.
    static CharacterKeymap with(const std::u32string& extra, const std::vector<std::uint32_t>& keysyms = {});

    // Whether the plain keymap holds `c`.
    static bool inPlain(char32_t c) { return c >= 0x20 && c <= 0x7E; }

    // The XKB keycode that types `c`; 0 when the keymap does not hold it.
    unsigned keycodeOf(char32_t c) const;
    // The XKB keycode of a keysym; 0 when the keymap does not hold it.
    unsigned keycodeOfKeysym(std::uint32_t keysym) const;
    // The keymap in XKB's text format (xkb_v1), self-contained: it includes nothing from the
    // system's keyboard data.
    std::string text() const;
    bool operator==(const CharacterKeymap& other) const { return keys_ == other.keys_; }

private:
    void add(std::uint32_t keysym);
    std::map<std::uint32_t, unsigned> keys_; // keysym -> keycode
    unsigned next_ = FirstKeycode;
};

} // namespace velkora
