#pragma once
// A tiny HTTP server on 127.0.0.1 for the transport tests: it records every request byte for byte
// (request line, header lines and body) and answers with what the test scripted, step by step,
// including waiting for a gate or holding the connection open without a word.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkora::testing {

class RawHttpServer {
public:
    // One step of an answer: bytes to send, or a wait for the gate, or holding the line without a
    // word until the client hangs up, or bytes sent one at a time with a pause after each until
    // they run out or the client hangs up.
    struct Step {
        enum Kind { Send, WaitForGate, Hold, Trickle } kind = Send;
        std::string bytes;
        int pauseMs = 0;
    };
    using Script = std::vector<Step>;

    static Step send(std::string bytes) { return {Step::Send, std::move(bytes)}; }
    static Step waitForGate() { return {Step::WaitForGate, {}}; }
    static Step hold() { return {Step::Hold, {}}; }
    static Step trickle(std::string bytes, int pauseMs) { return {Step::Trickle, std::move(bytes), pauseMs}; }
    // A complete answer with Content-Length and a closed connection.
    static Script answer(const std::string& body, const std::string& status = "200 OK")
    {
        return {send("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body)};
    }

    explicit RawHttpServer(Script script) : script_(std::move(script))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;
    ~RawHttpServer()
    {
        stop_ = true;
        openGate();
        thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string origin() const { return "127.0.0.1:" + std::to_string(port_); }

    void openGate()
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = true;
        gateChanged_.notify_all();
    }

    // The requests received so far, once at least `count` of them are in (or the server stops).
    std::vector<std::string> requests(std::size_t count) const
    {
        std::unique_lock lock(mutex_);
        requestArrived_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_.size() >= count; });
        return requests_;
    }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // A port on which nothing listens.
    static int closedPort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }

private:
    bool waitReadable(int fd)
    {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        while (waitReadable(listener_)) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const std::string request = readRequest(client);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                requestArrived_.notify_all();
            }
            play(client);
            ::close(client);
        }
    }

    std::string readRequest(int client)
    {
        std::string data;
        char buffer[4096];
        std::size_t expected = std::string::npos;
        while (data.size() < expected && waitReadable(client)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos) {
                std::size_t length = 0;
                std::string lower = data.substr(0, end);
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const std::size_t at = lower.find("\r\ncontent-length:");
                if (at != std::string::npos)
                    length = std::stoul(lower.substr(at + 17));
                expected = end + 4 + length;
            }
        }
        return data;
    }

    void play(int client)
    {
        for (const Step& step : script_) {
            if (step.kind == Step::Send) {
                ::send(client, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
            } else if (step.kind == Step::Trickle) {
                for (const char c : step.bytes) {
                    if (stop_ || ::send(client, &c, 1, MSG_NOSIGNAL) != 1)
                        return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
                }
            } else if (step.kind == Step::WaitForGate) {
                std::unique_lock lock(mutex_);
                gateChanged_.wait(lock, [this] { return gateOpen_; });
            } else {
                // Silent until the client gives up (or the server stops).
                char scratch[256];
                while (waitReadable(client) && ::recv(client, scratch, sizeof scratch, 0) > 0) {
                }
            }
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable gateChanged_;
    mutable std::condition_variable requestArrived_;
    bool gateOpen_ = false;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace velkora::testing
