#pragma once

#include "ui/UnsavedWork.h"

#include <QTimeZone>
#include <QWidget>

class CalendarEventStore;
class Clock;
class ClientStore;
class ComposerFooter;
class ComposerNoteField;
class DueDatePicker;
class MacClientPickerMenu;
class MacComposerTitleFieldV2;
class MacNavRouter;

// The quick form that adds a calendar event: title, details, day and time, client.
class MacEventComposer final : public QWidget, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacEventComposer)

public:
    MacEventComposer(CalendarEventStore& events, ClientStore& clients, MacNavRouter& router,
                     const Clock& clock, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                     QWidget* parent = nullptr);
    ~MacEventComposer() override;

    // Text typed since the form was filled.
    bool hasUnsavedWork() const override { return m_typed.changed(this); }

    bool canCreate() const;
    void create();

signals:
    // After the record was stored (or deleted): the host closes the composer.
    void done();
    // Cancel: the host closes the composer once the user agrees to drop what was typed.
    void cancelRequested();

private:
    CalendarEventStore& m_events;
    ClientStore& m_clients;
    MacNavRouter& m_router;
    const Clock& m_clock;
    QTimeZone m_zone;
    MacComposerTitleFieldV2* m_title = nullptr;
    ComposerNoteField* m_notes = nullptr;
    DueDatePicker* m_when = nullptr;
    MacClientPickerMenu* m_client = nullptr;
    ComposerFooter* m_footer = nullptr;
    TypedTextBaseline m_typed;
};
