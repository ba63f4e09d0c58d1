#pragma once
// The two request operations of the program: `HttpFetch`, its own request with default headers,
// time-outs, an optional proxy and the raw response headers on request, and `readUrlBytes`, a
// plain GET of an http or https address. Both wait until the body is in or the request has failed,
// letting the windows handle their events all the while, and neither reports an error: a failure
// shows only as an empty (or short) result. Every request ends by one deadline, counted from its
// start on a monotonic clock: a server that trickles its bytes or never answers holds the caller
// no longer than that.

#include <cstddef>
#include <string>

#include "online/HttpTransport.h"

namespace velkora {

inline constexpr const char* HttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

struct HttpLimits {
    int timeoutMs = 18000;                       // connecting, sending and receiving together
    std::size_t maxBodyBytes = 16 * 1024 * 1024; // a body beyond this is cut off here
};

// What one call may take beyond the client's limits: no more than `maxBodyBytes` of the body (0:
// the client's limit), and an end at the next turn once `*cancelled` holds (the bytes that
// arrived until then are the result).
struct ReadOptions {
    std::size_t maxBodyBytes = 0;
    const bool* cancelled = nullptr;
};

// The caller's header lines completed with the default Accept, Referer and Accept-Language lines
// that they lack (looked for without regard to case, appended without separators).
std::string completeRequestHeaders(std::string headers, const std::string& url);

class HttpClient {
public:
    HttpClient(HttpTransport& transport, PendingEvents& events, HttpLimits limits = {},
               MonotonicClock& clock = steadyClock());

    // The body up to its first zero byte; the empty text when the request cannot be made.
    // "POST" in any case sends a POST (the method as written), anything else a GET. When asked
    // for, `responseHeaders` receives the raw response headers, or the empty text when they do
    // not fit 1024 bytes. The host is taken by the address rule alone: in "http://user@host/"
    // it is the whole text "user@host", which names no host, so nothing is sent.
    std::string HttpFetch(const std::string& url, const std::string& method = {}, const std::string& proxy = {},
                          const std::string& headers = {}, const std::string& body = {},
                          std::string* responseHeaders = nullptr, const ReadOptions& options = {});

    // The body's bytes, or those that arrived before a failure (empty when none did). User
    // information in the address is never sent.
    std::string readUrlBytes(const std::string& url, const ReadOptions& options = {});

private:
    std::string exchange(const HttpRequest& request, std::size_t blockSize, const ReadOptions& options,
                         std::string* rawHeaders);

    HttpTransport& transport_;
    PendingEvents& events_;
    HttpLimits limits_;
    MonotonicClock& clock_;
};

} // namespace velkora
