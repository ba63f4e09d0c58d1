#include "carddata/CardStore.h"

#include <functional>
#include <iterator>
#include <utility>

#include "carddata/CardSealing.h"
#include "carddata/FieldCodec.h"
#include "carddata/SqlConnection.h"

namespace velkora {
namespace {

std::string textOf(const SqlResult& result, int column)
{
    return result.text(column).value_or(std::string{});
}

// Every select except the type list is read the same way: when there is no row, or the first
// row's `testColumn` is NULL or empty, the result counts as empty whatever rows follow. A select
// the database rejects, or one whose reading fails part-way, counts as empty too. `readRow` is
// called for every row otherwise, the first included, and returns false to stop early.
template <typename ReadRow>
void readTested(std::unique_ptr<SqlResult> result, std::string_view testColumn, ReadRow readRow,
                const std::function<void()>& discard)
{
    if (!result || !result->next())
        return;
    if (textOf(*result, result->columnIndex(testColumn)).empty())
        return;
    do {
        if (!readRow(*result))
            return;
    } while (result->next());
    if (result->failed())
        discard();
}

std::string_view columnName(SearchColumn column)
{
    return column == SearchColumn::Type ? "mb_type" : "mb_account";
}

// A zero byte ends a text for every C reader of the file and for the database's own length(), so
// such a value would pass the column sizes and read back cut short. The serial and grid are
// looked at before they are scrambled, which would hide it.
bool holdsZeroByte(const CardRecord& card)
{
    for (const std::string* text : {&card.type, &card.account, &card.serial, &card.orientation, &card.grid,
                                    &card.letters})
        if (text->find('\0') != std::string::npos)
            return true;
    return false;
}

} // namespace

CardStore::CardStore(std::unique_ptr<SqlConnection> connection, std::string databasePath)
    : connection_(std::move(connection)), path_(std::move(databasePath))
{
}

CardStore::~CardStore() = default;

void CardStore::createDefaultDatabase()
{
    // Nothing is verified here: an unusable file shows up as a failing openStore.
    (void)connection_->createEmptyDatabase(path_);
}

bool CardStore::openStore()
{
    if (!connection_->open(path_))
        return false;
    if (sealing_ != nullptr)
        sealing_->storeOpened(*connection_);
    return true;
}

std::string CardStore::openFailure() const
{
    return connection_->openFailure();
}

void CardStore::closeStore()
{
    connection_->close();
}

bool CardStore::isOpen() const
{
    return connection_->isOpen();
}

std::vector<CardListEntry> CardStore::listPage(const std::optional<SearchColumn>& column, std::string_view keyword,
                                               std::string& after, bool& atEnd)
{
    // The table's own order is the order of its row keys (ID, for every file the program makes),
    // so a page starts right after the last row of the page before it, wherever that lies.
    const bool first = after.empty();
    std::string sql = "select rowid as page_key,ID,mb_type,mb_account from mb_data";
    SqlParams params;
    if (!first) {
        sql += " where rowid > ?";
        params.push_back(after);
    }
    if (column) {
        // The keyword's own % and _ stay wildcards of like.
        sql += std::string(first ? " where " : " and ") + std::string(columnName(*column)) + " like '%' || ? || '%'";
        params.push_back(keyword);
    }
    sql += " order by rowid limit " + std::to_string(CardListPages::PageSize);

    std::vector<CardListEntry> entries;
    atEnd = true;
    auto result = connection_->select(sql, params);
    if (!result)
        return entries;
    const int key = result->columnIndex("page_key");
    const int id = result->columnIndex("ID");
    const int type = result->columnIndex("mb_type");
    const int account = result->columnIndex("mb_account");
    std::string lastKey;
    const auto readRow = [&](const SqlResult& row) {
        entries.push_back({textOf(row, id), textOf(row, type), textOf(row, account)});
        lastKey = textOf(row, key);
        return true;
    };
    if (first) {
        readTested(std::move(result), column ? columnName(*column) : "mb_account", readRow, [&] { entries.clear(); });
    } else {
        while (result->next())
            readRow(*result);
    }
    if (entries.size() == static_cast<std::size_t>(CardListPages::PageSize) && !lastKey.empty()) {
        after = lastKey;
        atEnd = false;
    }
    return entries;
}

CardListPages::CardListPages(CardStore& store) : store_(store) {}

CardListPages::CardListPages(CardStore& store, SearchColumn column, std::string keyword)
    : store_(store), column_(column), keyword_(std::move(keyword))
{
}

std::vector<CardListEntry> CardListPages::next()
{
    if (atEnd_ || !store_.isOpen())
        return {};
    return store_.listPage(column_, keyword_, lastKey_, atEnd_);
}

namespace {

std::vector<CardListEntry> wholeList(CardListPages pages)
{
    std::vector<CardListEntry> entries;
    while (!pages.atEnd()) {
        std::vector<CardListEntry> page = pages.next();
        if (page.empty())
            break;
        entries.insert(entries.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    return entries;
}

} // namespace

std::vector<CardListEntry> CardStore::listAllCards()
{
    return wholeList(CardListPages(*this));
}

std::vector<CardListEntry> CardStore::searchCards(SearchColumn column, std::string_view keyword)
{
    return wholeList(CardListPages(*this, column, std::string(keyword)));
}

std::optional<CardRecord> CardStore::findCardByAccount(std::string_view account)
{
    std::optional<CardRecord> found;
    auto result = connection_->select("select * from mb_data where mb_account=?", {account});
    if (!result)
        return found;
    // Only the first row is read; ID is not.
    readTested(
        std::move(result), "mb_account",
        [&](const SqlResult& row) {
            CardRecord card;
            // The ID is read only where it seals the card's values.
            const std::string id = sealed() ? textOf(row, row.columnIndex("ID")) : std::string();
            card.type = textOf(row, row.columnIndex("mb_type"));
            card.account = textOf(row, row.columnIndex("mb_account"));
            card.serial = openSecret(id, "mb_sn", textOf(row, row.columnIndex("mb_sn")));
            card.orientation = textOf(row, row.columnIndex("mb_xandy"));
            card.grid = openSecret(id, "mb_text", textOf(row, row.columnIndex("mb_text")));
            card.letters = textOf(row, row.columnIndex("mb_letter"));
            found = std::move(card);
            return false;
        },
        [] {});
    return found;
}

bool CardStore::insertCard(const CardRecord& card)
{
    if (holdsZeroByte(card))
        return false;
    if (sealed())
        return writeSealed({}, card, true);
    const std::string serial = encodeField(card.serial);
    const std::string grid = encodeField(card.grid);
    const std::string& orientation = orientationText(orientationFromText(card.orientation));
    return connection_->execute(
        "insert into mb_data (mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter) values (?,?,?,?,?,?)",
        {card.type, card.account, serial, orientation, grid, card.letters});
}

bool CardStore::updateCard(std::string_view keyAccount, const CardRecord& card)
{
    if (holdsZeroByte(card))
        return false;
    if (sealed())
        return writeSealed(keyAccount, card, false);
    const std::string serial = encodeField(card.serial);
    const std::string grid = encodeField(card.grid);
    const std::string& orientation = orientationText(orientationFromText(card.orientation));
    return connection_->executeSingleRow("update mb_data set mb_type=?,mb_account=?,mb_sn=?,mb_xandy=?,mb_text=?,mb_letter=?"
                                " where mb_account=?",
                                {card.type, card.account, serial, orientation, grid, card.letters, keyAccount});
}

bool CardStore::sealed() const
{
    return sealing_ != nullptr && sealing_->sealedNow();
}

std::string CardStore::openSecret(std::string_view id, std::string_view column, const std::string& stored)
{
    if (!sealed())
        return decodeField(stored);
    // A value that does not open (its key is not held, or it was changed or moved) shows nothing.
    return sealing_->openField(id, column, stored).value_or(std::string());
}

bool CardStore::writeSealed(std::string_view keyAccount, const CardRecord& card, bool insert)
{
    // The serial must still fit its column in the keyless form, which the cards take again when
    // the password is removed.
    if (card.serial.size() * 2 > 255 || !sealing_->canOpen())
        return false;
    const std::string& orientation = orientationText(orientationFromText(card.orientation));
    return inTransaction([&](SqlConnection& connection) {
        std::string id;
        if (insert) {
            // The database gives the new card its ID, which its values are sealed with.
            if (!connection.execute("insert into mb_data (mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter)"
                                    " values (?,?,'',?,'',?)",
                                    {card.type, card.account, orientation, card.letters}))
                return false;
            auto result = connection.select("select last_insert_rowid()", {});
            if (!result || !result->next())
                return false;
            id = textOf(*result, 0);
        } else {
            auto result = connection.select("select ID from mb_data where mb_account=?", {keyAccount});
            if (!result)
                return false;
            // No such card: nothing to change, which succeeds. Several: none is changed.
            if (!result->next())
                return !result->failed();
            id = textOf(*result, 0);
            if (result->next() || result->failed())
                return false;
        }
        const std::string serial = sealing_->sealField(id, "mb_sn", card.serial);
        const std::string grid = sealing_->sealField(id, "mb_text", card.grid);
        return !id.empty() && !serial.empty() && !grid.empty() &&
               connection.execute("update mb_data set mb_type=?,mb_account=?,mb_sn=?,mb_xandy=?,mb_text=?,mb_letter=?"
                                  " where ID=?",
                                  {card.type, card.account, serial, orientation, grid, card.letters, id});
    });
}

bool CardStore::inTransaction(const std::function<bool(SqlConnection&)>& work)
{
    if (!isOpen())
        return false;
    return sealing::inTransaction(*connection_, [&] { return work(*connection_); });
}

bool CardStore::deleteCard(std::string_view id)
{
    // An id that is no number matches no row, which is a successful delete of nothing.
    return connection_->execute("delete from mb_data where ID=?", {id});
}

std::vector<std::string> CardStore::listTypes()
{
    // No emptiness test here: every row's mb_type, NULL read as the empty text.
    std::vector<std::string> names;
    auto result = connection_->select("select * from mb_types", {});
    if (!result)
        return names;
    const int type = result->columnIndex("mb_type");
    while (result->next())
        names.push_back(textOf(*result, type));
    if (result->failed())
        names.clear();
    return names;
}

bool CardStore::findType(std::string_view name)
{
    bool exists = false;
    readTested(
        connection_->select("select * from mb_types where mb_type=?", {name}), "mb_type",
        [&](const SqlResult&) {
            exists = true;
            return false;
        },
        [] {});
    return exists;
}

bool CardStore::insertType(std::string_view name)
{
    return connection_->execute("insert into mb_types (mb_type) values (?)", {name});
}

bool CardStore::deleteType(std::string_view name)
{
    return connection_->execute("delete from mb_types where mb_type=?", {name});
}

} // namespace velkora
