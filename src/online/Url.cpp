#include "online/Url.h"

#include <cstdint>
#include <limits>

#include "carddata/CoordinateLookup.h"
#include "carddata/Text.h"

namespace velkora {
namespace {

constexpr std::string_view Scheme = "http://";

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool hasScheme(std::string_view url)
{
    return url.size() >= Scheme.size() && equalNoCase(url.substr(0, Scheme.size()), Scheme);
}

// Position of `needle` in `text` at or after `from`, looking only where a character starts and
// comparing without regard to the case of Latin letters; npos when absent. An empty needle is
// found at `from`.
std::size_t findByCharacter(std::string_view text, std::string_view needle, std::size_t from)
{
    // The bound includes text.size() so that an empty needle is still found at the end: "abc" from
    // 3 gives 3. The break below stops the step past the end.
    for (std::size_t i = from; i <= text.size();) {
        if (text.size() - i >= needle.size() && equalNoCase(text.substr(i, needle.size()), needle))
            return i;
        if (i == text.size())
            break;
        i += gbCharLength(text, i);
    }
    return std::string_view::npos;
}

// Where the host part begins: after "http://" when the address starts with it.
std::size_t hostStart(std::string_view url)
{
    return hasScheme(url) ? Scheme.size() : 0;
}

std::string_view hostPart(std::string_view url)
{
    const std::size_t start = hostStart(url);
    const std::size_t slash = findByCharacter(url, "/", start);
    return slash == std::string_view::npos ? url.substr(start) : url.substr(start, slash - start);
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(Hex[c >> 4]);
    out.push_back(Hex[c & 0x0F]);
}

} // namespace

std::string urlHost(std::string_view url)
{
    const std::string_view part = hostPart(url);
    // The first colon ends the host, so "h:1:2" gives host "h" and, in urlPort, the number read
    // from "1:2".
    const std::size_t colon = findByCharacter(part, ":", 0);
    std::string host(colon == std::string_view::npos ? part : part.substr(0, colon));
    for (char& c : host)
        c = lowerAscii(c);
    return host;
}

int urlPort(std::string_view url)
{
    const std::string_view part = hostPart(url);
    const std::size_t colon = findByCharacter(part, ":", 0);
    if (colon == std::string_view::npos)
        return 80;
    const double value = textToNumber(part.substr(colon + 1));
    // Only values strictly between INT_MIN - 1 and INT_MAX + 1 truncate into an int; anything
    // else, including a NaN, which fails both comparisons, gives 0.
    if (!(value > std::numeric_limits<int>::min() - 1.0 && value < std::numeric_limits<int>::max() + 1.0))
        return 0;
    return static_cast<int>(value); // toward zero
}

std::string urlPath(std::string_view url)
{
    const std::size_t found = findByCharacter(url, urlHost(url), hostStart(url));
    if (found == std::string_view::npos)
        return "/";
    const std::size_t slash = findByCharacter(url, "/", found);
    return slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
}

std::optional<UrlParts> splitUrl(std::string_view url)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    UrlParts parts;
    const std::string_view scheme = url.substr(0, schemeEnd);
    if (equalNoCase(scheme, "https"))
        parts.tls = true;
    else if (!equalNoCase(scheme, "http"))
        return std::nullopt;
    std::string_view rest = url.substr(schemeEnd + 3);
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    const std::size_t pathStart = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathStart);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1); // user information is never sent
    parts.target = pathStart == std::string_view::npos ? std::string("/") : std::string(rest.substr(pathStart));
    if (parts.target.front() == '?')
        parts.target.insert(parts.target.begin(), '/');
    parts.port = parts.tls ? 443 : 80;
    const std::size_t colon = authority.rfind(':');
    // A colon followed by a "]" belongs to a bracketed literal: "[::1]" keeps its colons and has
    // no port, while "[::1]:8080" gives port 8080.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        const std::string_view portText = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        // An empty port, as in "h:", keeps the scheme's default.
        if (!portText.empty()) {
            // Five digits at most keep the sum below int's range; "65536" still fails the range
            // check below.
            if (portText.size() > 5)
                return std::nullopt;
            int port = 0;
            for (const char c : portText) {
                if (c < '0' || c > '9')
                    return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port < 1 || port > 65535)
                return std::nullopt;
            parts.port = port;
        }
    }
    if (authority.empty())
        return std::nullopt;
    for (const char c : authority)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f' || c == '/' || c == '\\')
            return std::nullopt;
    parts.host = std::string(authority);
    return parts;
}

std::string escapeRequestTarget(std::string_view target)
{
    std::string out;
    out.reserve(target.size());
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is printable and kept, so an already-escaped "%20" stays "%20".
        if (byte <= ' ' || byte >= 0x7F)
            appendEscaped(out, byte);
        else
            out.push_back(c);
    }
    return out;
}

std::string percentEncode(std::string_view bytes)
{
    std::string out;
    // Three output bytes per input byte is the worst case: "a b" becomes "a%20b".
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte))
            out.push_back(c);
        else
            appendEscaped(out, byte);
    }
    return out;
}

} // namespace velkora
