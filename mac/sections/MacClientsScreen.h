#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "ui/GuardedSheet.h"
#include "ui/UnsavedWork.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;

// The rules of the client form, without widgets.
namespace ClientForm {
// Leading and trailing spaces and tabs removed; line breaks stay.
QString trimSpacesAndTabs(const QString& text);
bool canSave(const QString& name);
struct Fields
{
    QString name;
    QString contactName;
    QString email;
    QString website;
    QString address;
    QString notes;
};
// The finished record: the edited client's id (a new one when adding), the name trimmed,
// the other texts as typed, stamped now.
Client build(const std::optional<Client>& editing, const Fields& fields, Date now);
} // namespace ClientForm

// The window-modal sheet that adds or edits a client. It never touches a store: a save hands
// the finished record to `saved` and closes the sheet; its other ways out ask before they drop
// what was typed.
class MacClientFormSheet final : public GuardedSheet, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacClientFormSheet)

public:
    MacClientFormSheet(const std::optional<Client>& client, const Clock& clock,
                       DialogService& dialogs, QWidget* parent = nullptr);
    ~MacClientFormSheet() override;

    // Text typed since the form was filled.
    bool hasUnsavedWork() const override { return m_typed.changed(this); }

    bool canSave() const;
    ClientForm::Fields fields() const;
    bool isEditing() const { return m_client.has_value(); }

Q_SIGNALS:
    void saved(const Client& client);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void save();
    void refreshSaveButton();

    std::optional<Client> m_client;
    const Clock& m_clock;
    QLineEdit* m_name;
    QLineEdit* m_contactName;
    QLineEdit* m_email;
    QLineEdit* m_website;
    QLineEdit* m_address;
    QPlainTextEdit* m_notes;
    QAbstractButton* m_save;
    TypedTextBaseline m_typed;
};
