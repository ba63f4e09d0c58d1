#include "platform/files/IniSettings.h"

#include <sys/stat.h>

#include "platform/files/AtomicFile.h"
#include "carddata/IniProfile.h"

namespace velkora {
namespace {

// A file without any write permission bit was made read-only on purpose; the atomic replacement
// would go through regardless (it needs only the directory), so it is asked here. The bits are
// read rather than access(), which lets root write anything.
bool isWriteProtected(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

} // namespace

IniSettings::IniSettings(std::filesystem::path file) : file_(std::move(file)) {}

std::string IniSettings::read(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    FileBytes contents = readFileBytes(file_);
    if (contents.status != FileReadStatus::Ok)
        contents.bytes.clear();
    return readProfileString(contents.bytes, section, key, defaultValue);
}

void IniSettings::write(std::string_view section, std::string_view key, std::string_view value)
{
    const FileBytes contents = readFileBytes(file_);
    if (contents.status == FileReadStatus::Failed || isWriteProtected(file_))
        return;
    replaceFileAtomically(file_, writeProfileString(contents.bytes, section, key, value));
}

} // namespace velkora
