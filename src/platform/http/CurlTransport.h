#pragma once
// The HTTP transport over libcurl. Each exchange runs on a multi handle of its own that is driven
// a few milliseconds at a time from `read`, so connecting, sending and receiving never hold the
// GUI thread for long. One transport is made at start and kept for the life of the process.

#include "online/HttpTransport.h"

namespace velkora {

class CurlTransport final : public HttpTransport {
public:
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    std::unique_ptr<HttpExchange> start(const HttpRequest& request) override;

private:
    void* share_ = nullptr; // CURLSH: the name cache shared by every exchange
};

} // namespace velkora
