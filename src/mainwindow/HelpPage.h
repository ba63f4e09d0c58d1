#pragma once
// The page of the help file: "help.mht" is a web page saved as MIME HTML (multipart/related): the
// HTML part and the pictures it shows, each part in 7bit, 8bit, quoted-printable or base64. A file
// without MIME headers is taken as the HTML page itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkora {

struct HelpPart {
    std::string contentType; // lower case, without parameters: "text/html", "image/png" ...
    std::string charset;     // lower case, "" when not named
    std::string location;    // Content-Location, as written
    std::string contentId;   // Content-ID without its angle brackets
    std::string body;        // decoded bytes
};

struct HelpPage {
    HelpPart html;                 // the page
    std::vector<HelpPart> others;  // its pictures and style sheets
};

// The page of a MIME HTML file; no value when the file holds no HTML part.
std::optional<HelpPage> readHelpPage(std::string_view file);

// The decodings of a part's body by its Content-Transfer-Encoding.
std::string decodeQuotedPrintable(std::string_view text);
std::string decodeBase64(std::string_view text); // characters outside the alphabet are skipped

} // namespace velkora
