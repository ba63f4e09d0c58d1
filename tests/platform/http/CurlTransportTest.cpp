// The HTTP operations over the real transport, against a server on 127.0.0.1 that records every
// request byte for byte.

#include "platform/http/CurlTransport.h"

#include <gtest/gtest.h>

#include "online/HttpFetch.h"
#include "support/ScopedEnv.h"
#include "support/http/RawHttpServer.h"

namespace velkora {
namespace {

using testing::RawHttpServer;
using testing::ScopedEnv;

class Events final : public PendingEvents {
public:
    void processPendingEvents() override
    {
        ++count;
        if (onEvents)
            onEvents(count);
    }
    int count = 0;
    std::function<void(int)> onEvents;
};

class HttpOverCurl : public ::testing::Test {
protected:
    CurlTransport transport;
    Events events;
    HttpClient client{transport, events};
    // Short waits for the tests that wait on a silent server.
    HttpClient impatient{transport, events, HttpLimits{300, 1024 * 1024}};
};

constexpr const char* UserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";
constexpr const char* DefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

TEST_F(HttpOverCurl, GetSendsExactlyTheRequestLineAndHeaders)
{
    RawHttpServer server(RawHttpServer::answer("hello"));
    // A proxy named by the environment is not used: the request goes direct.
    ScopedEnv proxy("http_proxy", ("http://127.0.0.1:" + std::to_string(RawHttpServer::closedPort())).c_str());
    const std::string url = "http://" + server.origin() + "/a/B?x=1#f";
    std::string headers;
    EXPECT_EQ(client.HttpFetch(url, "", "", "", "", &headers), "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET /a/B?x=1#f HTTP/1.1\r\n"
                                    "Host: " + server.origin() + "\r\n" + UserAgent + DefaultAccept +
                                        "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n\r\n");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpOverCurl, PostKeepsTheMethodAsWrittenAndCarriesItsBody)
{
    RawHttpServer server(RawHttpServer::answer("ok"));
    const std::string url = "http://" + server.origin() + "/form";
    EXPECT_EQ(client.HttpFetch(url, "post", "", "X-Own: 1\r\n", "a=1&b=2"), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "post /form HTTP/1.1\r\nHost: " + server.origin() + "\r\n" + UserAgent +
                                        "X-Own: 1\r\n" + DefaultAccept + "Referer: " + url +
                                        "\r\nAccept-Language: zh-cn\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\n"
                                        "Content-Length: 7\r\n\r\na=1&b=2");
}

TEST_F(HttpOverCurl, PostWithoutABodyHasNoContentLines)
{
    RawHttpServer server(RawHttpServer::answer("ok"));
    EXPECT_EQ(client.HttpFetch("http://" + server.origin() + "/form", "POST"), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_EQ(request.rfind("POST /form HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.find("Content-"), std::string::npos) << request;
}

TEST_F(HttpOverCurl, AProxyReceivesTheWholeAddress)
{
    RawHttpServer proxy(RawHttpServer::answer("via proxy"));
    EXPECT_EQ(client.HttpFetch("http://Site.Example:8080/p?q=1", "", proxy.origin()), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const std::string request = proxy.requests()[0];
    EXPECT_EQ(request.rfind("GET http://site.example:8080/p?q=1 HTTP/1.1\r\nHost: site.example:8080\r\n", 0), 0u)
        << request;
}

TEST_F(HttpOverCurl, BodiesEndAtTheFirstZeroByteOnlyForHttpFetch)
{
    const std::string body("abc\0def", 7);
    RawHttpServer server(RawHttpServer::answer(body));
    EXPECT_EQ(client.HttpFetch("http://" + server.origin() + "/z"), "abc");
    EXPECT_EQ(client.readUrlBytes("http://" + server.origin() + "/z"), body);
}

TEST_F(HttpOverCurl, ReadUrlBytesIsAnHttp10GetWithoutTheFragment)
{
    RawHttpServer server(RawHttpServer::answer("not here", "404 Not Found"));
    // The status is not looked at: an error page is a body like any other.
    EXPECT_EQ(client.readUrlBytes("http://" + server.origin() + "/d/f.txt?v=2#part"), "not here");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET /d/f.txt?v=2 HTTP/1.0\r\nHost: " + server.origin() + "\r\n" + UserAgent +
                                        "Accept: */*\r\n\r\n");
}

TEST_F(HttpOverCurl, ABodyWithoutLengthEndsWithTheConnection)
{
    RawHttpServer server({RawHttpServer::send("HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'))});
    EXPECT_EQ(client.readUrlBytes("http://" + server.origin() + "/"), std::string(5000, 'x'));
}

TEST_F(HttpOverCurl, HttpsIsSpokenOverTls)
{
    // A plain HTTP server cannot finish a TLS handshake: nothing comes back, and what it received
    // was a TLS hello, not a request line.
    RawHttpServer server(RawHttpServer::answer("plain"));
    EXPECT_EQ(impatient.readUrlBytes("https://" + server.origin() + "/"), "");
    const auto received = server.requests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].rfind("GET", 0), std::string::npos);
    EXPECT_EQ(received[0][0], '\x16'); // TLS handshake record
}

TEST_F(HttpOverCurl, AnUnreachablePortGivesNothing)
{
    const std::string origin = "127.0.0.1:" + std::to_string(RawHttpServer::closedPort());
    EXPECT_EQ(client.HttpFetch("http://" + origin + "/x"), "");
    EXPECT_EQ(client.readUrlBytes("http://" + origin + "/x"), "");
}

TEST_F(HttpOverCurl, AStalledServerEndsInTheTimeOutWithWhatArrived)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    {
        RawHttpServer server({RawHttpServer::send(head + "partial"), RawHttpServer::hold()});
        EXPECT_EQ(impatient.readUrlBytes("http://" + server.origin() + "/"), "partial");
        EXPECT_EQ(impatient.HttpFetch("http://" + server.origin() + "/"), "partial");
    }
    {
        RawHttpServer silent({RawHttpServer::hold()}); // accepts, reads, never answers
        EXPECT_EQ(impatient.readUrlBytes("http://" + silent.origin() + "/"), "");
        EXPECT_EQ(impatient.HttpFetch("http://" + silent.origin() + "/"), "");
    }
}

TEST_F(HttpOverCurl, ATricklingServerGetsNoMoreThanTheDeadline)
{
    // One byte every 50 ms for far longer than the 300 ms the exchange may take: each byte used to
    // give the server its whole time again. The transport ends the exchange by itself.
    RawHttpServer server({RawHttpServer::send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"),
                          RawHttpServer::trickle(std::string(100000, 't'), 50)});
    HttpRequest request;
    request.method = "GET";
    request.host = "127.0.0.1";
    request.port = server.port();
    request.target = "/";
    request.httpVersion = "HTTP/1.1";
    request.timeoutMs = 300;
    const std::unique_ptr<HttpExchange> exchange = transport.start(request);
    ASSERT_NE(exchange, nullptr);
    std::string body;
    char block[512];
    // Far beyond the deadline; a transport that never ends the exchange fails here.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<std::size_t> got;
    while (!(got = exchange->read(block, sizeof block)) || *got > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "still receiving after " << body.size() << " bytes";
        if (got)
            body.append(block, *got);
    }
    EXPECT_LT(body.size(), 1000u);
}

struct LyingCase {
    const char* name;
    std::string response; // sent whole, then the connection closes
    std::string expected;
};

class LyingLengths : public HttpOverCurl, public ::testing::WithParamInterface<LyingCase> {};

TEST_P(LyingLengths, TheBodyIsWhatReallyCameAndNoMore)
{
    RawHttpServer server({RawHttpServer::send(GetParam().response)});
    // The client's limit here is 1 MB: a length announced beyond it reserves nothing.
    EXPECT_EQ(impatient.readUrlBytes("http://" + server.origin() + "/"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, LyingLengths,
    ::testing::Values(
        LyingCase{"LongerThanSent", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", "partial"},
        LyingCase{"ShorterThanSent", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "abc"},
        LyingCase{"Enormous", "HTTP/1.1 200 OK\r\nContent-Length: 10000000000000\r\n\r\n" + std::string(2 << 20, 'x'),
                  std::string(1 << 20, 'x')},
        LyingCase{"NegativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nbody", ""},
        LyingCase{"EnormousChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nabc", "abc"}),
    [](const ::testing::TestParamInfo<LyingCase>& lie) { return std::string(lie.param.name); });

TEST_F(HttpOverCurl, NoCredentialsEverGoOut)
{
    RawHttpServer server(RawHttpServer::answer("ok"));
    // The host rule makes "foo@127.0.0.1" the host: no such name, nothing sent anywhere.
    EXPECT_EQ(client.HttpFetch("http://foo@" + server.origin() + "/changes.txt"), "");
    EXPECT_EQ(client.HttpFetch("http://foo:bar@" + server.origin() + "/changes.txt"), "");
    EXPECT_EQ(client.HttpFetch("http://x/y", "", "user:pw@" + server.origin()), ""); // nor through a proxy
    EXPECT_TRUE(server.requests().empty());
    // The standard split of a plain GET puts the user information aside and never sends it.
    EXPECT_EQ(client.readUrlBytes("http://foo:bar@" + server.origin() + "/d.txt"), "ok");
    const auto received = server.requests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "GET /d.txt HTTP/1.0\r\nHost: " + server.origin() + "\r\n" + UserAgent + "Accept: */*\r\n\r\n");
}

TEST_F(HttpOverCurl, EventsAreHandledWhileTheBodyIsSlowToCome)
{
    // The server sends the rest only after the client has handled events a few more times while
    // waiting for it; a client that blocked in its read would time out with the first part only.
    RawHttpServer server({RawHttpServer::send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nfirst"),
                          RawHttpServer::waitForGate(), RawHttpServer::send("end")});
    int countAtFirstTurn = -1;
    events.onEvents = [&](int count) {
        if (countAtFirstTurn < 0)
            countAtFirstTurn = count;
        else if (count == countAtFirstTurn + 20)
            server.openGate();
    };
    EXPECT_EQ(client.HttpFetch("http://" + server.origin() + "/slow"), "firstend");
}

} // namespace
} // namespace velkora
