/*
 * Serves the card rows to a Qt view as a flat three-column table of ID, type and account, turning
 * the stored texts into QString only when a cell is asked for its display text. append adds rows
 * in one insertion. A pager held in toCome_ feeds further pages through fetchRowsToCome, and the
 * pager is dropped when it reaches its end or when the rows are cleared.
 */
#include "platform/qt/CardListModel.h"

#include "platform/qt/QtText.h"

#include <iterator>
#include <utility>

namespace velkora {

const int CardListModel::ColumnWidths[ColumnCount] = {50, 90, 135};

int CardListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and in a flat table no cell has rows or columns below it.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CardListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CardListModel::data(const QModelIndex& index, int role) const
{
    // Only display text is given. Other roles, invalid indexes and rows past the end get an empty
    // variant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const CardListEntry& row = entry(index.row());
    switch (index.column()) {
    case 0: return toQt(row.id);
    case 1: return toQt(row.type);
    case 2: return toQt(row.account);
    default: return {};
    }
}

QVariant CardListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return QStringLiteral("ID");
    case 1: return QStringLiteral("密保类型");
    case 2: return QStringLiteral("密保帐号");
    default: return {};
    }
}

Qt::ItemFlags CardListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CardListModel::clear()
{
    // Pages still to come are dropped before the reset, so a later fetch cannot add rows from an
    // old listing.
    toCome_.reset();
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

void CardListModel::append(std::vector<CardListEntry> rows)
{
    if (rows.empty())
        return;
    const int first = rowCount();
    // The new rows take the positions after the current last row: with 10 rows and 5 new ones, the
    // insertion covers rows 10 to 14.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    // Into an empty model the vector is moved whole instead of element by element.
    if (rows_.empty())
        rows_ = std::move(rows);
    else
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

} // namespace velkora

namespace velkora {

void CardListModel::setRowsToCome(std::unique_ptr<CardListPages> pages)
{
    toCome_ = std::move(pages);
}

bool CardListModel::hasRowsToCome() const
{
    return toCome_ && !toCome_->atEnd();
}

void CardListModel::fetchRowsToCome()
{
    if (!toCome_)
        return;
    append(toCome_->next());
    // Dropping the pager at its end makes hasRowsToCome false without asking the pager again.
    if (toCome_->atEnd())
        toCome_.reset();
}

} // namespace velkora
