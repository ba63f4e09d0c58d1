#pragma once
// The keysym that stands for a character, as both typing back ends send it: Latin-1 keysyms equal
// their code points, every other character has the Unicode keysym 0x01000000 + code point. Control
// characters have none (0).

#include <cstdint>
#include <string>
#include <string_view>

namespace velkora {

constexpr std::uint32_t keysymOfCharacter(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF)
        return 0;
    return c < 0x100 ? static_cast<std::uint32_t>(c) : 0x01000000u + static_cast<std::uint32_t>(c);
}

// The code points of a UTF-8 text (as gbToUtf8 makes it), for the typing back ends.
inline std::u32string codePointsOfUtf8(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += c;
        i += length;
    }
    return out;
}

} // namespace velkora
