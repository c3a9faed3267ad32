#pragma once

#include "dashboard/DashboardCore.h"

#include <QObject>

#include <functional>

class CalendarEventStore;
class ClientStore;
class Clock;
class ClockBoundary;
class DocumentStore;
class InvoiceStore;
class MoneyFiguresCache;
class SettingsStore;
class TaskStore;

// Everything the home view shows, computed at once from the stores.
struct DashboardFigures
{
    QString currency;
    QString greeting;
    Dashboard::Tone healthTone = Dashboard::Tone::accent;
    QString healthDetail;
    int overdueInvoices = 0;
    int overdueTasks = 0;
    QString revenue;
    QString pending;
    int activeTaskCount = 0;
    double overdueTotal = 0;
    QString overdueShort;
    int clientCount = 0;
    QDate today;

    QList<FreelanceTask> todayTasks;
    QList<Dashboard::Caption> todayMeta;
    QList<StudioDocument> recentDocs;
    QList<QString> docAges;

    QList<Dashboard::Caption> insights;

    QString moneyThisMonth;
    QString moneyPending;
    QString pendingLabel;
    QString moneyOverdue;
    // The statement lines could not all be read: the figures lack their income.
    bool statementIncomeMissing = false;
    QString overdueLabel;
    Dashboard::Verdict verdict;
    QList<double> monthlyIncome;

    QList<Dashboard::ClientPulse> pulses;
};

// The dashboard's figures over the live stores and an injected clock, recomputed on every
// store change (never while painting). The green-day streak is recorded here, once per
// recomputation, through the injected call.
class DashboardModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardModel)

public:
    using StreakUpdate = std::function<Dashboard::StreakCounts(bool isGreen)>;

    DashboardModel(TaskStore& tasks, InvoiceStore& invoices, ClientStore& clients,
                   CalendarEventStore& events, DocumentStore& documents, SettingsStore& settings,
                   const MoneyFiguresCache& money, const Clock& clock, StreakUpdate streak,
                   QObject* parent = nullptr);
    ~DashboardModel() override;

    const DashboardFigures& figures() const { return m_figures; }
    Dashboard::Caption insightAt(int index) const;

    void setTimeZone(const QTimeZone& zone);
    // Recomputes now (the clock moved, or the view came back on screen). It also runs by itself
    // when the clock passes midnight or an hour where the greeting changes.
    void refresh();
    const ClockBoundary& boundary() const { return *m_boundary; }

    void toggleComplete(const FreelanceTask& task);

signals:
    void changed();

private:
    TaskStore& m_tasks;
    InvoiceStore& m_invoices;
    ClientStore& m_clients;
    CalendarEventStore& m_events;
    DocumentStore& m_documents;
    SettingsStore& m_settings;
    const MoneyFiguresCache& m_money;
    const Clock& m_clock;
    StreakUpdate m_streak;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    ClockBoundary* m_boundary;
    DashboardFigures m_figures;
};
