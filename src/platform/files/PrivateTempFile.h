#pragma once
// Files of this user's own in a temporary directory that no other user can write into: the
// runtime directory ($XDG_RUNTIME_DIR) when it is a private directory of this user, else a
// directory "velkora-<uid>" with mode 0700 in the system's temporary directory. A shared /tmp is
// never written into directly, and no link is ever followed, so nobody can plant a link there
// that makes the program overwrite another file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "online/UpdateCheck.h"

namespace velkora {

// The directory, created when needed; no value when no directory of this user's own can be had
// (a stranger's directory or a link in its place is not used).
std::optional<std::filesystem::path> privateTempDirectory();

// Replaces `file` by one holding `bytes` (mode 0600): written next to it and renamed over it, so a
// link in its place is replaced, never followed.
bool writePrivateFile(const std::filesystem::path& file, std::string_view bytes);
// The whole file; no value when it is missing, unreadable or a link.
std::optional<std::string> readPrivateFile(const std::filesystem::path& file);

// The downloaded update description, "mbupdate.ini" in the private temporary directory.
class TempDescriptionFile final : public UpdateDescriptionFile {
public:
    bool write(std::string_view bytes) override;
    std::optional<std::string> read() const override;
};

} // namespace velkora
