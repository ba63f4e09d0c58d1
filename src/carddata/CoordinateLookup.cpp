/*
 * Resolves one to three coordinate texts, each a letter followed by a number, against a card grid
 * into the texts of the matching cells, stopping at the first error. lookupCells parses the card
 * once with parseCard and splits each coordinate with parseCoordinate, whose number goes through
 * textToInteger. The letter's position in the card's letter list and the number then pick the
 * cell, with their roles swapped by the grid's orientation. Both number readers first pass the
 * text through asciiForms, so full-width digits and signs read as ASCII.
 */
#include "carddata/CoordinateLookup.h"

#include <charconv>
#include <limits>

#include "carddata/Text.h"

namespace velkora {
namespace {

// cell is the 1-based input the error belongs to; the title stays empty and focus off unless
// given.
LookupError makeError(LookupErrorKind kind, int cell, std::string message, std::string title = {},
                      bool focus = false)
{
    return LookupError{kind, cell, std::move(message), std::move(title), focus};
}

// Cells 1 and 2 get their own message; any other cell number gets the third cell's.
const std::string& badFormatMessage(int cell)
{
    switch (cell) {
    case 1: return VK_TEXT("第一格坐标点输入有误！(格式为： 字母+数字 例如 A1 B2 C3)");
    case 2: return VK_TEXT("第二格坐标点输入有误！(格式为： 字母+数字 例如 A1 B2 C3)");
    default: return VK_TEXT("第三格坐标点输入有误！(格式为： 字母+数字 例如 A1 B2 C3)");
    }
}

// Full-width ASCII forms (lead byte 0xA3) become their ASCII bytes, the ideographic space a blank.
std::string asciiForms(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = gbCharLength(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        // The trail byte is read only for two-byte characters, so a lone lead byte at the end is
        // never read past.
        const auto trail = length == 2 ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Example: 0xA3 0xB1 becomes 0xB1 - 0x80 = 0x31, the ASCII digit 1.
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
            out.push_back(static_cast<char>(trail - 0x80));
        else if (lead == 0xA1 && trail == 0xA1)
            out.push_back(' ');
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::int32_t textToInteger(std::string_view text)
{
    const std::string s = asciiForms(text);
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Clamping to 2147483648 keeps the int64 from overflowing. Example: "-99999999999x" gives
        // -2147483648, and "+99999999999" gives 2147483647 after the final cap.
        if (value > limit)
            value = limit;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

double textToNumber(std::string_view text)
{
    const std::string s = asciiForms(text);
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i]))
        ++i;
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // from_chars gets the text after the sign, since it takes no leading '+'; the sign is applied
    // at the end.
    const std::size_t mantissa = i;
    bool point = false;
    std::size_t digits = 0;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // A text such as "-." or "e5" has no digit and gives 0.
    if (digits == 0)
        return 0.0;
    std::size_t end = i;
    // The exponent counts only when a digit follows its optional sign; for "1.5e" or "2e+", end
    // stays after the mantissa.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            end = j;
        }
    }
    const bool negative = s[start] == '-';
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data() + mantissa, s.data() + end, value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: a huge number when the exponent is positive, else zero.
        const std::size_t e = s.find_first_of("eE", mantissa);
        // e < end means the parsed text holds the exponent; a '-' right after it means underflow,
        // anything else overflow.
        value = e < end && s[e + 1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// An empty text gives letter 0 and number 0. "B12" gives 'B' and 12, and a one-byte text gives
// number 0.
Coordinate parseCoordinate(std::string_view text)
{
    Coordinate c;
    if (text.empty())
        return c;
    c.letter = text.front();
    c.numberText = std::string(text.substr(1));
    c.number = textToInteger(c.numberText);
    return c;
}

CoordinateQuery lookupCells(const CardRecord& card, std::string_view cell1, std::string_view cell2,
                            std::string_view cell3)
{
    CoordinateQuery q;
    if (cell1.empty()) {
        q.error = makeError(LookupErrorKind::FirstCellMissing, 1,
                            VK_TEXT("第一格坐标值为必填项！（其余两格根据坐标情况选填！）"), {}, true);
        return q;
    }
    // An empty second cell ends the list even when the third is filled: "A1", "", "C3" counts 1.
    q.count = cell2.empty() ? 1 : (cell3.empty() ? 2 : 3);
    const std::string_view cells[3] = {cell1, cell2, cell3};
    // The two-byte minimum is checked only when all three cells are filled. With fewer, a one-byte
    // cell reaches the lookup with number 0 and fails the range check there.
    if (q.count == 3) {
        for (int i = 0; i < 3; ++i) {
            if (cells[i].size() < 2) {
                q.error = makeError(LookupErrorKind::BadFormat, i + 1, badFormatMessage(i + 1), {}, true);
                return q;
            }
        }
    }

    const CardGrid grid = parseCard(card.grid, card.letters, card.orientation);
    for (int i = 0; i < q.count; ++i) {
        const std::string coordinate(cells[i]);
        const Coordinate c = parseCoordinate(coordinate);
        const std::string letter(1, c.letter);

        std::size_t p = 0; // 1-based position in the letter list
        for (std::size_t k = 0; k < grid.letters.size(); ++k) {
            if (grid.letters[k] == letter) {
                p = k + 1;
                break;
            }
        }
        if (p == 0) {
            q.error = makeError(LookupErrorKind::LetterNotFound, i + 1,
                                "[" + coordinate + VK_TEXT("]超过密保卡字母长度范围！"), VK_TEXT("错误"));
            break;
        }

        const auto beyondGrid = [&] {
            return makeError(LookupErrorKind::LetterBeyondGrid, i + 1,
                             "[" + coordinate + VK_TEXT("]在密保卡上没有对应的格子，请您检查或重新编辑！"),
                             VK_TEXT("错误"));
        };
        const auto rowCount = static_cast<std::int64_t>(grid.rows.size());
        // Letters across: the number picks the row and the letter's position the column, so "B3",
        // with B second in the list, gives rows[2][1]. Otherwise the letter picks the row and the
        // number the column.
        if (grid.orientation == Orientation::LettersAcross) {
            if (c.number > rowCount || c.number < 1) {
                q.error = makeError(LookupErrorKind::RowOutOfRange, i + 1,
                                    VK_TEXT("数字(行)[") + coordinate +
                                        VK_TEXT("]坐标超出范围，请您检查或重新编辑！"));
                break;
            }
            const auto& row = grid.rows[static_cast<std::size_t>(c.number - 1)];
            if (p > row.size()) {
                q.error = beyondGrid();
                break;
            }
            q.answers.push_back(row[p - 1]);
        } else {
            if (static_cast<std::int64_t>(p) > rowCount) {
                q.error = beyondGrid();
                break;
            }
            const auto& row = grid.rows[p - 1];
            if (c.number > static_cast<std::int64_t>(row.size()) || c.number < 1) {
                q.error = makeError(LookupErrorKind::ColumnOutOfRange, i + 1,
                                    VK_TEXT("数字(列)[") + coordinate +
                                        VK_TEXT("]坐标超出范围，请您检查或重新编辑！"));
                break;
            }
            q.answers.push_back(row[static_cast<std::size_t>(c.number - 1)]);
        }
    }

    // An error drops any answers already found, so the caller gets all of them or none, with
    // resultText left empty.
    if (q.error) {
        q.answers.clear();
        return q;
    }
    // Example: answers "12" and "34" give "12\r\n\r\n34\r\n\r\n".
    for (const std::string& answer : q.answers)
        q.resultText += answer + "\r\n\r\n";
    return q;
}

} // namespace velkora
