/*
 * Tests a Unix-socket channel between program instances: a CommandListener binds the first usable
 * path from its candidates and hands out one command per connection through takeCommand, while
 * sendInstanceCommand tries its candidates in order and reports Delivered, NoInstance or NoAnswer.
 * A send waits for the listener's confirmation, so sends run on another thread while the test
 * polls the listener's descriptor. Raw socket helpers build stale, silent, foreign and garbled
 * peers.
 */
#include "platform/files/CommandChannel.h"

#include <gtest/gtest.h>

#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

// A raw stream socket bound at `file`; listening or not.
int rawSocket(const fs::path& file, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most the buffer size less one, so the zeroed last byte keeps the path terminated;
    // a longer path is cut short.
    std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || (listening && ::listen(fd, 4) != 0))
        throw std::runtime_error("cannot bind " + file.string());
    return fd;
}

// A raw connection to `file` that sends `bytes` and reads what comes back until the other end closes.
std::string exchange(const fs::path& file, const std::string& bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
    std::string answer;
    // Shutting the write side after sending gives the listener end of input, and reading until the
    // listener closes collects whatever answer it gives; a refused connect returns an empty
    // answer.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buffer[64];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

// Waits (generously) until a sender is waiting, then takes its command.
std::optional<InstanceCommand> takeWhenWaiting(CommandListener& listener)
{
    pollfd ready{listener.descriptor(), POLLIN, 0};
    // Polls for up to 30 seconds so a slow sender thread is not mistaken for a missing one; a
    // timeout gives no command.
    if (::poll(&ready, 1, 30000) != 1)
        return std::nullopt;
    return listener.takeCommand();
}

class CommandChannel : public ::testing::TestWithParam<InstanceCommand> {};

TEST_P(CommandChannel, TheListenerTakesTheCommandAndTheSenderHearsSo)
{
    TempDir dir;
    CommandListener listener({dir / "instance.sock"});
    ASSERT_TRUE(listener.listen());
    EXPECT_EQ(testing::permissions(listener.socketFile()), 0600u);

    // The send runs on its own thread because it waits for the listener's confirmation, which
    // comes only when this thread takes the command.
    std::future<CommandDelivery> sent =
        std::async(std::launch::async, [&] { return sendInstanceCommand(GetParam(), {dir / "instance.sock"}); });
    EXPECT_EQ(takeWhenWaiting(listener), GetParam());
    EXPECT_EQ(sent.get(), CommandDelivery::Delivered);
}

INSTANTIATE_TEST_SUITE_P(BothCommands, CommandChannel, ::testing::Values(InstanceCommand::Type, InstanceCommand::Toggle));

TEST(CommandChannel, NothingListeningMeansNoInstance)
{
    TempDir dir;
    // Missing; a plain file; a socket an ended instance left behind; and a name too long for a socket.
    testing::writeBytes(dir / "plain.sock", "x");
    ::close(rawSocket(dir / "stale.sock", true));
    // 120 characters plus the directory exceed what a Unix socket address holds.
    const fs::path tooLong = dir / (std::string(120, 'x') + ".sock");
    // Each candidate fails in its own way and none has a listener, so the sender reports no
    // instance rather than no answer.
    EXPECT_EQ(sendInstanceCommand(InstanceCommand::Type, {dir / "missing.sock", dir / "plain.sock", dir / "stale.sock", tooLong}),
              CommandDelivery::NoInstance);
}

TEST(CommandChannel, TheSenderGoesOnToTheNextCandidate)
{
    TempDir dir;
    ::close(rawSocket(dir / "stale.sock", true));
    CommandListener listener({dir / "live.sock"});
    ASSERT_TRUE(listener.listen());
    std::future<CommandDelivery> sent = std::async(std::launch::async, [&] {
        return sendInstanceCommand(InstanceCommand::Toggle, {dir / "missing.sock", dir / "stale.sock", dir / "live.sock"});
    });
    EXPECT_EQ(takeWhenWaiting(listener), InstanceCommand::Toggle);
    EXPECT_EQ(sent.get(), CommandDelivery::Delivered);
}

TEST(CommandChannel, AListenerThatNeverConfirmsIsNoAnswer)
{
    TempDir dir;
    const int silent = rawSocket(dir / "silent.sock", true);
    // The socket listens but never accepts, so the connection waits in its backlog; after the 200
    // ms limit the sender reports no answer.
    EXPECT_EQ(sendInstanceCommand(InstanceCommand::Type, {dir / "silent.sock"}, 200ms), CommandDelivery::NoAnswer);
    ::close(silent);
}

TEST(CommandListener, TakesOverWhatAnEndedInstanceLeftAndNothingElse)
{
    TempDir dir;
    testing::writeBytes(dir / "plain.sock", "someone's file");
    const int live = rawSocket(dir / "live.sock", true); // an instance that does not share our lock
    ::close(rawSocket(dir / "stale.sock", true));
    {
        CommandListener listener({dir / "plain.sock", dir / "live.sock", dir / "stale.sock"});
        // The plain file and the socket with a live listener are passed over and left as they are;
        // only the stale socket, whose listener is gone, is bound again.
        ASSERT_TRUE(listener.listen());
        EXPECT_EQ(listener.socketFile(), dir / "stale.sock");
        EXPECT_EQ(testing::readBytes(dir / "plain.sock"), "someone's file");
        EXPECT_TRUE(fs::is_socket(dir / "live.sock"));
    }
    EXPECT_FALSE(fs::exists(dir / "stale.sock")) << "the listener removes its socket when it ends";
    EXPECT_TRUE(fs::exists(dir / "plain.sock"));
    EXPECT_TRUE(fs::is_socket(dir / "live.sock"));
    ::close(live);
}

TEST(CommandListener, NoCandidateThatCanBeHad)
{
    TempDir dir;
    testing::writeBytes(dir / "plain.sock", "x");
    // The second path lies under a regular file, so it cannot be created either.
    CommandListener listener({dir / "plain.sock", dir / "plain.sock" / "under-a-file.sock"});
    EXPECT_FALSE(listener.listen());
    EXPECT_EQ(listener.descriptor(), -1);
    EXPECT_EQ(listener.takeCommand(), std::nullopt);
}

struct GarbledCase {
    const char* name;
    std::string sent;
};

class GarbledSender : public ::testing::TestWithParam<GarbledCase> {};

TEST_P(GarbledSender, IsClosedUnansweredAndTheListenerGoesOn)
{
    TempDir dir;
    CommandListener listener({dir / "instance.sock"});
    ASSERT_TRUE(listener.listen());
    std::future<std::string> answer =
        std::async(std::launch::async, [&] { return exchange(dir / "instance.sock", GetParam().sent); });
    // The listener takes the connection, finds no valid command and closes it without a reply, so
    // the raw sender reads nothing.
    EXPECT_EQ(takeWhenWaiting(listener), std::nullopt);
    EXPECT_EQ(answer.get(), "");

    std::future<CommandDelivery> sent =
        std::async(std::launch::async, [&] { return sendInstanceCommand(InstanceCommand::Type, {dir / "instance.sock"}); });
    EXPECT_EQ(takeWhenWaiting(listener), InstanceCommand::Type);
    EXPECT_EQ(sent.get(), CommandDelivery::Delivered);
}

// The cases cover an unknown word, a missing newline, no bytes, a line of 41 bytes and a known
// command followed by an argument; the lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(Senders, GarbledSender,
                         ::testing::Values(GarbledCase{"UnknownCommand", "quit\n"}, GarbledCase{"NoNewline", "type"},
                                           GarbledCase{"Nothing", ""}, GarbledCase{"TooLong", std::string(40, 't') + "\n"},
                                           GarbledCase{"CommandWithArgument", "type now\n"}),
                         [](const ::testing::TestParamInfo<GarbledCase>& c) { return std::string(c.param.name); });

// Another user: a process that drops to an unprivileged uid. Only root can make one.
constexpr uid_t OtherUser = 65534;

pid_t asOtherUser(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group is dropped before the user, since after setuid the process could no longer
        // change its group; a failed drop exits with 100, and _exit keeps the child from running
        // the test program's exit handlers.
        if (::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    return pid;
}

int exitCode(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally gives -1, which never equals the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandChannel, AnotherUserNeitherSendsNorReceives)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777); // a shared folder, as /tmp is

    // Our listener, its file opened to everyone: the other user's command is not taken, and the
    // other user's sender does not take our listener for its instance.
    CommandListener listener({dir / "ours.sock"});
    ASSERT_TRUE(listener.listen());
    ::chmod(listener.socketFile().c_str(), 0666);
    // The file permissions let the other user connect; exit 0 means it got no reply.
    const pid_t raw = asOtherUser([&] { return exchange(dir / "ours.sock", "type\n").empty() ? 0 : 1; });
    EXPECT_EQ(takeWhenWaiting(listener), std::nullopt);
    EXPECT_EQ(exitCode(raw), 0) << "the other user was answered";
    const pid_t sender = asOtherUser([&] {
        return sendInstanceCommand(InstanceCommand::Type, {dir / "ours.sock"}) == CommandDelivery::NoInstance ? 0 : 1;
    });
    EXPECT_EQ(exitCode(sender), 0) << "the other user's sender took our listener for its own instance";

    // The other user's socket in the shared folder: our sender hands it nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Accept blocks until a connection arrives and the test waits for this child, so it ends only
    // once our sender has connected; reading 0 bytes means the sender closed without writing
    // anything.
    const pid_t planted = asOtherUser([&] {
        const int fd = rawSocket(dir / "planted.sock", true);
        ::chmod((dir / "planted.sock").c_str(), 0666);
        (void)!::write(ready[1], "1", 1);
        const int connection = ::accept(fd, nullptr, nullptr);
        char buffer[16];
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        return got > 0 ? 1 : 0; // a command reached the other user
    });
    ::close(ready[1]);
    char c = 0;
    // The parent's write end is closed above, so a child that dies before writing ends this read
    // at 0 instead of blocking; one byte means the planted socket is listening.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(sendInstanceCommand(InstanceCommand::Type, {dir / "planted.sock"}), CommandDelivery::NoInstance);
    EXPECT_EQ(exitCode(planted), 0) << "our command reached the other user's socket";
}

TEST(CommandSocketFiles, LieBesideTheLockFiles)
{
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    const std::vector<fs::path> sockets = defaultCommandSocketFiles();
    ASSERT_FALSE(sockets.empty());
    // The first candidate lies directly in XDG_RUNTIME_DIR; the second carries the effective uid
    // in its name.
    EXPECT_EQ(sockets.front(), dir / "jzyqfhdslinbc.sock");
    EXPECT_EQ(sockets.at(1).filename(), "jzyqfhdslinbc-" + std::to_string(::geteuid()) + ".sock");
}

} // namespace
} // namespace velkora
