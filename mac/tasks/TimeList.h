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

    // The model's rows and what they read from; the sources before are kept until the rows
    // that read them are gone.
    void setRows(const QList<TimeListRow>& rows, const TimeRowSources& sources);
    // One row's record replaced, as replaceRecord(); false (nothing done) when the row holds
    // another id.
    bool replaceRow(int row, const TimeListRow& record, const TimeRowSources& sources);

    // A day heading is no row to hover or select.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QVariant recordData(const TimeListRow& row, int role) const override;
    // Rows read from their model's sources; a kept row moves on to the new one, so the old
    // can go.
    bool takesUnchangedRecords() const override { return true; }

private:
    TimeRowSources m_sources;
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
