#pragma once
// The keysym that stands for a character, as both typing back ends send it: Latin-1 keysyms equal
// their code points, every other character has the Unicode keysym 0x01000000 + code point. Control
// characters have none (0).

#include <cstdint>

namespace velkora {

constexpr std::uint32_t keysymOfCharacter(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF)
        return 0;
    return c < 0x100 ? static_cast<std::uint32_t>(c) : 0x01000000u + static_cast<std::uint32_t>(c);
}

} // namespace velkora
