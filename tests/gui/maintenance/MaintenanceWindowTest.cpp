// The real maintenance window, off screen: its controls by name, text and place, and each button
// wired to the maintenance rules over a real database file and its backup.

#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mainwindow/EventPump.h"
#include "platform/qt/MaintenanceWindow.h"
#include "platform/sqlite/SqliteDatabaseFiles.h"
#include "support/Fakes.h"
#include "support/TempStore.h"

namespace velkora::testing {
namespace {

// Object names, captions and labels here are UTF-8 in the source and compared as QString through
// this conversion.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Finds a descendant by object name and records a non-fatal failure naming it when absent. It
// still returns null so callers can ASSERT first.
template <class Widget = QWidget>
Widget* child(const QWidget& window, const char* name)
{
    auto* widget = window.findChild<Widget*>(q(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Waits return at once, so maintenance steps that pause for events do not slow the tests.
class NoPump final : public EventPump {
public:
    void waitProcessingEvents(int) override {}
};

// A fixed local time keeps the backup-time label identical on every run.
class FixedClock final : public Clock {
public:
    LocalTime localNow() const override { return {2011, 2, 3, 9, 5, 7, 4}; }
};

// Checks title, size, each control's parent and text, that it lies inside its parent and is wide
// enough, and that no two top-level controls overlap.
TEST(MaintenanceWindowLayout, EveryControlAtItsPlaceWithItsText)
{
    MaintenanceWindow window;
    EXPECT_EQ(window.windowTitle(), q("数据库管理工具 -By:quenmar"));
    EXPECT_EQ(window.size(), QSize(277, 317));

    const struct {
        const char* name;
        const char* text;
        const char* parent;
    } controls[] = {
        {"分组框1", "数据库信息", nullptr},
        {"数据库大小", "数据库大小：0KB", "分组框1"},
        {"外形框1", nullptr, "分组框1"},
        {"压缩后大小", "压缩后大小：检测中...", "外形框1"},
        {"数据库备份", "数据库备份：检测中...", "分组框1"},
        {"最后备份于", "最后备份于：检查中...", "分组框1"},
        {"选择框1", "压缩前自动备份（将会覆盖手动备份）", nullptr},
        {"按钮1", "压缩数据库", nullptr},
        {"按钮2", "备份数据", nullptr},
        {"按钮5", "还原数据", nullptr},
        {"按钮4", "删除备份", nullptr},
        {"按钮3", "返回主界面", nullptr},
    };
    window.show();
    QList<QRect> topLevel;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = child(window, c.name);
        ASSERT_NE(widget, nullptr);
        // A null parent in the table means the control sits directly on the window.
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent ? q(c.parent) : window.objectName());
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            text = group->title();
        // A table entry without text expects an empty string, as for the frame 外形框1.
        EXPECT_EQ(text, c.text ? q(c.text) : QString());
        // Inside its parent and wide enough for its text.
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry())) << widget->geometry().x();
        // Width may fall up to 24 pixels short of the size hint for text controls. Controls
        // without text have no minimum.
        EXPECT_GE(widget->width(), c.text ? widget->sizeHint().width() - 24 : 0);
        if (c.parent == nullptr)
            topLevel.push_back(widget->geometry());
    }
    // Each pair of top-level controls is checked once (i before j).
    for (int i = 0; i < topLevel.size(); ++i)
        for (int j = i + 1; j < topLevel.size(); ++j)
            EXPECT_FALSE(topLevel[i].intersects(topLevel[j])) << i << " overlaps " << j;
}

class MaintenanceWindowTest : public ::testing::Test {
protected:
    TempStore db;
    FakeMessages messages;
    FakeSettings settings;
    SqliteDatabaseFiles files;
    NoPump pump;
    FixedClock clock;
    int fills = 0;
    MaintenanceWindow window;
    // The first callback counts list refills, and the second does nothing. The store's folder is
    // passed as the directory the backup lives in.
    DatabaseMaintenance behaviour{window,
                                  {messages, settings, files, db.store, pump, clock, [this] { ++fills; }, [] {}},
                                  db.dir.path().string()};

    void SetUp() override
    {
        // Connect first, then open, so the labels are filled from the files and settings before
        // the window shows.
        window.connectBehaviour(behaviour);
        behaviour.open();
        window.show();
    }
    QString label(const char* name) { return child<QLabel>(window, name)->text(); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(window, name), Qt::LeftButton); }
    std::vector<std::string> accounts()
    {
        std::vector<std::string> names;
        for (const auto& entry : db.store.listAllCards())
            names.push_back(entry.account);
        return names;
    }
};

TEST_F(MaintenanceWindowTest, BackupChangeRestoreCompactDelete)
{
    // The size label shows the file size in kilobytes, formatted by kilobytesText.
    const auto size = files.fileSize(db.store.databasePath());
    EXPECT_EQ(label("数据库大小"), q("数据库大小：") + QString::fromStdString(kilobytesText(size)) + q(" KB"));
    EXPECT_EQ(label("数据库备份"), q("数据库备份：未备份"));
    EXPECT_EQ(label("最后备份于"), q("最后备份于："));
    EXPECT_FALSE(child<QCheckBox>(window, "选择框1")->isChecked());

    db.add("T", "kept");
    click("按钮2");
    EXPECT_EQ(label("数据库备份"), q("数据库备份：已备份"));
    EXPECT_EQ(label("最后备份于"), q("最后备份于：2011年2月3日9时5分7秒"));

    // A card added after the backup disappears on restore, and the list is refilled exactly once.
    db.add("T", "later");
    click("按钮5");
    EXPECT_EQ(accounts(), std::vector<std::string>{"kept"});
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(messages.shown.back().text, "数据库还原完毕！");

    // Ticking the box writes bakauto true before the compaction, which then runs with an automatic
    // backup.
    QTest::mouseClick(child<QCheckBox>(window, "选择框1"), Qt::LeftButton);
    EXPECT_EQ(settings.read("mdb", "bakauto", ""), "true");
    click("按钮1");
    EXPECT_EQ(messages.shown.back().text, "数据库修复完毕！");
    EXPECT_TRUE(label("压缩后大小").startsWith(q("压缩后大小："))) << label("压缩后大小").toStdString();
    // After compaction the store is open again with the same cards.
    EXPECT_TRUE(db.store.isOpen());
    EXPECT_EQ(accounts(), std::vector<std::string>{"kept"});

    click("按钮4");
    EXPECT_EQ(label("数据库备份"), q("数据库备份：未备份"));
    EXPECT_EQ(label("最后备份于"), q("最后备份于："));
    // Deleting the backup leaves only the database file in the folder.
    EXPECT_EQ(db.dir.fileNames(), std::vector<std::string>{"tamcard1.mdb"});

    click("按钮3");
    EXPECT_FALSE(window.isVisible());
}

// A screen reader ticks the box through its accessible action, "Toggle", which changes the tick
// without any click. bakauto follows the tick whatever changed it, and the tick that the window
// takes from the settings when it opens is not written back.
TEST_F(MaintenanceWindowTest, BakautoFollowsTheTickHoweverItIsTicked)
{
    auto* box = child<QCheckBox>(window, "选择框1");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // Builds, for an action name, a step that first checks the box offers that action and then
    // performs it.
    const auto action = [accessible](const QString& name) {
        return [accessible, name] {
            ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(name)) << name.toStdString();
            accessible->actionInterface()->doAction(name);
        };
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"screen reader's Toggle", action(QAccessibleActionInterface::toggleAction())},
        {"space bar", [box] {
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Space);
         }},
        {"mouse", [box] { QTest::mouseClick(box, Qt::LeftButton); }},
    };
    EXPECT_TRUE(settings.writes.empty());
    for (const auto& [way, tick] : ways) {
        // Each way ticks and then clears, so three ways give six changes of the tick.
        for (const bool ticked : {true, false}) {
            SCOPED_TRACE(std::string(way) + (ticked ? " ticks" : " clears"));
            tick();
            const std::string expected = ticked ? "true" : "false";
            EXPECT_EQ(settings.read("mdb", "bakauto", ""), expected);
            EXPECT_EQ(box->isChecked(), ticked);
        }
    }
    // Exactly one write per change: no change is written twice, and none is missed.
    EXPECT_EQ(settings.writes.size(), 6u) << "one write for each change of the tick";

    settings.writes.clear();
    // A stored true is shown as a tick on open without any new write.
    settings.values[{"mdb", "bakauto"}] = "true";
    behaviour.open();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(settings.writes.empty()) << "the stored tick is shown, not written";
}

} // namespace
} // namespace velkora::testing
