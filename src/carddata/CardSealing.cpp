#include "carddata/CardSealing.h"

#include <utility>
#include <vector>

#include "carddata/CardStore.h"
#include "carddata/FieldCodec.h"
#include "carddata/SqlConnection.h"

namespace velkora {
namespace sealing {
namespace {

// At most one row; absent (or empty) in a database whose cards are in the keyless form.
constexpr const char* KeyTable = "create table if not exists mb_seal (ID integer primary key check(ID = 1),"
                                 "mb_kdf text,mb_key text,mb_keyid text,mb_record text)";

// Cards are converted this many at a time, so that a large database is never read into memory whole.
constexpr const char* FirstBatch = "select ID,mb_sn,mb_text from mb_data order by ID limit 1000";
constexpr const char* NextBatch = "select ID,mb_sn,mb_text from mb_data where ID>? order by ID limit 1000";
// A NULL value (a row made outside the program) stays NULL: it reads as empty in either form.
constexpr const char* UpdateSecrets = "update mb_data set mb_sn=case when mb_sn is null then null else ? end,"
                                      "mb_text=case when mb_text is null then null else ? end where ID=?";

std::string textOf(const SqlResult& result, int column)
{
    return result.text(column).value_or(std::string{});
}

struct Secrets {
    std::string id;
    std::optional<std::string> serial;
    std::optional<std::string> grid;
};

// What a conversion makes of one stored value of a card; no value: the card cannot be converted.
using Convert = std::function<std::optional<std::string>(const std::string& id, std::string_view column,
                                                         const std::string& stored)>;

// Rewrites mb_sn and mb_text of every card with what `convert` makes of them. False as soon as a
// value cannot be converted or a statement fails; the caller's transaction then undoes it all.
bool convertRows(SqlConnection& connection, const Convert& convert)
{
    std::string last;
    for (bool first = true;; first = false) {
        std::vector<Secrets> batch;
        auto result = first ? connection.select(FirstBatch, {}) : connection.select(NextBatch, {last});
        if (!result)
            return false;
        const int id = result->columnIndex("ID");
        const int serial = result->columnIndex("mb_sn");
        const int grid = result->columnIndex("mb_text");
        while (result->next())
            batch.push_back({textOf(*result, id), result->text(serial), result->text(grid)});
        if (result->failed())
            return false;
        result.reset();
        if (batch.empty())
            return true;
        for (const Secrets& card : batch) {
            std::optional<std::string> serialNew, gridNew;
            if (card.serial && !(serialNew = convert(card.id, "mb_sn", *card.serial)))
                return false;
            if (card.grid && !(gridNew = convert(card.id, "mb_text", *card.grid)))
                return false;
            if (!connection.execute(UpdateSecrets, {serialNew.value_or(""), gridNew.value_or(""), card.id}))
                return false;
        }
        last = batch.back().id;
    }
}

bool storeRow(SqlConnection& connection, const KeyRow& row)
{
    return connection.execute(KeyTable, {}) && connection.execute("delete from mb_seal", {}) &&
           connection.execute("insert into mb_seal (ID,mb_kdf,mb_key,mb_keyid,mb_record) values (1,?,?,?,?)",
                              {row.derivation, row.wrappedKey, row.keyId, row.record});
}

} // namespace

std::optional<KeyRow> readKeyRow(SqlConnection& connection)
{
    // A database without the table (every database before a password was first set) is keyless.
    auto result = connection.select("select * from mb_seal", {});
    if (!result || !result->next())
        return std::nullopt;
    return KeyRow{textOf(*result, result->columnIndex("mb_kdf")), textOf(*result, result->columnIndex("mb_key")),
                  textOf(*result, result->columnIndex("mb_keyid")), textOf(*result, result->columnIndex("mb_record"))};
}

bool inTransaction(SqlConnection& connection, const std::function<bool()>& work)
{
    if (!connection.execute("savepoint velkora_sealing", {}))
        return false;
    if (work() && connection.execute("release velkora_sealing", {}))
        return true;
    connection.execute("rollback to velkora_sealing", {});
    connection.execute("release velkora_sealing", {});
    return false;
}

} // namespace sealing

namespace {

std::string contextOf(std::string_view id, std::string_view column)
{
    std::string context(id);
    context += '/';
    context += column;
    return context;
}

// An empty stored value is the empty text in both forms (a sealed value is never empty).
std::optional<std::string> openValue(SealCrypto& crypto, const SealKey& key, const std::string& id,
                                     std::string_view column, const std::string& stored)
{
    if (stored.empty())
        return std::string();
    return crypto.open(key, stored, contextOf(id, column));
}

std::optional<std::string> sealValue(SealCrypto& crypto, const SealKey& key, const std::string& id,
                                     std::string_view column, std::string_view plain)
{
    std::string sealed = crypto.seal(key, plain, contextOf(id, column));
    if (sealed.empty())
        return std::nullopt;
    return sealed;
}

// Keyless cards sealed under `key`, with `row` stored beside them.
bool sealRows(SqlConnection& connection, SealCrypto& crypto, const SealKey& key, const KeyRow& row)
{
    return sealing::storeRow(connection, row) &&
           sealing::convertRows(connection, [&](const std::string& id, std::string_view column, const std::string& stored) {
               return sealValue(crypto, key, id, column, decodeField(stored));
           });
}

// A sealed value as plain text for a conversion. One that does not open (changed or copied from
// another card outside the program) reads as empty in the program already; it is converted as
// such rather than keeping every other card from being converted.
std::string plainOf(SealCrypto& crypto, const SealKey& key, const std::string& id, std::string_view column,
                    const std::string& stored)
{
    return openValue(crypto, key, id, column, stored).value_or(std::string());
}

// Sealed cards back in the keyless form, the key row gone.
bool unsealRows(SqlConnection& connection, SealCrypto& crypto, const SealKey& key)
{
    return sealing::convertRows(connection,
                                [&](const std::string& id, std::string_view column, const std::string& stored)
                                    -> std::optional<std::string> {
                                    return encodeField(plainOf(crypto, key, id, column, stored));
                                }) &&
           connection.execute("drop table mb_seal", {});
}

// Cards sealed under `from` sealed again under `to`.
bool resealRows(SqlConnection& connection, SealCrypto& crypto, const SealKey& from, const SealKey& to)
{
    return sealing::convertRows(connection,
                                [&](const std::string& id, std::string_view column, const std::string& stored) {
                                    return sealValue(crypto, to, id, column, plainOf(crypto, from, id, column, stored));
                                });
}

} // namespace

CardSealing::CardSealing(SealCrypto& crypto, DatabaseCopies& copies, CardStore& store)
    : crypto_(crypto), copies_(copies), store_(store)
{
    store_.useSealing(this);
}

CardSealing::~CardSealing()
{
    store_.useSealing(nullptr);
}

std::optional<KeyRow> CardSealing::makeRow(const SealKey& key, std::string_view typed, std::string_view record)
{
    KeyRow row;
    row.derivation = crypto_.newKeyDerivation();
    const std::unique_ptr<SealKey> wrapping = crypto_.deriveKey(row.derivation, typed);
    if (!wrapping)
        return std::nullopt;
    row.wrappedKey = crypto_.wrapKey(*wrapping, key);
    row.keyId = crypto_.keyId(key);
    row.record = record;
    if (row.derivation.empty() || row.wrappedKey.empty() || row.keyId.empty())
        return std::nullopt;
    return row;
}

std::unique_ptr<SealKey> CardSealing::openRow(const KeyRow& row, std::string_view typed)
{
    const std::unique_ptr<SealKey> wrapping = crypto_.deriveKey(row.derivation, typed);
    if (!wrapping)
        return nullptr;
    std::unique_ptr<SealKey> key = crypto_.unwrapKey(*wrapping, row.wrappedKey);
    if (!key || crypto_.keyId(*key) != row.keyId)
        return nullptr;
    return key;
}

std::optional<KeyRow> CardSealing::keyRowOfFile(const std::string& path)
{
    const std::unique_ptr<SqlConnection> connection = copies_.openForReading(path);
    if (!connection)
        return std::nullopt;
    return sealing::readKeyRow(*connection);
}

void CardSealing::storeOpened(SqlConnection& connection)
{
    fileRow_.reset();
    backupKey_.reset();
    if (const std::optional<KeyRow> row = sealing::readKeyRow(connection)) {
        sealedNow_ = true;
        // Sealed under another key than the one held (which cannot happen through the program
        // itself): nothing of them can be shown.
        if (key_ && crypto_.keyId(*key_) != row->keyId)
            key_.reset();
        row_ = *row;
    } else {
        // A password is set over cards in the keyless form (an older database, a restored
        // backup made before the password): they are sealed now.
        sealedNow_ = key_ && sealing::inTransaction(connection, [&] { return sealRows(connection, crypto_, *key_, row_); });
    }
    if (canOpen())
        sealKeylessBackup();
}

void CardSealing::sealKeylessBackup()
{
    // A backup made before the password was set: it is sealed like the database. One sealed under
    // this key or a key of its own is left as it is.
    const std::string backup = store_.databasePath() + ".bak";
    {
        const std::unique_ptr<SqlConnection> connection = copies_.openForReading(backup);
        if (!connection || sealing::readKeyRow(*connection))
            return;
    }
    (void)copies_.replaceWithChangedCopy(backup, backup, [this](SqlConnection& connection) {
        return sealing::inTransaction(connection, [&] { return sealRows(connection, crypto_, *key_, row_); });
    });
}

std::string CardSealing::sealField(std::string_view id, std::string_view column, std::string_view plain)
{
    if (!canOpen())
        return {};
    return sealValue(crypto_, *key_, std::string(id), column, plain).value_or(std::string());
}

std::optional<std::string> CardSealing::openField(std::string_view id, std::string_view column, std::string_view sealed)
{
    if (!canOpen())
        return std::nullopt;
    return openValue(crypto_, *key_, std::string(id), column, std::string(sealed));
}

void CardSealing::forgetKeys()
{
    key_.reset();
    backupKey_.reset();
}

bool CardSealing::cardsSealed()
{
    if (store_.isOpen())
        return sealedNow_;
    fileRow_ = keyRowOfFile(store_.databasePath());
    return fileRow_.has_value();
}

bool CardSealing::unlock(std::string_view typed)
{
    std::optional<KeyRow> row;
    if (store_.isOpen()) {
        if (sealedNow_)
            row = row_;
    } else {
        row = fileRow_;
    }
    if (!row)
        return false;
    std::unique_ptr<SealKey> key = openRow(*row, typed);
    if (!key)
        return false;
    key_ = std::move(key);
    row_ = *row;
    return true;
}

std::string CardSealing::keptRecord() const
{
    if (store_.isOpen())
        return sealedNow_ ? row_.record : std::string();
    return fileRow_ ? fileRow_->record : std::string();
}

bool CardSealing::newKey(std::string_view typed, std::string_view record, std::unique_ptr<SealKey>& key, KeyRow& row)
{
    key = crypto_.newDataKey();
    std::optional<KeyRow> made;
    if (key)
        made = makeRow(*key, typed, record);
    if (made)
        row = std::move(*made);
    return made.has_value();
}

bool CardSealing::sealWhenOpened(std::string_view typed, std::string_view record)
{
    return newKey(typed, record, key_, row_);
}

bool CardSealing::setPassword(std::string_view typed, std::string_view record, const std::function<bool()>& beforeCommit)
{
    std::unique_ptr<SealKey> key;
    KeyRow row;
    if (!store_.isOpen() || sealedNow_ || !newKey(typed, record, key, row))
        return false;
    if (!store_.inTransaction([&](SqlConnection& connection) {
            return sealRows(connection, crypto_, *key, row) && beforeCommit();
        }))
        return false;
    key_ = std::move(key);
    row_ = std::move(row);
    sealedNow_ = true;
    sealKeylessBackup();
    return true;
}

bool CardSealing::changePassword(std::string_view typed, std::string_view record,
                                 const std::function<bool()>& beforeCommit)
{
    // The data key stays; only its wrapping changes. No card is rewritten.
    if (!store_.isOpen() || !canOpen())
        return false;
    const std::optional<KeyRow> row = makeRow(*key_, typed, record);
    if (!row)
        return false;
    if (!store_.inTransaction([&](SqlConnection& connection) {
            return connection.execute("update mb_seal set mb_kdf=?,mb_key=?,mb_keyid=?,mb_record=?",
                                      {row->derivation, row->wrappedKey, row->keyId, row->record}) &&
                   beforeCommit();
        }))
        return false;
    row_ = *row;
    return true;
}

bool CardSealing::removePassword(const std::function<bool()>& beforeCommit)
{
    if (!store_.isOpen() || !canOpen())
        return false;
    if (!store_.inTransaction([&](SqlConnection& connection) {
            return unsealRows(connection, crypto_, *key_) && beforeCommit();
        }))
        return false;
    key_.reset();
    row_ = {};
    sealedNow_ = false;
    return true;
}

bool CardSealing::backupNeedsPassword(const std::string& backup)
{
    backupKey_.reset();
    const std::optional<KeyRow> row = keyRowOfFile(backup);
    if (!row)
        return false;
    // Made under this data key (before a change of the password, say): the key is held already.
    return !(canOpen() && crypto_.keyId(*key_) == row->keyId);
}

bool CardSealing::unlockBackup(const std::string& backup, std::string_view typed)
{
    backupKey_.reset();
    const std::optional<KeyRow> row = keyRowOfFile(backup);
    if (!row)
        return false;
    backupKey_ = openRow(*row, typed);
    backupRow_ = *row;
    return backupKey_ != nullptr;
}

bool CardSealing::restoreBackup(const std::string& backup, const std::string& database)
{
    std::function<bool(SqlConnection&)> change;
    if (const std::optional<KeyRow> row = keyRowOfFile(backup)) {
        const bool sameKey = canOpen() && crypto_.keyId(*key_) == row->keyId;
        const SealKey* from = sameKey ? key_.get()
                                      : (backupKey_ && backupRow_.keyId == row->keyId ? backupKey_.get() : nullptr);
        // Sealed cards whose key is not held now cannot be brought into any other state.
        if (from == nullptr || (sealedNow_ && !key_))
            return false;
        if (canOpen()) {
            change = [&, sameKey, from](SqlConnection& connection) {
                return sealing::inTransaction(connection, [&] {
                    return (sameKey || resealRows(connection, crypto_, *from, *key_)) && sealing::storeRow(connection, row_);
                });
            };
        } else {
            change = [&, from](SqlConnection& connection) {
                return sealing::inTransaction(connection, [&] { return unsealRows(connection, crypto_, *from); });
            };
        }
    }
    // A backup in the keyless form is copied as it is; when a password is set, its cards are
    // sealed as the store opens it.
    const bool restored = copies_.replaceWithChangedCopy(backup, database, change);
    backupKey_.reset();
    return restored;
}

} // namespace velkora
