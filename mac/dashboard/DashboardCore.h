#pragma once

#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"
#include "stores/MoneyFigures.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The dashboard's figures, captions and verdicts as plain functions of the record lists, the
// moment "now" and the user's time zone. No widget, no store: tests feed fixed lists.
namespace Dashboard {

// The colour a text is drawn in; the view maps each to its theme token.
enum class Tone
{
    text1,
    text2,
    text3,
    accent,
    amber,
    red,
    blue
};

struct Caption
{
    QString text;
    Tone tone = Tone::text3;
    bool operator==(const Caption&) const = default;
};

struct Verdict
{
    QString text;
    QString icon;
    Tone tone = Tone::text3;
    bool operator==(const Verdict&) const = default;
};

struct StreakCounts
{
    qint64 current = 0;
    qint64 longest = 0;
};

// One client's line in the Clients card.
struct ClientPulse
{
    Client client;
    double paidTotal = 0;
    QString paidLabel;
    int urgency = 7;
    QString status;
    Tone color = Tone::text3;
};

// What every computation reads: the store arrays in store order, the money ledger's figures
// (every money figure comes from them) and the moment.
struct Inputs
{
    const QList<FreelanceTask>& tasks;
    const QList<Invoice>& invoices;
    const MoneyFigures& money;
    const QList<Client>& clients;
    const QList<CalendarEventItem>& events;
    const QList<StudioDocument>& documents;
    QString currency;
    Date now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;
};

// Money texts: compact ("£12.3k", whole pounds below a thousand) and exact ("£234.50").
QString formatShort(double amount, const QString& symbol);
QString formatAmount(double amount, const QString& symbol);

QString greeting(Date now, const QTimeZone& zone);

QDate dayOf(Date date, const QTimeZone& zone);
QList<FreelanceTask> activeTasks(const QList<FreelanceTask>& tasks);
bool isOverdueTask(const FreelanceTask& task, QDate today, const QTimeZone& zone);
int overdueTaskCount(const Inputs& in);
// The tax year's income so far ("revenue ytd").
double incomeThisTaxYear(const MoneyFigures& money, Date now);
double incomeThisMonth(const MoneyFigures& money, Date now, const QTimeZone& zone);

Tone healthTone(int overdueInvoices, int overdueTasks);
QString healthDetail(int overdueInvoices, int overdueTasks, StreakCounts streak);

// The Today and Studio cards.
QList<FreelanceTask> todayTasks(const Inputs& in);
QList<StudioDocument> recentDocs(const QList<StudioDocument>& documents);
Caption dueMeta(const FreelanceTask& task, Date now, const QTimeZone& zone, const QLocale& locale);
std::optional<QString> shortClient(const std::optional<QString>& name);
// "2 hr. ago": the abbreviated relative time of then against now.
QString relativeAge(Date then, Date now);

// The centre column's rotating lines; never empty.
QList<Caption> insights(const Inputs& in);
QList<CalendarEventItem> upcomingEvents(const Inputs& in);
Caption insightAt(const QList<Caption>& list, int index);

// The Money card: the ledger's income of each calendar month, and what is owed.
double monthIncome(const MoneyFigures& money, Date now, const QTimeZone& zone, int monthsBack);
QList<double> monthlyIncome(const MoneyFigures& money, Date now, const QTimeZone& zone);
Verdict moneyVerdict(const MoneyFigures& money, Date now, const QTimeZone& zone,
                     const QString& symbol);
QString pendingLabel(const MoneyFigures& money);
QString overdueLabel(const MoneyFigures& money);

// The Clients card: at most four, most urgent first.
QList<ClientPulse> clientPulses(const Inputs& in);

} // namespace Dashboard
