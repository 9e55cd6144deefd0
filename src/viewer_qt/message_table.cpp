/*
 * Presents the model's shown rows to Qt's item views as a flat table. The model can change without
 * the views knowing, so count_ holds the number of rows they were last told of; it starts at 0,
 * and only sort and Refresh change it, between Qt's begin and end calls. Whoever changes the
 * model's rows has to call Refresh afterwards. Cells are not stored here: each request reads the
 * model's row again.
 */
#include "viewer_qt/message_table.h"

#include "viewer/message_cells.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace vantrel {
namespace {

    QString Utf8(const std::string& text)
    {
        return QString::fromStdString(text);
    }

    // The paperclip, drawn: the fonts of many desktops lack its character.
    QIcon Paperclip()
    {
        QPainterPath clip;
        clip.moveTo(9.5, 5);
        clip.lineTo(9.5, 11.5);
        clip.arcTo(QRectF(6.5, 10, 3, 3), 0, -180);
        clip.lineTo(6.5, 3.5);
        clip.arcTo(QRectF(6.5, 1.5, 5, 4), 180, -180);
        clip.lineTo(11.5, 12.5);
        clip.arcTo(QRectF(4.5, 9.5, 7, 6), 0, -180);
        clip.lineTo(4.5, 6);
        QPixmap picture(32, 32);
        // Set before painting starts: the path's coordinates then span a square of 16 by 16 units,
        // drawn with two pixels to the unit so that it stays sharp on dense screens.
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // The text colour is read once, while the table is being constructed.
        painter.setPen(QPen(QGuiApplication::palette().color(QPalette::Text), 1.3));
        painter.drawPath(clip);
        return QIcon(picture);
    }

} // namespace

MessageTable::MessageTable(ViewerModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , model_(model)
    , paperclip_(Paperclip())
{
}

int MessageTable::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : count_;
}

int MessageTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MessageTable::data(const QModelIndex& index, int role) const
{
    // Between a change of the model and the next Refresh, views may ask for rows that are gone.
    // With 10 rows known and 7 left in the model, rows 7 to 9 come back empty instead of being
    // looked up.
    if (!index.isValid() || index.row() >= rowCount() || static_cast<size_t>(index.row()) >= model_.ShownCount()) {
        return {};
    }
    const MessageRow& row = model_.Row(IdAt(index.row()));
    auto column = static_cast<Column>(index.column());
    if (role == Qt::DisplayRole) {
        // This column shows the paperclip in place of its text; the text still decides below
        // whether a row gets one.
        return column == Column::Attachments ? QVariant() : QVariant(Utf8(CellText(row, column)));
    }
    if (role == Qt::DecorationRole && column == Column::Attachments && !CellText(row, column).empty()) {
        return paperclip_;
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
    const auto column = static_cast<Column>(section);
    if (role == Qt::DisplayRole) {
        return column == Column::Attachments ? QVariant() : QVariant(Utf8(ColumnHeading(column)));
    }
    if (role == Qt::DecorationRole && column == Column::Attachments) {
        return paperclip_;
    }
    if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        return Utf8(ColumnName(static_cast<Column>(section)));
    }
    return {};
}

void MessageTable::sort(int column, Qt::SortOrder order)
{
    // Every row may move, so the views are reset: an index kept across the sort would point at
    // another message.
    beginResetModel();
    // Qt passes -1 for no sort column, which the model receives as nullopt.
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
        // Qt wants the first and last new row, announced before the count changes: from 5 rows to
        // 8, these are 5 and 7.
        beginInsertRows({}, count_, shown - 1);
        count_ = shown;
        endInsertRows();
    } else if (shown < count_) {
        beginRemoveRows({}, shown, count_ - 1);
        count_ = shown;
        endRemoveRows();
    }
    // An equal count can still hide different rows, so all of them are announced as changed. An
    // empty table has no valid corner cells to name.
    if (count_ > 0) {
        emit dataChanged(index(0, 0), index(count_ - 1, kColumnCount - 1));
    }
}

} // namespace vantrel
