/*
 * Carries one command from a second start to the running instance over a local stream socket. The
 * sender tries each candidate file in turn: it connects, checks that the peer has its own user id,
 * writes the command name and a newline, and waits for the confirmation line. The listener binds
 * the first candidate it can take over, reusing a leftover socket of its own user when nothing
 * answers there, and keeps the descriptor non-blocking. listen() must succeed before takeCommand()
 * can return anything. takeCommand() handles one connection per call: it checks the peer, reads
 * one line within a second, and confirms.
 */
#include "platform/files/CommandChannel.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "platform/files/AtomicFile.h"
#include "platform/files/InstanceLock.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The newline belongs to the confirmation; the sender appends it to the line it read before
// comparing.
constexpr std::string_view Confirmation = "ok\n";
// A line is read only while it is shorter than this. A 15-character name plus its newline fits,
// but 16 characters with no newline yield no value.
constexpr std::size_t LongestLine = 16;
// This bounds the listener's wait for a sender that has connected but not yet written.
constexpr std::chrono::milliseconds CommandReadLimit{1000};

bool fitsSocketAddress(const fs::path& file)
{
    // The strict comparison leaves at least one byte of sun_path for the terminating zero, which
    // addressOf relies on.
    return !file.empty() && file.native().size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un addressOf(const fs::path& file)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // There is no terminator to copy, because the zero-initialised struct already holds one; the
    // length was checked by fitsSocketAddress.
    std::memcpy(address.sun_path, file.c_str(), file.native().size());
    return address;
}

// The user id of the process at the other end of a connected socket.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED reports the peer's credentials, which are compared with this process's effective
    // uid; a failed query counts as another user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// Reads until a newline, at most `limit` bytes, until `deadline`. The line without its newline, or
// no value when it did not come complete in time.
std::optional<std::string> readLine(int fd, std::size_t limit, Clock::time_point deadline)
{
    std::string line;
    while (line.size() < limit) {
        // The remaining time is recomputed on every pass, so the whole line shares one deadline
        // rather than each byte getting the full wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        // An interrupted poll is retried, while a timeout (0) or another error gives no value.
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        char c = 0;
        // Reading one byte at a time leaves anything after the newline unread. If poll reported
        // readiness but the read finds nothing (EAGAIN), the loop goes back to poll.
        const ssize_t got = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A result of 0 means the peer closed before sending a newline.
        if (got <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
    return std::nullopt;
}

bool sendAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE. A partial
        // send only advances the text.
        const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A zero-byte send counts as failure so that the loop cannot spin forever.
        if (sent <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Owns one socket descriptor and closes it on destruction. The descriptor is -1 when socket()
// failed, so every user checks get() first.
class Socket {
public:
    explicit Socket(int flags = 0) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over and leaves -1 behind, so the destructor no longer closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Whether something listens at `file` right now.
bool someoneListens(const fs::path& file)
{
    Socket probe;
    const sockaddr_un address = addressOf(file);
    // Any connect failure, such as a missing file or a refused connection, counts as nobody
    // listening. The probe is closed on return.
    return probe.get() >= 0 && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

std::vector<fs::path> defaultCommandSocketFiles()
{
    std::vector<fs::path> sockets;
    // For example, a candidate ending in "x-1000.lock" becomes "x-1000.sock"; names too long for
    // sun_path are dropped.
    for (fs::path file : defaultInstanceLockFiles()) {
        file.replace_extension(".sock");
        if (fitsSocketAddress(file))
            sockets.push_back(std::move(file));
    }
    return sockets;
}

CommandDelivery sendInstanceCommand(InstanceCommand command, const std::vector<fs::path>& candidates,
                                    std::chrono::milliseconds answerLimit)
{
    // This stays NoInstance unless some candidate gets as far as a stalled connect, a failed send
    // or a missing or wrong answer. Those set NoAnswer, and a later candidate can still return
    // Delivered.
    CommandDelivery outcome = CommandDelivery::NoInstance;
    const std::string line = std::string(commandName(command)) + "\n";
    for (const fs::path& file : candidates) {
        if (!fitsSocketAddress(file))
            continue;
        Socket socket;
        if (socket.get() < 0)
            continue;
        // A listener whose queue is full makes connect wait: not longer than the answer.
        timeval limit{};
        // The limit is split into seconds and microseconds, e.g. 1500 ms becomes 1 s and 500000
        // µs.
        limit.tv_sec = static_cast<time_t>(answerLimit.count() / 1000);
        limit.tv_usec = static_cast<suseconds_t>((answerLimit.count() % 1000) * 1000);
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // The deadline is taken before connect, so any time spent connecting comes off the wait
        // for the answer.
        const Clock::time_point deadline = Clock::now() + answerLimit;
        const sockaddr_un address = addressOf(file);
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // These errors are counted as a listener that did not answer. Any other error leaves
            // the outcome as it was.
            if (errno == EAGAIN || errno == EINPROGRESS)
                outcome = CommandDelivery::NoAnswer;
            continue;
        }
        // Someone else's socket in a shared folder is not our instance.
        if (!peerIsThisUser(socket.get()))
            continue;
        if (!sendAll(socket.get(), line)) {
            outcome = CommandDelivery::NoAnswer;
            continue;
        }
        const std::optional<std::string> answer = readLine(socket.get(), LongestLine, deadline);
        // Only an exact "ok" counts. A timeout, a closed connection or any other line marks
        // NoAnswer and moves on to the next candidate.
        if (answer && *answer + "\n" == Confirmation)
            return CommandDelivery::Delivered;
        outcome = CommandDelivery::NoAnswer;
    }
    return outcome;
}

CommandListener::CommandListener(std::vector<fs::path> candidates) : candidates_(std::move(candidates)) {}

CommandListener::~CommandListener()
{
    if (fd_ < 0)
        return;
    // Only the socket this listener made: a file put in its place since is someone else's.
    struct stat own {};
    // The socket file is removed only if the name still holds a socket owned by this effective
    // uid. Any other kind of file, or a file of another owner, stays.
    const bool ours = ::fstat(fd_, &own) == 0;
    ::close(fd_);
    struct stat now {};
    if (ours && ::lstat(file_.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) && now.st_uid == ::geteuid())
        ::unlink(file_.c_str());
}

bool CommandListener::listen()
{
    // A repeated call keeps the socket it already has.
    if (fd_ >= 0)
        return true;
    for (const fs::path& file : candidates_) {
        if (!fitsSocketAddress(file))
            continue;
        struct stat st {};
        // lstat does not follow links, so a link at the name is not a socket and is passed over.
        if (::lstat(file.c_str(), &st) == 0) {
            // Left by an ended instance of ours: the name is free again. A live listener (an
            // instance that does not share our lock) and anything of another user stay.
            if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid() || someoneListens(file))
                continue;
            ::unlink(file.c_str());
        } else if (file.has_parent_path()) {
            (void)createDirectories(file.parent_path(), 0700);
        }
        // The listening socket is non-blocking, so accept4 in takeCommand returns at once when no
        // sender waits.
        Socket socket(SOCK_NONBLOCK);
        if (socket.get() < 0)
            continue;
        const sockaddr_un address = addressOf(file);
        // If another process took the name in the meantime, bind fails and the next candidate is
        // tried.
        if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            continue;
        // Other users get no further than the file's mode; the peer check stands behind it.
        ::chmod(file.c_str(), 0600);
        // On failure the file that was just bound is removed again before moving on.
        if (::listen(socket.get(), 16) != 0) {
            ::unlink(file.c_str());
            continue;
        }
        // Ownership moves out of the Socket; file_ is set only here, so it stays empty until
        // listening succeeds.
        fd_ = socket.release();
        file_ = file;
        return true;
    }
    return false;
}

std::optional<InstanceCommand> CommandListener::takeCommand()
{
    if (fd_ < 0)
        return std::nullopt;
    // If nobody waits, this fails straight away and the call gives no value.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Closes the accepted connection on every return path, answered or not.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (!peerIsThisUser(fd))
        return std::nullopt;
    // One second in total, so a silent sender holds up the caller at most that long.
    const std::optional<std::string> line = readLine(fd, LongestLine, Clock::now() + CommandReadLimit);
    InstanceCommand command{};
    // An unknown name, a timeout or an over-long line closes the connection with no reply.
    if (!line || !commandFromName(*line, command))
        return std::nullopt;
    (void)sendAll(fd, Confirmation);
    return command;
}

} // namespace velkora
