/*
 * Builds the card editor dialog with its controls at fixed pixel places under their object names,
 * and carries out the CardEditorView calls by setting or reading those controls. connectBehaviour
 * must run once after construction: it stores the editor and turns clicks, focus changes and
 * double clicks into editor calls, and until then mouse movement reaches nobody. Each field method
 * handles EditorField::Grid itself and reaches the three one-line boxes through lineBox. Those
 * boxes are EditorLineEdit, which reports focus and double clicks and can turn typed letters into
 * capitals.
 */
#include "platform/qt/CardEditorWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/HintPictures.h"
#include "platform/qt/Placement.h"
#include "platform/qt/QtText.h"
#include "platform/qt/PlainKeys.h"
#include "platform/qt/UpperCase.h"

namespace velkora {

namespace {

// Makes a caption shown as plain text, so a caption is never read as rich text, and places it
// through place() under the given object name.
QLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setTextFormat(Qt::PlainText);
    return place(l, name, left, top, width, height);
}

// Makes a line box that already holds the given text, with the caret at 0 so that a text longer
// than the box shows its start.
EditorLineEdit* lineEdit(QWidget* parent, const char* name, const std::string& text, int left, int top, int width,
                         int height)
{
    auto* box = new EditorLineEdit(parent);
    box->setText(toQt(text));
    box->setCursorPosition(0);
    return place(box, name, left, top, width, height);
}

} // namespace

EditorLineEdit::EditorLineEdit(QWidget* parent) : QLineEdit(parent) {}

void EditorLineEdit::selectWholeText()
{
    selectAll();
    // A press that gave the focus is still down, and its release would put the caret at the
    // pressed point and drop the selection, so mouseReleaseEvent selects everything again.
    if (pressFocus_)
        selectOnRelease_ = true;
}

void EditorLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Set before focused() is emitted, so an editor that answers the signal with selectWholeText
    // already knows whether a mouse press brought the focus; any other reason, such as Tab or a
    // program call, clears it.
    pressFocus_ = event->reason() == Qt::MouseFocusReason;
    emit focused();
}

void EditorLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class handles the release first, placing the caret, and only then is the whole text
    // selected again if selectWholeText asked for it during the press.
    QLineEdit::mouseReleaseEvent(event);
    pressFocus_ = false;
    if (selectOnRelease_) {
        selectOnRelease_ = false;
        selectAll();
    }
}

void EditorLineEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void EditorLineEdit::setTypedUpperCase(bool on)
{
    // Turning it off removes whatever validator the box has, not only the upper-case one.
    if (on)
        makeUpperCase(this);
    else
        setValidator(nullptr);
}

void EditorLineEdit::setProgramText(const QString& text)
{
    // A text the program puts in (a stored card's letters) is shown as it is stored.
    const QValidator* upperCase = validator();
    // The validator is taken off while the program's text goes in and is put back afterwards, so
    // the stored text is shown unchanged and what the user types next still becomes capitals.
    setValidator(nullptr);
    setText(text);
    setValidator(upperCase);
    setCursorPosition(0); // a long text shows its start
}

CardEditorWindow::CardEditorWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CardEditor"));
    setWindowTitle(toQt(CardEditor::caption()));
    // While the editor is open, the other windows of the program take no input.
    setModal(true);
    // The designed places assume captions of 12 pixels.
    QFont designed = font();
    designed.setPixelSize(12);
    setFont(designed);

    // Each control gets a fixed left, top, width and height in pixels; the fixed dialog size set
    // at the end keeps these places valid.
    label(this, "标签1", "密保卡类型：", 8, 8, 80, 24);
    types_ = place(new QComboBox(this), "类型列表", 80, 9, 100, 20);
    // The type list only offers the entries the program puts in: nothing can be typed into it or
    // added by the user.
    types_->setEditable(false);
    types_->setInsertPolicy(QComboBox::NoInsert);
    newType_ = button(this, "新建类型", "新建类型", 184, 8, 64, 24);
    deleteType_ = button(this, "删除类型", "删除类型", 256, 8, 64, 24);

    label(this, "标签2", "密保卡帐号：", 8, 40, 80, 24);
    // The account and serial boxes start out holding CardEditor's placeholder texts as real text,
    // not as Qt placeholder text.
    account_ = lineEdit(this, "密保帐号", CardEditor::accountPlaceholder(), 80, 41, 232, 20);
    label(this, "标签3", "密保序列号：", 8, 72, 88, 24);
    serial_ = lineEdit(this, "密保序列号", CardEditor::serialPlaceholder(), 80, 72, 232, 20);

    label(this, "标签6", "坐标字母串：", 8, 104, 80, 24);
    letters_ = lineEdit(this, "坐标字母串框", CardEditor::defaultLetters(), 80, 104, 180, 20);
    // Only the letters box turns typed letters into capitals.
    letters_->setTypedUpperCase(true);
    // Letters and serial numbers are Latin text; Chinese is typed into the account and the grid,
    // which keep the input method.
    takePlainKeys(letters_);
    takePlainKeys(serial_);
    separator_ = button(this, "按钮1", "分割", 260, 103, 35, 20);
    letterHelp_ = button(this, "坐标字母串钮", "？", 294, 103, 20, 20);
    splitAll_ = button(this, "按钮3", "全部分割", 256, 122, 60, 24);

    label(this, "标签4", "密保卡坐标：", 8, 140, 72, 15);
    across_ = place(new QRadioButton(toQt(orientationText(Orientation::LettersAcross)), this), "单选框1", 88, 139,
                    72, 16);
    down_ = place(new QRadioButton(toQt(orientationText(Orientation::LettersDown)), this), "单选框2", 170, 139, 76,
                  16);
    // The group makes the two radio buttons exclusive, so ticking one unticks the other. across_
    // starts ticked, so tickedOrientation has an answer before any tickOrientation call.
    auto* orientationGroup = new QButtonGroup(this);
    orientationGroup->addButton(across_);
    orientationGroup->addButton(down_);
    across_->setChecked(true);

    label(this, "标签5", "密保卡参数：（每个参数用 - 隔开）", 8, 172, 208, 16);
    example_ = button(this, "按钮2", "查看例子", 215, 167, 64, 24);
    grid_ = place(new QPlainTextEdit(this), "密保卡内容", 11, 195, 302, 120);
    // With no wrapping and both scroll bars always shown, each grid row stays on one line. Tab
    // moves the focus on instead of putting a tab character into the grid.
    grid_->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setTabChangesFocus(true);

    save_ = button(this, "添加密保卡", "添加密保卡", 128, 321, 80, 28);
    back_ = button(this, "按钮4", "返回主界面", 224, 321, 80, 28);

    // Created last so that, once shown, it lies over the controls beneath it.
    hint_ = place(new QLabel(this), "图片框1", 304, 104, HintBoxWidth, HintBoxHeight);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->hide();

    // Mouse movement: over the two radio buttons, over the picture and over the bare window.
    // Other controls do not track the mouse, so movement over them reaches nobody.
    setMouseTracking(true);
    for (QWidget* watched : {static_cast<QWidget*>(across_), static_cast<QWidget*>(down_),
                             static_cast<QWidget*>(hint_)}) {
        watched->setMouseTracking(true);
        // The dialog sees the mouse moves of these three widgets in eventFilter before the widgets
        // themselves get them.
        watched->installEventFilter(this);
    }

    setFixedSize(DesignedWidth, DesignedHeight);
}

CardEditorWindow::~CardEditorWindow() = default;

void CardEditorWindow::connectBehaviour(CardEditor& editor)
{
    // Stored first, because mouseMoveEvent and eventFilter do nothing while this is null. Each
    // lambda holds the editor by reference.
    editor_ = &editor;
    connect(newType_, &QPushButton::clicked, this, [&editor] { editor.createType(); });
    connect(deleteType_, &QPushButton::clicked, this, [&editor] { editor.removeType(); });
    connect(separator_, &QPushButton::clicked, this, [&editor] { editor.appendSeparator(); });
    connect(letterHelp_, &QPushButton::clicked, this, [&editor] { editor.showLetterHelp(); });
    connect(splitAll_, &QPushButton::clicked, this, [&editor] { editor.splitAllLetters(); });
    connect(example_, &QPushButton::clicked, this, [&editor] { editor.showExample(); });
    connect(save_, &QPushButton::clicked, this, [&editor] { editor.saveCard(); });
    connect(back_, &QPushButton::clicked, this, [&editor] { editor.back(); });
    // Focus on a line box is reported as its EditorField; the grid has no such report.
    connect(account_, &EditorLineEdit::focused, this, [&editor] { editor.fieldFocused(EditorField::Account); });
    connect(serial_, &EditorLineEdit::focused, this, [&editor] { editor.fieldFocused(EditorField::Serial); });
    connect(letters_, &EditorLineEdit::focused, this, [&editor] { editor.fieldFocused(EditorField::Letters); });
    connect(letters_, &EditorLineEdit::doubleClicked, this, [&editor] { editor.letterBoxDoubleClicked(); });
}

void CardEditorWindow::setTypeEntries(const std::vector<std::string>& names)
{
    types_->clear();
    for (const std::string& name : names)
        types_->addItem(toQt(name));
    // After a refill no entry is current (index -1), whatever was selected before.
    types_->setCurrentIndex(-1);
}

std::vector<std::string> CardEditorWindow::typeEntries() const
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(types_->count()));
    for (int i = 0; i < types_->count(); ++i)
        names.push_back(fromQt(types_->itemText(i)));
    return names;
}

int CardEditorWindow::selectedTypeIndex() const
{
    return types_->currentIndex();
}

void CardEditorWindow::selectType(int index)
{
    // An index at or past the count selects nothing: with 3 types, index 3 gives -1.
    types_->setCurrentIndex(index < types_->count() ? index : -1);
}

void CardEditorWindow::focusTypeList()
{
    types_->setFocus(Qt::OtherFocusReason);
}

EditorLineEdit* CardEditorWindow::lineBox(EditorField field) const
{
    // Returns null for the grid, which is not a line box; every caller here deals with
    // EditorField::Grid before calling it.
    switch (field) {
    case EditorField::Account: return account_;
    case EditorField::Serial: return serial_;
    case EditorField::Letters: return letters_;
    case EditorField::Grid: break;
    }
    return nullptr;
}

std::string CardEditorWindow::fieldText(EditorField field) const
{
    if (field == EditorField::Grid) {
        QString text = grid_->toPlainText();
        // The grid's lines come back joined by CR LF, so two rows "A1" and "B2" read as
        // "A1\r\nB2".
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return fromQt(text);
    }
    return fromQt(lineBox(field)->text());
}

void CardEditorWindow::setFieldText(EditorField field, const std::string& text)
{
    if (field == EditorField::Grid) {
        grid_->setPlainText(toQtLines(text));
        return;
    }
    // Goes through setProgramText, so a stored text is shown as stored, even in the upper-case
    // letters box.
    lineBox(field)->setProgramText(toQt(text));
}

void CardEditorWindow::focusField(EditorField field)
{
    if (field == EditorField::Grid)
        grid_->setFocus(Qt::OtherFocusReason);
    else
        lineBox(field)->setFocus(Qt::OtherFocusReason);
}

void CardEditorWindow::selectAllText(EditorField field)
{
    if (field == EditorField::Grid)
        grid_->selectAll();
    else
        lineBox(field)->selectWholeText();
}

void CardEditorWindow::moveCaretToEnd(EditorField field)
{
    if (field == EditorField::Grid) {
        grid_->moveCursor(QTextCursor::End);
        return;
    }
    EditorLineEdit* box = lineBox(field);
    // The selection is dropped first, then the caret goes after the last character: a text of 6
    // characters puts it at 6.
    box->deselect();
    box->setCursorPosition(static_cast<int>(box->text().size()));
}

QRadioButton* CardEditorWindow::radio(Orientation orientation) const
{
    // Any value other than LettersAcross maps to the second radio button.
    return orientation == Orientation::LettersAcross ? across_ : down_;
}

Orientation CardEditorWindow::tickedOrientation() const
{
    return across_->isChecked() ? Orientation::LettersAcross : Orientation::LettersDown;
}

void CardEditorWindow::tickOrientation(Orientation orientation)
{
    radio(orientation)->setChecked(true);
}

EditorRect CardEditorWindow::orientationButtonRect(Orientation orientation) const
{
    // The geometry is relative to the dialog. showHint takes its left and top in the same frame,
    // because the hint box is also a direct child of the dialog.
    const QRect r = radio(orientation)->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

bool CardEditorWindow::hintVisible() const
{
    // Asks isHidden rather than isVisible, so the answer is the hint's own shown state even while
    // the dialog itself is off screen.
    return !hint_->isHidden();
}

void CardEditorWindow::showHint(Orientation picture, int left, int top)
{
    // The picture is made at the hint box's own size. The orientation's text is also kept as the
    // box's "picture" property.
    hint_->setPixmap(hintPicture(picture, hint_->size()));
    hint_->setProperty("picture", toQt(orientationText(picture)));
    hint_->move(left, top);
    // Raised before it is shown, so it lies over any control at that place.
    hint_->raise();
    hint_->show();
}

void CardEditorWindow::hideHint()
{
    hint_->hide();
}

void CardEditorWindow::setSaveCaption(const std::string& caption)
{
    save_->setText(toQt(caption));
}

void CardEditorWindow::closeEditor()
{
    // Closes the dialog with Rejected as its result, whichever action led here.
    done(QDialog::Rejected);
}

void CardEditorWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Movement that a control let pass (a radio button does) is not over the bare window.
    QWidget* under = childAt(event->position().toPoint());
    // Only movement over no child, or over the hint picture, counts as the bare area; moves seen
    // by the hint box itself also arrive through eventFilter.
    if (editor_ && (!under || under == hint_))
        editor_->mouseOverBareArea();
    QDialog::mouseMoveEvent(event);
}

bool CardEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && editor_) {
        if (watched == across_)
            editor_->mouseOverOrientationButton(Orientation::LettersAcross);
        else if (watched == down_)
            editor_->mouseOverOrientationButton(Orientation::LettersDown);
        else if (watched == hint_)
            editor_->mouseOverBareArea();
    }
    // Never swallows an event: the watched widgets still get their mouse moves.
    return QDialog::eventFilter(watched, event);
}

} // namespace velkora
