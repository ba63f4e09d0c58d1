#include "carddata/IniProfile.h"

#include <algorithm>

namespace velkora {
namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Gb18030Bom = "\x84\x31\x95\x33";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool inRange(char c, unsigned lo, unsigned hi)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= lo && b <= hi;
}

// Length of the GB18030 character that starts at `i`: 1, 2 or 4 bytes. A byte that starts no
// complete character counts as one.
std::size_t characterLength(std::string_view text, std::size_t i)
{
    if (!inRange(text[i], 0x81, 0xFE) || i + 1 >= text.size())
        return 1;
    const char second = text[i + 1];
    if (inRange(second, 0x30, 0x39)) {
        if (i + 3 < text.size() && inRange(text[i + 2], 0x81, 0xFE) && inRange(text[i + 3], 0x30, 0x39))
            return 4;
        return 1;
    }
    if (inRange(second, 0x40, 0x7E) || inRange(second, 0x80, 0xFE))
        return 2;
    return 1;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal without regard to the case of ASCII letters; multi-byte characters compare exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    std::size_t i = 0;
    while (i < a.size()) {
        const std::size_t lenA = characterLength(a, i);
        if (characterLength(b, i) != lenA)
            return false;
        if (lenA == 1) {
            if (asciiLower(a[i]) != asciiLower(b[i]))
                return false;
        } else if (a.substr(i, lenA) != b.substr(i, lenA)) {
            return false;
        }
        i += lenA;
    }
    return true;
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

enum class LineKind { Other, Section, Key };

struct Line {
    std::size_t begin = 0;      // first byte of the line
    std::size_t eolBegin = 0;   // first byte of its end ("\r\n", "\n" or nothing)
    std::size_t end = 0;        // one past its end
    LineKind kind = LineKind::Other;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueBegin = 0; // key lines: first byte after "=" and the blanks after it
    std::string_view value;     // key lines: trimmed value
};

Line classify(std::string_view text, std::size_t begin, std::size_t eolBegin, std::size_t end)
{
    Line line{begin, eolBegin, end, LineKind::Other, {}, 0, {}};
    std::string_view content = text.substr(begin, eolBegin - begin);
    if (begin == 0) {
        if (content.starts_with(Utf8Bom))
            content.remove_prefix(Utf8Bom.size());
        else if (content.starts_with(Gb18030Bom))
            content.remove_prefix(Gb18030Bom.size());
    }
    const std::size_t contentOffset = static_cast<std::size_t>(content.data() - text.data());
    const std::string_view trimmed = trimBlanks(content);
    if (trimmed.empty() || trimmed.front() == ';')
        return line;

    if (trimmed.front() == '[') {
        // ']' can be the second byte of a double-byte character, so walk by character.
        for (std::size_t i = 1; i < trimmed.size(); i += characterLength(trimmed, i)) {
            if (trimmed[i] == ']') {
                line.kind = LineKind::Section;
                line.name = trimBlanks(trimmed.substr(1, i - 1));
                return line;
            }
        }
    }

    // "=" (0x3D) is never part of a multi-byte GB18030 character.
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.kind = LineKind::Key;
    line.name = trimBlanks(content.substr(0, eq));
    std::size_t valueBegin = eq + 1;
    while (valueBegin < content.size() && isBlank(content[valueBegin]))
        ++valueBegin;
    line.valueBegin = contentOffset + valueBegin;
    line.value = trimBlanks(content.substr(valueBegin));
    return line;
}

// The lines of a text one after the other. A line ends with CR LF, LF or a CR alone (the last
// one may have no end).
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool next(Line& line)
    {
        if (begin_ >= text_.size())
            return false;
        const std::size_t eolBegin = std::min(text_.find_first_of("\r\n", begin_), text_.size());
        std::size_t end = eolBegin;
        if (end < text_.size())
            end += (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ? 2 : 1;
        line = classify(text_, begin_, eolBegin, end);
        begin_ = end;
        return true;
    }

private:
    std::string_view text_;
    std::size_t begin_ = 0;
};

// Where a key stands in a text: the first section of its name, and in it the key's line or, when
// the key is missing, the line after which it goes (the section's last key, else its header).
struct KeyPlace {
    std::optional<Line> header;
    std::optional<Line> key;
    Line insertAfter;
};

KeyPlace findKey(std::string_view text, std::string_view section, std::string_view key)
{
    KeyPlace place;
    LineCursor lines(text);
    Line line;
    while (lines.next(line)) {
        if (!place.header) {
            if (line.kind == LineKind::Section && sameName(line.name, section)) {
                place.header = line;
                place.insertAfter = line;
            }
            continue;
        }
        if (line.kind == LineKind::Section)
            break;
        if (line.kind != LineKind::Key)
            continue;
        if (sameName(line.name, key)) {
            place.key = line;
            break;
        }
        place.insertAfter = line;
    }
    return place;
}

// The end of the text's first line, which new lines copy: CR LF unless the file uses LF or CR.
std::string_view lineEndOf(std::string_view text)
{
    const std::size_t eol = text.find_first_of("\r\n");
    if (eol == std::string_view::npos)
        return "\r\n";
    if (text[eol] == '\n')
        return "\n";
    return (eol + 1 < text.size() && text[eol + 1] == '\n') ? "\r\n" : "\r";
}

std::string_view stripQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<std::string> findProfileValue(std::string_view fileText, std::string_view section,
                                            std::string_view key)
{
    const KeyPlace place = findKey(fileText, section, key);
    if (!place.key)
        return std::nullopt;
    return std::string(stripQuotes(place.key->value));
}

std::string readProfileString(std::string_view fileText, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    const std::optional<std::string> found = findProfileValue(fileText, section, key);
    const std::string_view value = found ? std::string_view(*found) : defaultValue;
    return std::string(cutToCharacters(value, ProfileValueBufferSize - 1));
}

std::string writeProfileString(std::string_view fileText, std::string_view section, std::string_view key,
                               std::string_view value)
{
    const std::string_view eol = lineEndOf(fileText);
    std::string out;
    out.reserve(fileText.size() + section.size() + key.size() + value.size() + 8);

    const KeyPlace place = findKey(fileText, section, key);
    if (!place.header) {
        out.append(fileText);
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out.append(eol);
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
        return out;
    }
    if (place.key) {
        out.append(fileText.substr(0, place.key->valueBegin));
        out.append(value);
        out.append(fileText.substr(place.key->eolBegin));
        return out;
    }

    // The key is new: it goes right after the section's last key (or its header line).
    const Line& after = place.insertAfter;
    out.append(fileText.substr(0, after.end));
    if (after.eolBegin == after.end)
        out.append(eol);
    out.append(key).append("=").append(value).append(eol);
    out.append(fileText.substr(after.end));
    return out;
}

std::string_view cutToCharacters(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = characterLength(text, i);
        if (i + len > maxBytes)
            break;
        i += len;
    }
    return text.substr(0, i);
}

} // namespace velkora
