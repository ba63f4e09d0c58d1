#pragma once
// The card database in an SQLite 3 file. Texts are stored as UTF-8 and handed back as GB18030;
// text columns compare without regard to Latin letter case and hold at most 255 characters
// (mb_text excepted). Every write is durable once it has reported success. A file that is not as
// the program left it at its last clean close is checked whole, read-only, before it is used.

#include <optional>

#include "carddata/SqlConnection.h"
#include "platform/sqlite/SoundRecord.h"

struct sqlite3;

namespace velkora {

class SqliteConnection final : public SqlConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool open(const std::string& path) override;
    void close() override;
    bool isOpen() const override;
    bool createEmptyDatabase(const std::string& path) override;
    std::unique_ptr<SqlResult> select(std::string_view sql, const SqlParams& params) override;
    bool execute(std::string_view sql, const SqlParams& params) override;
    bool executeSingleRow(std::string_view sql, const SqlParams& params) override;
    std::string openFailure() const override;

    // Opens the card database at `path` for reading only: nothing in it is changed (beyond putting
    // back a save cut short, as every reader does), and its pages are not checked. False when it
    // is missing or holds no card tables.
    bool openForReading(const std::string& path);

    // Whether the file at path is a sound card database, found by reading it only: a backup that
    // is checked before a restore keeps every byte it had.
    static bool isReadableCardDatabase(const std::string& path);

private:
    bool executeStatement(std::string_view sql, const SqlParams& params);
    // Around every write: whether the file is still as the program itself left it.
    void beforeWrite();
    void afterWrite();

    sqlite3* db_ = nullptr;
    std::string failure_;
    std::string path_;
    std::string dataVersion_;
    // The file's stamp after the program's own last change, while nothing else has touched it
    // since it was found sound; written as its record when the connection closes.
    std::optional<FileStamp> known_;
    bool readOnly_ = false; // opened by openForReading

};

} // namespace velkora
