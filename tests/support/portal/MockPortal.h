#pragma once
// A private D-Bus session bus and the stand-in desktop portal (mock_portal.py) on it, each in a
// process of its own that ends with the test. The portal writes every call it receives to a log;
// calls() reads it back in order.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "support/TempDir.h"
#include "support/x11/XServer.h" // spawnWithPipe, stopProcess: plain POSIX

namespace velkora::testing {

// One line from `fd`, or nothing when none comes within `limit`.
inline std::optional<std::string> readLineWithin(int fd, std::chrono::milliseconds limit)
{
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    char c = 0;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0 || read(fd, &c, 1) != 1)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

// A session bus that starts no services of its own accord (see session-bus.conf).
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        int fd = -1;
        pid_ = spawnWithPipe({"dbus-daemon", "--config-file=" VELKORA_TEST_SESSION_BUS_CONF, "--nofork", "--nopidfile", "--print-address=1"},
                             &fd, true);
        const auto line = readLineWithin(fd, std::chrono::seconds(10));
        close(fd);
        if (!line || line->empty()) {
            stopProcess(pid_);
            throw std::runtime_error("dbus-daemon did not start");
        }
        address_ = *line;
    }
    ~PrivateSessionBus() { stopProcess(pid_); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

class MockPortal {
public:
    MockPortal(const std::string& busAddress, const std::string& logFile, const std::vector<std::string>& flags)
        : log_(logFile)
    {
        std::vector<std::string> args{"/usr/bin/python3", VELKORA_MOCK_PORTAL, "--address", busAddress, "--log", logFile};
        args.insert(args.end(), flags.begin(), flags.end());
        pid_ = spawnWithPipe(args, &fd_);
        const auto line = readLineWithin(fd_, std::chrono::seconds(20));
        if (!line || *line != "ready") {
            stopProcess(pid_);
            throw std::runtime_error("the mock portal did not start");
        }
    }
    ~MockPortal()
    {
        stopProcess(pid_);
        close(fd_);
    }
    MockPortal(const MockPortal&) = delete;
    MockPortal& operator=(const MockPortal&) = delete;

    // Every call so far, in the order the portal received them: {"method": ..., "args": [...]}.
    std::vector<QJsonObject> calls() const
    {
        std::vector<QJsonObject> out;
        QFile file(QString::fromStdString(log_));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
        }
        return out;
    }

    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const QJsonObject& call : calls())
            out.push_back(call.value(QStringLiteral("method")).toString().toStdString());
        return out;
    }

    // The calls of one method.
    std::vector<QJsonArray> argsOf(const QString& method) const
    {
        std::vector<QJsonArray> out;
        for (const QJsonObject& call : calls()) {
            if (call.value(QStringLiteral("method")).toString() == method)
                out.push_back(call.value(QStringLiteral("args")).toArray());
        }
        return out;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

} // namespace velkora::testing
