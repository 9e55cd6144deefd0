#include "viewer_qt/message_table.h"

#include "viewer/message_cells.h"

namespace vantrel {
namespace {

    QString Utf8(const std::string& text)
    {
        return QString::fromStdString(text);
    }

} // namespace

MessageTable::MessageTable(ViewerModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , model_(model)
{
}

int MessageTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int MessageTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MessageTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || static_cast<size_t>(index.row()) >= model_.ShownCount()) {
        return {};
    }
    const MessageRow& row = model_.Row(IdAt(index.row()));
    auto column = static_cast<Column>(index.column());
    if (role == Qt::DisplayRole) {
        return Utf8(CellText(row, column));
    }
    if (role == Qt::AccessibleTextRole) {
        return Utf8(CellSpoken(row, column));
    }
    if (role == Qt::ToolTipRole) {
        const std::string tip = CellTip(row, column);
        return tip.empty() ? QVariant() : QVariant(Utf8(tip));
    }
    if (role == Qt::TextAlignmentRole && column == Column::Size) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant MessageTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return Utf8(ColumnHeading(static_cast<Column>(section)));
    }
    if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        return Utf8(ColumnName(static_cast<Column>(section)));
    }
    return {};
}

void MessageTable::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    if (column < 0 || column >= kColumnCount) {
        model_.SortBy(std::nullopt, true);
    } else {
        model_.SortBy(static_cast<Column>(column), order == Qt::AscendingOrder);
    }
    count_ = static_cast<int>(model_.ShownCount());
    endResetModel();
}

void MessageTable::Refresh()
{
    auto shown = static_cast<int>(model_.ShownCount());
    if (shown > count_) {
        beginInsertRows({}, count_, shown - 1);
        count_ = shown;
        endInsertRows();
    } else if (shown < count_) {
        beginRemoveRows({}, shown, count_ - 1);
        count_ = shown;
        endRemoveRows();
    }
    if (count_ > 0) {
        emit dataChanged(index(0, 0), index(count_ - 1, kColumnCount - 1));
    }
}

} // namespace vantrel
