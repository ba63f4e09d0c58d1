// The main window driven by the user, with the real behaviours over a card store on a temporary
// SQLite database: every click, key, menu item and timer reaches the right behaviour, and what the
// behaviour shows arrives in the right control.

#include <QCheckBox>
#include <QMessageBox>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include "GuiSupport.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/MainWindowControls.h"
#include "platform/qt/QtServices.h"
#include "support/Fakes.h"
#include "support/TempStore.h"
#include "platform/sqlite/StoreFixture.h"

namespace velkora::testing {
namespace {

// An editor opener that records each mode and account in order, so tests can compare the full list
// of calls.
class FakeEditor : public CardEditorOpener {
public:
    void openCardEditor(EditorMode mode, const std::string& account) override { calls.emplace_back(mode, account); }
    std::vector<std::pair<EditorMode, std::string>> calls;
};

using EditorCall = std::pair<EditorMode, std::string>;

// The main window wired to the real behaviours; `Messages` shows their message boxes.
template <class Messages>
class WiredMainWindow : public ::testing::Test {
protected:
    // The program's wiring order: connect the behaviours, set the no-card state, show and
    // activate, then fill the list so its rows appear in a shown view.
    void wireAndShow()
    {
        window.connectBehaviour(cardList, queryPanel, typing);
        queryPanel.showNoCard();
        ASSERT_TRUE(showActive(window));
        cardList.fillCardList();
    }

    // The card list view. Column 0 holds the card ID and column 2 the account, as the caption and
    // account checks compare with them.
    QTreeView* list() { return named<QTreeView>(window, "超级列表框1"); }
    int rows() { return list()->model()->rowCount(); }
    QString cell(int row, int column) { return list()->model()->index(row, column).data().toString(); }
    // The centre of column 1 of a row, in viewport coordinates, as mouse clicks on the viewport
    // need.
    QPoint rowPoint(int row) { return list()->visualRect(list()->model()->index(row, 1)).center(); }

    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(list()->viewport(), button, {}, rowPoint(row));
        QApplication::processEvents(); // the focused row's card loads once the click is done
    }
    void click(const char* name) { QTest::mouseClick(named(window, name), Qt::LeftButton); }
    // Types into whichever widget has the focus, so the text follows focus moves the window makes.
    void typeInFocus(const char* text) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text)); }
    bool focusIsOn(const char* name) { return testing::focusIsOn(window, name); }

    QAction* menuItem(const char* text) { return testing::menuItem(window, text); }

    // Declaration order is construction order: store and fakes first, then the window, then the
    // behaviours that hold references to the window and store.
    TempStore db;
    Messages messages;
    FakeSettings settings;
    FakeClipboard clipboard;
    FakeEditor editor;
    MainWindow window{"www.tamrel.example"};
    CardList cardList{window, db.store, messages, editor};
    QueryPanel queryPanel{window, db.store, messages, settings, clipboard};
    TypingOptions typing{window, settings};
};

class MainWindowWiring : public WiredMainWindow<FakeMessages> {
protected:
    // Three cards are added under two types, and both types are registered, so the type search
    // mode lists two entries. This is skipped when a subclass clears seedCards.
    void SetUp() override
    {
        if (seedCards) {
            db.add(gb("网游"), "alice");
            db.add(gb("网游"), "bob", "SN-B");
            db.add(gb("银行"), "carol");
            ASSERT_TRUE(db.store.insertType(gb("网游")));
            ASSERT_TRUE(db.store.insertType(gb("银行")));
        }
        wireAndShow();
    }

    // Cleared by EmptyStoreWiring before it calls this SetUp.
    bool seedCards = true;
};

// Clicking a row loads its card into the query group. Enter in a box queries, and Enter on the
// button resets. A failed query reports an error and focuses the faulty box.
TEST_F(MainWindowWiring, ClickingARowLoadsItsCardAndEnterQueriesAndResets)
{
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(1, 2), QStringLiteral("bob"));
    // With no card loaded, the query group is disabled until a row is clicked.
    EXPECT_FALSE(named(window, "分组框3")->isEnabled());

    clickRow(1);
    EXPECT_TRUE(named(window, "分组框3")->isEnabled());
    // The caption is the fixed prefix followed by the card ID from column 0.
    EXPECT_EQ(textOf(named(window, "分组框3")), q("密保查询-密保卡ID：") + cell(1, 0));
    EXPECT_EQ(textOf(named(window, "密保帐号")), QStringLiteral("bob"));
    EXPECT_EQ(textOf(named(window, "密保序列号")), QStringLiteral("SN-B"));

    QTest::mouseClick(named(window, "编辑框4"), Qt::LeftButton);
    typeInFocus("a1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The answer for A1 is followed by a blank line, and queriedCount rises from 0 to 1.
    EXPECT_EQ(textOf(named(window, "标签4")), QStringLiteral("11\n\n"));
    EXPECT_EQ(textOf(named(window, "查询密保")), q("重新查询"));
    EXPECT_EQ(queryPanel.loadedCard().queriedCount, 1);

    // Enter on the button itself resets, and the first box takes the focus.
    named(window, "查询密保")->setFocus();
    QTest::keyClick(named(window, "查询密保"), Qt::Key_Return);
    // After a reset every answer line shows a dash.
    EXPECT_EQ(textOf(named(window, "标签4")), shown("-\r\n\r\n-\r\n\r\n-"));
    EXPECT_EQ(textOf(named(window, "查询密保")), q("查询密保"));
    EXPECT_EQ(textOf(named(window, "编辑框4")), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusIsOn("编辑框4"); }, WaitLimitMs));

    // A failed query reports through the message service and focuses the box of the fault.
    QTest::mouseClick(named(window, "编辑框5"), Qt::LeftButton);
    typeInFocus("b2");
    // Only the second box is filled, so the query fails with an error message and the focus goes
    // to the empty first box.
    click("查询密保");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusIsOn("编辑框4"); }, WaitLimitMs));
}

// Typing two characters starts the pause timer; each time it fires the focus moves on, and after
// the third box the query runs by itself.
TEST_F(MainWindowWiring, AutoAdvanceMovesBoxByBoxAndQueriesByItself)
{
    clickRow(1);
    QTest::mouseClick(named(window, "编辑框4"), Qt::LeftButton);
    typeInFocus("a1");
    // ttime is the 800 ms pause that follows typing in a box.
    auto* timer = named<QTimer>(window, "ttime");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusIsOn("编辑框5"); }, WaitLimitMs));
    typeInFocus("b2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusIsOn("编辑框6"); }, WaitLimitMs));
    typeInFocus("a2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(named(window, "查询密保")) == q("重新查询"); }, WaitLimitMs));
    EXPECT_EQ(textOf(named(window, "编辑框4")), QStringLiteral("A1"));
    // Lower-case input is shown upper-case. The answers for A1, B2 and A2 are 11, 22 and 21.
    EXPECT_EQ(textOf(named(window, "标签4")), QStringLiteral("11\n\n22\n\n21\n\n"));
    EXPECT_TRUE(focusIsOn("查询密保"));
    // The timer stops once the query has run, so nothing moves the focus off the button.
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(messages.shown.empty());
}

// List keys and double clicks: Insert adds, Return, Enter and a double click edit the selected
// row, and Delete asks and then deletes.
TEST_F(MainWindowWiring, ListKeysAndDoubleClickEditAddAndDelete)
{
    // Without a selected row, Enter and a double click on empty space do nothing.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    // A point 5 pixels from the viewport's bottom-left, below the three rows, where a double click
    // hits no row.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, QPoint(5, list()->viewport()->height() - 5));
    EXPECT_TRUE(editor.calls.empty());

    clickRow(1);
    // Insert opens the editor to add, with an empty account. Return, keypad Enter and the double
    // click each open the selected row to edit.
    QTest::keyClick(list(), Qt::Key_Insert);
    QTest::keyClick(list(), Qt::Key_Return);
    QTest::keyClick(list(), Qt::Key_Enter);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    EXPECT_EQ(editor.calls, (std::vector<EditorCall>{{EditorMode::Add, ""},
                                                     {EditorMode::Edit, "bob"},
                                                     {EditorMode::Edit, "bob"},
                                                     {EditorMode::Edit, "bob"}}));

    // The fake answers Yes to the question. After the confirmation the list is refilled with 2
    // rows, and the third card moves up to row 1.
    QTest::keyClick(list(), Qt::Key_Delete);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, "是否删除密保卡：[网游]-[bob]？");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "密保卡：[网游]-[bob] 已经被删除！");
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(1, 2), QStringLiteral("carol"));
}

TEST_F(MainWindowWiring, QueryPanelButtonsEditDeleteAndCopy)
{
    clickRow(0);
    // 按钮1 opens the loaded card in the editor.
    click("按钮1");
    EXPECT_EQ(editor.calls, (std::vector<EditorCall>{{EditorMode::Edit, "alice"}}));

    click("按钮3");
    EXPECT_EQ(clipboard.text, "alice");
    click("按钮4");
    // The second copy replaces the clipboard with the first card's serial number, SN; each copy
    // reports one message.
    EXPECT_EQ(clipboard.text, "SN");
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "密保帐号：alice 复制到剪辑板！");
    EXPECT_EQ(messages.shown[1].text, "密保序列号：SN 复制到剪辑板！");

    click("超级链接框3");
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[2].icon, MessageIcon::None);

    // Answering No to the delete question leaves all three rows.
    messages.answerYes = false;
    click("按钮5");
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(rows(), 3);
}

// A right click on a row selects it and pops up the card menu 3,3 pixels beside the pointer, in
// global coordinates.
TEST_F(MainWindowWiring, RightClickPopsUpTheCardMenuBesideThePointer)
{
    const QPoint at = rowPoint(2);
    clickRow(2, Qt::RightButton);
    QMenu* menu = window.cardMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, WaitLimitMs));
    EXPECT_EQ(menu->pos(), list()->viewport()->mapToGlobal(at) + QPoint(3, 3));
    EXPECT_EQ(window.selectedRow()->account, "carol");
    menu->close();
}

TEST_F(MainWindowWiring, SearchShowsAndHidesTheNotFoundPanel)
{
    QWidget* panel = named(window, "外形框3");
    // Focuses the keyword box and selects its text so the typing replaces it, then clicks search.
    auto search = [&](const char* keyword) {
        window.focusKeyword();
        named<QComboBox>(window, "搜索关键字")->lineEdit()->selectAll();
        QTest::keyClicks(named(window, "搜索关键字"), QString::fromUtf8(keyword));
        click("搜索按钮");
    };

    // BO finds the one account bob, since the store ignores Latin case.
    search("BO"); // the store ignores the case of Latin letters
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 2), QStringLiteral("bob"));

    // A search with no result shows the not-found panel at 17,76.
    search("zzz");
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->pos(), QPoint(17, 76));
    click("显示全部密保卡");
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(panel->isHidden());

    search("zzz");
    // Continuing the search hides the panel, keeps the empty result and returns the focus to the
    // keyword box.
    click("继续搜索密保卡");
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusIsOn("搜索关键字"); }, WaitLimitMs));

    // Ctrl+D reads all cards back.
    search("zzz");
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(panel->isHidden());

    // A search with only the prompt in the box is refused.
    window.setKeywordText(CardList::accountPrompt());
    click("搜索按钮");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "请输入[密保帐号]搜索关键字！");
}

TEST_F(MainWindowWiring, TypeModeListsTheTypesAndPickingOneSearches)
{
    auto* type = named<QComboBox>(window, "搜索类型");
    auto* keyword = named<QComboBox>(window, "搜索关键字");
    type->setFocus();
    // Up selects index 0, the type mode. The keyword box then lists the two registered types, with
    // the type prompt as its text.
    QTest::keyClick(type, Qt::Key_Up);
    ASSERT_EQ(type->currentIndex(), 0);
    ASSERT_EQ(keyword->count(), 2);
    EXPECT_EQ(keyword->itemText(0), q("网游"));
    EXPECT_EQ(keyword->currentText(), q("请<选择>或者<输入>密保类型关键字！"));

    keyword->setFocus();
    // Each Down in the keyword box picks the next type and searches by it: the first type gives
    // two cards, the second one.
    QTest::keyClick(keyword, Qt::Key_Down);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(1, 2), QStringLiteral("bob"));
    QTest::keyClick(keyword, Qt::Key_Down);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 2), QStringLiteral("carol"));

    type->setFocus();
    // Down in the type box returns to account mode, which empties the keyword list and shows the
    // account prompt.
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_EQ(keyword->count(), 0);
    EXPECT_EQ(keyword->currentText(), q("请<输入>密保帐号关键字！"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowWiring, OptionsAreWrittenOnceWhenTheUserChangesThem)
{
    QAction* autoSearch = menuItem("自动查询");
    QAction* autoLine = menuItem("自动换行");
    ASSERT_TRUE(autoSearch && autoLine);
    // Two triggers write 0 and then 1, one write per user change.
    autoSearch->trigger();
    EXPECT_FALSE(autoSearch->isChecked());
    EXPECT_FALSE(queryPanel.autoSearch());
    autoSearch->trigger();
    autoLine->trigger();
    EXPECT_FALSE(autoLine->isChecked());
    EXPECT_FALSE(queryPanel.autoLine());

    // Restoring a remembered option ticks the item without writing it.
    queryPanel.setAutoLine(true);
    EXPECT_TRUE(autoLine->isChecked());

    clickRow(0); // the typing options sit in the query group, enabled once a card is loaded
    click("一键输入选择框");
    EXPECT_FALSE(typing.fullInput());
    auto* speed = named<QComboBox>(window, "输入速度列表框");
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_Down);
    EXPECT_EQ(typing.speedIndex(), 4);
    // restoreSpeed reads the stored speed and selects index 1 without writing it, as the final
    // list has no entry for it.
    settings.values[{"hotkey", "onehotspeed"}] = "1";
    typing.restoreSpeed();
    EXPECT_EQ(speed->currentIndex(), 1);

    // Exactly these five writes, in the order of the user's changes.
    EXPECT_EQ(settings.writes, (std::vector<std::string>{"Soft/AutoSearch=0", "Soft/AutoSearch=1", "Soft/AutoLine=0",
                                                         "hotkey/onehot=0", "hotkey/onehotspeed=4"}));
}

TEST_F(MainWindowWiring, LaterActionsReachTheirHooks)
{
    std::map<std::string, int> calls;
    MainWindowHooks& hooks = window.hooks();
    // count builds a hook that adds one to calls[name] each time it runs.
    auto count = [&calls](const char* name) { return [&calls, name] { ++calls[name]; }; };
    hooks.openMaintenance = count("maintenance");
    hooks.openOrvandel = count("orvandel");
    hooks.changeLoginPassword = count("password");
    hooks.openHelp = count("help");
    hooks.openFeedback = count("feedback");
    hooks.openSite = count("site");
    hooks.openAbout = count("about");
    hooks.openMouseKeyboard = count("keyboard");
    hooks.trayToggle = count("toggle");
    hooks.exitProgram = count("exit");
    bool topmost = false;
    hooks.trayTopmost = [&](bool ticked) { topmost = ticked; };

    clickRow(0);
    // The five function keys, the menu items, the help submenu, the three links, the keypad link
    // and 窗口置顶 must together give exactly the counts below.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F4, Qt::Key_F1, Qt::Key_F3, Qt::Key_F2})
        QTest::keyClick(list(), key);
    for (const char* item : {"Orvandel", "意见反馈", "显示/隐藏", "退出软件", "关闭菜单"})
        menuItem(item)->trigger();
    for (QAction* action : window.trayMenu()->actions())
        if (action->menu() != nullptr)
            for (QAction* item : action->menu()->actions())
                item->trigger(); // 使用帮助: 使用说明, 官方网站, 关于软件
    click("超级链接框3");
    // Each panel is shown before its link is clicked, so the link is visible to the mouse.
    window.showEmptyPanel(22, 95);
    click("超级链接框1");
    window.showNotFoundPanel(17, 76);
    click("超级链接框2");
    click("鼠标键盘按钮");
    // The stay-on-top item passes its ticked state, true, to trayTopmost and ticks itself.
    menuItem("窗口置顶")->trigger();

    EXPECT_EQ(calls, (std::map<std::string, int>{{"maintenance", 1},
                                                 {"password", 1},
                                                 {"help", 2},
                                                 {"site", 4},
                                                 {"about", 2},
                                                 {"orvandel", 1},
                                                 {"feedback", 1},
                                                 {"toggle", 1},
                                                 {"exit", 1},
                                                 {"keyboard", 1}}));
    EXPECT_TRUE(topmost);
    EXPECT_TRUE(window.topmostTicked());
}

// The program's own message boxes: closing one hands the focus back to the list, where Qt makes
// the first row current without selecting it. Neither that nor the refill after a delete may touch
// the query panel; a click on a row loads its card whatever row was current before.
class RefillWiring : public WiredMainWindow<QtMessageService> {
protected:
    // Five cards under one type, so row 0 still exists after each of the three deletes.
    void SetUp() override
    {
        for (const char* account : {"alice", "bob", "carol", "dave", "erin"})
            db.add(gb("网游"), account);
        wireAndShow();
        // Every box is answered with Yes or OK as soon as it is up.
        QObject::connect(&answer, &QTimer::timeout, [this] {
            // Every 10 ms the timer looks for a modal message box. It records the box's text and
            // clicks Yes when there is one, otherwise OK.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
            }
        });
        answer.start(10);
    }

    QString caption() { return textOf(named(window, "分组框3")); }
    QString account() { return textOf(named(window, "密保帐号")); }

    QTimer answer;
    QStringList boxes;
};

TEST_F(RefillWiring, ADeleteLeavesThePanelAndTheNextClickLoadsItsRow)
{
    // Three ways to delete the loaded row, each run on the first row of the refilled list.
    const std::pair<const char*, std::function<void()>> deletes[] = {
        {"Delete key", [&] { QTest::keyClick(list(), Qt::Key_Delete); }},
        {"Ctrl+S", [&] { QTest::keyClick(list(), Qt::Key_S, Qt::ControlModifier); }},
        {"删除密保卡 button", [&] { QTest::mouseClick(named(window, "按钮5"), Qt::LeftButton); }},
    };
    for (const auto& [how, remove] : deletes) {
        SCOPED_TRACE(how);
        clickRow(0);
        const QString deleted = cell(0, 2);
        const QString loadedCaption = q("密保查询-密保卡ID：") + cell(0, 0);
        ASSERT_EQ(account(), deleted);
        ASSERT_EQ(caption(), loadedCaption);
        list()->setFocus();

        boxes.clear();
        remove();
        // Two boxes, the question and the confirmation, must have been answered and closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2 && QApplication::activeModalWidget() == nullptr; },
                                    WaitLimitMs));
        // As the window manager does once the box is gone.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, WaitLimitMs));
        QApplication::processEvents();
        EXPECT_NE(cell(0, 2), deleted);
        // After the refill no row is selected.
        EXPECT_FALSE(window.selectedRow().has_value());

        // The panel still shows the deleted card, enabled, under its caption.
        EXPECT_TRUE(named(window, "分组框3")->isEnabled());
        EXPECT_EQ(caption(), loadedCaption);
        EXPECT_EQ(account(), deleted);

        // Row 0 though Qt has made it current unseen, then row 1.
        for (int row : {0, 1}) {
            clickRow(row);
            EXPECT_TRUE(named(window, "分组框3")->isEnabled());
            EXPECT_EQ(account(), cell(row, 2)) << row;
            EXPECT_EQ(caption(), q("密保查询-密保卡ID：") + cell(row, 0)) << row;
        }
    }
}

// The same fixture over an empty store.
class EmptyStoreWiring : public MainWindowWiring {
protected:
    void SetUp() override
    {
        seedCards = false;
        MainWindowWiring::SetUp();
    }
};

TEST_F(EmptyStoreWiring, EmptyStorePanelCoversTheListAndAddsTheFirstCard)
{
    QWidget* panel = named(window, "外形框1");
    EXPECT_FALSE(panel->isHidden());
    // The empty-store panel at 22,95 covers the list. The list group and search stay disabled
    // until a card exists.
    EXPECT_EQ(panel->pos(), QPoint(22, 95));
    EXPECT_FALSE(named(window, "分组框2")->isEnabled());
    EXPECT_FALSE(named(window, "搜索按钮")->isEnabled());

    click("添加信息");
    EXPECT_EQ(editor.calls, (std::vector<EditorCall>{{EditorMode::Add, ""}}));

    // A card added straight to the store appears only after a refill, which hides the panel.
    db.add(gb("网游"), "first");
    cardList.fillCardList();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(named(window, "分组框2")->isEnabled());
    EXPECT_EQ(rows(), 1);
}

} // namespace
} // namespace velkora::testing

namespace velkora::testing {
namespace {

// A long list on screen holds a page of rows; scrolling to its end, by the keys or the scroll
// bar, brings the next page, and clicking a row read later loads that row's card.
class LongListWiring : public WiredMainWindow<FakeMessages> {
protected:
    void SetUp() override
    {
        // Inserts card1 to card450 under one type with a recursive SQL query, giving more rows
        // than one page.
        test::RawDb(db.store.databasePath())
            .exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 450) insert into mb_data "
                  "(mb_type, mb_account) select 't', 'card' || i from n");
        wireAndShow();
    }
};

TEST_F(LongListWiring, ScrollingToTheEndReadsTheNextPage)
{
    const int page = CardListPages::PageSize;
    // The first fill reads exactly one page.
    ASSERT_EQ(rows(), page);

    clickRow(0);
    // End moves to the last row; reaching the end reads a second page.
    QTest::keyClick(list(), Qt::Key_End);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == 2 * page; }, WaitLimitMs)) << rows();

    // Each page comes when the end is reached again.
    QScrollBar* bar = list()->verticalScrollBar();
    QApplication::processEvents();
    EXPECT_EQ(rows(), 2 * page);
    // Dragging the bar to its end reads the rest, up to all 450 cards.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == 450; }, WaitLimitMs)) << rows();
    // Row 449, counted from 0, is the 450th card, card450.
    EXPECT_EQ(cell(449, 2), QStringLiteral("card450"));

    list()->scrollToBottom();
    // Scrolling first keeps the last row on screen, so its rectangle is valid for the click.
    clickRow(449);
    EXPECT_EQ(textOf(named(window, "密保帐号")), QStringLiteral("card450"));
    QApplication::processEvents();
    EXPECT_EQ(rows(), 450) << "nothing more is read at the end";

    // A refill starts again with one page.
    cardList.fillCardList();
    // A refill drops the pages read before and starts again with one.
    EXPECT_EQ(rows(), page);
}

} // namespace
} // namespace velkora::testing
