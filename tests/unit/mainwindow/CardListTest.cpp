/*
 * Drives CardList against a fake list view, a temporary store, fake message boxes and a fake
 * editor opener, checking fills, paged loading, searches, keyword-box switching, deletion and key
 * and mouse handling. The fake view keeps every call as plain fields, so tests set the selection,
 * search type and keyword directly and then read back rows, panel positions and flags. Pages
 * handed over for later stay in the view until scrollToEnd pulls the next one, which lets a test
 * walk a long list step by step.
 */
#include <gtest/gtest.h>

#include "mainwindow/CardList.h"
#include "support/Fakes.h"
#include "support/TempStore.h"
#include "platform/sqlite/StoreFixture.h"

#include <functional>

namespace velkora::testing {
namespace {

class FakeListView : public CardListView {
public:
    void clearRows() override
    {
        rows.clear();
        // Clearing also drops any pending pages, so rows left over from an earlier list can never
        // be appended to a new one.
        toCome.reset();
    }
    void appendRows(std::vector<CardListEntry> more) override { rows.insert(rows.end(), more.begin(), more.end()); }
    void appendRowsLater(std::unique_ptr<CardListPages> pages) override { toCome = std::move(pages); }
    // The list scrolled to its end: the next page arrives.
    void scrollToEnd()
    {
        // Takes one page per call; once the source reports its end the pages are released, which
        // is how tests tell that nothing is left to read.
        if (toCome)
            appendRows(toCome->next());
        if (toCome && toCome->atEnd())
            toCome.reset();
    }
    std::optional<CardListEntry> selectedRow() const override
    {
        // A selection of -1, the default, or one past the last row reads as no selection; the key
        // tests rely on this to model an empty selection.
        if (selected < 0 || selected >= static_cast<int>(rows.size()))
            return std::nullopt;
        return rows[static_cast<std::size_t>(selected)];
    }
    Size listGroupSize() const override { return {299, 280}; }
    Size emptyPanelSize() const override { return {264, 128}; }
    Size notFoundPanelSize() const override { return {264, 128}; }
    void showEmptyPanel(int left, int top) override { emptyPanel = {left, top}; emptyVisible = true; }
    void hideEmptyPanel() override { emptyVisible = false; }
    void showNotFoundPanel(int left, int top) override { notFoundPanel = {left, top}; notFoundVisible = true; }
    void hideNotFoundPanel() override { notFoundVisible = false; }
    void setSearchGroupEnabled(bool enabled) override { searchEnabled = enabled; }
    int searchTypeIndex() const override { return typeIndex; }
    std::string searchTypeText() const override { return gb(typeIndex == 0 ? "密保类型" : "密保帐号"); }
    std::string keywordText() const override { return keyword; }
    void setKeywordPlain(const std::string& prompt) override { keyword = prompt; keywordEntries.clear(); keywordHasList = false; }
    void setKeywordList(const std::vector<std::string>& entries, const std::string& prompt) override
    {
        keywordEntries = entries;
        keyword = prompt;
        keywordHasList = true;
    }
    void setKeywordText(const std::string& text) override { keyword = text; }
    void focusKeyword() override { ++keywordFocused; }
    void popupCardMenu(int x, int y) override { menuAt = {x, y}; }

    std::vector<CardListEntry> rows;
    std::unique_ptr<CardListPages> toCome;
    int selected = -1;
    // These start values differ from any computed position, so a position check only passes if the
    // show call wrote the position.
    std::pair<int, int> emptyPanel{-240, 40}, notFoundPanel{-232, 224}, menuAt{0, 0};
    bool emptyVisible = false, notFoundVisible = false, searchEnabled = true, keywordHasList = false;
    int typeIndex = 1;
    // The box starts with search type 1 and the account prompt; a search with this text still
    // counts as a missing keyword.
    std::string keyword = gb("请<输入>密保帐号关键字！");
    std::vector<std::string> keywordEntries;
    int keywordFocused = 0;

    // Converts each account with u8 so tests can compare against literal UTF-8 strings.
    std::vector<std::string> accounts() const
    {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(u8(r.account));
        return out;
    }
};

class FakeEditor : public CardEditorOpener {
public:
    // Records each request, with its account in UTF-8, instead of opening anything, so tests can
    // check both mode and order.
    void openCardEditor(EditorMode mode, const std::string& account) override { opened.emplace_back(mode, u8(account)); }
    std::vector<std::pair<EditorMode, std::string>> opened;
};

class CardListTest : public ::testing::Test {
protected:
    TempStore db;
    FakeListView view;
    FakeMessages messages;
    FakeEditor editor;
    CardList list{view, db.store, messages, editor};
};

TEST_F(CardListTest, EmptyStoreShowsThePanelAtItsComputedPlaceAndLocksTheSearch)
{
    list.fillCardList();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.emptyVisible);
    // With no cards the rows stay empty, the empty panel appears at (22, 95) and the search group
    // is disabled; adding one card and refilling reverses all three and lists that card with id 1.
    EXPECT_EQ(view.emptyPanel, std::make_pair(22, 95));
    EXPECT_FALSE(view.searchEnabled);

    db.add(gb("游戏"), "first");
    list.fillCardList();
    EXPECT_FALSE(view.emptyVisible);
    EXPECT_TRUE(view.searchEnabled);
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].id, "1");
    EXPECT_EQ(u8(view.rows[0].type), "游戏");
    EXPECT_EQ(view.rows[0].account, "first");
}

TEST_F(CardListTest, FillListsCardsInStoreOrderAndHidesTheNotFoundPanel)
{
    for (const char* account : {"b", "a", "c"})
        db.add("t", account);
    // A not-found panel left over from a search must be hidden by a plain fill; rows come back in
    // insertion order b, a, c, not sorted by account.
    view.notFoundVisible = true;
    view.selected = 0;
    list.fillCardList();
    EXPECT_EQ(view.accounts(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_FALSE(view.notFoundVisible);
}

// A long list reads a page at a time, in store order, as the list is scrolled to its end; a fill
// or a search starts over, and the first row's test still decides for the whole list.
TEST_F(CardListTest, LongListsArriveAPageAtATimeInStoreOrder)
{
    const int page = CardListPages::PageSize;
    test::RawDb raw(db.store.databasePath());
    // Inserts ids 1 to 450; every third row gets type 't' and the rest 'three', so after ids 5 and
    // 201 are deleted there are 448 cards, 299 of them of type 'three'.
    raw.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 450) insert into mb_data "
             "(mb_type, mb_account) select case when i % 3 = 0 then 't' else 'three' end, 'card' || i from n");
    raw.exec("delete from mb_data where ID in (5, 201)"); // gaps do not disturb the pages

    const struct {
        const char* name;
        std::function<void()> show;
        std::vector<std::size_t> sizes; // rows after the show and after each scroll to the end
        std::string last;
    } cases[] = {
        {"every card", [&] { list.fillCardList(); },
         {std::size_t(page), std::size_t(2 * page), 448, 448}, "card450"},
        {"a search", [&] {
             view.typeIndex = 0;
             view.keyword = "three";
             list.searchCardList();
         },
         {std::size_t(page), 299, 299}, "card449"},
    };
    // For every card the rows grow to one page, then two pages, then all 448, and one more scroll
    // adds nothing. For the search they grow to one page, then all 299; the last is card449
    // because 450 is a multiple of 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        for (std::size_t step = 0; step < c.sizes.size(); ++step) {
            ASSERT_EQ(view.rows.size(), c.sizes[step]) << "step " << step;
            view.scrollToEnd();
        }
        EXPECT_EQ(view.rows.back().account, c.last);
        // Ids that rise strictly across page joins show that no row is repeated or skipped around
        // the gaps.
        for (std::size_t i = 1; i < view.rows.size(); ++i)
            ASSERT_LT(std::stoi(view.rows[i - 1].id), std::stoi(view.rows[i].id));
        EXPECT_FALSE(view.toCome) << "nothing more to read";
    }

    // A refill drops what was still to come of the last list.
    list.fillCardList();
    // A fresh fill of 448 cards leaves pages pending again.
    EXPECT_TRUE(view.toCome);
    // Blanking only the first card's account makes the refill treat the whole store as empty,
    // although 447 other cards remain, and it leaves no pages pending.
    raw.exec("update mb_data set mb_account = '' where ID = 1");
    list.fillCardList();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_FALSE(view.toCome);
    EXPECT_TRUE(view.emptyVisible);
}

TEST_F(CardListTest, SearchRefusesAMissingKeywordNamingTheSearchType)
{
    struct Case {
        int typeIndex;
        std::string keyword;
        std::string expected;
    };
    const Case cases[] = {
        {1, "", "请输入[密保帐号]搜索关键字！"},
        {1, "请<输入>密保帐号关键字！", "请输入[密保帐号]搜索关键字！"},
        {0, "请<选择>或者<输入>密保类型关键字！", "请输入[密保类型]搜索关键字！"},
        {0, "请<输入>密保帐号关键字！", "请输入[密保类型]搜索关键字！"},
    };
    // Either prompt text counts as an empty keyword, whichever search type is chosen, and the
    // error names the chosen type rather than the prompt that is shown.
    db.add("t", "kept");
    list.fillCardList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        messages.shown.clear();
        view.typeIndex = c.typeIndex;
        view.keyword = gb(c.keyword);
        const int focusedBefore = view.keywordFocused;
        list.searchCardList();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.expected);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(messages.shown[0].caption, "信息：");
        // Each refusal focuses the keyword box exactly once.
        EXPECT_EQ(view.keywordFocused, focusedBefore + 1);
        EXPECT_EQ(view.accounts(), std::vector<std::string>{"kept"}) << "a refused search leaves the list";
    }
}

TEST_F(CardListTest, SearchByTypeOrAccountAndTheNotFoundPanel)
{
    db.add("abcGame", "acct12x");
    db.add("other", "z12");
    db.add("ABC bank", "nothing");
    list.fillCardList();

    view.typeIndex = 0;
    view.keyword = "abc";
    list.searchCardList();
    // The type search finds 'abc' in both 'abcGame' and 'ABC bank'; the account search then finds
    // '12' anywhere in an account.
    EXPECT_EQ(view.accounts(), (std::vector<std::string>{"acct12x", "nothing"})) << "type search ignores case";

    view.typeIndex = 1;
    view.keyword = "12";
    list.searchCardList();
    EXPECT_EQ(view.accounts(), (std::vector<std::string>{"acct12x", "z12"}));
    EXPECT_FALSE(view.notFoundVisible);

    view.keyword = "missing";
    list.searchCardList();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.notFoundVisible);
    // The not-found panel sits at (17, 76), which equals ((299 − 264) / 2, (280 − 128) / 2) for
    // the fake group and panel sizes. Unlike an empty store, a failed search keeps the search
    // group enabled.
    EXPECT_EQ(view.notFoundPanel, std::make_pair(17, 76));
    EXPECT_TRUE(view.searchEnabled);

    // Continuing hides the panel and focuses the keyword without refilling; the earlier successful
    // searches had not focused it, so the count is 1.
    list.continueSearch();
    EXPECT_FALSE(view.notFoundVisible);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.keywordFocused, 1);

    // Showing all cards after another failed search hides the panel and lists all three cards.
    list.searchCardList();
    list.showAllCards();
    EXPECT_FALSE(view.notFoundVisible);
    EXPECT_EQ(view.rows.size(), 3u);
}

TEST_F(CardListTest, KeywordWithAnApostropheIsSearchedAsTyped)
{
    db.add("t", "o'brien");
    db.add("t", "obrien");
    // The default search type is 1, so this is an account search; the apostrophe is matched
    // literally, so obrien is not a hit.
    view.keyword = "o'b";
    list.searchCardList();
    EXPECT_EQ(view.accounts(), std::vector<std::string>{"o'brien"});
}

TEST_F(CardListTest, ChoosingASearchTypeSwitchesTheKeywordBox)
{
    db.store.insertType(gb("网游"));
    db.store.insertType("bank");
    // The type search offers the stored types in insertion order, with the type prompt; the
    // account search clears that list and restores the account prompt.
    list.searchTypeChosen(0);
    EXPECT_TRUE(view.keywordHasList);
    ASSERT_EQ(view.keywordEntries.size(), 2u);
    EXPECT_EQ(u8(view.keywordEntries[0]), "网游");
    EXPECT_EQ(view.keywordEntries[1], "bank");
    EXPECT_EQ(u8(view.keyword), "请<选择>或者<输入>密保类型关键字！");

    list.searchTypeChosen(1);
    EXPECT_FALSE(view.keywordHasList);
    EXPECT_TRUE(view.keywordEntries.empty());
    EXPECT_EQ(u8(view.keyword), "请<输入>密保帐号关键字！");
}

TEST_F(CardListTest, PickingAKeywordEntrySearchesAtOnce)
{
    db.add("bank", "a1");
    db.add("game", "a2");
    view.typeIndex = 0;
    // With the type search chosen, a picked entry is searched at once as a type keyword, so only
    // the game card remains.
    list.keywordPicked("game");
    EXPECT_EQ(view.accounts(), std::vector<std::string>{"a2"});
}

TEST_F(CardListTest, DeleteAsksThenReportsAndRefills)
{
    db.add(gb("网游"), gb("我的号"));
    list.fillCardList();
    view.selected = 0;

    // Declining leaves the card and shows no message; accepting deletes the card from the store,
    // reports it and refills.
    messages.answerYes = false;
    list.deleteSelectedCard();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, "是否删除密保卡：[网游]-[我的号]？");
    EXPECT_EQ(messages.asked[0].caption, "信息：");
    EXPECT_EQ(view.rows.size(), 1u);
    EXPECT_TRUE(messages.shown.empty());

    messages.answerYes = true;
    list.deleteSelectedCard();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "密保卡：[网游]-[我的号] 已经被删除！");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.emptyVisible) << "deleting the last card brings up the empty-store panel";
    EXPECT_FALSE(db.store.findCardByAccount(gb("我的号")).has_value());
}

TEST_F(CardListTest, AFailedDeleteShowsNothingAndKeepsTheList)
{
    db.add("t", "a");
    list.fillCardList();
    view.selected = 0;
    // With the store closed the question is still asked but the delete fails, so no report follows
    // and the one row stays.
    db.store.closeStore();
    list.deleteSelectedCard();
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(view.rows.size(), 1u);
}

TEST_F(CardListTest, KeysDoubleClickAndMenuAct)
{
    db.add("t", "acc");
    list.fillCardList();

    // Nothing selected: Delete, Enter and double click do nothing; Insert still adds.
    list.keyDown(46);
    list.keyDown(13);
    list.doubleClick();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_TRUE(editor.opened.empty());
    list.keyDown(45);
    ASSERT_EQ(editor.opened.size(), 1u);
    EXPECT_EQ(editor.opened[0], std::make_pair(EditorMode::Add, std::string()));

    view.selected = 0;
    // Enter and double click both open the selected card for editing, so the two requests are
    // equal.
    list.keyDown(13);
    list.doubleClick();
    ASSERT_EQ(editor.opened.size(), 3u);
    EXPECT_EQ(editor.opened[1], std::make_pair(EditorMode::Edit, std::string("acc")));
    EXPECT_EQ(editor.opened[2], editor.opened[1]);

    messages.answerYes = false;
    list.keyDown(46);
    EXPECT_EQ(messages.asked.size(), 1u);
    // A key with no binding neither asks anything nor opens the editor.
    list.keyDown('A');
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(editor.opened.size(), 3u);

    list.rightClick(100, 200);
    // The menu opens 3 pixels right of and below the click point.
    EXPECT_EQ(view.menuAt, std::make_pair(103, 203));
}

} // namespace
} // namespace velkora::testing
