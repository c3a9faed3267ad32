#pragma once

#include "tasks/TimeModel.h"
#include "ui/RecordListModel.h"
#include "ui/RecordRowDelegate.h"

// The logged-time list's rows: day headings and entries, diffed by id from TimeModel::rows().
class TimeListModel final : public RecordListModel<TimeListRow>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeListModel)

public:
    enum Role : int
    {
        KindRole = FirstRecordRole,
        TitleRole,
        DurationRole,
        ClientRole,
        TrailingRole,
    };
    using RecordListModel::RecordListModel;
    ~TimeListModel() override;

    // A day heading is no row to hover or select.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QVariant recordData(const TimeListRow& row, int role) const override;
    // Rows share the store's list of entries; a kept row lets go of the old one.
    bool takesUnchangedRecords() const override { return true; }
};

// Paints day headings and entry rows: duration, description, client pill, amount or
// "billed".
class TimeRowDelegate final : public RecordRowDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeRowDelegate)

public:
    static constexpr int rowHeight = 36;
    explicit TimeRowDelegate(QObject* parent = nullptr);
    ~TimeRowDelegate() override;

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;
};
