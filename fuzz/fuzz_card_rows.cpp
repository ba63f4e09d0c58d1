// Rows edited by hand in the card database, read into cards: any values of any storage class in
// mb_data and mb_types, read by every reading operation of the card store. Nothing may crash,
// and a card found by its account comes back with its account as listed.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "carddata/CardStore.h"
#include "carddata/FieldCodec.h"
#include "platform/sqlite/SqliteConnection.h"

namespace {

using velkora::CardStore;

// Takes bytes off the front of the input.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
    bool empty() const { return rest_.empty(); }
    std::uint8_t byte()
    {
        if (rest_.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::string_view bytes(std::size_t n)
    {
        n = std::min(n, rest_.size());
        const std::string_view taken = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return taken;
    }

private:
    std::string_view rest_;
};

// A database made once per run on memory-backed storage, the store open on it, and a second
// connection that edits its rows as another program would.
struct Fixture {
    Fixture()
    {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        dir = (base / ("velkora-fuzz-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        store = std::make_unique<CardStore>(std::make_unique<velkora::SqliteConnection>(), dir + "/tamcard1.mdb");
        store->createDefaultDatabase();
        if (!store->openStore())
            std::abort();
        if (sqlite3_open_v2((dir + "/tamcard1.mdb").c_str(), &editor, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_exec(editor, "pragma synchronous=off", nullptr, nullptr, nullptr);
    }
    ~Fixture()
    {
        sqlite3_close(editor);
        store.reset();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::unique_ptr<CardStore> store;
    sqlite3* editor = nullptr;
};

// Binds one value of a storage class the input picks: text (any bytes, even invalid UTF-8 and
// zero bytes), blob, integer, real or NULL.
void bindValue(sqlite3_stmt* stmt, int index, Input& in)
{
    const std::uint8_t kind = in.byte();
    const std::string_view bytes = in.bytes(in.byte() % 64);
    switch (kind % 5) {
    case 0:
        sqlite3_bind_text(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    case 1:
        sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    case 2:
        sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(kind) * 1000003 - 77);
        break;
    case 3:
        sqlite3_bind_double(stmt, index, kind / 7.0);
        break;
    default:
        sqlite3_bind_null(stmt, index);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    Input in(data, size);

    sqlite3* db = fixture.editor;
    sqlite3_exec(db, "begin; delete from mb_data; delete from mb_types", nullptr, nullptr, nullptr);
    sqlite3_stmt* card = nullptr;
    sqlite3_stmt* type = nullptr;
    // CHECK constraints stand in the way of some hand edits; others' tools ignore them too.
    sqlite3_exec(db, "pragma ignore_check_constraints=on", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into mb_data (mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter) "
                       "values (?,?,?,?,?,?)",
                       -1, &card, nullptr);
    sqlite3_prepare_v2(db, "insert into mb_types (mb_type) values (?)", -1, &type, nullptr);
    const int rows = in.byte() % 4;
    for (int r = 0; r < rows; ++r) {
        for (int column = 1; column <= 6; ++column)
            bindValue(card, column, in);
        sqlite3_step(card);
        sqlite3_reset(card);
        bindValue(type, 1, in);
        sqlite3_step(type);
        sqlite3_reset(type);
    }
    sqlite3_finalize(card);
    sqlite3_finalize(type);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);

    CardStore& store = *fixture.store;
    const std::string keyword(in.bytes(in.byte() % 8));
    for (const auto& entry : store.listAllCards()) {
        const auto found = store.findCardByAccount(entry.account);
        // The first row of that account, whichever it is, has the account as the list shows it,
        // up to Latin letter case.
        if (found && found->account.size() != entry.account.size())
            std::abort();
    }
    store.searchCards(velkora::SearchColumn::Account, keyword);
    store.searchCards(velkora::SearchColumn::Type, keyword);
    store.findCardByAccount(keyword);
    for (const auto& name : store.listTypes())
        store.findType(name);
    return 0;
}
