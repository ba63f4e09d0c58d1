/*
 * Tests two URL splitters. urlHost, urlPort and urlPath are lenient, work on GB18030 bytes, never
 * fail, and fall back to host "", port 80 and path "/". splitUrl is strict: it returns nullopt
 * unless the text is a well-formed http or https URL, and otherwise gives a TLS flag, a default
 * port and a request target without the fragment. Two encoders for request targets and query
 * values are also checked.
 */
#include "online/Url.h"

#include <gtest/gtest.h>

#include "carddata/Text.h"

namespace velkora {
namespace {

// Texts are written in UTF-8 for readability and converted at the test's edges, since the
// splitters take GB18030 bytes.
struct SplitCase {
    const char* url; // UTF-8
    const char* host;
    int port;
    const char* path; // UTF-8
};

class UrlSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(UrlSplitting, HostPortAndPath)
{
    const SplitCase& c = GetParam();
    const std::string url = utf8ToGb(c.url);
    EXPECT_EQ(gbToUtf8(urlHost(url)), c.host);
    EXPECT_EQ(urlPort(url), c.port);
    EXPECT_EQ(gbToUtf8(urlPath(url)), c.path);
}

// No colon gives port 80, but a colon without a leading number gives 0, as does a number too large
// for any port. "https" is not the recognised scheme, so the host runs to the first "/" and the
// "s:" part yields port 0. Only the ASCII letters A to Z are lowered.
INSTANTIATE_TEST_SUITE_P(
    Rules, UrlSplitting,
    ::testing::Values(
        SplitCase{"http://AbC:8080/a/b?x=1", "abc", 8080, "/a/b?x=1"},
        SplitCase{"http://AbC", "abc", 80, "/"},
        SplitCase{"AbC/x", "abc", 80, "/x"},
        SplitCase{"HTTP://Host.Example/Path/Keeps/Case", "host.example", 80, "/Path/Keeps/Case"},
        // Not the plain scheme: the host part runs to the first "/".
        SplitCase{"https://secure.example/x", "https", 0, "//secure.example/x"},
        SplitCase{"http://t/x", "t", 80, "/x"}, // the host is looked for after the scheme
        SplitCase{"http://h/p?q=1#frag", "h", 80, "/p?q=1#frag"},
        SplitCase{"http://h:abc/p", "h", 0, "/p"},
        SplitCase{"http://h:/p", "h", 0, "/p"},
        SplitCase{"http://h:８０８１/p", "h", 8081, "/p"},      // full-width digits
        SplitCase{"http://h:81.9/p", "h", 81, "/p"},           // cut toward zero
        SplitCase{"http://h:  90x/p", "h", 90, "/p"},          // leading blanks, the leading number
        SplitCase{"http://h:99999999999/p", "h", 0, "/p"},     // beyond any port
        SplitCase{"/only/path", "", 80, "/only/path"},
        SplitCase{"", "", 80, "/"},
        SplitCase{"http://", "", 80, "/"},
        SplitCase{"http://站点:81/页面", "站点", 81, "/页面"},
        SplitCase{"http://ÁB/x", "Áb", 80, "/x"})); // only A to Z are lowered

// A double-byte character whose trail byte is "/" or ":" is stepped over whole.
TEST(UrlSplitting, TrailBytesAreNotSeparators)
{
    // Lead byte 0x81 makes the next byte a trail byte whatever its value, so these pairs hide a
    // "/" and a ":" inside a character.
    const std::string slashTrail = "\x81\x2F"; // lead 0x81, trail "/"
    const std::string colonTrail = "\x81\x3A"; // lead 0x81, trail ":"
    const std::string url = "http://a" + slashTrail + "b" + colonTrail + "c:82/p";
    EXPECT_EQ(urlHost(url), "a" + slashTrail + "b" + colonTrail + "c");
    EXPECT_EQ(urlPort(url), 82);
    EXPECT_EQ(urlPath(url), "/p");
    // The only "/" is a trail byte, so no path is found and "/" is returned.
    EXPECT_EQ(urlPath("x" + slashTrail + "y"), "/");
}

// For invalid cases the other fields are never compared, because the test returns once has_value
// matches.
struct FullCase {
    const char* url;
    bool valid;
    bool tls;
    const char* host;
    int port;
    const char* target;
};

class FullUrls : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullUrls, SplitForAPlainGet)
{
    const FullCase& c = GetParam();
    const auto parts = splitUrl(c.url);
    ASSERT_EQ(parts.has_value(), c.valid);
    if (!parts)
        return;
    EXPECT_EQ(parts->tls, c.tls);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->target, c.target);
}

// Accepted forms drop the fragment and user info, put "/" before a bare query, keep the IPv6
// brackets, and default an empty port. Port 0, ports above 65535, non-digits in the port, an empty
// host, a blank in the host, other schemes and a missing scheme all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Standard, FullUrls,
    ::testing::Values(FullCase{"http://h.example/a/b?x=1#top", true, false, "h.example", 80, "/a/b?x=1"},
                      FullCase{"HTTPS://h.example", true, true, "h.example", 443, "/"},
                      FullCase{"http://127.0.0.1:8080?q", true, false, "127.0.0.1", 8080, "/?q"},
                      FullCase{"http://user:pw@h:81/p", true, false, "h", 81, "/p"},
                      FullCase{"http://[::1]:81/p", true, false, "[::1]", 81, "/p"},
                      FullCase{"http://h:/p", true, false, "h", 80, "/p"},
                      FullCase{"http://h:0/p", false, false, "", 0, ""},
                      FullCase{"http://h:65536/p", false, false, "", 0, ""},
                      FullCase{"http://h:8x/p", false, false, "", 0, ""},
                      FullCase{"http:///p", false, false, "", 0, ""},
                      FullCase{"http://bad host/p", false, false, "", 0, ""},
                      FullCase{"ftp://h/p", false, false, "", 0, ""},
                      FullCase{"file:///etc/passwd", false, false, "", 0, ""},
                      FullCase{"h.example/p", false, false, "", 0, ""},
                      FullCase{"", false, false, "", 0, ""}));

// In these cases the blank, CR, LF, bytes 0x7F and above are escaped, and an existing "%41" is
// left as it is.
TEST(RequestTargets, OnlyBytesThatBreakARequestLineAreEscaped)
{
    EXPECT_EQ(escapeRequestTarget("/a b?x=%41&y=\r\n"), "/a%20b?x=%41&y=%0D%0A");
    EXPECT_EQ(escapeRequestTarget("/\xCD\xA8\x7F"), "/%CD%A8%7F");
    EXPECT_EQ(escapeRequestTarget("/plain/Path?q=1&r=~"), "/plain/Path?q=1&r=~");
}

// Unlike the target escaping, "%", "/", "&", "=", "+" and "#" are escaped too, byte by byte in
// upper-case hex; only letters, digits and - _ . ~ stay.
TEST(RequestTargets, QueryValuesAreEncodedWhole)
{
    EXPECT_EQ(percentEncode("a-b_c.d~E9"), "a-b_c.d~E9");
    EXPECT_EQ(percentEncode("a b&c#d=e/f+%"), "a%20b%26c%23d%3De%2Ff%2B%25");
    EXPECT_EQ(percentEncode(utf8ToGb("通过")), "%CD%A8%B9%FD");
}

} // namespace
} // namespace velkora
