#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"

#include <QDialog>
#include <QTimeZone>

#include <optional>

class ClassicChipButton;
class ClassicSwitch;
class ClientStore;
class MacClientPickerMenu;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;

// The rules of the new event form, without widgets.
namespace NewEventForm {
// Spaces and tabs trimmed from both ends; line breaks stay.
QString trimmedTitle(const QString& title);
bool canCreate(const QString& title);
// The start time: the prefilled day at the given hour (else the clock's), minute 0.
Date startTime(Date prefilledDate, std::optional<int> prefilledHour, Date now,
               const QTimeZone& zone);
} // namespace NewEventForm

// The window-modal sheet that makes one calendar event: title, day, an optional time, an
// optional client and notes. It stores nothing itself: "Create Event" hands the event to
// `created` and closes.
class MacNewEventSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacNewEventSheet)

public:
    MacNewEventSheet(Date prefilledDate, std::optional<int> prefilledHour, ClientStore& clients,
                     const Clock& clock, const QTimeZone& zone, QWidget* parent = nullptr);
    ~MacNewEventSheet() override;

    bool canCreate() const;
    CalendarEventItem event() const;

Q_SIGNALS:
    void created(const CalendarEventItem& event);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void create();
    void refresh();

    ClientStore& m_clients;
    const Clock& m_clock;
    QTimeZone m_zone;
    Date m_prefilledDate;
    Date m_startTime;
    QLineEdit* m_title;
    QDateEdit* m_date;
    ClassicSwitch* m_hasTime;
    QTimeEdit* m_time;
    QLabel* m_allDay;
    MacClientPickerMenu* m_client;
    QLineEdit* m_notes;
    ClassicChipButton* m_create;
};
