#pragma once

#include <QScrollArea>
#include <QUrl>
#include <QUuid>

#include <optional>

class ClassicClientsModel;
class DialogService;
class QPlainTextEdit;
class QVBoxLayout;
struct ClassicClientDetail;

// The profile of the selected client in the classic clients screen: header, finance cards,
// last contact and address, open tasks, invoices, documents, notes and deletion. Widgets
// only: every figure comes from the model, and every change goes through it.
class ClientDetailPanel final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientDetailPanel)

public:
    ClientDetailPanel(ClassicClientsModel& model, DialogService& dialogs,
                      QWidget* parent = nullptr);
    ~ClientDetailPanel() override;

    // Rebuilds the figures from the model; the notes editor keeps what is being typed unless
    // another client is shown.
    void refresh();
    QPlainTextEdit* notesEdit() const { return m_notes; }

Q_SIGNALS:
    void editRequested();
    void urlRequested(const QUrl& url);

private:
    void askToDelete();
    QWidget* buildHeader(const ClassicClientDetail& detail);
    QWidget* buildFinanceRow(const ClassicClientDetail& detail);
    QWidget* buildMetaRow(const ClassicClientDetail& detail);
    QWidget* buildSectionCard(const QString& title, const QString& symbol, QWidget* content);
    QWidget* buildTasks(const ClassicClientDetail& detail);
    QWidget* buildInvoices(const ClassicClientDetail& detail);
    QWidget* buildDocuments(const ClassicClientDetail& detail);

    ClassicClientsModel& m_model;
    DialogService& m_dialogs;
    QVBoxLayout* m_dynamic;
    QWidget* m_notesCard;
    QPlainTextEdit* m_notes;
    std::optional<QUuid> m_shownId;
};
