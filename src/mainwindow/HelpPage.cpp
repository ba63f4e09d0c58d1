/*
 * Parses the help file as MIME HTML. The top headers decide the path: without Content-Type or
 * MIME-Version the whole file is the HTML; a single-part file must be text/html; a multipart file
 * is split at its boundary lines. Each part's headers are read, unfolded and lower-cased by name,
 * and its body is decoded by Content-Transfer-Encoding. The first text/html part becomes the page,
 * and the remaining parts keep their order.
 */
#include "mainwindow/HelpPage.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace velkora {

namespace {

// Lowercases ASCII only; the unsigned char cast keeps bytes above 127 valid arguments for tolower.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The next line of `text` from `pos`, without its LF or CR LF; `pos` moves past it.
std::string_view nextLine(std::string_view text, std::size_t& pos)
{
    // For "a\r\nb" from pos 0 this returns "a" and leaves pos at 3; the last line without LF moves
    // pos to the end.
    const std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Lookup is linear and returns the first field of a name; a missing name gives "".
struct Headers {
    std::vector<std::pair<std::string, std::string>> fields; // lower-case name, unfolded value

    std::string value(std::string_view name) const
    {
        for (const auto& [n, v] : fields)
            if (n == name)
                return v;
        return {};
    }
};

// Reads header lines from `pos` up to the empty line that ends them; `pos` moves past it.
Headers readHeaders(std::string_view text, std::size_t& pos)
{
    Headers headers;
    while (pos < text.size()) {
        const std::string_view line = nextLine(text, pos);
        if (line.empty())
            break;
        // A line starting with a blank continues the previous field and is joined to it with one
        // space; without a previous field it is parsed like any other line.
        if ((line.front() == ' ' || line.front() == '\t') && !headers.fields.empty()) {
            headers.fields.back().second += ' ';
            headers.fields.back().second += trim(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        // Lines with no colon are skipped rather than ending the headers.
        if (colon == std::string_view::npos)
            continue;
        headers.fields.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return headers;
}

// The value of a parameter ("boundary", "charset") of a header value such as
// `multipart/related; type="text/html"; boundary="----=_Part"`.
std::string parameter(std::string_view value, std::string_view name)
{
    // Walks each ';'-separated parameter; a quoted value runs to its closing quote, so a ';'
    // inside quotes does not split. In the header's example, "type" fails to match, the search
    // resumes after the closing quote, and "boundary" returns ----=_Part. The name is compared
    // after lowercasing, so callers pass it in lower case.
    std::size_t pos = value.find(';');
    while (pos != std::string_view::npos) {
        std::size_t start = pos + 1;
        while (start < value.size() && std::isspace(static_cast<unsigned char>(value[start])))
            ++start;
        const std::size_t equals = value.find('=', start);
        if (equals == std::string_view::npos)
            return {};
        const bool matches = lower(trim(value.substr(start, equals - start))) == name;
        std::size_t valueStart = equals + 1;
        std::string found;
        if (valueStart < value.size() && value[valueStart] == '"') {
            const std::size_t close = value.find('"', valueStart + 1);
            found = std::string(value.substr(valueStart + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                              : close - valueStart - 1));
            pos = close == std::string_view::npos ? std::string_view::npos : value.find(';', close);
        } else {
            pos = value.find(';', valueStart);
            found = std::string(trim(value.substr(valueStart, pos == std::string_view::npos ? std::string_view::npos
                                                                                            : pos - valueStart)));
        }
        if (matches)
            return found;
    }
    return {};
}

std::string mediaType(std::string_view contentType)
{
    return lower(trim(contentType.substr(0, contentType.find(';'))));
}

HelpPart makePart(const Headers& headers, std::string_view body)
{
    HelpPart part;
    const std::string contentType = headers.value("content-type");
    // A part without Content-Type is taken as text/plain.
    part.contentType = contentType.empty() ? "text/plain" : mediaType(contentType);
    part.charset = lower(parameter(contentType, "charset"));
    part.location = headers.value("content-location");
    std::string id = headers.value("content-id");
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = id.substr(1, id.size() - 2);
    part.contentId = std::move(id);
    const std::string encoding = lower(headers.value("content-transfer-encoding"));
    // Any other encoding, such as 7bit, 8bit or none, leaves the body as it is.
    if (encoding == "quoted-printable")
        part.body = decodeQuotedPrintable(body);
    else if (encoding == "base64")
        part.body = decodeBase64(body);
    else
        part.body = std::string(body);
    return part;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// "=41" becomes byte 0x41 (hex digits in either case), "=" with only blanks before a line end is
// removed together with that line break, and any other "=" is kept literally.
std::string decodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // A soft line break: "=" at the end of a line (blanks may stand between).
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        if (j == text.size() || text[j] == '\n' || (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n')) {
            // i is left on the '\n' (or at the end), so the loop's ++i steps past the break.
            i = j == text.size() ? j : (text[j] == '\r' ? j + 1 : j);
            continue;
        }
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            out += c; // not an escape: kept as written
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string decodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=')
            break;
        if (value < 0)
            continue;
        // After values 19 and 22 the buffer holds 12 bits, and (19<<6|22)>>4 = 77 is emitted,
        // leaving 4 bits; bits shifted out at the top never matter, because only the low 8 below
        // `bits` are read.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::optional<HelpPage> readHelpPage(std::string_view file)
{
    std::size_t pos = 0;
    const Headers top = readHeaders(file, pos);
    const std::string contentType = top.value("content-type");
    const std::string boundary = parameter(contentType, "boundary");

    // A file without these MIME headers is taken whole as the HTML, including any header-like
    // lines.
    if (contentType.empty() || top.value("mime-version").empty()) {
        // Not a MIME file: a page saved as plain HTML.
        HelpPage page;
        page.html.contentType = "text/html";
        page.html.body = std::string(file);
        return page;
    }
    // A non-multipart file, or one without a boundary, is one part made of everything after the
    // headers, and it counts only if it is text/html.
    if (mediaType(contentType).rfind("multipart/", 0) != 0 || boundary.empty()) {
        HelpPart part = makePart(top, file.substr(pos));
        if (part.contentType != "text/html")
            return std::nullopt;
        return HelpPage{std::move(part), {}};
    }

    // The parts lie between lines "--boundary"; "--boundary--" ends the last.
    const std::string delimiter = "--" + boundary;
    std::vector<HelpPart> parts;
    std::size_t partStart = std::string_view::npos;
    while (pos < file.size()) {
        const std::size_t lineStart = pos;
        const std::string_view line = trim(nextLine(file, pos));
        // Lines are trimmed and compared by prefix, so indented delimiters match; any other line
        // is part content.
        if (line.substr(0, delimiter.size()) != delimiter)
            continue;
        // Text before the first delimiter is discarded as preamble.
        if (partStart != std::string_view::npos) {
            // The line break before the delimiter belongs to the delimiter.
            std::size_t bodyEnd = lineStart;
            if (bodyEnd > partStart && file[bodyEnd - 1] == '\n')
                --bodyEnd;
            if (bodyEnd > partStart && file[bodyEnd - 1] == '\r')
                --bodyEnd;
            std::size_t bodyPos = partStart;
            // Headers are read only up to bodyEnd, so they cannot run into the next delimiter; a
            // part with no blank line has an empty body, and min keeps the range valid.
            const Headers headers = readHeaders(file.substr(0, bodyEnd), bodyPos);
            parts.push_back(makePart(headers, file.substr(std::min(bodyPos, bodyEnd), bodyEnd - std::min(bodyPos, bodyEnd))));
        }
        // The closing "--boundary--" ends the scan; any text after it is ignored.
        if (line.substr(delimiter.size(), 2) == "--")
            break;
        partStart = pos;
    }

    // The first text/html part is the page, even when several exist.
    const auto html = std::find_if(parts.begin(), parts.end(),
                                   [](const HelpPart& part) { return part.contentType == "text/html"; });
    if (html == parts.end())
        return std::nullopt;
    HelpPage page;
    page.html = std::move(*html);
    for (auto it = parts.begin(); it != parts.end(); ++it)
        if (it != html)
            page.others.push_back(std::move(*it));
    return page;
}

} // namespace velkora
