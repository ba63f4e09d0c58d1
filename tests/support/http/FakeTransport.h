#pragma once
// A scripted HTTP transport: every request is recorded, and each answer is handed out in the
// pieces the test gives, with "nothing yet" turns in between where it asks for them.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/HttpTransport.h"

namespace velkora::testing {

struct ScriptedReply {
    std::vector<std::optional<std::string>> pieces; // no value: a turn on which nothing arrives
    std::string headers = "HTTP/1.1 200 OK\r\n\r\n";
    std::size_t repeat = 1; // the pieces played this many times in a row before the body ends
};

class FakeTransport final : public HttpTransport {
public:
    // The reply for requests to this host and target; unscripted requests get an empty body.
    void reply(const std::string& host, const std::string& target, ScriptedReply reply)
    {
        replies_[host + target] = std::move(reply);
    }
    void reply(const std::string& host, const std::string& target, const std::string& body)
    {
        reply(host, target, ScriptedReply{{body}});
    }
    void refuseAll() { refuse_ = true; }

    std::unique_ptr<HttpExchange> start(const HttpRequest& request) override
    {
        requests.push_back(request);
        if (refuse_)
            return nullptr;
        const auto found = replies_.find(request.host + request.target);
        return std::make_unique<Exchange>(found == replies_.end() ? ScriptedReply{{}} : found->second, bytesHandedOut);
    }

    std::vector<HttpRequest> requests;
    std::size_t bytesHandedOut = 0; // body bytes read by all exchanges together

private:
    class Exchange final : public HttpExchange {
    public:
        Exchange(ScriptedReply reply, std::size_t& handedOut)
            : script_(std::move(reply.pieces)), pieces_(script_.begin(), script_.end()),
              headers_(std::move(reply.headers)), repeat_(reply.repeat), handedOut_(handedOut)
        {
        }
        std::optional<std::size_t> read(char* buffer, std::size_t capacity) override
        {
            if (pieces_.empty() && repeat_ > 1 && !script_.empty()) {
                --repeat_;
                pieces_.assign(script_.begin(), script_.end());
            }
            if (pieces_.empty())
                return 0;
            if (!pieces_.front()) {
                pieces_.pop_front();
                return std::nullopt;
            }
            std::string& piece = *pieces_.front();
            const std::size_t n = std::min(capacity, piece.size());
            piece.copy(buffer, n);
            piece.erase(0, n);
            handedOut_ += n;
            if (piece.empty())
                pieces_.pop_front();
            return n;
        }
        std::string rawResponseHeaders() const override { return headers_; }

    private:
        std::vector<std::optional<std::string>> script_;
        std::deque<std::optional<std::string>> pieces_;
        std::string headers_;
        std::size_t repeat_ = 1;
        std::size_t& handedOut_;
    };

    std::map<std::string, ScriptedReply> replies_;
    bool refuse_ = false;
};

class CountingEvents final : public PendingEvents {
public:
    void processPendingEvents() override { ++count; }
    void waitBegins() override { waits += "("; }
    void waitEnds() override { waits += ")"; }
    int count = 0;
    std::string waits; // "()" for every request that was waited for
};

// A monotonic clock that moves `step` milliseconds each time it is read: every turn of a read
// loop takes that long, whatever the machine's speed.
class SteppingClock final : public MonotonicClock {
public:
    explicit SteppingClock(std::int64_t step) : step_(step) {}
    std::int64_t milliseconds() override
    {
        ++reads;
        return now_ += step_;
    }
    int reads = 0;

private:
    std::int64_t step_;
    std::int64_t now_ = 1000000;
};

} // namespace velkora::testing
