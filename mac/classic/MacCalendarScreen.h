#pragma once

#include <QPointer>
#include <QWidget>

#include <QUuid>

#include <optional>

class ClassicCalendarModel;
class ClientStore;
class DialogService;
class MacNewEventSheet;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The classic layout's calendar: the month panel with its dots and the week ahead on the
// left, the selected day's all-day strip and hour rows on the right.
class MacCalendarScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacCalendarScreen)

public:
    MacCalendarScreen(ClassicCalendarModel& model, ClientStore& clients, DialogService& dialogs,
                      QWidget* parent = nullptr);
    ~MacCalendarScreen() override;

    ClassicCalendarModel& model() const { return m_model; }
    QScrollArea* dayScrollArea() const { return m_dayScroll; }
    MacNewEventSheet* newEventSheet() const;
    // The hour row that sits at the top of the day's scroll area, or -1.
    int topHour() const;
    // Deleting cannot be undone, so the event goes only once the user confirms.
    void askToDeleteEvent(const QUuid& id, const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildLeftColumn();
    QWidget* buildRightPanel();
    void refresh();
    void refreshGrid();
    void refreshUpcoming();
    void refreshHeader();
    void refreshStrip();
    void refreshHours();
    void scrollToTargetHour();
    void openNewEvent(std::optional<int> hour);

    ClassicCalendarModel& m_model;
    ClientStore& m_clients;
    DialogService& m_dialogs;
    QLabel* m_monthTitle = nullptr;
    QWidget* m_grid = nullptr;
    QVBoxLayout* m_upcoming = nullptr;
    QLabel* m_dayTitle = nullptr;
    QLabel* m_dateLine = nullptr;
    QWidget* m_todayButton = nullptr;
    QScrollArea* m_dayScroll = nullptr;
    QHBoxLayout* m_pills = nullptr;
    QLabel* m_nothingScheduled = nullptr;
    QList<QWidget*> m_hourRows;
    QPointer<MacNewEventSheet> m_sheet;
};
