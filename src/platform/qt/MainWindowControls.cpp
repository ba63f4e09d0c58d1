/*
 * Supplies the custom widgets of the main window: a label that draws each text line at a fixed
 * pitch and can spread a line to both edges, an underlined clickable link, three-character
 * upper-case cell boxes, an editable keyword box whose list can be switched off, a grid-drawing
 * delegate, an eliding status-bar part and the card list view. The card list reports Delete,
 * Insert and Enter as virtual-key codes. It reports a chosen row only when the user's own key or
 * mouse input moved the selection, and only once the outermost handler has returned.
 */
#include "platform/qt/MainWindowControls.h"

#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

#include "platform/qt/PlainKeys.h"
#include "platform/qt/UpperCase.h"

namespace velkora {

LineLabel::LineLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void LineLabel::setSpread(bool spread)
{
    spread_ = spread;
    update();
}

int LineLabel::linePitch() const
{
    // The pitch is the font's pixel size, kept at least 1 so that each row has a height.
    return std::max(1, QFontInfo(font()).pixelSize());
}

void LineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const int pitch = linePitch();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lines are stacked from the top, one pitch apart; a row that would start at or below the
        // bottom edge ends the drawing.
        const QRect row(0, static_cast<int>(i) * pitch, width(), pitch);
        if (row.top() >= height())
            break;
        const QString& line = lines[i];
        // When spread, a line is split at its first double space. For "Name  12", "Name" goes to
        // the left edge and the trimmed "12" to the right edge. Because the gap must be above 0, a
        // line that starts with two spaces is drawn whole.
        const qsizetype gap = spread_ ? line.indexOf(QLatin1String("  ")) : -1;
        if (gap > 0) {
            const QString left = line.left(gap);
            const QString right = line.mid(gap).trimmed();
            style()->drawItemText(&painter, row, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), left,
                                  foregroundRole());
            style()->drawItemText(&painter, row, Qt::AlignRight | Qt::AlignVCenter, palette(), isEnabled(), right,
                                  foregroundRole());
        } else {
            style()->drawItemText(&painter, row, horizontal | Qt::AlignVCenter, palette(), isEnabled(), line,
                                  foregroundRole());
        }
    }
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setForegroundRole(QPalette::Link);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The click counts only when the left button is released inside the label, so dragging off the
    // label cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

CellEdit::CellEdit(QWidget* parent) : QLineEdit(parent)
{
    // Holds three characters at most, upper-cased, with the plain keys taken by the box itself.
    setMaxLength(3);
    setAlignment(Qt::AlignCenter);
    makeUpperCase(this);
    takePlainKeys(this);
}

void CellEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // After a click the line edit places the cursor once this event is done; select afterwards.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
    emit focused();
}

KeywordCombo::KeywordCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // only a pick from the list counts as choosing an entry
    setMaxVisibleItems(20);
}

void KeywordCombo::setPlain(bool plain)
{
    // An unchanged flag returns early and skips the costly repolish.
    if (plain == plain_)
        return;
    plain_ = plain;
    // The skin draws a plain box without its drop-down part (its rules for the "plain" property),
    // one style sheet for the whole program instead of a second one on this box alone.
    setProperty("plain", plain);
    // Qt re-reads property selectors only on a repolish, so without these two calls the new
    // "plain" look would not show.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void KeywordCombo::showPopup()
{
    // In plain mode the list never opens, whichever way it is asked for.
    if (!plain_)
        QComboBox::showPopup();
}

void KeywordCombo::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    if (QLineEdit* edit = lineEdit())
        QTimer::singleShot(0, edit, &QLineEdit::selectAll);
}

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    const QColor grid = style ? QColor::fromRgba(static_cast<QRgb>(
                                    style->styleHint(QStyle::SH_Table_GridLineColor, &option, option.widget)))
                              : QColor(Qt::lightGray);
    painter->save();
    painter->setPen(grid);
    const QRect r = option.rect;
    // Each cell draws only its right and bottom edges, so neighbouring cells share one line and
    // together form the grid.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

StatusPart::StatusPart(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setToolTip(text);
}

void StatusPart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect room = contentsRect();
    painter.setPen(palette().color(foregroundRole()));
    // Text too wide for the part ends in an ellipsis. The tooltip holds the text given at
    // construction.
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
}

CardListWidget::CardListWidget(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setItemDelegate(new GridLineDelegate(this));
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
}

template <class Handle>
void CardListWidget::byUser(Handle handle)
{
    // The counter allows nested handlers: only the outermost return emits. A click that moves from
    // row 1 to row 3 sets the flag in both currentChanged and selectionChanged, yet emits
    // rowChosen once.
    ++userInput_;
    handle();
    if (--userInput_ == 0 && chosen_) {
        chosen_ = false;
        emit rowChosen();
    }
}

void CardListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Changes made by code (counter at 0), and a new current index on the same row, do not count
    // as a choice.
    if (userInput_ > 0 && current.isValid() && current.row() != previous.row())
        chosen_ = true;
}

void CardListWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // A row newly selected; a selection only cleared leaves the focused row, and the panel, as it was.
    if (userInput_ > 0 && !selected.isEmpty())
        chosen_ = true;
}

void CardListWidget::keyPressEvent(QKeyEvent* event)
{
    int virtualKey = 0;
    switch (event->key()) {
    case Qt::Key_Delete: virtualKey = 46; break;
    case Qt::Key_Insert: virtualKey = 45; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: virtualKey = 13; break;
    default: break;
    }
    // These keys never reach the tree view, so they neither move nor change the selection.
    if (virtualKey != 0) {
        event->accept();
        emit keyDown(virtualKey);
        return;
    }
    byUser([&] { QTreeView::keyPressEvent(event); });
}

void CardListWidget::mousePressEvent(QMouseEvent* event)
{
    byUser([&] { QTreeView::mousePressEvent(event); });
}

void CardListWidget::mouseMoveEvent(QMouseEvent* event)
{
    byUser([&] { QTreeView::mouseMoveEvent(event); }); // dragging with the button down selects
}

void CardListWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    byUser([&] { QTreeView::mouseDoubleClickEvent(event); });
    // Emitted for any left double click, including one on empty space below the rows, after the
    // view has handled it.
    if (event->button() == Qt::LeftButton)
        emit doubleClickedAnywhere();
}

void CardListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    byUser([&] { QTreeView::mouseReleaseEvent(event); });
    // Right clicks are reported on release, with the screen position, so that the card menu can be
    // popped up there.
    if (event->button() == Qt::RightButton)
        emit rightClicked(event->globalPosition().toPoint());
}

} // namespace velkora
