// The real card editor window, off screen: its controls by name and place, and each control wired
// to the editor's rules over a real card store.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

#include "../TextFit.h"
#include "editor/CardEditor.h"
#include "mainwindow/CardList.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/TypingOptions.h"
#include "platform/qt/CardEditorWindow.h"
#include "platform/qt/HintPictures.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtCardEditorOpener.h"
#include "platform/qt/QtInputBox.h"
#include "support/Fakes.h"
#include "support/TempStore.h"

namespace velkora::testing {
namespace {

// Looks the widget up by object name among all descendants of window, since findChild searches
// recursively by default. When it is absent, a non-fatal failure naming it is recorded and the
// null pointer is still returned, so callers ASSERT on it before use.
template <class Widget = QWidget>
Widget* child(const QWidget& window, const char* name)
{
    auto* widget = window.findChild<Widget*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Every object name and caption in these files is written as UTF-8 in the source, so every
// comparison with widget text goes through this conversion.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Sends one synthetic mouse move with no button held, at a point in the widget's own coordinates.
// The default (2,2) lies just inside the top-left corner. The global position is mapped from the
// same point so the receiver sees a consistent pair. The hover-driven hint picture is driven this
// way.
void moveOver(QWidget* widget, QPoint at = {2, 2})
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Members are built in declaration order, so the store, fakes, counter and window all exist before
// editor takes references to them. Reordering them would hand the editor unconstructed objects.
class CardEditorWindowTest : public ::testing::Test {
protected:
    TempStore db;
    FakeMessages messages;
    FakeInputBox input;
    // Counts calls of the list-reload callback given to the editor. A successful save is expected
    // to raise it by exactly one, and a cancelled edit leaves it at zero.
    int reloads = 0;
    CardEditorWindow window;
    CardEditor editor{window, db.store, messages, input, [this] { ++reloads; }};

    // Clicks and edits in these tests reach the editor's rules only through this wiring, which is
    // why it is done before any test body runs.
    void SetUp() override { window.connectBehaviour(editor); }

    // Focus, key clicks, hover visibility and the hidden-after-close checks need a shown window
    // that really is active.
    void showActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// Compares each named control's class, geometry, direct parent and starting text with a fixed
// table, then checks a few starting states.
TEST_F(CardEditorWindowTest, EveryControlSitsAtItsDesignedPlaceWithItsInitialText)
{
    struct Control {
        const char* name;
        const char* kind;
        QRect place;
        const char* text;
    };
    // Places are in window coordinates, which works because each control must be a direct child of
    // the window. The text column holds a label or button caption, a line edit's content, the
    // grid's plain text or the combo's current text. It is empty for the combo, the hint label and
    // the grid.
    const Control controls[] = {
        {"标签1", "QLabel", {8, 8, 80, 24}, "密保卡类型："},
        {"类型列表", "QComboBox", {80, 9, 100, 20}, ""},
        {"新建类型", "QPushButton", {184, 8, 64, 24}, "新建类型"},
        {"删除类型", "QPushButton", {256, 8, 64, 24}, "删除类型"},
        {"标签2", "QLabel", {8, 40, 80, 24}, "密保卡帐号："},
        {"密保帐号", "QLineEdit", {80, 41, 232, 20}, "请输入密保卡帐号或其他标题！"},
        {"标签3", "QLabel", {8, 72, 88, 24}, "密保序列号："},
        {"密保序列号", "QLineEdit", {80, 72, 232, 20}, "请输入密保卡的序列号！"},
        {"标签6", "QLabel", {8, 104, 80, 24}, "坐标字母串："},
        {"坐标字母串框", "QLineEdit", {80, 104, 180, 20}, "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z"},
        {"按钮1", "QPushButton", {260, 103, 35, 20}, "分割"},
        {"坐标字母串钮", "QPushButton", {294, 103, 20, 20}, "？"},
        {"按钮3", "QPushButton", {256, 122, 60, 24}, "全部分割"},
        {"标签4", "QLabel", {8, 140, 72, 15}, "密保卡坐标："},
        {"单选框1", "QRadioButton", {88, 139, 72, 16}, "横向字母"},
        {"单选框2", "QRadioButton", {170, 139, 76, 16}, "竖向字母"},
        {"图片框1", "QLabel", {304, 104, 96, 88}, ""},
        {"标签5", "QLabel", {8, 172, 208, 16}, "密保卡参数：（每个参数用 - 隔开）"},
        {"按钮2", "QPushButton", {215, 167, 64, 24}, "查看例子"},
        {"密保卡内容", "QPlainTextEdit", {11, 195, 302, 120}, ""},
        {"添加密保卡", "QPushButton", {128, 321, 80, 28}, "添加密保卡"},
        {"按钮4", "QPushButton", {224, 321, 80, 28}, "返回主界面"},
    };
    EXPECT_EQ(window.windowTitle(), q("添加密保卡"));
    EXPECT_EQ(window.size(), QSize(333, 387));
    EXPECT_TRUE(window.isModal());
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = child(window, c.name);
        ASSERT_NE(widget, nullptr);
        // inherits compares class-name strings, so a subclass of the listed kind also passes. The
        // actual class name is printed on failure.
        EXPECT_TRUE(widget->inherits(c.kind)) << widget->metaObject()->className();
        EXPECT_EQ(widget->geometry(), c.place);
        EXPECT_EQ(widget->parentWidget(), &window);
        // QPushButton and QRadioButton both land in the QAbstractButton branch. A widget of none
        // of these kinds compares as an empty string.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(widget))
            text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(widget))
            text = e->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(widget))
            text = b->text();
        else if (auto* g = qobject_cast<QPlainTextEdit*>(widget))
            text = g->toPlainText();
        else if (auto* t = qobject_cast<QComboBox*>(widget))
            text = t->currentText();
        EXPECT_EQ(text, q(c.text));
    }
    EXPECT_TRUE(child<QRadioButton>(window, "单选框1")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(window, "单选框2")->isChecked());
    // The hint picture starts hidden and appears only while the mouse is over a radio button.
    EXPECT_TRUE(child(window, "图片框1")->isHidden());
    EXPECT_FALSE(child<QComboBox>(window, "类型列表")->isEditable());
    auto* grid = child<QPlainTextEdit>(window, "密保卡内容");
    // The grid keeps each row on one line and always shows both scroll bars, so long parameter
    // rows scroll instead of wrapping.
    EXPECT_EQ(grid->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Clicks each button once and checks that it reached the editor, not every detail of the rule
// behind it.
TEST_F(CardEditorWindowTest, ButtonsReachTheirRules)
{
    editor.open(EditorMode::Add, {});
    auto* letters = child<QLineEdit>(window, "坐标字母串框");
    letters->setText(QStringLiteral("ABCD"));
    // 全部分割 puts a comma between every pair of characters: ABCD becomes A,B,C,D.
    child<QPushButton>(window, "按钮3")->click();
    EXPECT_EQ(letters->text(), QStringLiteral("A,B,C,D"));
    // 分割 appends a single comma at the end, so A,B,C,D becomes A,B,C,D, with no other change.
    child<QPushButton>(window, "按钮1")->click();
    EXPECT_EQ(letters->text(), QStringLiteral("A,B,C,D,"));

    // 查看例子 fills the grid with the example card. The box shows LF line breaks, while fieldText
    // reads the same text back with CR LF.
    child<QPushButton>(window, "按钮2")->click();
    EXPECT_EQ(child<QPlainTextEdit>(window, "密保卡内容")->toPlainText(),
              q("13-15-23-45-55-82\n99-15-21-16-45-33\n72-33-55-66-88-99\n31-54-1-45-8-32"));
    EXPECT_EQ(window.fieldText(EditorField::Grid), CardEditor::exampleGrid()) << "lines read back with CR LF";

    // The help button produces exactly one message, and only its caption is checked.
    child<QPushButton>(window, "坐标字母串钮")->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "帮助");

    // The fake input box answers the new-type prompt with this name in its gb form. The new type
    // becomes the combo's only entry and is selected.
    input.replies = {gb("网易密保")};
    child<QPushButton>(window, "新建类型")->click();
    auto* types = child<QComboBox>(window, "类型列表");
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(types->currentText(), q("网易密保"));

    // Declining the confirmation keeps the type. Only the question's text, with the type name
    // filled in, is checked.
    messages.answerYes = false;
    child<QPushButton>(window, "删除类型")->click();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, "是否删除类型：网易密保？");
}

// Fills every field through the controls and saves. Expected afterwards: the success message, one
// reload, the window hidden and the stored row.
TEST_F(CardEditorWindowTest, SavingThroughTheWindowStoresTheCardAndClosesIt)
{
    // This is the store's only type, so combo index 0 after open is this type.
    ASSERT_TRUE(db.store.insertType(gb("游戏")));
    editor.open(EditorMode::Add, {});
    showActive();
    child<QComboBox>(window, "类型列表")->setCurrentIndex(0);
    child<QLineEdit>(window, "密保帐号")->setText(q("玩家"));
    child<QLineEdit>(window, "密保序列号")->setText(QStringLiteral("0042"));
    child<QLineEdit>(window, "坐标字母串框")->setText(QStringLiteral("A,B,C,D"));
    // Picks the non-default orientation, so the stored caption proves the choice was read from the
    // radio buttons.
    child<QRadioButton>(window, "单选框2")->click();
    child<QPlainTextEdit>(window, "密保卡内容")->setPlainText(QStringLiteral("11-12\n21-22\n31-32\n41-42"));
    child<QPushButton>(window, "添加密保卡")->click();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "密保卡添加成功。");
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(window.isVisible());
    const auto card = db.store.findCardByAccount(gb("玩家"));
    ASSERT_TRUE(card);
    EXPECT_EQ(u8(card->type), "游戏");
    EXPECT_EQ(card->serial, "0042");
    EXPECT_EQ(u8(card->orientation), "竖向字母");
    // The LF breaks typed into the grid are stored as CR LF.
    EXPECT_EQ(card->grid, "11-12\r\n21-22\r\n31-32\r\n41-42");
}

// The card's type 游戏 is not itself a stored type. For the stored types "x" and 游戏卡, the test
// expects the combo at index 1.
TEST_F(CardEditorWindowTest, EditModeShowsTheStoredCardAndTheEditCaption)
{
    ASSERT_TRUE(db.store.insertType("x"));
    ASSERT_TRUE(db.store.insertType(gb("游戏卡")));
    ASSERT_TRUE(db.store.insertCard({0, gb("游戏"), "acc", "S1", orientationText(Orientation::LettersDown),
                                     "1-2\r\n3-4", "a,b"}));
    editor.open(EditorMode::Edit, "acc");
    // In edit mode the save button's caption changes, while the window title stays the add
    // caption.
    EXPECT_EQ(child<QPushButton>(window, "添加密保卡")->text(), q("编辑密保卡"));
    EXPECT_EQ(window.windowTitle(), q("添加密保卡"));
    EXPECT_EQ(child<QComboBox>(window, "类型列表")->currentIndex(), 1);
    EXPECT_EQ(child<QLineEdit>(window, "密保帐号")->text(), QStringLiteral("acc"));
    EXPECT_EQ(child<QLineEdit>(window, "密保序列号")->text(), QStringLiteral("S1"));
    EXPECT_EQ(child<QLineEdit>(window, "坐标字母串框")->text(), QStringLiteral("a,b")) << "loaded letters keep their case";
    EXPECT_TRUE(child<QRadioButton>(window, "单选框2")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(window, "单选框1")->isChecked());
    // The stored CR LF breaks are shown as plain LF in the grid box.
    EXPECT_EQ(child<QPlainTextEdit>(window, "密保卡内容")->toPlainText(), QStringLiteral("1-2\n3-4"));
}

// With the program's font and skin: every caption, button, choice and the type list whole at the
// designed sizes, and the starting prompts of the two text boxes too.
TEST_F(CardEditorWindowTest, EveryTextShowsWholeAtItsDesignedSize)
{
    // Held for the whole test, so the fit checks below measure with the program's font and skin.
    SkinApplied skin;
    ASSERT_TRUE(db.store.insertType(gb("网络游戏")));
    // Reloads the combo so the long type name is what its fit is measured with.
    editor.refreshTypeList();
    showActive();
    expectEveryTextFits(window);
    for (const char* name : {"密保帐号", "密保序列号"}) {
        auto* box = child<QLineEdit>(window, name);
        // The starting prompt must fit the content width less 4 pixels of margin. Otherwise its
        // end would be cut off on first show.
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->contentsRect().width() - 4) << name;
    }

    // A long stored account opens showing its start.
    ASSERT_TRUE(db.store.insertCard({0, gb("网络游戏"), "a-very-long-account-name@example.com", "S1",
                                     orientationText(Orientation::LettersAcross), "1-2", "A,B"}));
    editor.open(EditorMode::Edit, "a-very-long-account-name@example.com");
    // Caret at 0 means the line edit scrolls to show the start of an account longer than the box.
    EXPECT_EQ(child<QLineEdit>(window, "密保帐号")->cursorPosition(), 0);
}

TEST_F(CardEditorWindowTest, TypedLettersBecomeCapitalsInTheLetterBoxOnly)
{
    auto* letters = child<QLineEdit>(window, "坐标字母串框");
    letters->clear();
    // Key events go through the box's key handling. Lower-case letters turn into capitals, while
    // the comma and semicolon stay as typed.
    QTest::keyClicks(letters, QStringLiteral("a,b;c"));
    EXPECT_EQ(letters->text(), QStringLiteral("A,B;C"));

    // Whatever way the letters come in: a card saved with small letters could never be queried.
    showActive();
    // Every way text can enter the box without typed keys, each bound to the same letters box by
    // reference. An uppercase rule that only caught key presses would fail here.
    const std::pair<const char*, std::function<void(const QString&)>> ways[] = {
        {"Ctrl+V", [&](const QString& text) {
             QApplication::clipboard()->setText(text);
             QTest::keyClick(letters, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert", [&](const QString& text) {
             QApplication::clipboard()->setText(text);
             QTest::keyClick(letters, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"context menu 粘贴", [&](const QString& text) {
             QApplication::clipboard()->setText(text);
             letters->paste(); // the menu item's slot
         }},
        {"drop", [&](const QString& text) {
             // A drag enter is sent before the drop at the same point, in the order a real drag
             // delivers them.
             QMimeData data;
             data.setText(text);
             const QPoint at = letters->rect().center();
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(letters, &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(letters, &drop);
         }},
        {"input method", [&](const QString& text) {
             QInputMethodEvent commit;
             commit.setCommitString(text);
             QApplication::sendEvent(letters, &commit);
         }},
    };
    for (const auto& [way, bringIn] : ways) {
        SCOPED_TRACE(way);
        letters->setFocus();
        letters->clear();
        // Only ASCII small letters change: 中 and ä pass through unchanged, as the expected text
        // shows.
        bringIn(q("a,b,c,中,ä"));
        EXPECT_EQ(letters->text(), q("A,B,C,中,ä"));
    }

    // The save stores what the box shows.
    ASSERT_TRUE(db.store.insertType("x"));
    editor.refreshTypeList();
    child<QComboBox>(window, "类型列表")->setCurrentIndex(0);
    child<QLineEdit>(window, "密保帐号")->setText(QStringLiteral("pasted"));
    child<QLineEdit>(window, "密保序列号")->setText(QStringLiteral("1"));
    child<QPlainTextEdit>(window, "密保卡内容")->setPlainText(QStringLiteral("1-2-3"));
    letters->clear();
    QApplication::clipboard()->setText(QStringLiteral("a,b,c"));
    QTest::keyClick(letters, Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(child<QPushButton>(window, "添加密保卡"), Qt::LeftButton);
    const auto card = db.store.findCardByAccount("pasted");
    ASSERT_TRUE(card);
    // The capitals shown after a paste are what reaches the store.
    EXPECT_EQ(card->letters, "A,B,C");

    // The account box is not uppercased: typed small letters stay small.
    auto* account = child<QLineEdit>(window, "密保帐号");
    account->clear();
    QTest::keyClicks(account, QStringLiteral("abc"));
    EXPECT_EQ(account->text(), QStringLiteral("abc"));
}

// Which boxes an input method may compose in, as the input method's front end asks it: the boxes
// for Chinese keep it, the Latin ones (coordinates, letters, serial number) refuse it, and the
// read-only boxes of the query panel take no typing at all. The typing itself, under the real
// fcitx5 and IBus, is tested with the X11 tests.
TEST_F(CardEditorWindowTest, OnlyTheBoxesForChineseTakeAnInputMethod)
{
    // A main window is built only so that its query panel's boxes can be asked the same question.
    MainWindow main("");
    const struct {
        const QWidget* window;
        const char* name;
        bool takesInputMethod;
    } cases[] = {
        {&window, "密保帐号", true},      {&window, "密保卡内容", true},  {&window, "坐标字母串框", false},
        {&window, "密保序列号", false},   {&main, "编辑框4", false},     {&main, "编辑框5", false},
        {&main, "编辑框6", false},        {&main, "密保帐号", false},    {&main, "密保序列号", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* box = child(*c.window, c.name);
        ASSERT_NE(box, nullptr);
        // Asks what an input method's front end asks when a box takes focus: whether composition
        // is enabled and which hints apply.
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
        QApplication::sendEvent(box, &query);
        EXPECT_EQ(query.value(Qt::ImEnabled).toBool(), c.takesInputMethod);
        // The Latin-only hint is required only of editable boxes that refuse composition.
        // Read-only boxes are skipped, since they take no typing at all.
        if (!c.takesInputMethod && !box->property("readOnly").toBool()) {
            EXPECT_TRUE(query.value(Qt::ImHints).toInt() & Qt::ImhLatinOnly);
        }
    }
    // The keyword box searches types and accounts, which may be Chinese.
    auto* keyword = child<QComboBox>(main, "搜索关键字");
    ASSERT_NE(keyword, nullptr);
    QInputMethodQueryEvent query(Qt::ImEnabled);
    // A combo's typing goes into its line edit, so the question goes there.
    QApplication::sendEvent(keyword->lineEdit(), &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
}

TEST_F(CardEditorWindowTest, HintPictureFollowsTheMouseOverTheRadioButtons)
{
    showActive();
    auto* hint = child<QLabel>(window, "图片框1");
    moveOver(child(window, "单选框1"));
    EXPECT_TRUE(hint->isVisible());
    // 单选框1 sits at (88,139) and is 16 high. The picture is placed 10 pixels right of its left edge
    // and at its bottom edge: 88+10=98 and 139+16=155.
    EXPECT_EQ(hint->geometry(), QRect(98, 155, 96, 88));
    // The picture property names which orientation's picture is shown.
    EXPECT_EQ(hint->property("picture").toString(), q("横向字母"));
    EXPECT_FALSE(hint->pixmap().isNull());
    const QImage across = hint->pixmap().toImage();

    moveOver(child(window, "单选框2"));
    EXPECT_EQ(hint->pos(), QPoint(98, 155)) << "nothing changes while the picture is shown";

    moveOver(&window, {165, 145}); // the gap between the two buttons
    // Leaving both buttons hides the picture. Only then can the next hover move it.
    EXPECT_FALSE(hint->isVisible());
    moveOver(child(window, "单选框2"));
    EXPECT_TRUE(hint->isVisible());
    // Same rule for 单选框2 at x 170: 170+10=180, and y is again 155.
    EXPECT_EQ(hint->pos(), QPoint(180, 155));
    EXPECT_EQ(hint->property("picture").toString(), q("竖向字母"));
    // The two orientations show different images, compared against the first one grabbed.
    EXPECT_NE(hint->pixmap().toImage(), across);

    moveOver(hint);
    // Hovering the picture itself hides it as well.
    EXPECT_FALSE(hint->isVisible());
}

// Checks each orientation's picture size, and that its top-left pixel leans clearly blue.
TEST_F(CardEditorWindowTest, TheTwoHintPicturesShowTheirHeadingsInBlue)
{
    for (Orientation o : {Orientation::LettersAcross, Orientation::LettersDown}) {
        const QImage image = hintPicture(o).toImage();
        EXPECT_EQ(image.size(), hintPictureSize(o));
        // The grid lines are blue: the outer frame's top-left corner.
        const QColor corner = image.pixelColor(0, 0);
        // Blue must exceed red by more than 60 out of 255, so a grey or black corner fails.
        EXPECT_GT(corner.blue(), corner.red() + 60);
    }
    EXPECT_EQ(hintPictureSize(Orientation::LettersAcross), QSize(143, 119));
    // The two pictures differ in height by one pixel.
    EXPECT_EQ(hintPictureSize(Orientation::LettersDown), QSize(143, 118));
}

TEST_F(CardEditorWindowTest, OneLineBoxesSelectTheirWholeTextOnFocus)
{
    showActive();
    auto* account = child<QLineEdit>(window, "密保帐号");
    auto* serial = child<QLineEdit>(window, "密保序列号");
    auto* letters = child<QLineEdit>(window, "坐标字母串框");

    account->setFocus(Qt::OtherFocusReason);
    // Focus from any reason selects the box's whole text.
    EXPECT_EQ(account->selectedText(), account->text());

    // A click into the box: the press would put the caret where it landed.
    QTest::mouseClick(serial, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    EXPECT_TRUE(serial->hasFocus());
    EXPECT_EQ(serial->selectedText(), serial->text());

    // The first click focuses the box and selects all. The second, in an already focused box,
    // behaves normally and places the caret.
    QTest::mouseClick(letters, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    QTest::mouseClick(letters, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_TRUE(letters->selectedText().isEmpty()) << "a second click in the box places the caret";
    // A double click selects the whole comma list, not only the word under the pointer.
    QTest::mouseDClick(letters, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_EQ(letters->selectedText(), letters->text());

    // 分割: the comma goes to the end and the caret after it, nothing selected.
    account->setFocus(Qt::OtherFocusReason);
    letters->setCursorPosition(0);
    child<QPushButton>(window, "按钮1")->click();
    EXPECT_TRUE(letters->hasFocus());
    EXPECT_FALSE(letters->hasSelectedText());
    EXPECT_EQ(letters->cursorPosition(), letters->text().size());
    // The starting letters end with Z, so after 分割 they end with Z followed by the added comma.
    EXPECT_TRUE(letters->text().endsWith(QStringLiteral("Z,")));
}

// Both ways out are tried in turn on the same editor, with typed data each time. Neither may
// store, message or reload.
TEST_F(CardEditorWindowTest, BackButtonAndCloseBoxCloseWithoutStoring)
{
    ASSERT_TRUE(db.store.insertType("t"));
    editor.open(EditorMode::Add, {});
    // The window is shown again at the start of each round, since the previous round closed it.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        showActive();
        child<QComboBox>(window, "类型列表")->setCurrentIndex(0);
        child<QLineEdit>(window, "密保帐号")->setText(QStringLiteral("typed"));
        if (closeBox)
            window.close();
        else
            child<QPushButton>(window, "按钮4")->click();
        EXPECT_FALSE(window.isVisible());
    }
    // No message, no stored card and no reload after both rounds.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(db.store.listAllCards().empty());
    EXPECT_EQ(reloads, 0);
}

// The opener and the input box run their own modal loops: the check runs from inside them.
void whenModal(std::function<void(QWidget*)> step)
{
    // A zero-delay single shot runs once the next event loop processes events. That loop is the
    // modal loop started by the blocking call made after whenModal, so whenModal must be called
    // before that call.
    QTimer::singleShot(0, [step] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failed ASSERT here returns from the lambda, skipping the step and the close check
        // below.
        ASSERT_NE(modal, nullptr);
        step(modal);
        // A box the step left open would keep the blocking call waiting. Closing it ends the modal
        // loop so the test fails instead of hanging.
        if (QApplication::activeModalWidget() == modal) {
            ADD_FAILURE() << "the box is still open";
            modal->close(); // never leave the test waiting
        }
    });
}

// The first round edits and saves a card through the modal editor. The second opens in add mode
// and leaves by the back button. The values read inside the modal loop are checked after
// openCardEditor returns.
TEST(QtCardEditorOpenerTest, OpensAFreshModalEditorForTheSelectedCardEachTime)
{
    TempStore db;
    ASSERT_TRUE(db.store.insertType("t"));
    db.add("t", "acc");
    FakeMessages messages;
    FakeInputBox input;
    QtCardEditorOpener opener(db.store, messages, input);
    int reloads = 0;
    // The opener passes the reload callback to each editor it creates. Only the first round's save
    // may raise it.
    opener.setListReload([&reloads] { ++reloads; });

    QString shownAccount, saveCaption;
    whenModal([&](QWidget* modal) {
        shownAccount = child<QLineEdit>(*modal, "密保帐号")->text();
        saveCaption = child<QPushButton>(*modal, "添加密保卡")->text();
        child<QLineEdit>(*modal, "密保序列号")->setText(QStringLiteral("changed"));
        child<QPushButton>(*modal, "添加密保卡")->click();
    });
    opener.openCardEditor(EditorMode::Edit, "acc");
    EXPECT_EQ(shownAccount, QStringLiteral("acc"));
    EXPECT_EQ(saveCaption, q("编辑密保卡"));
    EXPECT_EQ(reloads, 1);
    // The changed serial is in the store once the modal call returns.
    EXPECT_EQ(db.store.findCardByAccount("acc")->serial, "changed");

    whenModal([&](QWidget* modal) {
        shownAccount = child<QLineEdit>(*modal, "密保帐号")->text();
        saveCaption = child<QPushButton>(*modal, "添加密保卡")->text();
        child<QPushButton>(*modal, "按钮4")->click();
    });
    opener.openCardEditor(EditorMode::Add, {});
    // Add mode shows the starting prompt, not the account of the card edited just before.
    EXPECT_EQ(shownAccount, q("请输入密保卡帐号或其他标题！"));
    EXPECT_EQ(saveCaption, q("添加密保卡"));
    // Leaving by the back button adds no reload to the earlier one.
    EXPECT_EQ(reloads, 1);
}

TEST(QtInputBoxTest, ReturnsTheConfirmedTextOrNothingWhenCancelled)
{
    QtInputBox box;
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        QString caption, prompt;
        // Starts at NoEcho, so a step that never ran fails the Normal check below.
        QLineEdit::EchoMode echo = QLineEdit::NoEcho;
        QStringList buttons;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
                buttons << button->text();
            caption = dialog->windowTitle();
            prompt = dialog->labelText();
            echo = dialog->textEchoMode();
            // Text is set even when cancelling. The cancel round therefore shows that cancelling
            // returns nothing, not the typed text.
            dialog->setTextValue(q("网游 密保"));
            if (confirm)
                dialog->accept();
            else
                dialog->reject();
        });
        // The prompt passed with CR LF is expected back with LF only. With false as the third
        // argument, the dialog is expected in Normal echo mode.
        const std::optional<std::string> answer =
            box.askText(gb("新建类型"), gb("请输入新建类型名称！\r\n比如：腾讯密保"), false);
        EXPECT_EQ(caption, q("新建类型"));
        EXPECT_EQ(prompt, q("请输入新建类型名称！\n比如：腾讯密保"));
        EXPECT_EQ(echo, QLineEdit::Normal);
        // The buttons must be 确定 then 取消, in that order.
        EXPECT_EQ(buttons, (QStringList{q("确定"), q("取消")}));
        if (confirm) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(u8(*answer), "网游 密保");
        } else {
            EXPECT_FALSE(answer);
        }
    }
}

// Set VELKORA_EDITOR_SCREENSHOT to a file name to keep a picture of the window with its hint.
TEST_F(CardEditorWindowTest, RendersWithTheHintPicture)
{
    ASSERT_TRUE(db.store.insertType(gb("网易密保")));
    editor.open(EditorMode::Add, {});
    showActive();
    moveOver(child(window, "单选框1"));
    const QPixmap shot = window.grab();
    // Dividing by the device pixel ratio compares in logical pixels, so a high-DPI grab still
    // matches the window size.
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(333, 387));
    // Without the variable, no file is written and only the size is checked.
    const QByteArray path = qgetenv("VELKORA_EDITOR_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path)));
    }
}

// From an empty database: Insert on the card list opens the editor, a new type and a card are
// saved, the list shows the card; Enter opens it again, its account is changed and the list
// follows.
TEST(CardEditorWithMainWindowTest, AddAndChangeACardThroughTheWindows)
{
    // Builds the main window with its card list, query panel and typing options, and shares one
    // opener. Saves reach the list through fillCardList.
    TempStore db;
    FakeMessages messages;
    FakeInputBox input;
    FakeSettings settings;
    FakeClipboard clipboard;
    QtCardEditorOpener opener(db.store, messages, input);
    MainWindow window("www.tamrel.example");
    CardList cardList(window, db.store, messages, opener);
    QueryPanel queryPanel(window, db.store, messages, settings, clipboard);
    TypingOptions typingOptions(window, settings);
    window.connectBehaviour(cardList, queryPanel, typingOptions);
    // The opener's editors become modal over the main window.
    opener.setParentWindow(&window);
    opener.setListReload([&cardList] { cardList.fillCardList(); });
    cardList.fillCardList();
    window.show();
    auto* list = child<QTreeView>(window, "超级列表框1");
    ASSERT_NE(list, nullptr);
    // Reads column 2 of every row as the list's account column.
    auto accounts = [list] {
        QStringList out;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            out << list->model()->index(row, 2).data().toString();
        return out;
    };

    // The fake answers the new-type prompt. The step then fills the card, takes the example grid
    // and saves. Insert on the list opens the editor and blocks until that step closes it.
    input.replies = {gb("网易密保")};
    whenModal([](QWidget* editor) {
        child<QPushButton>(*editor, "新建类型")->click();
        child<QLineEdit>(*editor, "密保帐号")->setText(q("玩家一"));
        child<QLineEdit>(*editor, "密保序列号")->setText(QStringLiteral("0042"));
        child<QLineEdit>(*editor, "坐标字母串框")->setText(QStringLiteral("A,B,C,D,E,F"));
        child<QPushButton>(*editor, "按钮2")->click();
        child<QPushButton>(*editor, "添加密保卡")->click();
    });
    QTest::keyClick(list, Qt::Key_Insert);
    EXPECT_EQ(accounts(), QStringList{q("玩家一")});
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text, "密保卡添加成功。");

    // Enter opens the selected card, so row 0 is made both current and selected, whole row.
    list->setCurrentIndex(list->model()->index(0, 0));
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QString shownGrid;
    whenModal([&shownGrid](QWidget* editor) {
        shownGrid = child<QPlainTextEdit>(*editor, "密保卡内容")->toPlainText();
        child<QLineEdit>(*editor, "密保帐号")->setText(q("玩家二"));
        child<QPushButton>(*editor, "添加密保卡")->click();
    });
    QTest::keyClick(list, Qt::Key_Return);
    // The example grid saved in the first round comes back with LF breaks.
    EXPECT_EQ(shownGrid, q("13-15-23-45-55-82\n99-15-21-16-45-33\n72-33-55-66-88-99\n31-54-1-45-8-32"));
    EXPECT_EQ(messages.shown.back().text, "密保卡编辑成功。");
    EXPECT_EQ(accounts(), QStringList{q("玩家二")});
    // The serial is unchanged after only the account changed, which shows the same card was edited
    // rather than a new one added.
    EXPECT_EQ(db.store.findCardByAccount(gb("玩家二"))->serial, "0042");
}

} // namespace
} // namespace velkora::testing
