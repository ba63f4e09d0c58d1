#include "platform/http/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <string_view>

namespace velkora {
namespace {

// How long one `read` waits for the network before it hands control back.
constexpr int PollSliceMs = 15;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlExchange final : public HttpExchange {
public:
    CurlExchange(const HttpRequest& request, CURLSH* share);
    ~CurlExchange() override;
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    bool started() const { return started_; }
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override;
    std::string rawResponseHeaders() const override { return headers_; }

private:
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    void drive();
    std::size_t take(char* buffer, std::size_t capacity);

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::string body_;
    std::string pending_;
    std::size_t pendingOffset_ = 0;
    std::string headers_;
    bool started_ = false;
    bool finished_ = false;
};

std::string hostForUrl(const std::string& host)
{
    // An IPv6 literal is written in brackets inside an address.
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// A host that a name or an address can be. "user@host" is not one: curl would take the part
// before "@" as a user name and send it with a password, so such a text fails like any other
// name that cannot be found. Nor may a host carry what would end it inside an address.
bool isHostName(const std::string& host)
{
    if (host.empty())
        return false;
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '@' || c == '/' || c == '\\' || c == '?' || c == '#')
            return false;
    }
    return true;
}

CurlExchange::CurlExchange(const HttpRequest& request, CURLSH* share)
{
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_)
        return;
    const std::string origin =
        std::string(request.tls ? "https://" : "http://") + hostForUrl(request.host) + ":" + std::to_string(request.port);
    const bool viaProxy = !request.proxy.empty() && !request.tls;
    // Through a proxy the request line names the whole address, as HTTP asks.
    const std::string target = viaProxy ? "http://" + hostForUrl(request.host) +
                                              (request.port == 80 ? "" : ":" + std::to_string(request.port)) +
                                              request.target
                                        : request.target;
    bool ok = curl_easy_setopt(easy_, CURLOPT_URL, (origin + "/").c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy_, CURLOPT_REQUEST_TARGET, target.c_str()) == CURLE_OK;
    if (!ok)
        return;
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // No credentials ever go out: none from an address, none from a .netrc file.
    curl_easy_setopt(easy_, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
    curl_easy_setopt(easy_, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(easy_, CURLOPT_SHARE, share);
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION,
                     request.httpVersion == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, request.userAgent.c_str());
    // Direct means direct: the proxy variables of the environment are not consulted.
    curl_easy_setopt(easy_, CURLOPT_PROXY, viaProxy ? ("http://" + request.proxy).c_str() : "");
    // One limit for the whole exchange, counted from its start: a server that trickles its bytes
    // does not get longer, and one that never answers does not get it twice.
    if (request.timeoutMs > 0) {
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    }

    // Header lines go out as given. curl adds no Accept or Expect line of its own, and a header
    // text that carries a line break inside a line is not sent as extra lines.
    std::string_view rest = request.headers;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos)
            continue;
        headerList_ = curl_slist_append(headerList_, std::string(line).c_str());
    }
    for (const char* suppressed : {"Accept:", "Expect:"}) {
        const std::size_t length = std::strlen(suppressed);
        bool given = false;
        for (curl_slist* item = headerList_; item; item = item->next)
            given = given || strncasecmp(item->data, suppressed, length) == 0;
        if (!given)
            headerList_ = curl_slist_append(headerList_, suppressed);
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    if (!request.body.empty()) {
        body_ = request.body;
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
        // POSTFIELDS switches curl to POST; the method text is still the caller's own.
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlExchange::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlExchange::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
        return;
    started_ = true;
}

CurlExchange::~CurlExchange()
{
    if (multi_ && easy_ && started_)
        curl_multi_remove_handle(multi_, easy_);
    if (easy_)
        curl_easy_cleanup(easy_);
    if (multi_)
        curl_multi_cleanup(multi_);
    curl_slist_free_all(headerList_);
}

std::size_t CurlExchange::onBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& exchange = *static_cast<CurlExchange*>(self);
    exchange.pending_.append(data, size * count);
    return size * count;
}

std::size_t CurlExchange::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& exchange = *static_cast<CurlExchange*>(self);
    const std::string_view line(data, size * count);
    // Only the last response's headers count (a proxy's or an interim answer comes first).
    if (line.substr(0, 5) == "HTTP/")
        exchange.headers_.clear();
    // A hostile server cannot make the kept headers grow without end.
    if (exchange.headers_.size() < 64 * 1024)
        exchange.headers_.append(line);
    return size * count;
}

void CurlExchange::drive()
{
    int running = 0;
    curl_multi_perform(multi_, &running);
    if (pending_.size() == pendingOffset_ && running > 0) {
        curl_multi_poll(multi_, nullptr, 0, PollSliceMs, nullptr);
        curl_multi_perform(multi_, &running);
    }
    // Ended, failed or out of time (curl counts the time-out itself).
    if (running == 0)
        finished_ = true;
}

std::size_t CurlExchange::take(char* buffer, std::size_t capacity)
{
    const std::size_t n = std::min(capacity, pending_.size() - pendingOffset_);
    std::memcpy(buffer, pending_.data() + pendingOffset_, n);
    pendingOffset_ += n;
    if (pendingOffset_ == pending_.size()) {
        pending_.clear();
        pendingOffset_ = 0;
    }
    return n;
}

std::optional<std::size_t> CurlExchange::read(char* buffer, std::size_t capacity)
{
    if (capacity == 0)
        return 0;
    if (pending_.size() > pendingOffset_)
        return take(buffer, capacity);
    if (finished_)
        return 0;
    drive();
    if (pending_.size() > pendingOffset_)
        return take(buffer, capacity);
    if (finished_)
        return 0;
    return std::nullopt;
}

} // namespace

// Nothing is set up before the first request: a build without a site never pays for it.
CurlTransport::CurlTransport() = default;

CurlTransport::~CurlTransport()
{
    if (share_)
        curl_share_cleanup(static_cast<CURLSH*>(share_));
}

std::unique_ptr<HttpExchange> CurlTransport::start(const HttpRequest& request)
{
    if (!isHostName(request.host) || (!request.proxy.empty() && !isHostName(request.proxy)))
        return nullptr;
    if (!share_) {
        initialiseCurlOnce();
        CURLSH* share = curl_share_init();
        if (share)
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        share_ = share;
    }
    auto exchange = std::make_unique<CurlExchange>(request, static_cast<CURLSH*>(share_));
    if (!exchange->started())
        return nullptr;
    return exchange;
}

} // namespace velkora
