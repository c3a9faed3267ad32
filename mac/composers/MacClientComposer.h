#pragma once

#include "ui/UnsavedWork.h"

#include <QUuid>
#include <QWidget>

class Clock;
class ClientStore;
class ComposerFooter;
class ComposerNoteField;
class MacComposerTitleFieldV2;
class MacNavRouter;
class QLabel;

// The quick form that adds a client: name, contact and e-mail.
class MacClientComposer final : public QWidget, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacClientComposer)

public:
    MacClientComposer(ClientStore& clients, MacNavRouter& router, const Clock& clock,
                      QWidget* parent = nullptr);
    ~MacClientComposer() override;

    // Text typed since the form was filled.
    bool hasUnsavedWork() const override { return m_typed.changed(this); }

    bool canCreate() const;
    // Adds the client, celebrates and closes; a name the store already holds (ignoring
    // case) is reported in the form instead, which stays open.
    void create();

signals:
    // The client just stored, before done().
    void created(const QUuid& id);
    // After the record was stored (or deleted): the host closes the composer.
    void done();
    // Cancel: the host closes the composer once the user agrees to drop what was typed.
    void cancelRequested();

private:
    ClientStore& m_clients;
    MacNavRouter& m_router;
    const Clock& m_clock;
    MacComposerTitleFieldV2* m_name = nullptr;
    ComposerNoteField* m_contact = nullptr;
    ComposerNoteField* m_email = nullptr;
    QLabel* m_error = nullptr;
    ComposerFooter* m_footer = nullptr;
    TypedTextBaseline m_typed;
};
