#pragma once
// How a second start hands `--type` or `--toggle` to the running instance: a local stream socket
// that the instance listens on, beside the per-user lock file. Only the same user gets through:
// the socket file is the user's own (mode 0600, in the user's runtime folder where there is one),
// the instance takes a command only from a process of its own user id, and the sender hands one
// only to a listener of its own user id, so a socket planted by someone else in a shared folder
// neither receives commands nor passes for the instance.
//
// One command a connection: the sender writes its name and a newline, the instance answers "ok"
// and a newline as soon as it has taken it, before it carries it out. The sender needs no toolkit:
// it runs before anything else of the program is set up.

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "startup/CommandLine.h"

namespace velkora {

// Where the instance may listen, in order: each per-user lock file of defaultInstanceLockFiles()
// with ".sock" for ".lock". Names too long for a socket address are left out.
std::vector<std::filesystem::path> defaultCommandSocketFiles();

enum class CommandDelivery {
    Delivered,  // the instance took the command
    NoInstance, // nothing of this user listens
    NoAnswer,   // a listener took the connection but did not confirm within the limit
};

// Hands `command` to the first candidate with a listener of this user; waits at most
// `answerLimit` for the confirmation.
CommandDelivery sendInstanceCommand(InstanceCommand command, const std::vector<std::filesystem::path>& candidates,
                                    std::chrono::milliseconds answerLimit = std::chrono::seconds(5));

class CommandListener {
public:
    explicit CommandListener(std::vector<std::filesystem::path> candidates);
    ~CommandListener(); // stops listening and removes the socket file
    CommandListener(const CommandListener&) = delete;
    CommandListener& operator=(const CommandListener&) = delete;

    // Listens on the first candidate that can be had: a free name, or a socket of this user's own
    // that an ended instance left behind (whoever holds the instance lock owns the name). A name
    // held by another user's file is passed over. False when none can be had.
    bool listen();
    // The listening descriptor, readable when a sender waits; -1 while not listening.
    int descriptor() const { return fd_; }
    const std::filesystem::path& socketFile() const { return file_; }

    // Takes one waiting connection and confirms its command. No value when none waits, or when it
    // came from another user or sent no known command within a second (it is then closed unanswered).
    std::optional<InstanceCommand> takeCommand();

private:
    std::vector<std::filesystem::path> candidates_;
    std::filesystem::path file_;
    int fd_ = -1;
};

} // namespace velkora
