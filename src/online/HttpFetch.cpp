#include "online/HttpFetch.h"

#include <chrono>
#include <vector>

#include "online/Url.h"

namespace velkora {
namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsNoCase(const std::string& text, std::string_view needle)
{
    std::string lower(text);
    for (char& c : lower)
        c = lowerAscii(c);
    std::string lowerNeedle(needle);
    for (char& c : lowerNeedle)
        c = lowerAscii(c);
    return lower.find(lowerNeedle) != std::string::npos;
}

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string upToZero(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

constexpr std::size_t ResponseHeaderBuffer = 1024;

} // namespace

std::string completeRequestHeaders(std::string headers, const std::string& url)
{
    if (!containsNoCase(headers, "Accept: "))
        headers += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
                   "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
    if (!containsNoCase(headers, "Referer: "))
        headers += "Referer: " + url + "\r\n";
    if (!containsNoCase(headers, "Accept-Language: "))
        headers += "Accept-Language: zh-cn\r\n";
    return headers;
}

HttpClient::HttpClient(HttpTransport& transport, PendingEvents& events, HttpLimits limits, MonotonicClock& clock)
    : transport_(transport), events_(events), limits_(limits), clock_(clock)
{
}

std::string HttpClient::exchange(const HttpRequest& request, std::size_t blockSize, const ReadOptions& options,
                                 std::string* rawHeaders)
{
    // One deadline for connecting, sending and receiving, fixed before the first byte goes out:
    // a byte that arrives does not move it.
    const std::int64_t deadline = clock_.milliseconds() + limits_.timeoutMs;
    const std::size_t maxBody = options.maxBodyBytes > 0 && options.maxBodyBytes < limits_.maxBodyBytes
                                    ? options.maxBodyBytes
                                    : limits_.maxBodyBytes;
    const std::unique_ptr<HttpExchange> exchange = transport_.start(request);
    if (!exchange)
        return {};
    struct Waiting {
        PendingEvents& events;
        explicit Waiting(PendingEvents& e) : events(e) { events.waitBegins(); }
        ~Waiting() { events.waitEnds(); }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
    } waiting(events_);
    std::string body;
    std::vector<char> block(blockSize);
    for (;;) {
        events_.processPendingEvents();
        // The events may have cancelled the request; and the time is up however the bytes come.
        if ((options.cancelled && *options.cancelled) || clock_.milliseconds() >= deadline)
            break;
        const std::optional<std::size_t> got = exchange->read(block.data(), block.size());
        if (!got)
            continue; // nothing yet: the windows get their turn again
        if (*got == 0)
            break;
        body.append(block.data(), *got);
        if (body.size() >= maxBody) {
            body.resize(maxBody);
            break;
        }
    }
    if (rawHeaders)
        *rawHeaders = exchange->rawResponseHeaders();
    return body;
}

std::string HttpClient::HttpFetch(const std::string& url, const std::string& method, const std::string& proxy,
                                  const std::string& headers, const std::string& body,
                                  std::string* responseHeaders, const ReadOptions& options)
{
    if (responseHeaders)
        responseHeaders->clear();
    HttpRequest request;
    request.method = upperAscii(method) == "POST" ? method : std::string("GET");
    request.host = urlHost(url);
    const int port = urlPort(url);
    // Port 0 (no number after the colon) stands for the default port of HTTP.
    request.port = port == 0 ? 80 : port;
    if (request.host.empty() || request.port < 0 || request.port > 65535)
        return {};
    request.target = escapeRequestTarget(urlPath(url));
    request.httpVersion = "HTTP/1.1";
    request.userAgent = HttpUserAgent;
    request.proxy = proxy;
    request.headers = completeRequestHeaders(headers, url);
    if (request.method != "GET" && !body.empty()) {
        request.headers += "Content-Type: application/x-www-form-urlencoded\r\n";
        request.headers += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        request.body = body;
    }
    request.timeoutMs = limits_.timeoutMs;

    std::string rawHeaders;
    const std::string received = exchange(request, 512, options, responseHeaders ? &rawHeaders : nullptr);
    if (responseHeaders) {
        const std::string raw = upToZero(rawHeaders);
        if (raw.size() < ResponseHeaderBuffer)
            *responseHeaders = raw;
    }
    return upToZero(received);
}

std::string HttpClient::readUrlBytes(const std::string& url, const ReadOptions& options)
{
    const std::optional<UrlParts> parts = splitUrl(url);
    if (!parts)
        return {};
    HttpRequest request;
    request.method = "GET";
    request.tls = parts->tls;
    request.host = parts->host;
    request.port = parts->port;
    request.target = escapeRequestTarget(parts->target);
    request.httpVersion = "HTTP/1.0";
    request.userAgent = HttpUserAgent;
    request.headers = "Accept: */*\r\n";
    // Bounded like every other request: an unreachable site must not hold the start for minutes.
    request.timeoutMs = limits_.timeoutMs;
    return exchange(request, 16 * 1024, options, nullptr);
}

} // namespace velkora
