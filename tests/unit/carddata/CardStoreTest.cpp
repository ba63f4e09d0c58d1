// The card store against a scripted connection: the exact statement of every operation, the values
// bound rather than put into it, and results that fail where a real database rarely does.

#include "carddata/CardStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "carddata/FieldCodec.h"
#include "carddata/SqlConnection.h"
#include "carddata/Text.h"

namespace velkora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Row = std::map<std::string, std::optional<std::string>>;

class ScriptedResult final : public SqlResult {
public:
    ScriptedResult(std::vector<std::string> columns, std::vector<Row> rows, bool failAtEnd)
        : columns_(std::move(columns)), rows_(std::move(rows)), failAtEnd_(failAtEnd)
    {
    }
    // at_ starts at the largest size_t, so the first increment wraps it to 0. With two rows, next
    // gives true, true, then false, leaving at_ at 2.
    bool next() override { return ++at_ < rows_.size(); }
    // A failure shows only once next has run past the last row. With failAtEnd and two rows,
    // failed is false while at_ is 0 or 1 and true at 2.
    bool failed() const override { return failAtEnd_ && at_ >= rows_.size(); }
    // The position in the fixed column list, or -1 for a name not in it.
    int columnIndex(std::string_view name) const override
    {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i] == name)
                return static_cast<int>(i);
        return -1;
    }
    // Gives null for a negative column and for no current row, which is before the first next or
    // after the last. It also gives null for a column absent from the row's map or mapped to null.
    std::optional<std::string> text(int column) const override
    {
        if (column < 0 || at_ >= rows_.size())
            return std::nullopt;
        const auto it = rows_[at_].find(columns_[static_cast<std::size_t>(column)]);
        return it == rows_[at_].end() ? std::nullopt : it->second;
    }

private:
    std::vector<std::string> columns_;
    std::vector<Row> rows_;
    bool failAtEnd_;
    // Before the first row; next wraps it to 0.
    std::size_t at_ = static_cast<std::size_t>(-1);
};

// One recorded call: the statement text and its bound values as strings.
struct Statement {
    std::string sql;
    std::vector<std::string> params;
};

// Records every statement; selects give `rows` (reading fails after them when `failAtEnd`), or no
// result at all when `reject`.
class ScriptedConnection final : public SqlConnection {
public:
    // These succeed and do nothing, so only select and the execute calls leave a trace.
    bool open(const std::string&) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool createEmptyDatabase(const std::string&) override { return true; }
    // The call is recorded before reject is checked, so a rejected select still counts as issued.
    // Every select gets the same seven columns and a fresh copy of rows, read from the start.
    std::unique_ptr<SqlResult> select(std::string_view sql, const SqlParams& params) override
    {
        record(sql, params);
        if (reject)
            return nullptr;
        return std::make_unique<ScriptedResult>(
            std::vector<std::string>{"ID", "mb_type", "mb_account", "mb_sn", "mb_xandy", "mb_text", "mb_letter"}, rows,
            failAtEnd);
    }
    bool execute(std::string_view sql, const SqlParams& params) override
    {
        record(sql, params);
        return true;
    }
    // Recorded through execute, so it shows as one statement like any other.
    bool executeSingleRow(std::string_view sql, const SqlParams& params) override { return execute(sql, params); }

    // Public, so a test can script the results between calls and read what was issued.
    std::vector<Statement> statements;
    std::vector<Row> rows;
    bool failAtEnd = false;
    bool reject = false;

private:
    void record(std::string_view sql, const SqlParams& params)
    {
        statements.push_back({std::string(sql), std::vector<std::string>(params.begin(), params.end())});
    }
};

class CardStoreTest : public ::testing::Test {
protected:
    // The raw pointer is taken before ownership moves into the store, and stays valid as long as
    // store does.
    CardStoreTest()
    {
        auto owned = std::make_unique<ScriptedConnection>();
        connection = owned.get();
        store = std::make_unique<CardStore>(std::move(owned), "/run/tamcard1.mdb");
    }

    ScriptedConnection* connection;
    std::unique_ptr<CardStore> store;
};

TEST_F(CardStoreTest, EveryOperationIssuesItsOneStatementWithTheValuesBoundAsTyped)
{
    // A quote, both LIKE wildcards and a backslash. The expected parameters show this value bound
    // unchanged and never written into the statement text.
    const std::string hostile = "o'neil%_\\";
    CardRecord card;
    card.type = hostile;
    card.account = "new";
    card.serial = "SN";
    card.orientation = utf8ToGb("竖向字母");
    card.grid = "1-2";
    card.letters = "A,B";

    const struct {
        std::function<void()> call;
        std::string sql;
        std::vector<std::string> params; // "*" stands for a scrambled value, checked below
    } cases[] = {
        // The list reads only what it shows, a page at a time in the table's own order.
        {[&] { store->listAllCards(); }, "select rowid as page_key,ID,mb_type,mb_account from mb_data order by rowid limit 200", {}},
        {[&] { store->searchCards(SearchColumn::Type, hostile); },
         "select rowid as page_key,ID,mb_type,mb_account from mb_data where mb_type like '%' || ? || '%' order by rowid limit 200",
         {hostile}},
        {[&] { store->searchCards(SearchColumn::Account, hostile); },
         "select rowid as page_key,ID,mb_type,mb_account from mb_data where mb_account like '%' || ? || '%' order by rowid "
         "limit 200",
         {hostile}},
        {[&] { store->findCardByAccount(hostile); }, "select * from mb_data where mb_account=?", {hostile}},
        {[&] { store->insertCard(card); },
         "insert into mb_data (mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter) values (?,?,?,?,?,?)",
         {hostile, "new", "*", utf8ToGb("竖向字母"), "*", "A,B"}},
        {[&] { store->updateCard(hostile, card); },
         "update mb_data set mb_type=?,mb_account=?,mb_sn=?,mb_xandy=?,mb_text=?,mb_letter=? where mb_account=?",
         {hostile, "new", "*", utf8ToGb("竖向字母"), "*", "A,B", hostile}},
        {[&] { store->deleteCard("17"); }, "delete from mb_data where ID=?", {"17"}},
        {[&] { store->listTypes(); }, "select * from mb_types", {}},
        {[&] { store->findType(hostile); }, "select * from mb_types where mb_type=?", {hostile}},
        {[&] { store->insertType(hostile); }, "insert into mb_types (mb_type) values (?)", {hostile}},
        {[&] { store->deleteType(hostile); }, "delete from mb_types where mb_type=?", {hostile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Cleared per case, so each call must add exactly one statement of its own.
        connection->statements.clear();
        c.call();
        ASSERT_EQ(connection->statements.size(), 1u);
        const Statement& issued = connection->statements[0];
        EXPECT_EQ(issued.sql, c.sql);
        ASSERT_EQ(issued.params.size(), c.params.size());
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            if (c.params[i] != "*") {
                EXPECT_EQ(issued.params[i], c.params[i]) << "parameter " << i;
            }
        }
        // Only insert and update bind more than four values, and their positions 2 and 4 hold the
        // serial and the grid, which go out scrambled. Each decodes to what was set, at twice its
        // length: "SN" becomes 4 characters and "1-2" becomes 6.
        if (issued.params.size() > 4) {
            EXPECT_EQ(decodeField(issued.params[2]), "SN");
            EXPECT_EQ(issued.params[2].size(), 4u);
            EXPECT_EQ(decodeField(issued.params[4]), "1-2");
            EXPECT_EQ(issued.params[4].size(), 6u);
        }
    }
}

// A real database hardly ever fails after giving rows; when it does, what was read is dropped.
TEST_F(CardStoreTest, ReadingThatFailsPartWayGivesTheEmptyResult)
{
    // Two rows of the same type. listTypes gives "QQ" twice, one entry per row read, with no
    // merging.
    connection->rows = {Row{{"ID", "1"}, {"mb_type", "QQ"}, {"mb_account", "alice"}},
                        Row{{"ID", "2"}, {"mb_type", "QQ"}, {"mb_account", "bob"}}};
    ASSERT_THAT(store->listAllCards(), ::testing::SizeIs(2));
    ASSERT_THAT(store->listTypes(), ElementsAre("QQ", "QQ"));

    // From here every read that goes on to the end of the rows meets a failure, and the lists and
    // searches come back empty.
    connection->failAtEnd = true;
    EXPECT_THAT(store->listAllCards(), IsEmpty());
    EXPECT_THAT(store->searchCards(SearchColumn::Account, "a"), IsEmpty());
    EXPECT_THAT(store->listTypes(), IsEmpty());
    // The first row is all that a find reads, so it stands.
    EXPECT_TRUE(store->findCardByAccount("alice"));
    EXPECT_TRUE(store->findType("QQ"));

    // select now gives no result at all, so even the finds that stood above report nothing.
    connection->reject = true;
    EXPECT_THAT(store->listAllCards(), IsEmpty());
    EXPECT_THAT(store->listTypes(), IsEmpty());
    EXPECT_FALSE(store->findCardByAccount("alice"));
    EXPECT_FALSE(store->findType("QQ"));
}

} // namespace
} // namespace velkora
