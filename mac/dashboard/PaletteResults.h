#pragma once

#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>

class CalendarEventStore;
class Clock;
class ClientStore;
class DocumentStore;
class InvoiceStore;
class MacNavRouter;
class SettingsStore;
class TaskStore;

// One row of the command palette and where choosing it leads.
struct PaletteResult
{
    enum class Kind
    {
        section,
        task,
        client,
        invoice,
        document,
        event
    };

    // The same for the same section entry or record from one computation to the next.
    QString id;
    QString icon;
    QString title;
    QString subtitle;
    QString section;
    Kind kind = Kind::section;
    QString target; // the section name of a section row
    QUuid recordId;
    Date date;

    bool operator==(const PaletteResult&) const = default;
};

struct PaletteInputs
{
    const QList<FreelanceTask>& tasks;
    const QList<Client>& clients;
    const QList<Invoice>& invoices;
    const QList<StudioDocument>& documents;
    const QList<CalendarEventItem>& events;
    QString currency;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;
    // The user's day in `zone`: dates of other years are written with their year.
    QDate today;
};

namespace Palette {

QList<PaletteResult> navigationResults();
QList<PaletteResult> results(const QString& query, const PaletteInputs& in);
QString taskSubtitle(const FreelanceTask& task, const QTimeZone& zone, QDate today,
                     const QLocale& locale);
// Leaves the row's request in the router: the pending record first, then the section.
void activate(const PaletteResult& row, MacNavRouter& router);
// Spaces and tabs off both ends (not line breaks).
QString trimHorizontal(const QString& text);

} // namespace Palette

// The palette's state without pixels: the query, the selected row and the keys. The rows are
// recomputed when the query or any store it reads changes, so an open palette follows sync.
class PaletteModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteModel)

public:
    PaletteModel(TaskStore& tasks, ClientStore& clients, InvoiceStore& invoices,
                 DocumentStore& documents, CalendarEventStore& events, SettingsStore& settings,
                 MacNavRouter& router, const Clock& clock, QObject* parent = nullptr);
    ~PaletteModel() override;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    const QList<PaletteResult>& rows() const { return m_rows; }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    void moveDown();
    void moveUp();
    // Runs the selected row; false (and nothing runs) when no row is selected.
    bool activateSelected();
    void activate(int index);

    void setTimeZone(const QTimeZone& zone);

signals:
    void rowsChanged();
    void selectionChanged();
    void closeRequested();

private:
    void recompute();

    TaskStore& m_tasks;
    ClientStore& m_clients;
    InvoiceStore& m_invoices;
    DocumentStore& m_documents;
    CalendarEventStore& m_events;
    SettingsStore& m_settings;
    MacNavRouter& m_router;
    const Clock& m_clock;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QString m_query;
    QList<PaletteResult> m_rows;
    int m_selected = 0;
};
