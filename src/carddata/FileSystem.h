#pragma once
// The files of the run folder as the program's parts see them: sizes, existence, whole-file writes.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkora {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::int64_t fileSize(const std::string& path) const = 0; // -1 when missing
    virtual bool exists(const std::string& path) const = 0;
    virtual void remove(const std::string& path) = 0;
    virtual bool writeFile(const std::string& path, std::string_view bytes) = 0; // atomic replace
    // Deletes what replacements of `path` by a process that has died left behind.
    virtual void removeStaleTemporaries(const std::string& path) = 0;
};

} // namespace velkora
