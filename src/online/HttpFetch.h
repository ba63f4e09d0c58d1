#pragma once
// The two request operations of the program: `HttpFetch`, its own request with default headers,
// time-outs, an optional proxy and the raw response headers on request, and `readUrlBytes`, a
// plain GET of an http or https address. Both wait until the body is in or the request has failed,
// letting the windows handle their events all the while, and neither reports an error: a failure
// shows only as an empty (or short) result.

#include <cstddef>
#include <string>

#include "online/HttpTransport.h"

namespace velkora {

inline constexpr const char* HttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

struct HttpLimits {
    int timeoutMs = 18000;                     // connect, send and receive alike
    std::size_t maxBodyBytes = 16 * 1024 * 1024; // a body beyond this is cut off here
};

// The caller's header lines completed with the default Accept, Referer and Accept-Language lines
// that they lack (looked for without regard to case, appended without separators).
std::string completeRequestHeaders(std::string headers, const std::string& url);

class HttpClient {
public:
    HttpClient(HttpTransport& transport, PendingEvents& events, HttpLimits limits = {});

    // The body up to its first zero byte; the empty text when the request cannot be made.
    // "POST" in any case sends a POST (the method as written), anything else a GET. When asked
    // for, `responseHeaders` receives the raw response headers, or the empty text when they do
    // not fit 1024 bytes.
    std::string HttpFetch(const std::string& url, const std::string& method = {}, const std::string& proxy = {},
                          const std::string& headers = {}, const std::string& body = {},
                          std::string* responseHeaders = nullptr);

    // The body's bytes, or those that arrived before a failure (empty when none did).
    std::string readUrlBytes(const std::string& url);

private:
    std::string readBody(HttpExchange& exchange, std::size_t blockSize);

    HttpTransport& transport_;
    PendingEvents& events_;
    HttpLimits limits_;
};

} // namespace velkora
