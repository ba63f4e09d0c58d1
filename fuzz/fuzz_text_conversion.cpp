// The GB18030 and UTF-8 conversions at the program's edges on any bytes: the UTF-8 made is valid,
// and a text that has been through one conversion comes back unchanged from a second round trip.
// gbCharLength walks any text without stepping past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "carddata/Text.h"

namespace {

bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (b < 0x80) {
            length = 1;
            code = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    for (std::size_t i = 0; i < input.size();) {
        const std::size_t length = velkora::gbCharLength(input, i);
        if (length == 0 || length > 4 || i + length > input.size())
            std::abort();
        i += length;
    }

    // Bytes read as GB18030 (a stored value, a settings file).
    const std::string utf8 = velkora::gbToUtf8(input);
    if (!validUtf8(utf8))
        std::abort();
    const std::string gb = velkora::utf8ToGb(utf8);
    if (velkora::gbToUtf8(gb) != utf8)
        std::abort();

    // Bytes read as UTF-8 (the database, Qt).
    const std::string fromUtf8 = velkora::utf8ToGb(input);
    const std::string back = velkora::gbToUtf8(fromUtf8);
    if (!validUtf8(back) || velkora::utf8ToGb(back) != fromUtf8)
        std::abort();
    if (validUtf8(input) && back != input)
        std::abort();
    return 0;
}
