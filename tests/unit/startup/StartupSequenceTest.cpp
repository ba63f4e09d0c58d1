/*
 * Tests the start-up sequence by running runStartupSequence over a StartupContext whose
 * collaborators are fakes that all write into one shared CallLog, then comparing that log with the
 * expected ordered steps. The card list, query panel and typing options are real objects over fake
 * views, so their effect on the window appears as view entries. Each fake also holds the state its
 * step reads, such as the files map, settings values, key bindings and pass or fail flags, which a
 * test sets before calling run(). The parameterised suites derive their expectations from
 * FreshStart: they cut it at an early end's last step, or compare only the slice between two known
 * entries.
 */
#include "startup/StartupSequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "carddata/CardStore.h"
#include "carddata/FileSystem.h"
#include "carddata/SqlConnection.h"
#include "carddata/Text.h"
#include "mainwindow/CardList.h"
#include "mainwindow/HotKeyTyping.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/Services.h"
#include "mainwindow/TypingOptions.h"
#include "online/UpdateCheck.h"
#include "carddata/Settings.h"
#include "support/Fakes.h"

namespace velkora {
namespace {

using ::testing::ElementsAreArray;

// fileName strips this prefix, and a path outside it is logged with "<elsewhere>" in front, so a
// step that touched another directory shows up as a mismatch.
const std::string RunDir = "/run/dir";
// The skin that start-up writes as skinh.she. Its length of 28 bytes is what an existing skin file
// is measured against.
const std::string CarriedSkin = "QWidget { color: #1f2328; }\n";

// Every fake writes what it was asked into one log, in the order of the calls. Texts of the
// program are logged as UTF-8 so that a failure reads plainly. A call that repeats the entry
// just before it (a view asked several things by one step) is logged once.
class CallLog {
public:
    // Only a repeat of the last entry is dropped, so view calls "list", "list", "query.group" log
    // as "list", "query.group". Two separate steps logging the same text back to back would also
    // collapse into one entry.
    void add(std::string entry)
    {
        if (entries_.empty() || entries_.back() != entry)
            entries_.push_back(std::move(entry));
    }
    // run() calls this first, and a test calls it again to look only at what happens after
    // start-up.
    void clear() { entries_.clear(); }
    const std::vector<std::string>& entries() const { return entries_; }
    // Searches the whole log and ignores order; tests use it where only presence or absence
    // matters.
    bool contains(const std::string& entry) const
    {
        return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
    }

private:
    std::vector<std::string> entries_;
};

// Names parameterised cases after the case's own name.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param)
{
    // gtest requires parameter names made only of letters, digits and underscores, which is why
    // every case name below is written in CamelCase.
    return param.param.name;
}

std::string fileName(const std::string& path)
{
    // Example: "/run/dir/skinh.she" gives "skinh.she", while "/run/dirx/a" gives
    // "<elsewhere>/run/dirx/a". FakeFiles keys its map with the same form.
    return path.starts_with(RunDir + "/") ? path.substr(RunDir.size() + 1) : "<elsewhere>" + path;
}

// Setting free to false makes the log stop at "instance", as in the AnotherInstanceRuns case.
struct FakeInstance : InstanceGuard {
    explicit FakeInstance(CallLog& l) : log(l) {}
    bool acquire() override
    {
        log.add("instance");
        return free;
    }
    CallLog& log;
    bool free = true;
};

// The run directory: file name to contents.
struct FakeFiles : FileSystem {
    // Every call logs first, so a lookup of a missing file still shows in the sequence.
    explicit FakeFiles(CallLog& l) : log(l) {}
    std::int64_t fileSize(const std::string& path) const override
    {
        log.add("size " + fileName(path));
        const auto it = files.find(fileName(path));
        // A missing file reports -1, which never equals a real length, so a missing skin is
        // treated like a wrong-sized one.
        return it == files.end() ? -1 : static_cast<std::int64_t>(it->second.size());
    }
    bool exists(const std::string& path) const override
    {
        log.add("exists " + fileName(path));
        return files.contains(fileName(path));
    }
    void remove(const std::string& path) override
    {
        log.add("remove " + fileName(path));
        files.erase(fileName(path));
    }
    // Only logs; no entry of the files map is touched.
    void removeStaleTemporaries(const std::string& path) override { log.add("tidy " + fileName(path)); }
    // Always succeeds and replaces any earlier contents, so tests can compare the stored bytes
    // with CarriedSkin afterwards.
    bool writeFile(const std::string& path, std::string_view bytes) override
    {
        log.add("write " + fileName(path));
        files[fileName(path)] = std::string(bytes);
        return true;
    }
    CallLog& log;
    std::map<std::string, std::string> files;
};

struct FakeFrame : MainFrame {
    // The caption text is kept so tests can check all of it; the width and skin calls are only
    // logged.
    explicit FakeFrame(CallLog& l) : log(l) {}
    void setCaption(const std::string& text) override
    {
        log.add("caption");
        caption = text;
    }
    void setWidth(int width) override { log.add("width " + std::to_string(width)); }
    void attachSkin(const std::string& path) override { log.add("skin " + fileName(path)); }
    CallLog& log;
    std::string caption;
};

struct FakeLogin : LoginGate {
    explicit FakeLogin(CallLog& l) : log(l) {}
    // Returning false ends start-up right after "login".
    bool checkLoginPassword() override
    {
        log.add("login");
        return passes;
    }
    CallLog& log;
    bool passes = true;
};

struct FakeUpdate : UpdateCheck {
    explicit FakeUpdate(CallLog& l) : log(l) {}
    // The version text comes from the sequence itself, "2.5" in every expected log. Returning
    // false ends start-up at that step, as when an update is accepted.
    bool checkForUpdate(const std::string& runningVersion) override
    {
        log.add("update " + runningVersion);
        return goesOn;
    }
    CallLog& log;
    bool goesOn = true;
};

// The database engine: creating the default database puts a file into the run directory; opening
// succeeds when `opens` says so. The store holds no card.
struct FakeSql : SqlConnection {
    // Shares the FakeFiles map, so a database the engine creates becomes a file entry that tests
    // can inspect.
    FakeSql(CallLog& l, FakeFiles& f) : log(l), files(f) {}
    // open_ follows the most recent open() result, so isOpen() reports false after a failed open.
    bool open(const std::string& path) override
    {
        log.add("db.open " + fileName(path));
        open_ = opens;
        return opens;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool createEmptyDatabase(const std::string& path) override
    {
        log.add("db.create " + fileName(path));
        files.files[fileName(path)] = "empty database";
        return true;
    }
    // No rows are ever returned, so the card store holds no card and the card list shows its empty
    // panel.
    std::unique_ptr<SqlResult> select(std::string_view, const SqlParams&) override { return nullptr; }
    bool execute(std::string_view, const SqlParams&) override { return true; }
    bool executeSingleRow(std::string_view, const SqlParams&) override { return true; }
    // Empty unless a case sets it; with it empty, the failure box has no second line.
    std::string openFailure() const override { return failure; }
    CallLog& log;
    FakeFiles& files;
    bool opens = true;
    bool open_ = false;
    std::string failure;
};

struct FakeCardListView : CardListView {
    // Every change to the list view logs as "list", so the several calls one step makes collapse
    // into a single entry. emptyPanelShown records whether that panel was ever shown.
    explicit FakeCardListView(CallLog& l) : log(l) {}
    void clearRows() override { log.add("list"); }
    void appendRows(std::vector<CardListEntry>) override { log.add("list"); }
    void appendRowsLater(std::unique_ptr<CardListPages>) override {}
    std::optional<CardListEntry> selectedRow() const override { return std::nullopt; }
    // Fixed sizes that let the real card list lay out its panels; no test checks them.
    Size listGroupSize() const override { return {300, 300}; }
    Size emptyPanelSize() const override { return {100, 100}; }
    Size notFoundPanelSize() const override { return {100, 100}; }
    void showEmptyPanel(int, int) override
    {
        log.add("list");
        emptyPanelShown = true;
    }
    void hideEmptyPanel() override { log.add("list"); }
    void showNotFoundPanel(int, int) override { log.add("list"); }
    void hideNotFoundPanel() override { log.add("list"); }
    void setSearchGroupEnabled(bool) override { log.add("list"); }
    int searchTypeIndex() const override { return 1; }
    std::string searchTypeText() const override { return {}; }
    std::string keywordText() const override { return {}; }
    void setKeywordPlain(const std::string&) override { log.add("list"); }
    void setKeywordList(const std::vector<std::string>&, const std::string&) override { log.add("list"); }
    void setKeywordText(const std::string&) override { log.add("list"); }
    void focusKeyword() override {}
    void popupCardMenu(int, int) override {}
    CallLog& log;
    bool emptyPanelShown = false;
};

struct FakeQueryPanelView : testing::NullQueryPanelView {
    // Only the group and the two ticks are overridden. std::to_string(bool) gives "0" or "1" in
    // the log.
    explicit FakeQueryPanelView(CallLog& l) : log(l) {}
    void setQueryGroupEnabled(bool enabled) override
    {
        log.add("query.group");
        groupEnabled = enabled;
    }
    void setQueryGroupCaption(const std::string& caption) override
    {
        log.add("query.group");
        groupCaption = caption;
    }
    void setAutoSearchTicked(bool ticked) override { log.add("query.autoSearch " + std::to_string(ticked)); }
    void setAutoLineTicked(bool ticked) override { log.add("query.autoLine " + std::to_string(ticked)); }
    CallLog& log;
    // Starts true, so the fresh-start test's check for false shows that a step disabled the group.
    bool groupEnabled = true;
    std::string groupCaption;
};

struct FakeTypingView : TypingOptionsView {
    // Logs the index and tick the real TypingOptions pushes to its view when options are restored.
    explicit FakeTypingView(CallLog& l) : log(l) {}
    void setFullInputTicked(bool ticked) override { log.add("typing.fullInput " + std::to_string(ticked)); }
    void setSpeedIndex(int index) override { log.add("typing.speed " + std::to_string(index)); }
    CallLog& log;
};

// config.ini as "section/key" to value; a missing entry reads as the default.
struct FakeSettings : Settings {
    // Every read is logged, even for a missing key. Writes are logged but not stored, so a value
    // written in a run cannot be read back in that run.
    explicit FakeSettings(CallLog& l) : log(l) {}
    std::string read(std::string_view section, std::string_view key, std::string_view defaultValue) const override
    {
        const std::string name = std::string(section) + "/" + std::string(key);
        log.add("read " + name);
        const auto it = values.find(name);
        // Only a missing key gets the default; a key present with an empty value returns "", which
        // the EmptyValuesAreNotDefaults case relies on.
        return it == values.end() ? std::string(defaultValue) : it->second;
    }
    void write(std::string_view section, std::string_view key, std::string_view) override
    {
        log.add("settings.write " + std::string(section) + "/" + std::string(key));
    }
    CallLog& log;
    std::map<std::string, std::string> values;
};

struct FakeTray : TrayIcon {
    explicit FakeTray(CallLog& l) : log(l) {}
    // The tip arrives in the program's text encoding and is converted with gbToUtf8 so the log
    // reads as UTF-8.
    void addTrayIcon(const std::string& tip) override { log.add("tray " + gbToUtf8(tip)); }
    CallLog& log;
};

struct FakeHotKeys : HotKeys {
    explicit FakeHotKeys(CallLog& l) : log(l) {}
    // Logs modifiers and key as decimal numbers. The callback is kept per key, so a later binding
    // of the same key replaces it.
    KeyBinding bindHotKey(std::uint32_t modifiers, std::uint32_t virtualKey, std::function<void()> callback) override
    {
        log.add("hotkey " + std::to_string(modifiers) + " " + std::to_string(virtualKey));
        callbacks[virtualKey] = std::move(callback);
        const auto it = bindings.find(virtualKey);
        // A key with no entry in bindings is reported as Bound.
        return it == bindings.end() ? KeyBinding::Bound : it->second;
    }
    // Both only log, which lets the callback test see which command a key reached.
    void toggleMainWindow() override { log.add("toggleMainWindow"); }
    void typeResult() override { log.add("typeResult"); }
    CallLog& log;
    std::map<std::uint32_t, KeyBinding> bindings; // Bound unless named here
    std::map<std::uint32_t, std::function<void()>> callbacks;
};

struct FakeSurvey : SurveyWindow {
    explicit FakeSurvey(CallLog& l) : log(l) {}
    void openSurvey() override { log.add("survey"); }
    CallLog& log;
};

struct FakeMessages : MessageService {
    explicit FakeMessages(CallLog& l) : log(l) {}
    // Each box logs as text, caption and whether the icon was Error, separated by " | ".
    void showMessage(const std::string& text, MessageIcon icon, const std::string& caption) override
    {
        log.add("message " + gbToUtf8(text) + " | " + gbToUtf8(caption) +
                (icon == MessageIcon::Error ? " | error" : " | other icon"));
    }
    bool askYesNo(const std::string& text, const std::string&) override
    {
        log.add("ask " + gbToUtf8(text));
        // Every question is answered no.
        return false;
    }
    CallLog& log;
};

// Clipboard and editor do nothing; the real query panel and card list need them but start-up does
// not use them.
struct NoClipboard : Clipboard {
    void setText(const std::string&) override {}
};

struct NoEditor : CardEditorOpener {
    void openCardEditor(EditorMode, const std::string&) override {}
};

// The start-up with every step faked. The card list, query panel and typing options are the real
// behaviours over fake views, so the log shows what each step did to the window.
class StartupFixture : public ::testing::Test {
public:
    // Clearing first means the log begins with the sequence's first step, whatever the fixture's
    // construction logged.
    StartupResult run()
    {
        log.clear();
        return runStartupSequence(context);
    }

    CallLog log;
    FakeInstance instance{log};
    FakeFiles files{log};
    FakeFrame frame{log};
    FakeLogin login{log};
    FakeUpdate update{log};
    // The raw pointer is kept so tests can change opens and failure; the store owns the object
    // from the next line on, so the pointer is valid while the fixture lives. files is declared
    // earlier, so it exists before this constructor runs.
    FakeSql* sql = new FakeSql(log, files);
    CardStore store{std::unique_ptr<SqlConnection>(sql), RunDir + "/tamcard1.mdb"};
    FakeCardListView listView{log};
    FakeQueryPanelView queryView{log};
    FakeTypingView typingView{log};
    FakeSettings settings{log};
    FakeMessages messages{log};
    NoClipboard clipboard;
    NoEditor editor;
    // Declared after the views, store, messages, settings and clipboard they are given, since
    // members are constructed in declaration order.
    CardList cardList{listView, store, messages, editor};
    QueryPanel queryPanel{queryView, store, messages, settings, clipboard};
    TypingOptions typingOptions{typingView, settings};
    FakeTray tray{log};
    FakeHotKeys hotKeys{log};
    FakeSurvey survey{log};
    // Tests change siteHost, runDirProblem and programPath on this object after construction and
    // before run().
    StartupContext context{RunDir,   "www.tamrel.example", CarriedSkin, instance,     files,    frame,
                           login,    update,               store,       cardList,     queryPanel,
                           typingOptions, tray,            hotKeys,     settings,     survey,   messages};
};

// A first start in an empty run directory with no config.ini.
const std::vector<std::string> FreshStart = {
    "instance",
    "size skinh.she",
    "remove skinh.she",
    "exists skinh.she",
    "write skinh.she",
    "skin skinh.she",
    "caption",
    "width 485",
    "login",
    "update 2.5",
    "tidy tamcard1.mdb",
    "tidy tamcard1.mdb.bak",
    "exists tamcard1.mdb",
    "db.create tamcard1.mdb",
    "db.open tamcard1.mdb",
    "list",
    "query.group",
    "tray Velkora托盘信息",
    "hotkey 2 123",
    "hotkey 1 80",
    "read hotkey/onehotspeed",
    "typing.speed 3",
    "read hotkey/onehot",
    "typing.fullInput 1",
    "read Soft/AutoSearch",
    "query.autoSearch 1",
    "read Soft/AutoLine",
    "query.autoLine 1",
    "read run/vote",
    "survey",
};

// lastStep must be an entry of FreshStart. Example: "login" gives the first nine entries, from
// "instance" through "login" inclusive.
std::vector<std::string> freshStartUpTo(const std::string& lastStep)
{
    const auto last = std::find(FreshStart.begin(), FreshStart.end(), lastStep);
    return {FreshStart.begin(), last + 1};
}

// Besides the full order, checks what the steps left behind: the written skin, the database the
// engine created, the caption ending in the site host, and the disabled query group with its
// prompt.
TEST_F(StartupFixture, FreshRunDirectoryRunsEveryStepInOrder)
{
    EXPECT_EQ(run(), StartupResult::ShowWindow);
    EXPECT_THAT(log.entries(), ElementsAreArray(FreshStart));

    EXPECT_EQ(files.files["skinh.she"], CarriedSkin);
    EXPECT_EQ(files.files["tamcard1.mdb"], "empty database");
    EXPECT_EQ(gbToUtf8(frame.caption), "Velkora Ver 2.5 2011年正月版 [永久免费使用] www.tamrel.example");
    EXPECT_TRUE(listView.emptyPanelShown);
    EXPECT_FALSE(queryView.groupEnabled);
    EXPECT_EQ(gbToUtf8(queryView.groupCaption), "密保查询-请先选择密保卡");
}

// With an empty host the update check, the vote read and the survey are all skipped, and the
// caption ends right after its trailing space. std::erase removes every matching entry.
TEST_F(StartupFixture, WithoutASiteNeitherTheUpdateCheckNorTheSurveyRuns)
{
    context.siteHost.clear();
    EXPECT_EQ(run(), StartupResult::ShowWindow);
    std::vector<std::string> expected = FreshStart;
    std::erase(expected, "update 2.5");
    std::erase(expected, "read run/vote");
    std::erase(expected, "survey");
    EXPECT_THAT(log.entries(), ElementsAreArray(expected));
    EXPECT_EQ(gbToUtf8(frame.caption), "Velkora Ver 2.5 2011年正月版 [永久免费使用] ");
}

// The host is appended unchanged, port included.
TEST(MainWindowCaption, EndsWithTheSiteHostAsGiven)
{
    EXPECT_EQ(gbToUtf8(mainWindowCaption("127.0.0.1:8080")), "Velkora Ver 2.5 2011年正月版 [永久免费使用] 127.0.0.1:8080");
}

// Each early end stops start-up on the spot: nothing after it runs, the window is not shown.
struct EarlyEnd {
    // Used as the test name via caseName.
    const char* name;
    // Changes the fixture before run() so that the step under test fails.
    void (*arrange)(StartupFixture&);
    // The entry of FreshStart at which the log must stop.
    std::string lastStep;
    std::vector<std::string> then; // what the early end itself shows
};

// gtest prints a parameter with PrintTo in failure messages, so a case shows by its name instead
// of its raw bytes.
void PrintTo(const EarlyEnd& e, std::ostream* os) { *os << e.name; }

class StartupEarlyEnd : public StartupFixture, public ::testing::WithParamInterface<EarlyEnd> {};

// Expected log: FreshStart up to lastStep, followed by whatever the early end shows.
TEST_P(StartupEarlyEnd, SkipsEverythingAfterIt)
{
    GetParam().arrange(*this);
    EXPECT_EQ(run(), StartupResult::ExitProcess);
    std::vector<std::string> expected = freshStartUpTo(GetParam().lastStep);
    expected.insert(expected.end(), GetParam().then.begin(), GetParam().then.end());
    EXPECT_THAT(log.entries(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartupEarlyEnd,
    ::testing::Values(EarlyEnd{"AnotherInstanceRuns", [](StartupFixture& f) { f.instance.free = false; }, "instance", {}},
                      EarlyEnd{"LoginCancelled", [](StartupFixture& f) { f.login.passes = false; }, "login", {}},
                      EarlyEnd{"UpdateAccepted", [](StartupFixture& f) { f.update.goesOn = false; }, "update 2.5", {}},
                      EarlyEnd{"DatabaseCannotBeOpened",
                               [](StartupFixture& f) { f.sql->opens = false; },
                               "db.open tamcard1.mdb",
                               {"message 数据库加载失败！ | 信息： | error"}},
                      // The engine's reason, when it has one, follows on a second line of the box.
                      EarlyEnd{"DatabaseCannotBeOpenedAndSaysWhy",
                               [](StartupFixture& f) {
                                   // Only opening fails, so creating the missing database still
                                   // succeeds and is logged before the failed open.
                                   f.sql->opens = false;
                                   // utf8ToGb puts the reason into the program's text encoding;
                                   // the message fake converts it back, so the expected entry is
                                   // plain UTF-8.
                                   f.sql->failure = utf8ToGb("数据库文件是只读的：/run/tamcard1.mdb");
                               },
                               "db.open tamcard1.mdb",
                               {"message 数据库加载失败！\r\n数据库文件是只读的：/run/tamcard1.mdb | 信息： | error"}},
                      // A run directory that cannot hold the cards: nothing is tidied, created or
                      // opened in it, and the box names the folder.
                      EarlyEnd{"RunDirectoryUnusable",
                               [](StartupFixture& f) {
                                   // The log stops after "update 2.5", so no tidy, exists, create
                                   // or open step runs, and the box shows the problem text after
                                   // the fixed first line.
                                   f.context.runDirProblem = utf8ToGb("存放数据的文件夹属于其他用户：/run/dir");
                               },
                               "update 2.5",
                               {"message 数据库加载失败！\r\n存放数据的文件夹属于其他用户：/run/dir | 信息： | error"}}),
    caseName<EarlyEnd>);

// The skin file is kept only when its size is exactly the carried skin's length.
struct SkinCase {
    // Used as the test name via caseName.
    const char* name;
    // When set, this text is stored as skinh.se before start-up.
    std::optional<std::string> existing; // no value: no file
    // True when start-up must overwrite the file with CarriedSkin.
    bool rewritten;
};

void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.name; }

class StartupSkin : public StartupFixture, public ::testing::WithParamInterface<SkinCase> {};

// The expected result follows from sizes alone. CarriedSkin is 28 bytes, so the 27- and 29-byte
// files and the empty one are rewritten, while a 28-byte file of "x" is kept.
TEST_P(StartupSkin, IsReplacedUnlessItsSizeIsExactlyTheCarriedLength)
{
    const SkinCase& c = GetParam();
    // Without a value no file is stored, and fileSize reports -1.
    if (c.existing)
        files.files["skinh.she"] = *c.existing;
    EXPECT_EQ(run(), StartupResult::ShowWindow);
    // Every case with rewritten false has a value in existing, so the dereference has something to
    // read.
    EXPECT_EQ(files.files["skinh.she"], c.rewritten ? CarriedSkin : *c.existing);
    EXPECT_EQ(log.contains("write skinh.she"), c.rewritten);
    // The skin is attached whether or not it was rewritten.
    EXPECT_TRUE(log.contains("skin skinh.she"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StartupSkin,
    ::testing::Values(SkinCase{"Missing", std::nullopt, true},
                      SkinCase{"OneByteShort", CarriedSkin.substr(1), true},
                      SkinCase{"OneByteLong", CarriedSkin + "\n", true},
                      SkinCase{"EmptyFile", std::string(), true},
                      SkinCase{"SameSizeOtherContentIsKept", std::string(CarriedSkin.size(), 'x'), false},
                      SkinCase{"TheCarriedSkinIsKept", CarriedSkin, false}),
    caseName<SkinCase>);

// An existing file is opened as it is; its contents are still "cards" afterwards.
TEST_F(StartupFixture, ExistingDatabaseIsOpenedWithoutBeingCreated)
{
    files.files["tamcard1.mdb"] = "cards";
    EXPECT_EQ(run(), StartupResult::ShowWindow);
    EXPECT_FALSE(log.contains("db.create tamcard1.mdb"));
    EXPECT_TRUE(log.contains("db.open tamcard1.mdb"));
    EXPECT_EQ(files.files["tamcard1.mdb"], "cards");
}

TEST_F(StartupFixture, UnopenableDatabaseIsNeitherReplacedNorCreated)
{
    // A large file of zero bytes stands in the way; when it cannot be opened, it is left untouched
    // and not replaced by a new database.
    files.files["tamcard1.mdb"] = std::string(196608, '\0');
    sql->opens = false;
    EXPECT_EQ(run(), StartupResult::ExitProcess);
    EXPECT_FALSE(log.contains("db.create tamcard1.mdb"));
    EXPECT_FALSE(log.contains("write tamcard1.mdb"));
    EXPECT_EQ(files.files["tamcard1.mdb"], std::string(196608, '\0'));
    // The failure box is the last thing logged.
    EXPECT_EQ(log.entries().back(), "message 数据库加载失败！ | 信息： | error");
}

// A refused hot key warns and start-up goes on; Ctrl+F12 is always bound (and warned) first. A key
// that the desktop leaves to its keyboard settings is no conflict: one information box tells how
// to bind the commands, at the first start that finds it so, and the settings remember that.
struct HotKeyCase {
    // Used as the test name via caseName.
    const char* name;
    // The binding result FakeHotKeys returns for key 0x7B.
    KeyBinding ctrlF12;
    // The binding result FakeHotKeys returns for key 0x50.
    KeyBinding altP;
    // When not null, the commandhint value is stored in the settings before start-up.
    const char* hintBefore; // [hotkey] commandhint before the start; nullptr: not in the file
    // The log slice from "hotkey 2 123" up to, but not including, "read hotkey/onehotspeed".
    std::vector<std::string> between; // log entries from Ctrl+F12 up to the options
};

void PrintTo(const HotKeyCase& c, std::ostream* os) { *os << c.name; }

class StartupHotKeys : public StartupFixture, public ::testing::WithParamInterface<HotKeyCase> {};

// Expected refusal boxes; each uses the Error icon and a caption naming the conflict.
const std::string CtrlF12Refused = "message 热键Ctrl+F12注册失败！ | 热键冲突，被其他程序占用！ | error";
const std::string AltPRefused =
    "message 热键ALT+P注册失败，无法使用热键输入坐标功能！ | 热键冲突，被其他程序占用！ | error";
// Each command line is the programPath set in the test followed by its flag; the box uses the
// information caption and a non-error icon.
const std::string CommandHint = "message 本桌面不为程序登记热键。请在桌面的键盘设置中添加快捷键：\r\n"
                                "ALT+P：/usr/bin/velkora --type\r\nCtrl+F12：/usr/bin/velkora --toggle | 信息： | other icon";
// Read only when at least one key was left to the desktop, and written only when the hint box was
// shown.
const std::string ReadHint = "read hotkey/commandhint";
const std::string HintSaid = "settings.write hotkey/commandhint";

// Checks the hot key slice for each case, then shows that the sequence still ran through to the
// survey.
TEST_P(StartupHotKeys, OnlyAConflictIsReportedAsOneAndStartUpGoesOn)
{
    const HotKeyCase& c = GetParam();
    // 0x7B is the key logged as 123 and 0x50 the one logged as 80.
    hotKeys.bindings[0x7B] = c.ctrlF12;
    hotKeys.bindings[0x50] = c.altP;
    if (c.hintBefore)
        settings.values["hotkey/commandhint"] = c.hintBefore;
    context.programPath = "/usr/bin/velkora";
    EXPECT_EQ(run(), StartupResult::ShowWindow);

    const auto& entries = log.entries();
    const auto from = std::find(entries.begin(), entries.end(), "hotkey 2 123");
    const auto to = std::find(entries.begin(), entries.end(), "read hotkey/onehotspeed");
    // ASSERT stops the test here, because building the slice needs a valid start.
    ASSERT_NE(from, entries.end());
    EXPECT_THAT(std::vector<std::string>(from, to), ElementsAreArray(c.between));
    // "survey" last proves that no refusal or hint ended start-up.
    EXPECT_EQ(entries.back(), "survey");
}

// Short aliases keep each case on one line.
constexpr KeyBinding Bound = KeyBinding::Bound;
constexpr KeyBinding Refused = KeyBinding::Refused;
constexpr KeyBinding Left = KeyBinding::LeftToDesktop;

// The cases show that a refusal box follows its own binding attempt, while the hint comes after
// both. A stored "1" suppresses the hint, but "yes" does not. A refusal and the hint can both
// appear in one start.
INSTANTIATE_TEST_SUITE_P(
    Refusals, StartupHotKeys,
    ::testing::Values(
        HotKeyCase{"BothBound", Bound, Bound, nullptr, {"hotkey 2 123", "hotkey 1 80"}},
        HotKeyCase{"CtrlF12Taken", Refused, Bound, nullptr, {"hotkey 2 123", CtrlF12Refused, "hotkey 1 80"}},
        HotKeyCase{"AltPTaken", Bound, Refused, nullptr, {"hotkey 2 123", "hotkey 1 80", AltPRefused}},
        HotKeyCase{"BothTaken", Refused, Refused, nullptr, {"hotkey 2 123", CtrlF12Refused, "hotkey 1 80", AltPRefused}},
        HotKeyCase{"BothLeftFirstTime", Left, Left, nullptr, {"hotkey 2 123", "hotkey 1 80", ReadHint, CommandHint, HintSaid}},
        HotKeyCase{"BothLeftAlreadySaid", Left, Left, "1", {"hotkey 2 123", "hotkey 1 80", ReadHint}},
        HotKeyCase{"OnlyOneIsSaid", Left, Left, "yes", {"hotkey 2 123", "hotkey 1 80", ReadHint, CommandHint, HintSaid}},
        HotKeyCase{"AltPLeft", Bound, Left, nullptr, {"hotkey 2 123", "hotkey 1 80", ReadHint, CommandHint, HintSaid}},
        HotKeyCase{"TakenAndLeft", Left, Refused, nullptr,
                   {"hotkey 2 123", "hotkey 1 80", AltPRefused, ReadHint, CommandHint, HintSaid}},
        HotKeyCase{"TakenWhileHintSaid", Refused, Left, "1", {"hotkey 2 123", CtrlF12Refused, "hotkey 1 80", ReadHint}}),
    caseName<HotKeyCase>);

// Plain paths stay bare, including "-", ".", "_" and "+". A space, quote, "$", backtick or
// non-ASCII text wraps the path in single quotes, and an embedded quote is written as '\''. An
// empty path becomes ''.
TEST(CommandLineOf, QuotesWhatAShellWouldSplit)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/velkora", "/usr/bin/velkora --type"},
        {"/opt/velkora-2.5/bin/velkora_x+1", "/opt/velkora-2.5/bin/velkora_x+1 --type"},
        {"/home/li si/velkora", "'/home/li si/velkora' --type"},
        {"/home/it's/velkora", "'/home/it'\\''s/velkora' --type"},
        {"/home/a$b/`x`/velkora", "'/home/a$b/`x`/velkora' --type"},
        {VK_TEXT("/home/用户/velkora"), VK_TEXT("'/home/用户/velkora' --type")},
        {"", "'' --type"},
    };
    // On failure the path is printed as UTF-8.
    for (const auto& [path, line] : cases)
        EXPECT_EQ(commandLineOf(path, "--type"), line) << gbToUtf8(path);
}

// The log is cleared after start-up so only the callbacks' entries remain. at() throws if a key
// was never bound.
TEST_F(StartupFixture, HotKeysRunTheirOwnCallbacks)
{
    ASSERT_EQ(run(), StartupResult::ShowWindow);
    log.clear();
    hotKeys.callbacks.at(0x7B)();
    hotKeys.callbacks.at(0x50)();
    EXPECT_THAT(log.entries(), ElementsAreArray({"toggleMainWindow", "typeResult"}));
}

// Remembered options: only the exact text "1" ticks, only the exact text "0" opens the survey.
struct OptionsCase {
    // Used as the test name via caseName.
    const char* name;
    // Settings values stored as "section/key" before start-up.
    std::map<std::string, std::string> config;
    int speedIndex;
    bool fullInput;
    bool autoSearch;
    bool autoLine;
    bool survey;
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class StartupOptions : public StartupFixture, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(StartupOptions, AreRestoredFromTheSettings)
{
    const OptionsCase& c = GetParam();
    settings.values = c.config;
    EXPECT_EQ(run(), StartupResult::ShowWindow);
    // The state is read back from the real objects, not only from what their views were told.
    EXPECT_EQ(typingOptions.speedIndex(), c.speedIndex);
    EXPECT_EQ(typingOptions.fullInput(), c.fullInput);
    EXPECT_EQ(queryPanel.autoSearch(), c.autoSearch);
    EXPECT_EQ(queryPanel.autoLine(), c.autoLine);
    EXPECT_EQ(log.contains("survey"), c.survey);
    // Each view must also have been told the restored value, whether it is 0 or 1.
    EXPECT_EQ(log.contains("typing.fullInput " + std::to_string(c.fullInput)), true);
    EXPECT_EQ(log.contains("query.autoSearch " + std::to_string(c.autoSearch)), true);
    EXPECT_EQ(log.contains("query.autoLine " + std::to_string(c.autoLine)), true);
    // Restoring an option never writes it back.
    for (const std::string& entry : log.entries())
        EXPECT_FALSE(entry.starts_with("settings.write")) << entry;
}

// Key absent: speed 3, every option ticked and the survey opened. "5" selects speed 5 and "abc"
// speed 0. "true", "2" and "01" do not tick. A vote of "0" opens the survey, while "1" and "00" do
// not. An empty value counts as a real value, so it unticks its option and keeps the survey
// closed.
INSTANTIATE_TEST_SUITE_P(
    Values, StartupOptions,
    ::testing::Values(
        OptionsCase{"NoConfigFile", {}, 3, true, true, true, true},
        OptionsCase{"AllOff",
                    {{"hotkey/onehotspeed", "0"},
                     {"hotkey/onehot", "0"},
                     {"Soft/AutoSearch", "0"},
                     {"Soft/AutoLine", "0"},
                     {"run/vote", "1"}},
                    0, false, false, false, false},
        OptionsCase{"OnlyTheExactOneTicks",
                    {{"hotkey/onehotspeed", "5"},
                     {"hotkey/onehot", "true"},
                     {"Soft/AutoSearch", "2"},
                     {"Soft/AutoLine", "01"},
                     {"run/vote", "0"}},
                    5, false, false, false, true},
        OptionsCase{"TextWithoutDigitsSelectsTheFirstSpeed",
                    {{"hotkey/onehotspeed", "abc"}, {"hotkey/onehot", "1"}, {"run/vote", "00"}},
                    0, true, true, true, false},
        OptionsCase{"EmptyValuesAreNotDefaults",
                    {{"hotkey/onehot", ""}, {"Soft/AutoSearch", ""}, {"Soft/AutoLine", ""}, {"run/vote", ""}},
                    3, false, false, false, false}),
    caseName<OptionsCase>);

} // namespace
} // namespace velkora
