// The mouse keyboard, the about window, the tray icon and the shell's menu items in the real Qt
// widgets, with the real behaviours behind them.

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include <set>

#include "../TextFit.h"
#include "GuiSupport.h"
#include "carddata/FileSystem.h"
#include "mainwindow/MouseKeyboard.h"
#include "mainwindow/WindowShell.h"
#include "platform/qt/AboutWindow.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/WindowVisibility.h"
#include "resources/CarriedFiles.h"
#include "support/Fakes.h"
#include "support/TempStore.h"

namespace velkora::testing {
namespace {

// One designed key of the mouse keyboard: its label and its rectangle in pixels, relative to the
// keypad group box that holds the buttons.
struct KeyPlace {
    const char* text;
    int left, top, width, height;
};

// 键1 .. 键38 in order, as designed.
const KeyPlace keyPlaces[] = {
    {"1", 4, 28, 16, 16},    {"2", 21, 28, 16, 16},   {"3", 38, 28, 16, 16},     {"4", 55, 28, 16, 16},
    {"5", 72, 28, 16, 16},   {"6", 89, 28, 16, 16},   {"7", 105, 28, 16, 16},    {"8", 122, 28, 16, 16},
    {"9", 139, 28, 16, 16},  {"0", 4, 49, 16, 16},    {"A", 21, 49, 16, 16},     {"B", 38, 49, 16, 16},
    {"C", 55, 49, 16, 16},   {"D", 72, 49, 16, 16},   {"E", 89, 49, 16, 16},     {"F", 105, 49, 16, 16},
    {"G", 122, 49, 16, 16},  {"H", 139, 49, 16, 16},  {"I", 4, 70, 16, 16},      {"J", 21, 70, 16, 16},
    {"K", 38, 70, 16, 16},   {"L", 55, 70, 16, 16},   {"M", 72, 70, 16, 16},     {"N", 89, 70, 16, 16},
    {"O", 105, 70, 16, 16},  {"P", 122, 70, 16, 16},  {"Q", 139, 70, 16, 16},    {"R", 4, 91, 16, 16},
    {"S", 21, 91, 16, 16},   {"T", 38, 91, 16, 16},   {"U", 55, 91, 16, 16},     {"V", 72, 91, 16, 16},
    {"W", 89, 91, 16, 16},   {"X", 105, 91, 16, 16},  {"Y", 122, 91, 16, 16},    {"Z", 139, 91, 16, 16},
    {"退格", 110, 9, 41, 18}, {"重输", 65, 9, 40, 18},
};

// Builds the object name of key number `key`, so key 11 gives 键11. The tests find and click
// buttons by these names. The number is 1-based and matches the position of the key in keyPlaces
// plus one.
QString keyName(int key) { return QStringLiteral("键%1").arg(key); }

// Checks that the window creates no keypad until showKeyboard is first called, yet reports its
// height before that. Once built, the keypad must hold exactly KeyCount buttons, each at its
// designed text and rectangle.
TEST(MouseKeyboardLayout, ThirtyEightKeysAtTheirPlacesInAGroupOfTheWindowBuiltWhenFirstOpened)
{
    MainWindow window("www.tamrel.example");
    // A null findChild here proves that building the keypad is deferred; the later named() lookup
    // succeeds only because showKeyboard built it.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("鼠标键盘")), nullptr) << "not built at start";
    // 112 is the same height as the 158 by 112 group checked once it exists, so the window can
    // place the keypad before building it.
    EXPECT_EQ(window.keyboardHeight(), 112) << "its height is known before it is built";
    // Showing and then hiding forces the build while leaving the keypad hidden for the checks
    // below; 315,304 is the same place the wired tests expect it to open.
    window.showKeyboard(315, 304);
    window.hideKeyboard();
    auto* keypad = named<QGroupBox>(window, "鼠标键盘");
    ASSERT_NE(keypad, nullptr);
    EXPECT_EQ(keypad->title(), q("鼠标键盘"));
    EXPECT_EQ(keypad->size(), QSize(158, 112));
    EXPECT_TRUE(keypad->isHidden());
    // Comparing parents checks that the keypad shares a parent with 分组框3, which lets it be drawn
    // over that group rather than inside it.
    EXPECT_EQ(keypad->parentWidget(), named(window, "分组框3")->parentWidget())
        << "a child of the window's client area, not of the query group";
    EXPECT_EQ(textOf(named(window, "鼠标键盘按钮")), q("[鼠标键盘]"));

    // The compile-time check ties the table's length to KeyCount, so a key added without a table
    // row fails to build instead of reading past the array.
    static_assert(std::size(keyPlaces) == MouseKeyboard::KeyCount);
    for (int key = 1; key <= MouseKeyboard::KeyCount; ++key) {
        // Keys are numbered from 1 and the table from 0, hence key - 1; key 37 reads the 退格 row
        // and key 38 the 重输 row.
        const KeyPlace& want = keyPlaces[key - 1];
        auto* button = keypad->findChild<QPushButton*>(keyName(key));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_EQ(button->parentWidget(), keypad) << key;
        EXPECT_EQ(button->text(), q(want.text)) << key;
        EXPECT_EQ(button->geometry(), QRect(want.left, want.top, want.width, want.height)) << key;
    }
    // Counting every descendant button, not just the named ones, proves that no button exists
    // beyond the 38 checked by name.
    EXPECT_EQ(keypad->findChildren<QPushButton*>().size(), MouseKeyboard::KeyCount);
}

// A clock that returns a fixed local time that tests may assign, so the status-bar date written by
// the shell is predictable.
class FakeClock : public Clock {
public:
    LocalTime localNow() const override { return now; }
    LocalTime now{2011, 2, 4, 0, 0, 0, 5};
};

// A memory trimmer that only counts its calls; the clock test waits for a call as the sign that
// the one-second timer has ticked at least once.
class CountingTrimmer : public MemoryTrimmer {
public:
    void trimMemory() override { ++trims; }
    int trims = 0;
};

// A file system in which only the paths added to present exist. Sizes are -1, writes fail and
// removals do nothing, so only present decides whether the shell finds its help file.
class FakeFiles : public FileSystem {
public:
    std::int64_t fileSize(const std::string&) const override { return -1; }
    bool exists(const std::string& path) const override { return present.count(path) != 0; }
    void remove(const std::string&) override {}
    bool writeFile(const std::string&, std::string_view) override { return false; }
    void removeStaleTemporaries(const std::string&) override {}
    std::set<std::string> present;
};

// A card-editor opener that ignores every request; the shell tests never look at editor calls.
class NoEditor : public CardEditorOpener {
public:
    void openCardEditor(EditorMode, const std::string&) override {}
};

// The main window wired as the program wires it, over a store with two cards.
class ShellWiring : public ::testing::Test {
protected:
    // The order matters. Cards are added before the list is filled, so two rows appear. Behaviour
    // and shell are connected before showing, so the window's signals reach them. showNoCard
    // leaves the query group in its no-card state until a row is clicked.
    void SetUp() override
    {
        // The first card has three lines of three cells under columns A, B and C. The keypad query
        // test reads its cells A1, B2 and C3, which hold 11, 22 and 33.
        db.add("t", "alice", "SN-A", "11-12-13\r\n21-22-23\r\n31-32-33", "A,B,C");
        db.add("t", "bob", "SN-B", "11-12\r\n21-22", "A,B");
        window.connectBehaviour(cardList, queryPanel, typing);
        window.connectShell(shell, keyboard);
        queryPanel.showNoCard();
        ASSERT_TRUE(showActive(window));
        cardList.fillCardList();
    }

    // Clicks the centre of column 1 of the given row inside the viewport, then handles pending
    // events so that the row's card has loaded before the test goes on.
    void clickRow(int row)
    {
        auto* list = named<QTreeView>(window, "超级列表框1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 1)).center());
        QApplication::processEvents();
    }
    void click(const QString& name) { QTest::mouseClick(window.findChild<QWidget*>(name), Qt::LeftButton); }
    void click(const char* name) { click(q(name)); }
    bool focusIsOn(const char* name) { return testing::focusIsOn(window, name); }
    QAction* menuItem(const char* text) { return testing::menuItem(window, text); }

    // Members are built in declaration order. The store and fakes come before the window, and the
    // window before the behaviours and shell that take it by reference; reordering them would pass
    // references to unbuilt objects.
    TempStore db;
    FakeMessages messages;
    FakeSettings settings;
    FakeClipboard clipboard;
    NoEditor editor;
    FakeShell shellOpener;
    FakeFiles files;
    FakeClock clock;
    CountingTrimmer trimmer;
    FakeAbout about;
    MainWindow window{"www.tamrel.example"};
    CardList cardList{window, db.store, messages, editor};
    QueryPanel queryPanel{window, db.store, messages, settings, clipboard};
    TypingOptions typing{window, settings};
    MouseKeyboard keyboard{window, queryPanel};
    // /run is the folder in which the shell looks for help.mht, as the help test shows by adding
    // /run/help.mht to the fake files.
    WindowShell shell{window, messages, shellOpener, files, clock, trimmer, about, "/run", "www.tamrel.example"};
};

// Opens the keypad over the query group and checks that key clicks fill the focused box. The
// target follows the focus, both when auto-advance moves it and when the mouse does. It also
// checks that 退格 and 重输 work on the target box.
TEST_F(ShellWiring, KeypadOpensOverTheQueryGroupAndFillsTheFocusedBox)
{
    // A card is loaded first, because without one the query group stays in its no-card state.
    clickRow(0);
    QWidget* typingPanel = named(window, "密保查询外形框");

    click("鼠标键盘按钮");
    QWidget* keypad = named(window, "鼠标键盘");
    EXPECT_TRUE(keypad->isVisible());
    EXPECT_EQ(keypad->pos(), QPoint(315, 304));
    // The keypad is 112 high and opens at top 304, so its bottom is 304 + 112 - 1 = 415; the query
    // group must end on the same row.
    EXPECT_EQ(keypad->geometry().bottom(), named(window, "分组框3")->geometry().bottom());
    EXPECT_FALSE(typingPanel->isVisible());
    EXPECT_EQ(textOf(named(window, "鼠标键盘按钮")), q("[关闭键盘]"));
    // The keypad lies above the query group.
    EXPECT_EQ(window.centralWidget()->childAt(QPoint(315 + 40, 304 + 60)), keypad->childAt(40, 60));

    // Per the table, key 11 is A and key 1 is 1, which gives A1 in the first box.
    click(keyName(11)); // A
    click(keyName(1));  // 1
    EXPECT_EQ(textOf(named(window, "编辑框4")), QStringLiteral("A1"));
    EXPECT_TRUE(focusIsOn("编辑框4"));
    EXPECT_TRUE(named<QTimer>(window, "ttime")->isActive()) << "a click restarts the 800 ms count";

    // With auto-advance on, the focus and with it the target move on after the pause.
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusIsOn("编辑框5"); }, WaitLimitMs));
    // Keys 12 and 2 give B2 in the box reached by auto-advance. The first box still holding A1
    // shows that the target moved with the focus.
    click(keyName(12)); // B
    click(keyName(2));  // 2
    EXPECT_EQ(textOf(named(window, "编辑框5")), QStringLiteral("B2"));
    EXPECT_EQ(textOf(named(window, "编辑框4")), QStringLiteral("A1"));

    // A box clicked with the mouse becomes the target; 退格 and 重输 work on it.
    QTest::mouseClick(named(window, "编辑框6"), Qt::LeftButton);
    for (int key : {9, 34, 1, 2}) // 9, X, 1, and a fourth character that is ignored
        click(keyName(key));
    // Only three characters are kept, so after 9, X, 1 and a fourth key the box holds 9X1.
    EXPECT_EQ(textOf(named(window, "编辑框6")), QStringLiteral("9X1"));
    click(keyName(MouseKeyboard::BackspaceKey));
    // 退格 drops the last character: 9X1 becomes 9X.
    EXPECT_EQ(textOf(named(window, "编辑框6")), QStringLiteral("9X"));
    click(keyName(MouseKeyboard::ClearKey));
    EXPECT_EQ(textOf(named(window, "编辑框6")), QString());
    // After 重输 empties the box, the focus stays on it, so the next key lands there again.
    EXPECT_TRUE(focusIsOn("编辑框6"));

    // The link closes it again.
    click("鼠标键盘按钮");
    // Closing the keypad restores the typing panel and the link's original text.
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_TRUE(typingPanel->isVisible());
    EXPECT_EQ(textOf(named(window, "鼠标键盘按钮")), q("[鼠标键盘]"));
}

// With auto-query on, three pairs of key clicks fill the three boxes. After the last pair the
// query runs with no button click.
TEST_F(ShellWiring, KeypadClicksQueryByThemselvesWithAutoQuery)
{
    clickRow(0);
    click("鼠标键盘按钮");
    // Each pair is a column letter then a row digit: A1, B2, C3. After each pair the pause moves
    // the focus to the next target. next is indexed by the digit minus one, so digit 1 expects
    // 编辑框5 and digit 3 expects the query button.
    for (const std::pair<int, int>& cell : {std::pair{11, 1}, std::pair{12, 2}, std::pair{13, 3}}) {
        const char* next[] = {"编辑框5", "编辑框6", "查询密保"};
        click(keyName(cell.first));
        click(keyName(cell.second));
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusIsOn(next[cell.second - 1]); }, WaitLimitMs)) << cell.second;
    }
    // The button's text turning to 重新查询 marks a finished query.
    EXPECT_TRUE(QTest::qWaitFor([&] { return textOf(named(window, "查询密保")) == q("重新查询"); }, WaitLimitMs));
    // The answer lists the first card's cells A1, B2 and C3 (11, 22 and 33), each followed by a
    // blank line.
    EXPECT_EQ(textOf(named(window, "标签4")), QStringLiteral("11\n\n22\n\n33\n\n"));
}

// Loading another card must close the keypad. The typing panel shows again, the link text is
// restored, and the keyboard object reports itself closed.
TEST_F(ShellWiring, SelectingAnotherCardClosesTheKeypad)
{
    clickRow(0);
    click("鼠标键盘按钮");
    ASSERT_TRUE(named(window, "鼠标键盘")->isVisible());
    clickRow(1);
    EXPECT_FALSE(named(window, "鼠标键盘")->isVisible());
    EXPECT_TRUE(named(window, "密保查询外形框")->isVisible());
    EXPECT_EQ(textOf(named(window, "鼠标键盘按钮")), q("[鼠标键盘]"));
    EXPECT_FALSE(keyboard.isOpen());
}

// Drives the shell through function keys and menu items: help, web pages, the about window,
// stay-on-top, the clock and exit.
TEST_F(ShellWiring, MenuItemsShortcutsAndTheClockReachTheShell)
{
    // The keys are sent to the focused list so that the window's shortcuts fire from it.
    named(window, "超级列表框1")->setFocus();
    // With no help file present, F1 shows a message that points to the site instead of opening a
    // file.
    QTest::keyClick(named(window, "超级列表框1"), Qt::Key_F1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "帮助文件不存在，重新安装将会修复此问题！\r\n如果安装后还不行，请到官方网站（"
                                      "www.tamrel.example）下载完成版安装程序。");
    // Once the file exists under /run, the help item opens it through the shell opener and shows
    // no further message.
    files.present.insert("/run/help.mht");
    menuItem("使用说明")->trigger();
    EXPECT_EQ(shellOpener.files, std::vector<std::string>{"/run/help.mht"});

    // F3 and the next two menu items each open one web page, and the URL list must match the order
    // of these three actions.
    QTest::keyClick(named(window, "超级列表框1"), Qt::Key_F3);
    menuItem("意见反馈")->trigger();
    menuItem("Orvandel")->trigger();
    EXPECT_EQ(shellOpener.urls, (std::vector<std::string>{
                                    "http://www.tamrel.example/",
                                    "http://www.tamrel.example/forum/?type=list&sid=4",
                                    "http://www.tamrel.example/post/yuanchuang-orvandel-V1-0-By-Quenmar.html"}));

    // F2 reaches the about-window opener, which the fake counts once.
    QTest::keyClick(named(window, "超级列表框1"), Qt::Key_F2);
    EXPECT_EQ(about.opened, 1);

    // 窗口置顶 ticks itself and puts the window on top; a second choice undoes both.
    menuItem("窗口置顶")->trigger();
    EXPECT_TRUE(window.topmostTicked());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());
    menuItem("窗口置顶")->trigger();
    EXPECT_FALSE(window.topmostTicked());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    // 时钟1 runs from the start and writes status part 2 each second.
    auto* clockTimer = named<QTimer>(window, "时钟1");
    ASSERT_NE(clockTimer, nullptr);
    EXPECT_TRUE(clockTimer->isActive());
    EXPECT_EQ(clockTimer->interval(), 1000);
    // Waiting for a trim shows that a tick has run. The status text is then compared with the fake
    // clock's fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trimmer.trims > 0; }, WaitLimitMs));
    EXPECT_EQ(window.statusText(2), q("2011年2月4日 周五"));

    // The exit item hides the main window.
    menuItem("退出软件")->trigger();
    EXPECT_FALSE(window.isVisible());
}

// The expected object name and rectangle of one control in the about window.
struct Placement {
    const char* name;
    int left, top, width, height;
};

// Checks the about window's title, size, control geometry and texts. It also checks that the
// banner holds a real picture, that the link calls its callback, and that 取 消 rejects the dialog.
TEST(AboutWindowLayout, ControlsAtTheirPlacesWithTheirTexts)
{
    int siteOpened = 0;
    // The callback counts clicks on the site link; the count is checked at the end.
    AboutWindow about("www.tamrel.example", [&siteOpened] { ++siteOpened; });
    EXPECT_EQ(about.windowTitle(), q("关于软件"));
    EXPECT_EQ(about.size(), QSize(338, 353));

    const Placement places[] = {
        {"图片框1", 0, 0, 336, 88},
        {"标签3", 24, 144, 288, 64},
        {"外形框1", 12, 272, 308, 8},
        {"按钮1", 232, 282, 80, 31},
    };
    // Each control must be a direct child of the dialog, so its rectangle is in dialog
    // coordinates.
    for (const Placement& p : places) {
        QWidget* w = named(about, p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->parentWidget(), &about) << p.name;
        EXPECT_EQ(w->geometry(), QRect(p.left, p.top, p.width, p.height)) << p.name;
    }
    EXPECT_EQ(textOf(named(about, "标签3")), shown("\r\n一款记录各种帐号密保卡的软件。\r\n可以安全保存、快速查询坐标值。"
                                                  "\r\n更多实用的功能，将会陆续开发。"));
    EXPECT_EQ(textOf(named(about, "超级链接框2")), q("Tamrel工作室：www.tamrel.example"));
    // The link keeps its designed place and widens only as far as its text needs.
    QWidget* link = named(about, "超级链接框2");
    EXPECT_EQ(link->pos(), QPoint(24, 248));
    EXPECT_EQ(link->height(), 16);
    EXPECT_GE(link->width(), 208);
    EXPECT_GE(link->width(), link->sizeHint().width()) << "the host name is not cut";
    // With a short host and no callback, the link stays at its designed width of 208; it widens
    // only when its text needs more.
    AboutWindow shortHost("a.example", {});
    EXPECT_EQ(named(shortHost, "超级链接框2")->width(), 208);
    EXPECT_EQ(textOf(named(about, "按钮1")), q("取 消"));
    EXPECT_EQ(named<QFrame>(about, "外形框1")->frameShape(), QFrame::HLine);

    // The credit lines sit between the banner and 标签3.
    for (const char* credit : {"标签1", "标签2"}) {
        QWidget* w = named(about, credit);
        ASSERT_NE(w, nullptr) << credit;
        EXPECT_FALSE(textOf(w).isEmpty()) << credit;
        // The credit lines must lie between the banner's bottom (0 + 88) and the top of 标签3 (144).
        EXPECT_GE(w->geometry().top(), 88) << credit;
        EXPECT_LE(w->geometry().bottom(), 144) << credit;
    }

    // The banner is a picture, not an empty box.
    const QImage banner = named(about, "图片框1")->grab().toImage();
    std::set<QRgb> colours;
    for (int x = 0; x < banner.width(); x += 4)
        for (int y = 0; y < banner.height(); y += 4)
            colours.insert(banner.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);

    // The dialog is shown and made active before the mouse clicks below are sent to its controls.
    ASSERT_TRUE(showActive(about));
    QTest::mouseClick(named(about, "超级链接框2"), Qt::LeftButton);
    EXPECT_EQ(siteOpened, 1);
    QTest::mouseClick(named(about, "按钮1"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // The cancel button closes the dialog with the Rejected result.
    EXPECT_EQ(about.result(), QDialog::Rejected);
}

// With the skin applied and a main window as owner, expectEveryTextFits checks each text control
// of the shown dialog.
TEST(AboutWindowLayout, EveryTextShowsWholeAtItsDesignedSize)
{
    SkinApplied skin;
    MainWindow owner("www.tamrel.example");
    AboutWindow about("www.tamrel.example", [] {}, &owner);
    about.show();
    expectEveryTextFits(about);
}

// Where this run keeps its files: two lines between the description and the link, the folder
// whole when it fits and shortened in its middle when not, never cut.
TEST(AboutWindowLayout, SaysWhereTheFilesAreKept)
{
    SkinApplied skin;
    // The folder has 6 + 120 + 21 = 147 characters, well above the 40-character threshold below,
    // so it takes the shortened branch.
    const std::string longFolder = "/home/" + std::string(120, 'a') + "/.local/share/velkora";
    // Each case gives a trace name, the run folders passed to the dialog, and the text the mode
    // line must start with.
    const struct {
        const char* name;
        RunFolders folders;
        const char* mode;
    } cases[] = {
        {"portable", {RunMode::Portable, "/home/ann/velkora", "/home/ann/velkora", ""}, "便携模式"},
        {"installed", {RunMode::Installed, "/home/ann/.local/share/velkora", "/usr/share/velkora", ""}, "安装模式"},
        {"installed, long path", {RunMode::Installed, longFolder, "/usr/share/velkora", ""}, "安装模式"},
    };
    // A fresh owner and dialog per case, so no layout carries over from the previous folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow owner("www.tamrel.example");
        AboutWindow about("www.tamrel.example", [] {}, &owner);
        about.showRunFolders(c.folders);
        about.show();
        QWidget* mode = named(about, "标签4");
        QWidget* folder = named(about, "标签5");
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(folder, nullptr);
        EXPECT_TRUE(textOf(mode).startsWith(q(c.mode))) << textOf(mode).toStdString();
        // The tooltip always holds the whole folder, even when the label is shortened.
        EXPECT_EQ(folder->toolTip(), QString::fromStdString(c.folders.dataDir));
        // Under 40 characters the label must be the folder unchanged; the two short folders have
        // 17 and 30 characters.
        if (c.folders.dataDir.size() < 40) {
            EXPECT_EQ(textOf(folder), QString::fromStdString(c.folders.dataDir));
        } else {
            // A shortened label keeps the folder's start and its last component, so only the
            // middle is dropped.
            EXPECT_TRUE(textOf(folder).startsWith(QStringLiteral("/home/aaa"))) << textOf(folder).toStdString();
            EXPECT_TRUE(textOf(folder).endsWith(QStringLiteral("/velkora"))) << textOf(folder).toStdString();
        }
        for (QWidget* line : {mode, folder}) {
            // 208 is the bottom edge of 标签3 (144 + 64) and 248 the top of the link.
            EXPECT_GE(line->geometry().top(), 208) << "below 标签3";
            EXPECT_LT(line->geometry().bottom(), 248) << "above the link";
        }
        expectEveryTextFits(about);
    }
}

// The opener shows the about dialog modally over the main window and blocks until the dialog is
// closed. The test inspects the dialog from inside that wait.
TEST(AboutWindowLayout, OpensModalOverTheMainWindowAndReturnsWhenClosed)
{
    MainWindow window("www.tamrel.example");
    ASSERT_TRUE(showActive(window));
    QtAboutWindowOpener opener(window, "www.tamrel.example");
    int siteOpened = 0;
    opener.setOpenSite([&siteOpened] { ++siteOpened; });
    opener.setRunFolders({RunMode::Installed, "/home/ann/.local/share/velkora", "/usr/share/velkora", ""});
    QString title;
    QWidget* owner = nullptr;
    QString folder;
    // openAboutWindow blocks, so the checks are queued with a zero timer and run inside the
    // dialog's own event loop. They record the title, owner and folder, then click the link and
    // cancel.
    QTimer::singleShot(0, [&] {
        // An ASSERT inside the lambda only returns from the lambda; the outer checks then fail on
        // empty values instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, WaitLimitMs));
        QWidget* about = QApplication::activeModalWidget();
        title = about->windowTitle();
        owner = about->parentWidget();
        folder = textOf(named(*about, "标签5"));
        QTest::mouseClick(named(*about, "超级链接框2"), Qt::LeftButton);
        QTest::mouseClick(named(*about, "按钮1"), Qt::LeftButton);
    });
    opener.openAboutWindow(); // returns only once 取 消 has closed it
    EXPECT_EQ(title, q("关于软件"));
    EXPECT_EQ(owner, &window);
    EXPECT_EQ(folder, QStringLiteral("/home/ann/.local/share/velkora"));
    EXPECT_EQ(siteOpened, 1);
    // No modal widget remains once the opener returns.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The tray icon toggles the window on a left click and pops up the window's tray menu beside the
// pointer on a context request, with or without a system tray.
TEST(TrayIcon, LeftClickTogglesAndTheContextRequestPopsUpTheTrayMenuBesideThePointer)
{
    MainWindow window("www.tamrel.example");
    int toggles = 0;
    QtTrayIcon tray(window, *window.trayMenu(), [&toggles] { ++toggles; });
    tray.addTrayIcon(utf8ToGb("Velkora托盘信息"));
    // Without a system tray no icon is created. The rest of the test still drives activate
    // directly.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // The icon comes once events are handled again, so that the window need not wait for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icon() != nullptr; }, 5000));
        EXPECT_EQ(tray.icon()->toolTip(), q("Velkora托盘信息"));
        EXPECT_TRUE(tray.icon()->contextMenu() == nullptr) << "the menu opens at our own place";
    } else {
        EXPECT_EQ(tray.icon(), nullptr) << "without a tray the program runs on without an icon";
    }

    // Trigger and DoubleClick each toggle once, giving 2; MiddleClick is ignored.
    tray.activate(QSystemTrayIcon::Trigger, QPoint(200, 150));
    tray.activate(QSystemTrayIcon::DoubleClick, QPoint(200, 150));
    tray.activate(QSystemTrayIcon::MiddleClick, QPoint(200, 150));
    EXPECT_EQ(toggles, 2) << "the second click of a quick pair toggles back; the middle button does nothing";
    EXPECT_FALSE(window.trayMenu()->isVisible());

    // The tray menu opens at the pointer shifted by 3,3: 200,150 becomes 203,153.
    tray.activate(QSystemTrayIcon::Context, QPoint(200, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.trayMenu()->isVisible(); }, WaitLimitMs));
    EXPECT_EQ(window.trayMenu()->pos(), QPoint(203, 153));
    EXPECT_FALSE(window.isVisible()) << "the menu works while the main window is hidden";
    // The menu is closed by hand so it does not stay open after the test.
    window.trayMenu()->hide();
}

// Ctrl+F12 and the tray click through the toggle of the hot keys: a minimised window comes back
// at the first press, and a modal window open over it is the active window again once it shows.
TEST(ToggledMainWindow, ShowingRestoresFromMinimisedAndKeepsTheModalWindowInFront)
{
    MainWindow window("www.tamrel.example");
    // Wraps the main window so that show, hide and isVisible go through the toggle the hot keys
    // use.
    QtToggledWindow toggled(window);
    ASSERT_TRUE(showActive(window));
    EXPECT_TRUE(toggled.isVisible());

    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }, WaitLimitMs));
    EXPECT_FALSE(toggled.isVisible()) << "a minimised window counts as not shown";
    // One show brings a minimised window back, with no second press.
    toggled.show();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(toggled.isVisible());

    // Minimised, then hidden: shown again at its size, not as an icon.
    window.showMinimized();
    // Hiding a minimised window and then showing it must restore it at its size, not minimised.
    toggled.hide();
    EXPECT_FALSE(toggled.isVisible());
    toggled.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, WaitLimitMs));

    // A modal window open over it: hide, show, and the modal window has the input again.
    QDialog editor(&window);
    // An application-modal child dialog. After the hide and the show, the dialog, not the main
    // window, must become active again.
    editor.setWindowModality(Qt::ApplicationModal);
    editor.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, WaitLimitMs));
    toggled.hide();
    // Lets the hide take effect before the show, as between two separate presses.
    QApplication::processEvents();
    toggled.show();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &editor; }, WaitLimitMs));
    editor.close();
}

} // namespace
} // namespace velkora::testing
