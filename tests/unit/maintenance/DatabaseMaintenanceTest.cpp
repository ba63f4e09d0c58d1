/*
 * Drives DatabaseMaintenance through fakes that append every file, store, pump and program-end
 * step to one shared Log, so each test can check both the message boxes and the exact order of
 * copy, close, pump, open and compact. The fixture builds a single window from a FakeView,
 * FakeFiles (a map of path to size), a CardStore whose connection opens or fails according to the
 * opens flag, a fixed clock, fake messages and settings, and two callbacks that count list refills
 * and program ends. The tests cover the kilobyte text, the labels shown on opening, the
 * auto-backup box, backing up, restoring (plain, and sealed under another password), deleting the
 * backup, and compacting with and without an automatic backup.
 */
#include "maintenance/DatabaseMaintenance.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>

#include "carddata/CardSealing.h"
#include "carddata/CardStore.h"
#include "carddata/SqlConnection.h"
#include "mainwindow/EventPump.h"
#include "support/Fakes.h"

namespace velkora {
namespace {

using testing::FakeInputBox;
using testing::FakeMessages;
using testing::FakeSettings;
using testing::gb;
using testing::u8;

// The window is given the folder "/run", and the tests expect it to use this database path there,
// with the backup at the same path plus ".bak".
const std::string Db = "/run/tamcard1.mdb";
const std::string Bak = "/run/tamcard1.mdb.bak";

// Everything that happens to the files and the store, in order.
using Log = std::vector<std::string>;

// Only open and close are logged. The query methods report failure or return nullptr, because none
// of these tests reach them.
class LoggedConnection final : public SqlConnection {
public:
    // opens_ is a reference to the fixture's flag, so a test can make the next reopen fail after
    // the store has already been built.
    explicit LoggedConnection(Log& log, bool& opens) : log_(log), opens_(opens) {}
    bool open(const std::string&) override
    {
        log_.push_back(opens_ ? "open" : "open failed");
        open_ = opens_;
        return opens_;
    }
    void close() override
    {
        log_.push_back("close");
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    bool createEmptyDatabase(const std::string&) override { return false; }
    std::unique_ptr<SqlResult> select(std::string_view, const SqlParams&) override { return nullptr; }
    bool execute(std::string_view, const SqlParams&) override { return false; }
    bool executeSingleRow(std::string_view, const SqlParams&) override { return false; }

private:
    Log& log_;
    bool& opens_;
    // Starts as true so the store counts as open from the beginning. RestoreRefusesABrokenBackup
    // relies on this.
    bool open_ = true;
};

// Files as a map of path to size.
class FakeFiles final : public DatabaseFiles {
public:
    explicit FakeFiles(Log& log) : log_(log) {}
    std::int64_t fileSize(const std::string& path) const override
    {
        auto it = sizes.find(path);
        // A size of -1 stands for a missing file. Tests create or remove files just by editing
        // sizes.
        return it == sizes.end() ? -1 : it->second;
    }
    bool copyFile(const std::string& from, const std::string& to) override
    {
        // The copy is logged even when it then fails, so a failed copy still shows in the expected
        // order.
        log_.push_back("copy " + name(from) + " " + name(to));
        if (!copies || !sizes.count(from))
            return false;
        // A copy that succeeds gives the target the source's size. This is how tests see a backup
        // or restore happen, for example the backup growing from 7 to 196608 bytes.
        sizes[to] = sizes[from];
        return true;
    }
    bool removeFile(const std::string& path) override
    {
        // The removal is logged first and fails only when removes is false; a missing path still
        // counts as removed.
        log_.push_back("remove " + name(path));
        if (!removes)
            return false;
        sizes.erase(path);
        return true;
    }
    bool isCardDatabase(const std::string& path) override
    {
        log_.push_back("check " + name(path));
        // Every path is a card database unless a test puts it in broken.
        return !broken.count(path);
    }
    CompactResult compactStoreFile(const std::string& path) override
    {
        log_.push_back("compact " + name(path));
        // Only a successful compaction changes the size. Every failure result leaves the file as
        // it was.
        if (compactResult == CompactResult::Compacted)
            sizes[path] = compactedSize;
        return compactResult;
    }

    // Maps the two known paths to the short words used in expected logs; any other path is logged
    // unchanged.
    static std::string name(const std::string& path) { return path == Db ? "db" : path == Bak ? "bak" : path; }

    std::map<std::string, std::int64_t> sizes;
    std::set<std::string> broken; // not card databases
    bool copies = true;
    bool removes = true;
    CompactResult compactResult = CompactResult::Compacted;
    // 98304 bytes is 96 × 1024, so after a successful compaction the label reads "96 KB".
    std::int64_t compactedSize = 98304;

private:
    Log& log_;
};

// Stores each label as UTF-8 so it can be compared with readable text. refreshes counts updates of
// the backup-state label, which shows whether the labels were refreshed at all.
class FakeView final : public MaintenanceView {
public:
    void setSizeText(const std::string& text) override { size = u8(text); }
    void setCompactedSizeText(const std::string& text) override { compacted = u8(text); }
    void setBackupStateText(const std::string& text) override { state = u8(text); ++refreshes; }
    void setBackupTimeText(const std::string& text) override { time = u8(text); }
    void setAutoBackupTicked(bool on) override { ticked = on; }
    bool autoBackupTicked() const override { return ticked; }
    void closeWindow() override { closed = true; }

    // Starting texts that differ from anything the window writes (for example "0KB" with no
    // space), so tests can tell which labels were left untouched.
    std::string size = "数据库大小：0KB", compacted = "压缩后大小：检测中...", state = "数据库备份：检测中...",
                time = "最后备份于：检查中...";
    bool ticked = false, closed = false;
    int refreshes = 0;
};

class LoggedPump final : public EventPump {
public:
    explicit LoggedPump(Log& log) : log_(log) {}
    // Only logs the call. The restore tests expect one pump after closing the store and another
    // after the copy.
    void waitProcessingEvents(int) override { log_.push_back("pump"); }

private:
    Log& log_;
};

class FixedClock final : public Clock {
public:
    LocalTime localNow() const override { return now; }
    // The time has zero seconds, so the stored backup time ends at the minutes, as in "9时5分".
    LocalTime now{2011, 2, 3, 9, 5, 0, 4};
};

struct Shown {
    std::string text, caption;
    MessageIcon icon;
    // The defaulted equality lets a test compare the whole list of boxes in a single check.
    bool operator==(const Shown&) const = default;
};

class MaintenanceTest : public ::testing::Test {
protected:
    // The database exists at 196608 bytes (192 KB) unless a test erases it.
    MaintenanceTest() { files.sizes[Db] = 196608; }

    std::vector<Shown> boxes() const
    {
        // Questions and messages in the order they appeared.
        std::vector<Shown> all;
        // Questions are listed before messages. This matches the order on screen only because, in
        // each test that calls this, every question comes before every message.
        for (const auto& m : messages.asked)
            all.push_back({m.text, m.caption, m.icon});
        for (const auto& m : messages.shown)
            all.push_back({m.text, m.caption, m.icon});
        return all;
    }
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : messages.shown)
            texts.push_back(m.text);
        return texts;
    }

    // Members are built in the order they are declared. log, opens, files, pump and the rest must
    // come before store and window, which keep references to them.
    Log log;
    bool opens = true;
    FakeFiles files{log};
    CardStore store{std::make_unique<LoggedConnection>(log, opens), Db};
    FakeMessages messages;
    FakeSettings settings;
    LoggedPump pump{log};
    FixedClock clock;
    FakeView view;
    int listFills = 0;
    int ends = 0;
    // The end callback also logs "end", so tests can see the program end right after a failed
    // reopen.
    DatabaseMaintenance window{view,
                               {messages, settings, files, store, pump, clock, [this] { ++listFills; },
                                [this] {
                                    ++ends;
                                    log.push_back("end");
                                }},
                               "/run"};
};

TEST(KilobytesText, ShortestFormWithThirteenDigits)
{
    // Bytes are divided by 1024 and written in the shortest form that needs no more than thirteen
    // significant digits. For example, 123456789 / 1024 = 120563.27050781… becomes
    // "120563.2705078". 1024⁴ bytes are written as plain "1073741824", with no exponent, and -1
    // gives "-0.0009765625".
    const std::pair<std::int64_t, const char*> cases[] = {
        {196608, "192"}, {200000, "195.3125"}, {0, "0"}, {-1, "-0.0009765625"}, {1, "0.0009765625"},
        {1023, "0.9990234375"}, {123456789, "120563.2705078"}, {1024LL * 1024 * 1024 * 1024, "1073741824"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(kilobytesText(bytes), text) << bytes;
}

TEST_F(MaintenanceTest, OpeningFillsLabelsAndTheCheckBox)
{
    // The box starts ticked to show that opening with no bakauto setting unticks it.
    view.ticked = true;
    window.open();
    EXPECT_EQ(view.size, "数据库大小：192 KB");
    EXPECT_EQ(view.state, "数据库备份：未备份");
    EXPECT_EQ(view.time, "最后备份于：");
    EXPECT_FALSE(view.ticked);
    EXPECT_EQ(view.compacted, "压缩后大小：检测中...");

    // Only the exact text "true" ticks the box; "True" and "1" leave it unticked.
    for (const auto& [value, ticked] : std::vector<std::pair<std::string, bool>>{{"true", true}, {"True", false}, {"1", false}}) {
        settings.values[{"mdb", "bakauto"}] = value;
        settings.values[{"mdb", "baktime"}] = gb("2011年2月3日9时");
        files.sizes[Bak] = 1;
        window.open();
        EXPECT_EQ(view.ticked, ticked) << value;
        EXPECT_EQ(view.state, "数据库备份：已备份");
        EXPECT_EQ(view.time, "最后备份于：2011年2月3日9时");
    }
    // Opening only reads settings and never writes them.
    EXPECT_TRUE(settings.writes.empty());
}

TEST_F(MaintenanceTest, CheckBoxWrittenAtOnce)
{
    for (const bool ticked : {true, false, true}) {
        view.ticked = ticked;
        window.autoBackupToggled();
    }
    // Each toggle writes the box's current state straight away, one write per call.
    EXPECT_EQ(settings.writes, (std::vector<std::string>{"mdb/bakauto=true", "mdb/bakauto=false", "mdb/bakauto=true"}));
}

TEST_F(MaintenanceTest, BackUpWithoutABackup)
{
    window.backUp();
    // With no backup present, nothing is asked and the store is not closed: the copy is the only
    // logged step.
    EXPECT_EQ(log, Log{"copy db bak"});
    EXPECT_EQ(boxes(), (std::vector<Shown>{{"数据库备份完毕！", "提示", MessageIcon::Information}}));
    EXPECT_EQ(settings.writes, std::vector<std::string>{gb("mdb/baktime=2011年2月3日9时5分")});
    EXPECT_EQ(view.state, "数据库备份：已备份");
    EXPECT_EQ(view.time, "最后备份于：2011年2月3日9时5分");
}

TEST_F(MaintenanceTest, BackUpOverAnExistingBackupAsksFirst)
{
    files.sizes[Bak] = 5;
    settings.values[{"mdb", "baktime"}] = "old";

    messages.answerYes = false;
    window.backUp();
    // Answering No leaves nothing logged and no copy made.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(files.sizes[Bak], 5);
    EXPECT_EQ(view.refreshes, 0) << "answering No leaves the labels alone";
    EXPECT_EQ(boxes(), (std::vector<Shown>{{"备份文件已存在，是否覆盖之前的备份？", "提示", MessageIcon::Question}}));

    messages.answerYes = true;
    // At midnight the stored time is the date alone, because hour, minute and second are all zero.
    clock.now = {2011, 2, 3, 0, 0, 0, 4};
    window.backUp();
    EXPECT_EQ(files.sizes[Bak], 196608);
    EXPECT_EQ(u8(settings.values[{"mdb", "baktime"}]), "2011年2月3日");
    EXPECT_EQ(view.time, "最后备份于：2011年2月3日");
}

TEST_F(MaintenanceTest, BackUpFailures)
{
    // No database: the message, then the labels.
    files.sizes.erase(Db);
    // With no database file, the error is shown before any copy is tried, and the labels still
    // read "no backup".
    window.backUp();
    EXPECT_EQ(boxes(), (std::vector<Shown>{{"数据库文件不存在，无法备份！", "提示", MessageIcon::Error}}));
    EXPECT_EQ(view.state, "数据库备份：未备份");
    EXPECT_TRUE(log.empty());

    // A copy that fails is said so; no time is stored.
    files.sizes[Db] = 196608;
    files.copies = false;
    messages.shown.clear();
    window.backUp();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    // The failure text differs from the success text, but its exact wording is not fixed here.
    EXPECT_NE(messages.shown[0].text, "数据库备份完毕！");
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_EQ(view.state, "数据库备份：未备份");
}

TEST_F(MaintenanceTest, RestoreClosesCopiesReopensAndFillsTheList)
{
    files.sizes[Bak] = 4096;
    settings.values[{"mdb", "baktime"}] = gb("2011年2月3日9时");
    window.open();
    const int refreshes = view.refreshes;

    window.restore();

    // The order is fixed: the backup is checked while the store is still open, then the store is
    // closed, the events are pumped, the backup is copied over the database, the events are pumped
    // again, and the store is reopened.
    EXPECT_EQ(log, (Log{"check bak", "close", "pump", "copy bak db", "pump", "open"}));
    EXPECT_EQ(boxes(), (std::vector<Shown>{{"将数据库文件还原到-[2011年2月3日9时]-备份时的状态，是否继续？", "提示",
                                            MessageIcon::Question},
                                           {"数据库还原完毕！", "提示", MessageIcon::Information}}));
    EXPECT_EQ(listFills, 1);
    EXPECT_EQ(files.sizes[Bak], 4096) << "the backup stays";
    EXPECT_EQ(files.sizes[Db], 4096);
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_EQ(view.refreshes, refreshes);
    // The backup-state label is not refreshed and the size label is not re-read after the restore.
    EXPECT_EQ(view.size, "数据库大小：192 KB") << "the size label keeps the size from before";
}

// A backup sealed under a password that is no longer the one: only "bpw" opens it.
class FakeBackupKeys final : public BackupKeys {
public:
    explicit FakeBackupKeys(Log& log) : log_(log) {}
    bool backupNeedsPassword(const std::string& backup) override
    {
        log_.push_back("needs password " + FakeFiles::name(backup));
        return needsPassword;
    }
    bool unlockBackup(const std::string&, std::string_view typed) override
    {
        log_.push_back("unlock " + std::string(typed));
        // Only the typed text "bpw" unlocks the backup.
        return typed == "bpw";
    }
    bool restoreBackup(const std::string& backup, const std::string& database) override
    {
        log_.push_back("restore " + FakeFiles::name(backup) + " " + FakeFiles::name(database));
        // Always succeeds and changes no sizes; only the log shows that it took the place of a
        // copy.
        return true;
    }
    bool needsPassword = true;

private:
    Log& log_;
};

class SealedRestoreTest : public MaintenanceTest {
protected:
    SealedRestoreTest() { files.sizes[Bak] = 4096; }
    FakeBackupKeys keys{log};
    FakeInputBox input;
    // Unlike the base fixture's window, this one gets the key and input-box fakes. Both windows
    // share the same view, log and store.
    DatabaseMaintenance sealedWindow{view,
                                     {messages, settings, files, store, pump, clock, [this] { ++listFills; },
                                      [this] { ++ends; }, &keys, &input},
                                     "/run"};
};

// The password of a backup sealed under another one is asked for (masked) after the question and
// before anything is closed; a wrong one is said and asked again, Cancel leaves everything as it
// was, and the copy that takes the database's place comes from the sealing.
TEST_F(SealedRestoreTest, ABackupUnderAnotherPasswordAsksForIt)
{
    // The first reply is wrong and the nullopt that follows acts as Cancel, so the restore stops
    // before the store is closed and the list is not refilled.
    input.replies = {"now", std::nullopt};
    sealedWindow.restore();
    EXPECT_EQ(log, (Log{"check bak", "needs password bak", "unlock now"}));
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"密码错误！"});
    ASSERT_EQ(input.asked.size(), 2u);
    EXPECT_EQ(input.asked[0].caption, "还原数据-备份密码验证");
    EXPECT_EQ(input.asked[0].prompt, "请输入这个备份所用的登陆密码。");
    EXPECT_TRUE(input.asked[0].masked);
    EXPECT_EQ(listFills, 0);

    log.clear();
    messages.shown.clear();
    input.replies = {"bpw"};
    sealedWindow.restore();
    EXPECT_EQ(log, (Log{"check bak", "needs password bak", "unlock bpw", "close", "pump", "restore bak db", "pump", "open"}));
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"数据库还原完毕！"});
    EXPECT_EQ(listFills, 1);

    // A backup that the cards' key opens already asks nothing.
    log.clear();
    keys.needsPassword = false;
    sealedWindow.restore();
    EXPECT_EQ(log, (Log{"check bak", "needs password bak", "close", "pump", "restore bak db", "pump", "open"}));
    // No new prompt is added when no password is needed: the count stays at the two from the first
    // round plus the one from the second.
    EXPECT_EQ(input.asked.size(), 3u);
}

TEST_F(MaintenanceTest, RestoreRefusedOrImpossible)
{
    window.restore();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"数据库备份文件不存在，无法还原！"});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);

    files.sizes[Bak] = 4096;
    messages.shown.clear();
    messages.answerYes = false;
    window.restore();
    ASSERT_EQ(messages.asked.size(), 1u);
    // With no stored backup time, the question shows empty brackets.
    EXPECT_EQ(messages.asked[0].text, "将数据库文件还原到-[]-备份时的状态，是否继续？");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(files.sizes[Db], 196608);
}

TEST_F(MaintenanceTest, RestoreWhoseCopyFailsReopensTheOldDatabase)
{
    files.sizes[Bak] = 4096;
    files.copies = false;
    window.restore();
    // After a failed copy the store is still reopened, the database keeps its old size, and the
    // list is not refilled.
    EXPECT_EQ(log, (Log{"check bak", "close", "pump", "copy bak db", "pump", "open"}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_NE(messages.shown[0].text, "数据库还原完毕！");
    EXPECT_EQ(files.sizes[Db], 196608);
    EXPECT_EQ(listFills, 0);
}

// A backup that is no card database is refused before the database is touched.
TEST_F(MaintenanceTest, RestoreRefusesABrokenBackup)
{
    files.sizes[Bak] = 4096;
    files.broken.insert(Bak);
    window.restore();
    EXPECT_EQ(log, Log{"check bak"});
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"备份文件不是有效的数据库文件，无法还原！\r\n数据库文件未作改动。"});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(files.sizes[Db], 196608);
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(listFills, 0);
}

TEST_F(MaintenanceTest, ReopeningFailureEndsTheProgram)
{
    files.sizes[Bak] = 4096;
    opens = false;
    window.restore();
    // A failed reopen shows an error first and then calls the end callback.
    EXPECT_EQ(log, (Log{"check bak", "close", "pump", "copy bak db", "pump", "open failed", "end"}));
    EXPECT_EQ(messages.shown.front().text, "数据库打开失败！");
    EXPECT_EQ(messages.shown.front().caption, "提示");
    EXPECT_EQ(messages.shown.front().icon, MessageIcon::Error);
}

TEST_F(MaintenanceTest, DeleteBackupInEveryOutcome)
{
    struct Case {
        const char* name;
        bool backup, yes, removes;
        std::vector<std::string> shown;
        bool backupAfter;
        std::string state;
    } cases[] = {
        {"no backup", false, true, true, {"数据库备份文件不存在！"}, false, "数据库备份：未备份"},
        {"answered No", true, false, true, {}, true, "数据库备份：已备份"},
        {"deleted", true, true, true, {"数据库备份已经清除！"}, false, "数据库备份：未备份"},
        {"deletion fails", true, true, false, {"数据库备份文件无法删除！\r\n请检查文件权限。"}, true, "数据库备份：已备份"},
    };
    // Each row resets whether a backup exists, whether removal works and the answer given. In
    // every row, including "answered No", the stored backup time is expected to be cleared and the
    // time label emptied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.sizes.erase(Bak);
        if (c.backup)
            files.sizes[Bak] = 7;
        files.removes = c.removes;
        messages.answerYes = c.yes;
        messages.asked.clear();
        messages.shown.clear();
        settings.values[{"mdb", "baktime"}] = "x";

        window.deleteBackup();

        EXPECT_EQ(shownTexts(), c.shown);
        if (c.backup) {
            ASSERT_EQ(messages.asked.size(), 1u);
            EXPECT_EQ(messages.asked[0].text, "是否要删除备份文件？");
            EXPECT_EQ(messages.asked[0].caption, "信息：");
        }
        for (const auto& m : messages.shown)
            EXPECT_EQ(m.caption, "提示");
        EXPECT_EQ(files.sizes.count(Bak) == 1, c.backupAfter);
        EXPECT_EQ(settings.read("mdb", "baktime", "?"), "");
        EXPECT_EQ(view.state, c.state);
        EXPECT_EQ(view.time, "最后备份于：");
    }
}

TEST_F(MaintenanceTest, ReturnClosesTheWindow)
{
    window.returnToMain();
    EXPECT_TRUE(view.closed);
}

// 200000 bytes appear in the question as 195.3125 KB.
const std::string Question = "数据库使用一段时间后，不管增加还是删除其容量都很大！\r\n可以使用此功能压缩修复数据库！\r\n\r\n"
                             "当前数据库容量：195.3125 KB\r\n\r\n是否压缩修复数据库？";

TEST_F(MaintenanceTest, CompactAnsweredNoChangesNothing)
{
    files.sizes[Db] = 200000;
    view.ticked = true;
    messages.answerYes = false;
    window.compact();
    EXPECT_EQ(boxes(), (std::vector<Shown>{{Question, "提示", MessageIcon::Question}}));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_EQ(view.compacted, "压缩后大小：检测中...");
}

TEST_F(MaintenanceTest, CompactWithAutomaticBackup)
{
    files.sizes[Db] = 200000;
    files.sizes[Bak] = 7;
    window.open();
    view.ticked = true; // ticked now, whatever the settings file says

    window.compact();

    // Whether the box is ticked right now decides the automatic backup. The copy replaces the old
    // backup without a question and comes before the store is closed. Compaction itself has no
    // pump step.
    EXPECT_EQ(log, (Log{"copy db bak", "close", "compact db", "open"}));
    EXPECT_EQ(boxes(), (std::vector<Shown>{{Question, "提示", MessageIcon::Question},
                                           {"数据库修复完毕！", "提示", MessageIcon::Information}}));
    EXPECT_EQ(files.sizes[Bak], 200000) << "replaced without a question";
    EXPECT_EQ(settings.writes, std::vector<std::string>{gb("mdb/baktime=2011年2月3日9时5分")});
    EXPECT_EQ(view.time, "最后备份于：2011年2月3日9时5分");
    // The compacted label shows the new file size. The list is not refilled, because the cards did
    // not change.
    EXPECT_EQ(view.compacted, "压缩后大小：96 KB");
    EXPECT_EQ(view.size, "数据库大小：195.3125 KB") << "the size label is not changed";
    EXPECT_EQ(listFills, 0);
}

TEST_F(MaintenanceTest, CompactWithoutAutomaticBackupLeavesTheBackupAlone)
{
    files.sizes[Bak] = 7;
    window.compact();
    EXPECT_EQ(log, (Log{"close", "compact db", "open"}));
    EXPECT_EQ(files.sizes[Bak], 7);
    EXPECT_TRUE(settings.writes.empty());
}

// Each failed result is said in its own words and the database is opened again as it was.
TEST_F(MaintenanceTest, CompactFailuresReopenTheUnchangedDatabase)
{
    std::set<std::string> words;
    for (const CompactResult result :
         {CompactResult::EngineFailed, CompactResult::CompactFailed, CompactResult::NotReplaced}) {
        files.compactResult = result;
        messages.shown.clear();
        log.clear();
        window.compact();
        // Every failure result still reopens the store and leaves the compacted label showing the
        // current size (196608 bytes, which is 192 KB).
        EXPECT_EQ(log, (Log{"close", "compact db", "open"}));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(messages.shown[0].caption, "提示");
        EXPECT_NE(messages.shown[0].text.find("数据库文件未作任何改动"), std::string::npos);
        words.insert(messages.shown[0].text);
        EXPECT_EQ(view.compacted, "压缩后大小：192 KB");
    }
    // Three failures giving three distinct texts shows that each result has its own wording.
    EXPECT_EQ(words.size(), 3u);
}

TEST_F(MaintenanceTest, CompactEdgeCases)
{
    // The automatic backup cannot be made without a database: said, and the compaction goes on
    // (and its reopening ends the program).
    files.sizes.erase(Db);
    view.ticked = true;
    files.compactResult = CompactResult::EngineFailed;
    opens = false;
    // With no database, the automatic backup's error is shown, and the compaction still goes ahead
    // and ends in a failed reopen.
    window.compact();
    EXPECT_EQ(log, (Log{"close", "compact db", "open failed", "end"}));
    ASSERT_GE(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "数据库文件不存在，无法备份！");
    EXPECT_EQ(messages.shown.back().text, "数据库打开失败！");

    // A backup that fails stops the compaction before the store is closed.
    files.sizes[Db] = 196608;
    files.copies = false;
    opens = true;
    log.clear();
    messages.shown.clear();
    window.compact();
    // When the automatic backup's copy fails, nothing after the copy happens, and no backup time
    // is written.
    EXPECT_EQ(log, Log{"copy db bak"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(settings.writes.empty());
}

} // namespace
} // namespace velkora
