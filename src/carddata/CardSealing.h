#pragma once
// The sealing of the cards' secret fields while a login password is set. The serial number and the
// grid are then kept encrypted and authenticated under a random data key, each value bound to its
// card's ID and column, so that a value moved to another row or column does not open. The data key
// is kept in the database itself, wrapped under a key derived from the login password with a salt
// of its own, in the one row of table mb_seal: a database with that row holds sealed cards, one
// without it holds them in the keyless form of the field codec. The database (and so every copy of
// it, the backup included) is the one place that says which key opens its cards.
//
// Only this service and the crypto back end behind SealCrypto ever hold a key; the store asks it
// to seal and open fields, the login and the maintenance window ask it to lock, unlock and convert.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velkora {

class CardStore;
class SqlConnection;

// A key held by the crypto back end in memory of its own (locked in RAM, wiped when released).
class SealKey {
public:
    virtual ~SealKey() = default;
};

// The cryptography of sealing. Sealed values, wrapped keys, key names and derivation texts are
// ASCII texts, so that they are stored like any other text of the database.
class SealCrypto {
public:
    virtual ~SealCrypto() = default;
    // A fresh random data key; nullptr when none could be made.
    virtual std::unique_ptr<SealKey> newDataKey() = 0;
    // A fresh salt with the costs used for new wrappings, as the text kept beside a wrapped key.
    virtual std::string newKeyDerivation() = 0;
    // The key that `derivation` derives from `password` (one slow, memory-hard derivation);
    // nullptr when the text is not one this back end makes or its costs are out of bounds.
    virtual std::unique_ptr<SealKey> deriveKey(std::string_view derivation, std::string_view password) = 0;
    // `key` encrypted and authenticated under `wrapping`; empty on failure.
    virtual std::string wrapKey(const SealKey& wrapping, const SealKey& key) = 0;
    // nullptr unless `wrapped` was made by wrapKey under this very `wrapping` key.
    virtual std::unique_ptr<SealKey> unwrapKey(const SealKey& wrapping, std::string_view wrapped) = 0;
    // A name that tells whether two keys are the same one, and nothing else about the key.
    virtual std::string keyId(const SealKey& key) = 0;
    // `plain` encrypted under `key` with a random nonce and bound to `context`; empty on failure
    // (a sealed value is never empty, whatever `plain` is).
    virtual std::string seal(const SealKey& key, std::string_view plain, std::string_view context) = 0;
    // No value unless `sealed` was made by seal with this key and this context, unchanged.
    virtual std::optional<std::string> open(const SealKey& key, std::string_view sealed, std::string_view context) = 0;
};

// The one row of table mb_seal, as stored.
struct KeyRow {
    std::string derivation; // mb_kdf: salt and costs of the password's key
    std::string wrappedKey; // mb_key: the data key, wrapped under the password's key
    std::string keyId;      // mb_keyid: the data key's name
    std::string record;     // mb_record: the login password record that goes with this key
    bool operator==(const KeyRow&) const = default;
};

// Card database files other than the open one: read, or replaced by a changed copy.
class DatabaseCopies {
public:
    virtual ~DatabaseCopies() = default;
    // A connection that only reads the card database at `path` and changes nothing in it (beyond
    // putting back a save cut short, as every reader does); nullptr when there is none to read.
    virtual std::unique_ptr<SqlConnection> openForReading(const std::string& path) = 0;
    // Puts a copy of `from`, changed by `change` through a connection of its own to the copy, in
    // the place of `to`; without `change` the copy is made as it is. `to` is the old file or the
    // complete new one at every moment. False, with `to` untouched, when anything fails or
    // `change` returns false.
    virtual bool replaceWithChangedCopy(const std::string& from, const std::string& to,
                                        const std::function<bool(SqlConnection&)>& change) = 0;
};

// What the login password asks of the cards.
class CardKeys {
public:
    virtual ~CardKeys() = default;
    // Whether the cards are sealed: before the store is open, what the database file says; once
    // it is open, what the open database says.
    virtual bool cardsSealed() = 0;
    // True when `typed` opens the sealed cards' data key, which is then kept for the run.
    virtual bool unlock(std::string_view typed) = 0;
    // The password record kept with the sealed cards' key; empty when the cards are not sealed.
    virtual std::string keptRecord() const = 0;
    // A password is set but the cards are in the keyless form: they are sealed under `typed` when
    // the store opens (`record` is kept with the key), silently.
    virtual bool sealWhenOpened(std::string_view typed, std::string_view record) = 0;
    // Setting, changing and removing the password on the open store. Each is one transaction of
    // the database; `beforeCommit` (the record's write) runs inside it, and false from it undoes
    // everything. False when nothing changed.
    virtual bool setPassword(std::string_view typed, std::string_view record,
                             const std::function<bool()>& beforeCommit) = 0;
    virtual bool changePassword(std::string_view typed, std::string_view record,
                                const std::function<bool()>& beforeCommit) = 0;
    virtual bool removePassword(const std::function<bool()>& beforeCommit) = 0;
};

// What a restore asks of the cards: a backup may have been sealed under another key.
class BackupKeys {
public:
    virtual ~BackupKeys() = default;
    // True when the backup's cards are sealed under a key that the program does not hold now, so
    // that its own password is needed to restore it.
    virtual bool backupNeedsPassword(const std::string& backup) = 0;
    // True when `typed` opens the backup's key, which is kept for the next restoreBackup.
    virtual bool unlockBackup(const std::string& backup, std::string_view typed) = 0;
    // Puts the backup in the place of the (closed) database, its cards brought into the state of
    // the cards now: sealed under the current key, or keyless when no password is set. The
    // database is the old file or the complete new one at every moment; false when nothing changed.
    virtual bool restoreBackup(const std::string& backup, const std::string& database) = 0;
};

class CardSealing final : public CardKeys, public BackupKeys {
public:
    CardSealing(SealCrypto& crypto, DatabaseCopies& copies, CardStore& store);
    ~CardSealing() override;
    CardSealing(const CardSealing&) = delete;
    CardSealing& operator=(const CardSealing&) = delete;

    // --- The store's side.
    // Called by the store each time it has opened its database: reads the key row; cards in the
    // keyless form are sealed now when a data key is held (a password was set over them), and a
    // backup beside the database still in the keyless form is sealed too.
    void storeOpened(SqlConnection& connection);
    // The open database holds sealed cards.
    bool sealedNow() const { return sealedNow_; }
    // Their data key is held: fields can be sealed and opened.
    bool canOpen() const { return sealedNow_ && key_ != nullptr; }
    std::string sealField(std::string_view id, std::string_view column, std::string_view plain);
    std::optional<std::string> openField(std::string_view id, std::string_view column, std::string_view sealed);
    // Wipes every key held; the cards stay as they are.
    void forgetKeys();

    // --- CardKeys
    bool cardsSealed() override;
    bool unlock(std::string_view typed) override;
    std::string keptRecord() const override;
    bool sealWhenOpened(std::string_view typed, std::string_view record) override;
    bool setPassword(std::string_view typed, std::string_view record, const std::function<bool()>& beforeCommit) override;
    bool changePassword(std::string_view typed, std::string_view record,
                        const std::function<bool()>& beforeCommit) override;
    bool removePassword(const std::function<bool()>& beforeCommit) override;

    // --- BackupKeys
    bool backupNeedsPassword(const std::string& backup) override;
    bool unlockBackup(const std::string& backup, std::string_view typed) override;
    bool restoreBackup(const std::string& backup, const std::string& database) override;

private:
    std::optional<KeyRow> makeRow(const SealKey& key, std::string_view typed, std::string_view record);
    // A fresh data key and its row; false, with `key` and `row` of no use, when none could be made.
    bool newKey(std::string_view typed, std::string_view record, std::unique_ptr<SealKey>& key, KeyRow& row);
    std::unique_ptr<SealKey> openRow(const KeyRow& row, std::string_view typed);
    std::optional<KeyRow> keyRowOfFile(const std::string& path);
    void sealKeylessBackup();

    SealCrypto& crypto_;
    DatabaseCopies& copies_;
    CardStore& store_;
    std::unique_ptr<SealKey> key_; // the data key of the cards, when held
    KeyRow row_;                   // its key row: the open database's, or the one to store
    bool sealedNow_ = false;
    std::optional<KeyRow> fileRow_; // the database file's key row, read before the store opened
    std::unique_ptr<SealKey> backupKey_; // a backup's own data key, for one restore
    KeyRow backupRow_;
};

// The statements of sealing, on any card database connection.
namespace sealing {
// The key row, or no value when the database holds keyless cards.
std::optional<KeyRow> readKeyRow(SqlConnection& connection);
// Runs `work` in one transaction: kept when it returns true, undone when false.
bool inTransaction(SqlConnection& connection, const std::function<bool()>& work);
} // namespace sealing

} // namespace velkora
