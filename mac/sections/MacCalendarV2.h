#pragma once

#include <QList>
#include <QPixmap>
#include <QUuid>
#include <QWidget>

class CalendarModel;
class DayCells;
class DialogService;
class FilterChipV2;
class MonthGridWidget;
class QStackedLayout;
class QVBoxLayout;
class SturdyButton;
class WeekStripWidget;

// The Calendar section: the Week view (a strip of seven days over the days that have
// something on them) or the Month view (a Monday-first painted grid of event titles).
class MacCalendarV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacCalendarV2)

public:
    MacCalendarV2(CalendarModel& model, DialogService& dialogs, QWidget* parent = nullptr);
    ~MacCalendarV2() override;

    CalendarModel& model() const { return m_model; }
    WeekStripWidget* weekStrip() const { return m_strip; }
    MonthGridWidget* monthGrid() const { return m_grid; }
    // Asks before deleting the event; the event rows' menu item lands here.
    void requestDeleteEvent(const QUuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshState();
    void rebuildWeekList();

    CalendarModel& m_model;
    DialogService& m_dialogs;
    FilterChipV2* m_weekChip;
    FilterChipV2* m_monthChip;
    SturdyButton* m_title;
    QStackedLayout* m_pages;
    QWidget* m_weekPage;
    WeekStripWidget* m_strip;
    QWidget* m_weekList;
    QVBoxLayout* m_weekListLayout;
    MonthGridWidget* m_grid;
};

// The seven cells of the focused week, painted; a click focuses that day.
class WeekStripWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeekStripWidget)

public:
    explicit WeekStripWidget(CalendarModel& model, QWidget* parent = nullptr);
    ~WeekStripWidget() override;

    QRect cellRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {280, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CalendarModel& m_model;
    DayCells* m_cells = nullptr;
};

// The month's weeks, Monday first, painted from the model's day index: nothing is rebuilt
// when the month changes.
class MonthGridWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonthGridWidget)

public:
    static constexpr int cellMinHeight = 76;
    static constexpr int gap = 6;

    explicit MonthGridWidget(CalendarModel& model, QWidget* parent = nullptr);
    ~MonthGridWidget() override;

    // The rectangle of cell i of the model's month days.
    QRect cellRect(int index) const;
    // At least the minimum, and tall enough for the day, two chips and the count caption.
    int cellHeight() const { return m_cellHeight; }
    int rowCount() const;
    // Repaints for a new month or new content; asks for a new layout only when the number of
    // weeks changed.
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {420, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct PlateKey
    {
        QSize size;
        int radius = 0;
        QRgb fill = 0;
        QRgb outline = 0;
        qreal ratio = 1.0;
        bool operator==(const PlateKey&) const = default;
    };

    int headHeight() const;
    // A cell or chip background drawn once per size and colour, then copied: antialiased
    // rounded paths are most of what a month costs to paint.
    QPixmap plate(const PlateKey& key);

    CalendarModel& m_model;
    DayCells* m_cells = nullptr;
    int m_cellHeight = cellMinHeight;
    int m_rows = 0;
    QList<std::pair<PlateKey, QPixmap>> m_plates;
};
