// The settings reader and writer on any file text: reading every key of the catalogue, then
// writing one of them. A written value reads back as written, and every other key reads as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "carddata/IniProfile.h"

namespace {

struct Key {
    const char* section;
    const char* key;
};

constexpr Key Catalogue[] = {{"Soft", "AutoSearch"}, {"Soft", "AutoLine"}, {"hotkey", "onehot"},
                             {"hotkey", "onehotspeed"}, {"run", "vote"},     {"mdb", "baktime"},
                             {"mdb", "bakauto"}};
constexpr std::size_t KeyCount = sizeof Catalogue / sizeof Catalogue[0];

// The values the program writes: digits, "true"/"false", a date in GB18030, or nothing.
constexpr const char* Values[] = {"0", "1", "5", "true", "false", "", "2011\xC4\xEA" "2\xD4\xC2" "3\xC8\xD5"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t which = data[0] % KeyCount;
    const char* value = Values[(data[0] / KeyCount) % (sizeof Values / sizeof Values[0])];
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string before[KeyCount];
    for (std::size_t i = 0; i < KeyCount; ++i) {
        before[i] = velkora::readProfileString(file, Catalogue[i].section, Catalogue[i].key, "<default>");
        if (before[i].size() > velkora::ProfileValueBufferSize - 1)
            std::abort();
    }

    const std::string after = velkora::writeProfileString(file, Catalogue[which].section, Catalogue[which].key, value);
    for (std::size_t i = 0; i < KeyCount; ++i) {
        const std::string read = velkora::readProfileString(after, Catalogue[i].section, Catalogue[i].key, "<default>");
        // Another key of the same name (the catalogue has none) would be the one written.
        if (read != (i == which ? std::string(value) : before[i]))
            std::abort();
    }
    return 0;
}
