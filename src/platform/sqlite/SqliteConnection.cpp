#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <cstdlib>

#include "carddata/Text.h"
#include "platform/files/AtomicFile.h"
#include "platform/sqlite/SoundRecord.h"

namespace velkora {
namespace {

// The two tables of the card database. IDs count up from 1 and are never used twice
// (AUTOINCREMENT); the 255-character sizes are counted in characters, as length() counts them.
constexpr std::string_view CardTable =
    "create table mb_data ("
    "ID integer primary key autoincrement,"
    "mb_type text collate nocase check(length(mb_type) <= 255),"
    "mb_account text collate nocase check(length(mb_account) <= 255),"
    "mb_sn text collate nocase check(length(mb_sn) <= 255),"
    "mb_xandy text collate nocase check(length(mb_xandy) <= 255),"
    "mb_text text collate nocase,"
    "mb_letter text collate nocase check(length(mb_letter) <= 255))";
constexpr std::string_view TypeTable = "create table mb_types ("
                                       "ID integer primary key autoincrement,"
                                       "mb_type text collate nocase check(length(mb_type) <= 255))";

// Finding a card by its account looks it up in this index instead of reading the whole table. It
// compares as the column does (without Latin letter case), and rows of equal accounts stay in
// table order, so the first match is the same row as without it.
constexpr const char* AccountIndex = "create index if not exists mb_data_account on mb_data(mb_account)";

// Files the program makes carry this in their header ("VLKR"), so that a database of another
// program is told from ours. Files of earlier builds have none but hold the card table exactly as
// written above.
constexpr int ApplicationId = 0x564C4B52;

// Preparing these fails unless both tables and all their columns are there.
constexpr const char* SchemaProbes[] = {
    "select ID,mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter from mb_data",
    "select ID,mb_type from mb_types",
};

// The first row longer than its column allows, if any: a file written by other means can hold
// one (SQLite does not apply the column checks when it only reads), and a megabyte in a list row
// or a label would hold the window up for seconds. Reads every row, like the page check.
constexpr const char* OverlongCard =
    "select ID, case when length(mb_type) > 255 then 1 when length(mb_account) > 255 then 2"
    " when length(mb_sn) > 255 then 3 when length(mb_xandy) > 255 then 4 else 5 end from mb_data"
    " where length(mb_type) > 255 or length(mb_account) > 255 or length(mb_sn) > 255"
    " or length(mb_xandy) > 255 or length(mb_letter) > 255 limit 1";
constexpr const char* OverlongType = "select ID from mb_types where length(mb_type) > 255 limit 1";

// A lock held by another program is waited for this long before a statement gives up.
constexpr int BusyTimeoutMs = 2000;

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// ASCII is the same in both encodings, and most stored texts are ASCII, so they skip iconv.
std::string toUtf8(std::string_view gb)
{
    return isAscii(gb) ? std::string(gb) : gbToUtf8(gb);
}

std::string fromUtf8(std::string_view utf8)
{
    return isAscii(utf8) ? std::string(utf8) : utf8ToGb(utf8);
}

bool run(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool canPrepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK && stmt != nullptr;
}

std::string firstText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        if (const unsigned char* value = sqlite3_column_text(stmt, 0))
            text.assign(reinterpret_cast<const char*>(value), static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    return text;
}

// Whether the program made this database: its mark in the header, or the card table exactly as
// every build has written it. Another program's database is used as it is made.
bool madeByUs(sqlite3* db)
{
    // SQLite keeps a table's statement as written, but for its first two words in capitals.
    constexpr std::string_view create = "create table ";
    const std::string stored = firstText(db, "select sql from sqlite_schema where type='table' and name='mb_data'");
    return firstText(db, "pragma application_id") == std::to_string(ApplicationId) ||
           (stored.starts_with("CREATE TABLE ") && stored.substr(create.size()) == CardTable.substr(create.size()));
}

// Settings for every connection. synchronous=EXTRA syncs the database at every commit and the
// directory after the journal is deleted, so a write that has reported success survives a crash of
// the process or of the machine. Deleted cards are overwritten with zeros in the file rather than
// left readable in free pages, whatever the library's own default.
// A database the program made keeps the rollback journal, which keeps it one single file (a copy
// of it is a whole database, which backups and compaction rely on), and gets the account index.
// Another program's database keeps its journal mode and its schema as that program made them.
bool configure(sqlite3* db, bool ours)
{
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    if (!run(db, "pragma synchronous=extra") || !run(db, "pragma secure_delete=on"))
        return false;
    return !ours || (run(db, "pragma journal_mode=delete") && run(db, AccountIndex));
}

// In write-ahead-log mode a save lands in the "-wal" file first; moving it into the database file
// at once keeps that file whole, for a backup copied while the store is open.
void settleWriteAheadLog(sqlite3* db)
{
    if (firstText(db, "pragma journal_mode") == "wal")
        run(db, "pragma wal_checkpoint(truncate)");
}

// A connection that must not run functions through a file's schema or corrupt it through writable
// schema tricks: every file we open may come from elsewhere (a restored backup, a hand-made file).
void harden(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

sqlite3_stmt* prepare(sqlite3* db, std::string_view sql, const SqlParams& params)
{
    if (db == nullptr)
        return nullptr;
    const std::string text = toUtf8(sql);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()) + 1, &stmt, nullptr) != SQLITE_OK ||
        stmt == nullptr) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(params.size())) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite's length() and every C caller stop at a zero byte, so such a value would slip past
        // the column sizes and read back cut short.
        if (params[i].find('\0') != std::string_view::npos) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        const std::string value = toUtf8(params[i]);
        if (sqlite3_bind_text64(stmt, static_cast<int>(i) + 1, value.data(), value.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

class SqliteResult final : public SqlResult {
public:
    explicit SqliteResult(sqlite3_stmt* stmt) : stmt_(stmt), columns_(sqlite3_column_count(stmt)) {}
    ~SqliteResult() override { sqlite3_finalize(stmt_); }
    SqliteResult(const SqliteResult&) = delete;
    SqliteResult& operator=(const SqliteResult&) = delete;

    bool next() override
    {
        if (ended_)
            return false;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        ended_ = true;
        failed_ = rc != SQLITE_DONE;
        return false;
    }

    bool failed() const override { return failed_; }

    int columnIndex(std::string_view name) const override
    {
        for (int i = 0; i < columns_; ++i) {
            const char* column = sqlite3_column_name(stmt_, i);
            if (column != nullptr && std::string_view(column).size() == name.size() &&
                sqlite3_strnicmp(column, name.data(), static_cast<int>(name.size())) == 0)
                return i;
        }
        return -1;
    }

    std::optional<std::string> text(int column) const override
    {
        if (ended_ || column < 0 || column >= columns_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL)
            return std::nullopt;
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        if (data == nullptr)
            return std::string{};
        try {
            return fromUtf8(std::string_view(data, static_cast<std::size_t>(size)));
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    sqlite3_stmt* stmt_;
    int columns_;
    bool ended_ = false;
    bool failed_ = false;
};

bool syncFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Builds the empty tables in the fresh file `file` and makes them durable.
bool buildSchema(const std::string& file)
{
    sqlite3* db = nullptr;
    bool built = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
                 run(db, "pragma synchronous=full") &&
                 run(db, ("pragma application_id=" + std::to_string(ApplicationId)).c_str()) && run(db, "begin") &&
                 run(db, std::string(CardTable).append(";").append(TypeTable).append(";").c_str()) &&
                 run(db, AccountIndex) && run(db, "commit");
    built = sqlite3_close(db) == SQLITE_OK && built;
    return built && syncFile(file, O_RDONLY);
}

// File names are shown as the file system holds them: UTF-8 on a Linux desktop.
std::string shown(const std::string& path)
{
    return utf8ToGb(path);
}

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the engine refused a file, for the user; `code` is SQLite's (extended) result code.
std::string describeFailure(const std::string& path, int code)
{
    const std::string name = shown(path);
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return VK_TEXT("数据库文件正被其他程序锁定：") + name;
    case SQLITE_NOTADB:
    case SQLITE_ERROR:
        return VK_TEXT("这个文件不是密保卡数据库：") + name;
    case SQLITE_CORRUPT:
        return VK_TEXT("数据库文件已损坏：") + name;
    case SQLITE_FULL:
        return VK_TEXT("磁盘已满，无法使用数据库文件：") + name;
    case SQLITE_IOERR:
        return VK_TEXT("读写数据库文件时出错：") + name;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return VK_TEXT("无法以读写方式打开数据库文件：") + name;
    default:
        return VK_TEXT("无法打开数据库文件：") + name + " (" + sqlite3_errstr(code) + ")";
    }
}

// What keeps the file at `path` from being used at all, read before the engine sees it: nothing
// there, a link to nothing, no regular file, or permissions that allow no saving.
std::string problemWithFile(const std::string& path)
{
    const std::string name = shown(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == EACCES)
            return VK_TEXT("没有进入数据库所在文件夹的权限：") + shown(directoryOf(path));
        return VK_TEXT("数据库文件不存在：") + name;
    }
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
        // A link whose file is gone, or is on a drive that is not mounted now: never replaced.
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return VK_TEXT("数据库文件是一个链接，它指向的文件不存在（所在的磁盘也许没有接入）：") + name + " -> " +
               shown(target);
    }
    if (!S_ISREG(st.st_mode))
        return VK_TEXT("数据库不是一个普通文件：") + name;
    if (::access(path.c_str(), R_OK) != 0)
        return VK_TEXT("没有读取数据库文件的权限（权限为 ") + modeText(st.st_mode) + VK_TEXT("）：") + name;
    // Every save writes its journal beside the file the path leads to.
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string dir = directoryOf(real != nullptr ? std::string(real) : path);
    std::free(real);
    // A file system mounted read-only refuses every write whatever the permissions say, so it is
    // named as the cause rather than the file's or the folder's mode.
    const auto readOnlyFileSystem = [&] {
        return VK_TEXT("数据库所在的文件系统是以只读方式挂载的，无法保存：") + shown(dir);
    };
    if (::access(path.c_str(), W_OK) != 0) {
        if (errno == EROFS)
            return readOnlyFileSystem();
        return VK_TEXT("数据库文件是只读的，没有写入的权限（权限为 ") + modeText(st.st_mode) + VK_TEXT("）：") + name;
    }
    struct stat dirStat {};
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        if (errno == EROFS)
            return readOnlyFileSystem();
        const std::string mode = ::stat(dir.c_str(), &dirStat) == 0 ? modeText(dirStat.st_mode) : "?";
        return VK_TEXT("没有在数据库所在文件夹中写入的权限，无法保存（权限为 ") + mode + VK_TEXT("）：") + shown(dir);
    }
    return {};
}

// "file:" URI of `path` that opens it as a file nobody changes: no lock, no journal, no WAL.
std::string immutableUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            uri += escaped;
        }
    }
    return uri + "?immutable=1";
}

// The first row of "pragma integrity_check" is "ok" for a sound file. Beyond the pages, it reads
// every row against the account index, so a garbled row shows too.
bool soundFile(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "pragma integrity_check(1)", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const unsigned char* first = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
    const bool ok = first != nullptr && std::string_view(reinterpret_cast<const char*>(first)) == "ok";
    sqlite3_finalize(stmt);
    return ok;
}

// Names the first card (or card type) with a text longer than its column, or nothing.
std::string overlongRow(sqlite3* db, const std::string& path)
{
    static const char* const columns[] = {"密保类型", "密保帐号", "密保卡序列号", "坐标方向", "坐标字母串"};
    sqlite3_stmt* stmt = nullptr;
    std::string problem;
    if (sqlite3_prepare_v2(db, OverlongCard, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const int column = std::clamp(sqlite3_column_int(stmt, 1), 1, 5) - 1;
        problem = VK_TEXT("数据库中 ID 为 ") + std::to_string(sqlite3_column_int64(stmt, 0)) + VK_TEXT(" 的密保卡的") +
                  utf8ToGb(columns[column]) + VK_TEXT("超过 255 个字符，数据库不能使用：") + shown(path);
    }
    sqlite3_finalize(stmt);
    if (!problem.empty())
        return problem;
    if (sqlite3_prepare_v2(db, OverlongType, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        problem = VK_TEXT("数据库中 ID 为 ") + std::to_string(sqlite3_column_int64(stmt, 0)) +
                  VK_TEXT(" 的密保类型名称超过 255 个字符，数据库不能使用：") + shown(path);
    sqlite3_finalize(stmt);
    return problem;
}

// A connection that only reads the file at `path`, holding both card tables; nullptr, with
// `code` set to the engine's reason, when there is none.
sqlite3* openReadOnly(const std::string& path, int& code, bool mayRecover = true)
{
    // Without a journal or WAL file beside it, the file alone is the whole database, and it is read
    // as unchangeable: a reader of a database in WAL mode would otherwise leave WAL files behind.
    // With one, the engine must see it (a save cut short, another program at work) and is asked
    // for nothing but reading.
    std::error_code ec;
    const bool companion = std::filesystem::exists(path + "-journal", ec) || std::filesystem::exists(path + "-wal", ec);
    sqlite3* db = nullptr;
    const int rc = companion
                       ? sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
                       : sqlite3_open_v2(immutableUri(path).c_str(), &db,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        code = rc;
        return nullptr;
    }
    harden(db);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    if (!canPrepare(db, SchemaProbes[0]) || !canPrepare(db, SchemaProbes[1])) {
        code = sqlite3_extended_errcode(db);
        sqlite3_close(db);
        if (code == SQLITE_READONLY_ROLLBACK && mayRecover) {
            // A writer died in the middle of a save and left its journal: a read-write connection
            // puts the file back as it was before that save, as any reader of it would.
            sqlite3* recover = nullptr;
            if (sqlite3_open_v2(path.c_str(), &recover, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
                SQLITE_OK) {
                harden(recover);
                sqlite3_busy_timeout(recover, BusyTimeoutMs);
                run(recover, "pragma schema_version");
            }
            sqlite3_close(recover);
            return openReadOnly(path, code, false);
        }
        return nullptr;
    }
    return db;
}

// Reads the file through a read-only connection: it must hold both card tables and pass the
// engine's check of its pages. Returns why not, or nothing.
std::string checkContent(const std::string& path)
{
    int code = SQLITE_OK;
    sqlite3* db = openReadOnly(path, code);
    if (db == nullptr)
        return describeFailure(path, code);
    // The two reads of the check go side by side, each on a connection of its own: every page's
    // soundness here, every row's sizes on a second thread. The second read is the shorter, so the
    // check takes about as long as the engine's own.
    std::optional<std::string> overlong;
    std::thread sizes;
    try {
        sizes = std::thread([&path, &overlong] {
            int secondCode = SQLITE_OK;
            if (sqlite3* second = openReadOnly(path, secondCode, false)) {
                overlong = overlongRow(second, path);
                sqlite3_close(second);
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the rows are read after the pages, below.
    }
    const bool sound = soundFile(db);
    if (sizes.joinable())
        sizes.join();
    std::string problem;
    if (!sound)
        problem = VK_TEXT("数据库文件已损坏（完整性检查未通过）：") + shown(path);
    else
        problem = overlong ? *overlong : overlongRow(db, path);
    sqlite3_close(db);
    return problem;
}

} // namespace

SqliteConnection::~SqliteConnection()
{
    close();
}

bool SqliteConnection::open(const std::string& path)
{
    close();
    failure_.clear();
    try {
        // What a writer killed part-way left beside the file (a half-made new database) goes first.
        removeStaleTemporaries(path);
        if (const std::string problem = problemWithFile(path); !problem.empty()) {
            failure_ = problem;
            return false;
        }
        // The file is read, read-only, before anything is changed in it: another program's database
        // in WAL mode keeps its mode and its WAL file, and a damaged file is not written to. A file
        // that is still as this program left it when it last closed it cleanly needs no reading of
        // every page: only the program itself has written it since it was last found sound.
        std::optional<FileStamp> known;
        if (knownSound(path)) {
            known = stampOf(path);
        } else {
            const std::optional<FileStamp> before = stampOf(path);
            if (const std::string problem = checkContent(path); !problem.empty()) {
                failure_ = problem;
                return false;
            }
            // Changed while it was being read: used, but not remembered as sound.
            if (before == stampOf(path))
                known = before;
        }
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a missing file fails instead of becoming an empty database.
        const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK)
            harden(db);
        // A file the process may not write would open for reading only, and every save would fail.
        if (rc != SQLITE_OK || sqlite3_db_readonly(db, "main") != 0 || !canPrepare(db, SchemaProbes[0]) ||
            !canPrepare(db, SchemaProbes[1]) || !configure(db, madeByUs(db))) {
            failure_ = describeFailure(path, db != nullptr ? sqlite3_extended_errcode(db) : rc);
            sqlite3_close(db);
            return false;
        }
        db_ = db;
        path_ = path;
        dataVersion_ = firstText(db, "pragma data_version");
        // Setting the database up may have written to it (the journal mode, the index).
        known_ = known ? stampOf(path) : std::nullopt;
        return true;
    } catch (...) {
        return false;
    }
}

bool SqliteConnection::isReadableCardDatabase(const std::string& path)
{
    try {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0 &&
               checkContent(path).empty();
    } catch (...) {
        return false;
    }
}

bool SqliteConnection::openForReading(const std::string& path)
{
    close();
    failure_.clear();
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
            return false;
        int code = SQLITE_OK;
        db_ = openReadOnly(path, code);
        readOnly_ = db_ != nullptr;
        return readOnly_;
    } catch (...) {
        return false;
    }
}

std::string SqliteConnection::openFailure() const
{
    return failure_;
}

void SqliteConnection::close()
{
    if (db_ == nullptr)
        return;
    // Another program that wrote through SQLite changed the data version; one that wrote the bytes
    // changed the file's stamp.
    const bool othersWrote = firstText(db_, "pragma data_version") != dataVersion_;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // A connection that only read says nothing about the file's soundness either way.
    if (std::exchange(readOnly_, false))
        return;
    try {
        if (known_ && !othersWrote && stampOf(path_) == known_)
            rememberSound(path_, *known_);
        else
            forgetSound(path_);
    } catch (...) {
    }
    known_.reset();
}

void SqliteConnection::beforeWrite()
{
    if (known_ && stampOf(path_) != known_)
        known_.reset();
}

void SqliteConnection::afterWrite()
{
    settleWriteAheadLog(db_);
    if (known_)
        known_ = stampOf(path_);
}

bool SqliteConnection::isOpen() const
{
    return db_ != nullptr;
}

bool SqliteConnection::createEmptyDatabase(const std::string& path)
{
    try {
        // The new file is made whole beside the target and then renamed over it, so the target is
        // either the old file or the complete new one, whenever the process stops.
        // A link in the place of the database leads to the user's real file, perhaps on a drive that
        // is not mounted now: it is never replaced by an empty database.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return false;
        removeStaleTemporaries(path);
        const std::string temp = temporaryPathBeside(path).string();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        const bool done = buildSchema(temp) && ::rename(temp.c_str(), path.c_str()) == 0;
        if (!done) {
            ::unlink(temp.c_str());
            ::unlink((temp + "-journal").c_str());
            return false;
        }
        // The rename itself must reach the disk for the new file to be there after a power loss.
        return syncFile(directoryOf(path), O_RDONLY | O_DIRECTORY);
    } catch (...) {
        return false;
    }
}

std::unique_ptr<SqlResult> SqliteConnection::select(std::string_view sql, const SqlParams& params)
{
    try {
        sqlite3_stmt* stmt = prepare(db_, sql, params);
        if (stmt == nullptr)
            return nullptr;
        try {
            return std::make_unique<SqliteResult>(stmt);
        } catch (...) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

bool SqliteConnection::execute(std::string_view sql, const SqlParams& params)
{
    if (db_ == nullptr)
        return false;
    beforeWrite();
    const bool done = executeStatement(sql, params);
    afterWrite();
    return done;
}

bool SqliteConnection::executeStatement(std::string_view sql, const SqlParams& params)
{
    try {
        sqlite3_stmt* stmt = prepare(db_, sql, params);
        if (stmt == nullptr)
            return false;
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        const int finalRc = sqlite3_finalize(stmt);
        return rc == SQLITE_DONE && finalRc == SQLITE_OK;
    } catch (...) {
        return false;
    }
}

bool SqliteConnection::executeSingleRow(std::string_view sql, const SqlParams& params)
{
    if (db_ == nullptr)
        return false;
    beforeWrite();
    bool done = false;
    if (run(db_, "savepoint single_row")) {
        const bool ran = executeStatement(sql, params);
        if (ran && sqlite3_changes64(db_) <= 1) {
            done = run(db_, "release single_row");
        } else {
            run(db_, "rollback to single_row");
            run(db_, "release single_row");
        }
    }
    afterWrite();
    return done;
}

} // namespace velkora
