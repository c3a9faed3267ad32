#pragma once

#include "models/Clock.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class CapsMeta;
class ClientStore;
class DialogService;
class InvoiceStore;
class MacNavRouter;
class MacTimerWidget;
class MoneyAuditLog;
class Preferences;
class QLabel;
class QListView;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class SectionHeaderV2;
class SettingsStore;
class TimeListModel;
class TimeModel;
class TimeRowDelegate;
class TimeTrackingStore;
class TimerModel;

// What the Time section reads and writes.
struct TimeSectionStores
{
    TimeTrackingStore& time;
    ClientStore& clients;
    InvoiceStore& invoices;
    SettingsStore& settings;
    MacNavRouter& router;
    MoneyAuditLog& audit;
    Preferences& preferences;
    const Clock& clock;
};

// The Time section: the totals with the timer button, "Ready to bill" with its invoice
// buttons, and the logged time by day.
class MacTimeV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTimeV2)

public:
    MacTimeV2(const TimeSectionStores& stores, DialogService& dialogs, QWidget* parent = nullptr);
    ~MacTimeV2() override;

    TimeModel& model() const { return *m_model; }
    TimerModel& timerModel() const { return *m_timer; }
    TimeListModel& listModel() const { return *m_list; }
    QListView* listView() const { return m_listView; }
    MacTimerWidget* timerWidget() const { return m_timerWidget; }
    // The menu of the last row right-clicked, while it is open.
    QMenu* entryMenu() const;

    // Asks "Delete this time entry?" and deletes on confirmation.
    void confirmDelete(const QUuid& entryId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // One entry edited in place: its row and the figures, not the whole list.
    void refreshRow(int row);
    void refreshFigures();
    void rebuildUnbilled();
    // Rows [from, to) of "Ready to bill", added below those already there.
    void addUnbilledRows(qsizetype from, qsizetype to);
    // Tab reaches the logged list after the last row of "Ready to bill".
    void tabToListAfterUnbilled();
    // "Ready to bill" as tall as its rows, as far as the section leaves the logged time room;
    // past that, as many whole rows as fit, the rest scrolled to.
    void fitUnbilled();
    // How many whole rows of "Ready to bill" the section's height leaves room for (one at
    // the least).
    int unbilledRowsFitting() const;
    void openEntryMenu(const QPoint& at);
    // Opens the timer's popover when the router asks for it (Ctrl+T).
    void takeTimerRequest();

    DialogService& m_dialogs;
    MacNavRouter& m_router;
    TimeModel* m_model;
    TimerModel* m_timer;
    TimeListModel* m_list;
    TimeRowDelegate* m_delegate;
    QObject* m_singleClick;

    QLabel* m_today;
    QLabel* m_week;
    QLabel* m_unbilled;
    MacTimerWidget* m_timerWidget;
    QLayout* m_statsRow;
    QWidget* m_unbilledHeader;
    QWidget* m_loggedHeader;
    QWidget* m_unbilledBlock;
    QScrollArea* m_unbilledScroll;
    QWidget* m_unbilledRows = nullptr;
    // What the rows show now, so a change that leaves them alone rebuilds nothing.
    QList<QStringList> m_unbilledShown;
    QLabel* m_emptyText;
    QListView* m_listView;
    QPointer<QMenu> m_menu;
};
