#pragma once
// The one thing the HTTP operations need from the platform: send a request exactly as described
// and hand the response body back in pieces, without ever blocking for long, so that the caller
// can keep the windows alive between the pieces.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "carddata/MonotonicClock.h" // the deadline of a request

namespace velkora {

struct HttpRequest {
    std::string method;      // as it goes on the request line
    bool tls = false;        // https
    std::string host;
    int port = 80;
    std::string target;      // path and query as they go on the request line
    std::string httpVersion; // "HTTP/1.1" or "HTTP/1.0"
    std::string userAgent;
    std::string headers;     // further header lines, each ending in CR LF
    std::string body;        // sent only when not empty
    std::string proxy;       // host:port of an HTTP proxy for plain HTTP; empty: direct
    // Connecting, sending and receiving together end this long after the start, however the
    // bytes arrive; 0: no limit of its own.
    int timeoutMs = 0;
};

class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    // Up to `capacity` bytes of the body. Waits a few milliseconds at most: no value when nothing
    // has arrived yet, 0 once the body has ended or the exchange has failed or timed out.
    virtual std::optional<std::size_t> read(char* buffer, std::size_t capacity) = 0;
    // The status line and header lines of the response as received, each ending in CR LF.
    virtual std::string rawResponseHeaders() const = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Starts the exchange; no value when the request cannot be made at all (a host that no name
    // or address can be, for one). Never waits for the network.
    virtual std::unique_ptr<HttpExchange> start(const HttpRequest& request) = 0;
};

// Lets the windows handle the events that are waiting, then returns. A request tells when the
// user starts and stops waiting for it, so that the screen can say so.
class PendingEvents {
public:
    virtual ~PendingEvents() = default;
    virtual void processPendingEvents() = 0;
    virtual void waitBegins() {}
    virtual void waitEnds() {}
};

} // namespace velkora
