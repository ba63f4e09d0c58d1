#pragma once
// Web addresses as the program splits them itself: host, port and path of an address with or
// without "http://", the parts of a full address for a plain GET, and the escaping that keeps a
// request line well formed. Texts are GB18030 bytes; a double-byte character is stepped over whole,
// so a "/" or ":" is never found inside one.

#include <optional>
#include <string>
#include <string_view>

namespace velkora {

// The host, lower case (A to Z only), without the port.
std::string urlHost(std::string_view url);
// The port after the host's ":" read as a decimal number and cut to its integer part; 80 when the
// address names none, 0 when the text after the ":" holds no number or one out of range.
int urlPort(std::string_view url);
// The path with its query and fragment, "/" when there is none. The host is looked for after the
// scheme, so "http://t/x" gives "/x".
std::string urlPath(std::string_view url);

// A full address split the standard way, nothing decoded or encoded; the fragment is dropped.
struct UrlParts {
    bool tls = false; // https
    std::string host;
    int port = 0;
    std::string target; // path and query, "/" at least
};
// Only http and https addresses with a host and a valid port have parts.
std::optional<UrlParts> splitUrl(std::string_view url);

// A request target as it may go on a request line: blanks, control bytes and bytes of 0x80 and
// above become %XX; everything else, "%" included, is kept as written.
std::string escapeRequestTarget(std::string_view target);

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX: a text carried
// as one query value.
std::string percentEncode(std::string_view bytes);

} // namespace velkora
