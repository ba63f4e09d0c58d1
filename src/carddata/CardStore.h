#pragma once
// The card database: cards (mb_data) and card types (mb_types). One statement per operation;
// serial number and grid are scrambled on the way in and unscrambled on the way out. Shows no
// message and throws nothing: every operation reports through its result.
// While a login password is set the two fields are sealed instead (carddata/CardSealing.h): a
// card is then written in one transaction of a few statements, since its ID seals its values.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "carddata/CardGrid.h"

namespace velkora {

class SqlConnection; // carddata/SqlConnection.h; the SQLite implementation lives in platform/sqlite
class CardSealing;

struct CardListEntry {
    std::string id; // decimal text
    std::string type;
    std::string account;
};

enum class SearchColumn { Type, Account }; // mb_type, mb_account

class CardStore;

// The card list read a page at a time, in the store's own order (by ID): every card, or the cards
// whose chosen column holds a keyword. Only ID, type and account are read. The first row decides
// as the whole list would: when its tested column (mb_account, or the searched column) is empty,
// there are no cards, whatever rows follow.
class CardListPages {
public:
    static constexpr int PageSize = 200;

    // Every card.
    explicit CardListPages(CardStore& store);
    // The cards whose `column` contains `keyword` anywhere (% and _ in it stay wildcards).
    CardListPages(CardStore& store, SearchColumn column, std::string keyword);

    // The next rows, at most PageSize; none at the end. While the store is closed nothing is read,
    // and the end has not come.
    std::vector<CardListEntry> next();
    bool atEnd() const { return atEnd_; }

private:
    CardStore& store_;
    std::optional<SearchColumn> column_;
    std::string keyword_;
    std::string lastKey_; // the last row read; empty before the first page
    bool atEnd_ = false;
};

class CardStore {
public:
    // `databasePath` is RunDir + "/tamcard1.mdb".
    CardStore(std::unique_ptr<SqlConnection> connection, std::string databasePath);
    ~CardStore();
    CardStore(const CardStore&) = delete;
    CardStore& operator=(const CardStore&) = delete;

    const std::string& databasePath() const { return path_; }

    void createDefaultDatabase();
    bool openStore();
    // After a failed openStore: why, naming the file, for a line under the caller's own message;
    // empty when not known.
    std::string openFailure() const;
    void closeStore();
    bool isOpen() const;

    // The whole list at once; the card list itself reads it a page at a time (CardListPages).
    std::vector<CardListEntry> listAllCards();
    std::vector<CardListEntry> searchCards(SearchColumn column, std::string_view keyword);
    // No value: not found (every field reads as the empty text).
    std::optional<CardRecord> findCardByAccount(std::string_view account);
    bool insertCard(const CardRecord& card);
    // Changes the one row whose account is `keyAccount`. When several rows have that account (made
    // outside the program), none is changed and the update fails, rather than one card's serial
    // and grid overwriting the others'.
    bool updateCard(std::string_view keyAccount, const CardRecord& card);
    bool deleteCard(std::string_view id);

    std::vector<std::string> listTypes();
    bool findType(std::string_view name);
    bool insertType(std::string_view name);
    bool deleteType(std::string_view name);

    // The sealing service that seals and opens the secret fields of a database that holds sealed
    // cards; without one (nullptr) only the keyless form is known. Set by CardSealing itself.
    void useSealing(CardSealing* sealing) { sealing_ = sealing; }
    // Runs `work` on the open database in one transaction: what it did is kept when it returns
    // true, undone when it returns false or the transaction cannot be committed.
    bool inTransaction(const std::function<bool(SqlConnection&)>& work);

private:
    friend class CardListPages;
    // The rows after the row `after` (a row key a page gave; empty: from the first row, with the
    // first-row test), at most CardListPages::PageSize. `after` becomes the last row's key, and
    // `atEnd` whether no rows follow.
    std::vector<CardListEntry> listPage(const std::optional<SearchColumn>& column, std::string_view keyword,
                                        std::string& after, bool& atEnd);
    bool sealed() const;
    std::string openSecret(std::string_view id, std::string_view column, const std::string& stored);
    bool writeSealed(std::string_view keyAccount, const CardRecord& card, bool insert);

    std::unique_ptr<SqlConnection> connection_;
    std::string path_;
    CardSealing* sealing_ = nullptr;
};

} // namespace velkora
