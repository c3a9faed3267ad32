#pragma once

#include "models/Clock.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QUuid>

#include <functional>

class ClientStore;
class DocumentStore;
class InvoiceStore;
class MacNavRouter;
class MoneyFiguresCache;
class SettingsStore;
class TaskStore;

// One figure card of the classic dashboard.
struct DashKPIValue
{
    QString title;
    QString value;
    bool operator==(const DashKPIValue&) const = default;
};

// One line of a dashboard panel. The id is new each time the row is built, so a hover set
// before a rebuild matches nothing after it.
struct DashRow
{
    QUuid id;
    QString title;
    QString detail;
    // Without one, a click opens the panel's section.
    std::function<void()> action;
};

// One alert of the dashboard's ticker; the view gives each tone its colour.
struct DashAlert
{
    enum class Tone
    {
        red,
        yellow,
        orange,
        blue,
        green,
        softGreen,
    };
    QString text;
    Tone tone = Tone::green;
    bool operator==(const DashAlert&) const = default;
};

// The classic dashboard without widgets: the greeting and summary, the four figures, the
// panels' rows with the router requests they make, and the ticker's alerts, all recomputed
// from the stores on every call.
class ClassicDashboardModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicDashboardModel)

public:
    static constexpr int shownRows = 3;

    // Its money figures read the ledger's (`money`).
    ClassicDashboardModel(TaskStore& tasks, InvoiceStore& invoices, ClientStore& clients,
                          DocumentStore& documents, SettingsStore& settings, MacNavRouter& router,
                          const MoneyFiguresCache& money, const Clock& clock,
                          QObject* parent = nullptr);
    ~ClassicDashboardModel() override;

    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }
    void setLocale(const QLocale& locale) { m_locale = locale; }
    const Clock& clock() const { return m_clock; }

    QString greeting() const;
    QString subtitle() const;
    QList<DashKPIValue> figures() const;

    QList<DashRow> taskRows() const;
    QList<DashRow> studioRows() const;
    QList<DashRow> moneyRows() const;
    QList<DashRow> clientRows() const;

    QList<DashAlert> alerts() const;
    // The alerts from whichever stores are given; with none of them, the all-clear alone.
    static QList<DashAlert> alerts(const TaskStore* tasks, const InvoiceStore* invoices,
                                   const ClientStore* clients, const QString& currencySymbol,
                                   Date now, const QTimeZone& zone);

    // "£2k", "£999", "£-250": whole thousands from 1000 up, else the whole amount; made from
    // the double itself, so no amount is ever cast.
    static QString compactMoney(double amount, const QString& symbol);
    // The whole amount, truncated, without separators.
    static QString wholeMoney(double amount, const QString& symbol);

Q_SIGNALS:
    // A store the dashboard reads changed; the view redraws.
    void changed();

private:
    QDate dayOf(Date date) const;
    QString dayText(QDate day) const;

    TaskStore& m_tasks;
    InvoiceStore& m_invoices;
    ClientStore& m_clients;
    DocumentStore& m_documents;
    SettingsStore& m_settings;
    MacNavRouter& m_router;
    const MoneyFiguresCache& m_money;
    const Clock& m_clock;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QLocale m_locale;
};
