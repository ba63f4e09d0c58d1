/*
 * Tests HttpClient against a scripted fake transport, a counter of event-processing calls and, for
 * deadlines, a clock that advances a fixed step per read. HttpFetch sends a GET or a POST with
 * completed request headers and returns the body as text cut at its first zero byte, optionally
 * filling response headers. readUrlBytes sends a plain GET and returns the raw bytes. Both read in
 * turns, process pending events on each turn, and stop at a byte limit, the one deadline or a
 * cancel flag. Neither sends anything for an address without a usable scheme, host or port.
 */
#include "online/HttpFetch.h"

#include <gtest/gtest.h>

#include "support/http/FakeTransport.h"

namespace velkora {
namespace {

using testing::CountingEvents;
using testing::FakeTransport;
using testing::ScriptedReply;
using testing::SteppingClock;

// The Accept line that completeRequestHeaders appends when the caller's headers lack one.
constexpr const char* DefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

struct HeaderCase {
    const char* given;
    std::string expected;
};

class HeaderCompletion : public ::testing::TestWithParam<HeaderCase> {};

// A default line is added only when no line of that name is present, compared without regard to
// case. The order is Accept, then Referer set to the address, then Accept-Language.
TEST_P(HeaderCompletion, DefaultLinesAreAppendedWhenMissing)
{
    EXPECT_EQ(completeRequestHeaders(GetParam().given, "http://h/p"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderCompletion,
    ::testing::Values(
        HeaderCase{"", std::string(DefaultAccept) + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
        HeaderCase{"accept: text/html\r\n", "accept: text/html\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
        HeaderCase{"REFERER: x\r\nACCEPT-LANGUAGE: en\r\n",
                   std::string("REFERER: x\r\nACCEPT-LANGUAGE: en\r\n") + DefaultAccept},
        // "Accept-Language: " holds no "Accept: ", so the Accept line still comes.
        HeaderCase{"Accept-Language: de\r\n", std::string("Accept-Language: de\r\n") + DefaultAccept +
                                                  "Referer: http://h/p\r\n"},
        // Joined without a separator: a caller's line without CR LF runs into the next.
        HeaderCase{"X-A: 1", std::string("X-A: 1") + DefaultAccept + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\n"}));

// sent() reads the last request the transport received, so it may only be used after a request
// went out.
class HttpFetchRequests : public ::testing::Test {
protected:
    FakeTransport transport;
    CountingEvents events;
    HttpClient client{transport, events};

    const HttpRequest& sent() const { return transport.requests.back(); }
};

// The host is lower-cased, the explicit port is used, and the path with its query becomes the
// target. The Referer keeps the address in its original case.
TEST_F(HttpFetchRequests, GetGoesToTheSplitAddressWithTheDefaults)
{
    transport.reply("abc", "/a/b?x=1", "body");
    EXPECT_EQ(client.HttpFetch("http://AbC:8080/a/b?x=1"), "body");
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(sent().method, "GET");
    EXPECT_EQ(sent().host, "abc");
    EXPECT_EQ(sent().port, 8080);
    EXPECT_EQ(sent().target, "/a/b?x=1");
    EXPECT_FALSE(sent().tls);
    EXPECT_EQ(sent().httpVersion, "HTTP/1.1");
    EXPECT_EQ(sent().userAgent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(sent().headers, completeRequestHeaders("", "http://AbC:8080/a/b?x=1"));
    EXPECT_EQ(sent().body, "");
    EXPECT_EQ(sent().proxy, "");
    EXPECT_EQ(sent().timeoutMs, 18000);
}

struct MethodCase {
    const char* method;
    const char* body;
    const char* sentMethod;
    bool withBody;
};

class HttpFetchMethods : public HttpFetchRequests, public ::testing::WithParamInterface<MethodCase> {};

// Only a method equal to POST in any case is sent as POST, and in its own spelling; anything else,
// a trailing blank included, becomes GET without a body. The content lines follow the completed
// headers only for a POST with a nonempty body; for a=1&b=2 the length is 7.
TEST_P(HttpFetchMethods, OnlyPostInAnyCaseSendsAPostAndOnlyWithABodyItsContentLines)
{
    const MethodCase& c = GetParam();
    client.HttpFetch("http://h/form", c.method, "", "X-Own: 1\r\n", c.body);
    EXPECT_EQ(sent().method, c.sentMethod);
    std::string expected = completeRequestHeaders("X-Own: 1\r\n", "http://h/form");
    if (c.withBody)
        expected += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(std::string(c.body).size()) + "\r\n";
    EXPECT_EQ(sent().headers, expected);
    EXPECT_EQ(sent().body, c.withBody ? c.body : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpFetchMethods,
                         ::testing::Values(MethodCase{"POST", "a=1&b=2", "POST", true},
                                           MethodCase{"post", "a=1", "post", true}, // sent as written
                                           MethodCase{"PoSt", "", "PoSt", false},   // no body: no content lines
                                           MethodCase{"GET", "a=1", "GET", false},  // a GET ignores the body
                                           MethodCase{"", "a=1", "GET", false},
                                           MethodCase{"PUT", "a=1", "GET", false},
                                           MethodCase{"POST ", "a=1", "GET", false}));

// The proxy string reaches the transport unchanged. The 12-byte body has a zero at byte 6, so only
// its first six bytes come back.
TEST_F(HttpFetchRequests, TheProxyIsHandedOnAndTheBodyEndsAtItsFirstZeroByte)
{
    transport.reply("h", "/z", std::string("before\0after", 12));
    EXPECT_EQ(client.HttpFetch("http://h/z", "", "127.0.0.1:3128"), "before");
    EXPECT_EQ(sent().proxy, "127.0.0.1:3128");
}

// The headers pass through a 1024-byte buffer with one byte kept for the terminator: 1023 bytes
// fit, 1024 give an empty string, and a zero byte cuts them short. A refused request also clears
// the caller's string.
TEST_F(HttpFetchRequests, ResponseHeadersOnlyWhenAskedAndOnlyWhenTheyFit)
{
    const std::string fits = "HTTP/1.1 200 OK\r\nX: " + std::string(1023 - 20 - 2, 'a') + "\r\n";
    ASSERT_EQ(fits.size(), 1023u);
    transport.reply("h", "/fits", ScriptedReply{{"b"}, fits});
    transport.reply("h", "/full", ScriptedReply{{"b"}, fits + "!"});
    transport.reply("h", "/zero", ScriptedReply{{"b"}, std::string("HTTP/1.1 200 OK\r\n\0rest", 23)});

    std::string headers = "stale";
    EXPECT_EQ(client.HttpFetch("http://h/fits", "", "", "", "", &headers), "b");
    EXPECT_EQ(headers, fits);
    EXPECT_EQ(client.HttpFetch("http://h/full", "", "", "", "", &headers), "b");
    EXPECT_EQ(headers, ""); // 1024 bytes leave no room in the buffer
    EXPECT_EQ(client.HttpFetch("http://h/zero", "", "", "", "", &headers), "b");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\n");
    transport.refuseAll();
    headers = "stale";
    EXPECT_EQ(client.HttpFetch("http://h/fits", "", "", "", "", &headers), "");
    EXPECT_EQ(headers, "");
}

// The deadline clock is not shown here; events.waits records one bracketed wait covering all seven
// turns, and a refused request opens none.
TEST_F(HttpFetchRequests, EventsAreHandledBeforeEveryBlockAndWhileNothingArrives)
{
    transport.reply("h", "/slow", ScriptedReply{{std::string(1100, 'x'), std::nullopt, std::nullopt, "end"}});
    EXPECT_EQ(client.HttpFetch("http://h/slow"), std::string(1100, 'x') + "end");
    // Blocks of 512: 512, 512, 76, two empty turns, "end", and the final empty read.
    EXPECT_EQ(events.count, 7);
    EXPECT_EQ(events.waits, "()"); // one wait around them all

    transport.refuseAll(); // nothing to wait for
    client.readUrlBytes("http://h/slow");
    EXPECT_EQ(events.waits, "()");
}

// A missing scheme or a port above 65535 stops the call before the transport; an empty port after
// the colon means port 80.
TEST_F(HttpFetchRequests, NothingGoesOutWithoutAHost)
{
    EXPECT_EQ(client.HttpFetch("/just/a/path"), "");
    EXPECT_EQ(client.HttpFetch("http://h:70000/"), "");
    EXPECT_TRUE(transport.requests.empty());
    client.HttpFetch("http://h:/x"); // no port number: the default port
    EXPECT_EQ(sent().port, 80);
}

// A blank and bytes above 0x7F in the path become percent escapes with uppercase hex; the query
// after ? is left as it is.
TEST_F(HttpFetchRequests, UnsafeBytesOfThePathAreEscapedOnTheRequestLine)
{
    client.HttpFetch("http://h/a b/\xD5\xBE?q=1");
    EXPECT_EQ(sent().target, "/a%20b/%D5%BE?q=1");
}

// With a limit of 1000 bytes the second 600-byte block is cut to 400, and the third block adds
// nothing.
TEST_F(HttpFetchRequests, ABodyBeyondTheLimitIsCutOff)
{
    HttpClient small(transport, events, HttpLimits{18000, 1000});
    transport.reply("h", "/big", ScriptedReply{{std::string(600, 'a'), std::string(600, 'b'), "never"}});
    EXPECT_EQ(small.readUrlBytes("http://h/big"), std::string(600, 'a') + std::string(400, 'b'));
}

// The fragment is left off the target, and an empty first turn does not end the read. The request
// is HTTP/1.0 with only an Accept line; the https address sets tls and uses its given port.
TEST_F(HttpFetchRequests, ReadUrlBytesIsAPlainGetOfTheWholeBody)
{
    const std::string bytes("\x89PNG\0\x01\x02", 7);
    transport.reply("h.example", "/a/b?x=1", ScriptedReply{{std::nullopt, bytes, bytes}});
    EXPECT_EQ(client.readUrlBytes("http://h.example/a/b?x=1#frag"), bytes + bytes);
    EXPECT_EQ(sent().method, "GET");
    EXPECT_EQ(sent().httpVersion, "HTTP/1.0");
    EXPECT_EQ(sent().headers, "Accept: */*\r\n");
    EXPECT_EQ(sent().userAgent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(sent().proxy, "");
    EXPECT_FALSE(sent().tls);
    EXPECT_EQ(sent().timeoutMs, 18000); // bounded, unlike the platform's own minutes
    EXPECT_GT(events.count, 0);

    client.readUrlBytes("https://h.example:8443/s");
    EXPECT_TRUE(sent().tls);
    EXPECT_EQ(sent().port, 8443);
}

// How a server sends its body: one turn of the read loop after another, each 100 ms on the clock,
// so the 18,000 ms deadline leaves 180 turns (the clock is read once at the start and once per
// turn; the last turn reads nothing). The server never ends by itself within the test.
struct PaceCase {
    const char* name;
    ScriptedReply reply;
    std::string expected; // what arrived before the deadline
};

class OneDeadline : public ::testing::TestWithParam<PaceCase> {};

// Both entry points run on each pace because they share one deadline. 180 turns of 100 ms fill the
// 18,000 ms, and the 181 clock reads are the start plus one per turn.
TEST_P(OneDeadline, EndsEveryRequestAtTheSameTimeHoweverTheBytesArrive)
{
    for (const bool ownRequest : {true, false}) {
        FakeTransport transport;
        CountingEvents events;
        SteppingClock clock(100);
        HttpClient client(transport, events, HttpLimits{}, clock);
        transport.reply("h", "/slow", GetParam().reply);
        const std::string body = ownRequest ? client.HttpFetch("http://h/slow") : client.readUrlBytes("http://h/slow");
        EXPECT_EQ(body, GetParam().expected) << (ownRequest ? "HttpFetch" : "readUrlBytes");
        EXPECT_EQ(events.count, 180);
        EXPECT_EQ(clock.reads, 181);
    }
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Trickle sends one byte every 20 turns, so 180 turns give 9 bytes. In endless, 179 turns bring
// abc each and the last turn reads nothing, hence 179 copies.
INSTANTIATE_TEST_SUITE_P(
    Paces, OneDeadline,
    ::testing::Values(
        // Accepts and never answers.
        PaceCase{"silent", ScriptedReply{{std::nullopt}, "", 1000000}, ""},
        // One byte, then nothing for 2 s: every byte used to give the server its full time again.
        PaceCase{"trickle",
                 ScriptedReply{{"x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt},
                               "HTTP/1.1 200 OK\r\n\r\n",
                               1000000},
                 std::string(9, 'x')},
        // A steady flow that would go on for ever.
        PaceCase{"endless", ScriptedReply{{"abc"}, "HTTP/1.1 200 OK\r\n\r\n", 1000000}, repeated("abc", 179)}),
    [](const ::testing::TestParamInfo<PaceCase>& pace) { return std::string(pace.param.name); });

// The fourth event call sets the flag. The turns have read a, nothing and b, so the read stops at
// the fourth turn before the block that would never end.
TEST_F(HttpFetchRequests, ACancelledRequestEndsAtTheNextTurnWithWhatArrived)
{
    struct CancellingEvents final : PendingEvents {
        bool cancelled = false;
        int count = 0;
        void processPendingEvents() override { cancelled = ++count == 4; }
    } cancelling;
    HttpClient patient(transport, cancelling);
    transport.reply("h", "/vote", ScriptedReply{{"a", std::nullopt, "b", "never"}});
    EXPECT_EQ(patient.readUrlBytes("http://h/vote", ReadOptions{0, &cancelling.cancelled}), "ab");
    EXPECT_EQ(cancelling.count, 4);
}

// ReadOptions caps this call at 1000 bytes, below the client's own limit. The zero-byte cut
// applies to what was taken, so 10 bytes of ab, zero, cd and more give ab.
TEST_F(HttpFetchRequests, ACallMayTakeLessThanTheClientsLimit)
{
    transport.reply("h", "/changes", ScriptedReply{{std::string(600, 'a'), std::string(600, 'b'), "never"}});
    EXPECT_EQ(client.HttpFetch("http://h/changes", "", "", "", "", nullptr, ReadOptions{1000}),
              std::string(600, 'a') + std::string(400, 'b'));
    // A zero byte within the part taken still ends the text there.
    transport.reply("h", "/zero", ScriptedReply{{std::string("ab\0cd", 5), std::string(5000, 'e')}});
    EXPECT_EQ(client.HttpFetch("http://h/zero", "", "", "", "", nullptr, ReadOptions{10}), "ab");
}

TEST_F(HttpFetchRequests, AUserNameBeforeTheHostIsPartOfTheHost)
{
    // By the address rule the host is everything up to the "/": "foo@h", which no name lookup
    // finds, so no request reaches "h" (the transport refuses the name).
    client.HttpFetch("http://foo@h/x");
    EXPECT_EQ(sent().host, "foo@h");
    EXPECT_EQ(sent().target, "/x");
}

// An empty address, a non-http scheme, no scheme and an out-of-range port all return empty without
// a request.
TEST_F(HttpFetchRequests, ReadUrlBytesSendsNothingForAddressesItCannotUse)
{
    for (const char* url : {"", "ftp://h/x", "javascript:alert(1)", "h.example/x", "http://h:99999/"})
        EXPECT_EQ(client.readUrlBytes(url), "") << url;
    EXPECT_TRUE(transport.requests.empty());
}

} // namespace
} // namespace velkora
