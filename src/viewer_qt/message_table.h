#pragma once

#include "viewer/viewer_model.h"

#include <QAbstractTableModel>
#include <QIcon>

namespace vantrel {

// The list's rows as Qt's item views read them: the model's shown rows, column by column.
class MessageTable final : public QAbstractTableModel {
public:
    explicit MessageTable(ViewerModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // The model's rows have changed: rows come or go at the end, and every row is read again,
    // so that a view keeps its place while the list fills.
    void Refresh();
    uint32_t IdAt(int row) const { return model_.ShownId(static_cast<size_t>(row)); }

private:
    ViewerModel& model_;
    QIcon paperclip_; // stands for the attachments column's text
    int count_ = 0; // the rows the views know of
};

} // namespace vantrel
