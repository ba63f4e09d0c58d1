// The controls' own behaviour in the window: the coordinate boxes, the keyword box's two modes,
// the card list's rows and selection, the result label.

#include <QSignalSpy>
#include <QTreeView>

#include "GuiSupport.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/MainWindowControls.h"

namespace velkora::testing {
namespace {

// Drives a real MainWindow through its setters and simulated keys, then finds widgets by object
// name and reads them back. The checks cover the coordinate boxes, the keyword combo's plain and
// list modes, the card list's model and selection, the result and caption texts, and the
// always-on-top toggle. The fixture builds a fresh window for every test, so typed text, appended
// rows or a chosen mode never carry from one test into the next. Tests that depend on focus or
// popups call showActive first, so they run against a shown, active window.
class MainWindowControls : public ::testing::Test {
protected:
    // The constructor's argument is a host name that other parts of the window show (see the
    // status bar test in the layout tests); no test in this file reads it.
    MainWindow window{"www.tamrel.example"};
};

TEST_F(MainWindowControls, CellBoxesTakeThreeCharactersInCapitals)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Each case is typed key by key into an emptied box. Letters are raised and input stops after
    // three characters, so "b123" keeps "B12". Characters that are neither letters nor digits are
    // kept, not filtered: "z9?x" keeps "Z9?".
    const Case cases[] = {
        {"a1", "A1"}, {"A10", "A10"}, {"b123", "B12"}, {"z9?x", "Z9?"}, {"Ab", "AB"},
    };
    // The same rules must hold for all three coordinate boxes.
    for (const char* name : {"编辑框4", "编辑框5", "编辑框6"}) {
        auto* box = named<QLineEdit>(window, name);
        ASSERT_NE(box, nullptr);
        // Only the horizontal part of the alignment is compared, so any vertical flag the box
        // carries does not matter.
        EXPECT_EQ(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.typed);
            // Emptied before every case, so the three-character limit counts only this case's
            // keys.
            box->clear();
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            EXPECT_EQ(box->text(), QString::fromLatin1(c.kept));
        }
        // Pasted text is cut and raised the same way.
        box->clear();
        // insert() sends no key events, so the cut to three and the capitals must apply to
        // inserted text as well, not only to key presses.
        box->insert(QStringLiteral("c3d4"));
        EXPECT_EQ(box->text(), QStringLiteral("C3D"));
        // Non-Latin characters pass unchanged.
        box->clear();
        // A key event with Qt::Key_unknown carries only its text, the way an input method delivers
        // it; the following Latin letter must still be raised.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, q("中"), Qt::NoModifier);
        QTest::keyClicks(box, QStringLiteral("a"));
        EXPECT_EQ(box->text(), q("中A"));
    }
    // Cell indices start at 1: focusCell(3) below lands on 编辑框6, so index 2 is the middle box. The
    // setter applies the same capitals as typing.
    window.setCellText(2, "b2");
    EXPECT_EQ(window.cellText(2), "B2");
}

TEST_F(MainWindowControls, FocusedBoxesSelectTheirWholeText)
{
    // Focus and selection only happen in a shown, active window.
    ASSERT_TRUE(showActive(window));
    window.setCellText(3, "C12");
    window.focusCell(3);
    auto* cell = named<QLineEdit>(window, "编辑框6");
    // The selection arrives through the event loop, so qWaitFor polls; it returns as soon as the
    // whole text is selected, or fails after WaitLimitMs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->selectedText() == QStringLiteral("C12"); }, WaitLimitMs));

    // The group is enabled first because Qt gives no focus to a disabled widget.
    window.setSearchGroupEnabled(true);
    window.focusKeyword();
    auto* keyword = named<QComboBox>(window, "搜索关键字");
    // The prompt is selected whole on focus, which is why the typing below replaces it instead of
    // appending to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyword->lineEdit()->selectedText() == q("请<输入>密保帐号关键字！"); }, WaitLimitMs));
    // Typing replaces the prompt.
    QTest::keyClicks(keyword, QStringLiteral("bob"));
    EXPECT_EQ(window.keywordText(), "bob");
}

TEST_F(MainWindowControls, KeywordBoxSwitchesBetweenPlainAndListModes)
{
    // KeywordCombo is a QComboBox whose isPlain() reports which of the two modes it is in.
    auto* keyword = named<KeywordCombo>(window, "搜索关键字");
    ASSERT_NE(keyword, nullptr);
    ASSERT_TRUE(showActive(window));
    EXPECT_TRUE(keyword->isPlain());

    // setKeywordList fills the items and puts the prompt into the edit text. Entries go in as
    // program-encoded byte strings and come out of the combo as QStrings.
    window.setKeywordList({utf8ToGb("网游"), utf8ToGb("银行"), "QQ"}, utf8ToGb("请<选择>或者<输入>密保类型关键字！"));
    EXPECT_FALSE(keyword->isPlain());
    ASSERT_EQ(keyword->count(), 3);
    EXPECT_EQ(keyword->itemText(0), q("网游"));
    EXPECT_EQ(keyword->itemText(2), QStringLiteral("QQ"));
    // No item is current, so the edit text stays the prompt and does not become the first entry.
    EXPECT_EQ(keyword->currentIndex(), -1);
    EXPECT_EQ(window.keywordText(), utf8ToGb("请<选择>或者<输入>密保类型关键字！"));
    keyword->showPopup();
    EXPECT_TRUE(keyword->view()->isVisible());
    keyword->hidePopup();

    window.setKeywordPlain(utf8ToGb("请<输入>密保帐号关键字！"));
    EXPECT_TRUE(keyword->isPlain());
    EXPECT_EQ(keyword->count(), 0);
    EXPECT_EQ(window.keywordText(), utf8ToGb("请<输入>密保帐号关键字！"));
    // In plain mode the popup must stay shut even when it is asked for directly.
    keyword->showPopup();
    EXPECT_FALSE(keyword->view()->isVisible());

    // setKeywordText replaces the edit text without a mode change; here it is in plain mode.
    window.setKeywordText("abc");
    EXPECT_EQ(window.keywordText(), "abc");
}

TEST_F(MainWindowControls, ListAppendsManyRowsInOneInsertionAndReportsTheSelectedRow)
{
    auto* list = named<QTreeView>(window, "超级列表框1");
    QAbstractItemModel* model = list->model();
    // The spy counts model insertions, which shows how many separate inserts appendRows makes.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    // 100000 rows go in through one call and must raise a single rowsInserted, so appendRows
    // inserts the batch at once rather than row by row.
    constexpr int Count = 100000;
    std::vector<CardListEntry> rows;
    rows.reserve(Count);
    for (int i = 1; i <= Count; ++i)
        rows.push_back({std::to_string(i), utf8ToGb("网游"), "acct" + std::to_string(i)});
    window.appendRows(rows);
    // An empty batch must emit nothing, which is why two signals are expected for three calls.
    window.appendRows({});
    window.appendRows({{"100001", utf8ToGb("银行"), utf8ToGb("帐号甲")}});

    EXPECT_EQ(inserted.count(), 2); // one per non-empty batch
    ASSERT_EQ(model->rowCount(), Count + 1);
    // Columns are id, type and account, in that order; the first batch fills rows 0 to Count-1 and
    // the single row lands at index Count.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(model->index(0, 1).data().toString(), q("网游"));
    EXPECT_EQ(model->index(Count - 1, 2).data().toString(), QStringLiteral("acct100000"));
    EXPECT_EQ(model->index(Count, 2).data().toString(), q("帐号甲"));
    // Cells carry no editable flag, so the list cannot be edited in place.
    EXPECT_FALSE(model->flags(model->index(5, 2)) & Qt::ItemIsEditable);

    EXPECT_FALSE(window.selectedRow().has_value());
    // Selecting through the view's selection model with Rows mimics a click. selectedRow then
    // reads back the whole entry of the current row in program encoding.
    list->selectionModel()->setCurrentIndex(model->index(Count, 1),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto selected = window.selectedRow();
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->id, "100001");
    EXPECT_EQ(selected->type, utf8ToGb("银行"));
    EXPECT_EQ(selected->account, utf8ToGb("帐号甲"));

    // Clearing the rows also leaves nothing selected.
    window.clearRows();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(window.selectedRow().has_value());
}

TEST_F(MainWindowControls, ViewSettersShowProgramTextsAndReadThemBack)
{
    // The label shows LF line ends only; every CR LF pair of the program text is dropped down to
    // LF, just as shown() does for the designed texts.
    window.setResultText("11\r\n\r\n2\xA3\xA1\r\n\r\n"); // "2！" in GB18030
    EXPECT_EQ(textOf(named(window, "标签4")), q("11\n\n2！\n\n"));

    // The account box is a line edit, so "<b>" is kept as literal text and read back unchanged.
    window.setAccountText(utf8ToGb("帐号<b>"));
    window.setSerialText("SN-1");
    EXPECT_EQ(textOf(named(window, "密保帐号")), q("帐号<b>"));
    EXPECT_EQ(window.accountText(), utf8ToGb("帐号<b>"));
    EXPECT_EQ(window.serialText(), "SN-1");

    window.setQueryGroupCaption(utf8ToGb("密保查询-密保卡ID：7"));
    // Disabling the group also disables its children, which the coordinate box shows.
    window.setQueryGroupEnabled(false);
    EXPECT_EQ(textOf(named(window, "分组框3")), q("密保查询-密保卡ID：7"));
    EXPECT_FALSE(named(window, "编辑框4")->isEnabled());
    window.setQueryButtonCaption(utf8ToGb("重新查询"));
    EXPECT_EQ(textOf(named(window, "查询密保")), q("重新查询"));

    // Index 5 is the last of the six speed entries listed in the layout test.
    window.setSpeedIndex(5);
    EXPECT_EQ(textOf(named(window, "输入速度列表框")), q("慢速"));
    window.setSpeedIndex(-1);
    EXPECT_EQ(named<QComboBox>(window, "输入速度列表框")->currentIndex(), -1);
    window.setFullInputTicked(false);
    EXPECT_FALSE(named<QAbstractButton>(window, "一键输入选择框")->isChecked());

    // Its designed place is off the left edge of its group (-240, 40); showing it moves it to the
    // given point.
    window.showEmptyPanel(22, 95);
    EXPECT_FALSE(named(window, "外形框1")->isHidden());
    EXPECT_EQ(named(window, "外形框1")->pos(), QPoint(22, 95));
    // These sizes are the designed ones from the layout test: 264 wide, and a group 280 high.
    EXPECT_EQ(window.emptyPanelSize().width, 264);
    EXPECT_EQ(window.listGroupSize().height, 280);
    window.hideEmptyPanel();
    EXPECT_TRUE(named(window, "外形框1")->isHidden());
}

// Changing the window flags hides a window; the window keeps whatever visibility it had.
TEST_F(MainWindowControls, AlwaysOnTopKeepsTheWindowShownOrHidden)
{
    // The window is shown and active first, so every toggle starts from a visible window.
    ASSERT_TRUE(showActive(window));
    // Setting and clearing the hint are both checked, and the window must be visible again after
    // each one.
    window.setAlwaysOnTop(true);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());
    window.setAlwaysOnTop(false);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());

    // From a hidden window the toggle must not show it.
    window.hide();
    window.setAlwaysOnTop(true);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace velkora::testing
