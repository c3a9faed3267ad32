#pragma once

#include "models/MoneyRecords.h"

#include <QDialog>

class DialogService;
class Preferences;
class QScrollArea;
class SettingsStore;

// One invoice as its real A4 page, scaled down, between its header and a footer of actions.
// It changes no store: every action but the download is a signal for the host.
class MacInvoicePreviewSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacInvoicePreviewSheet)

public:
    static constexpr qreal renderedHeight = 622.0;

    MacInvoicePreviewSheet(const Invoice& invoice, SettingsStore& settings,
                           const Preferences& preferences, DialogService& dialogs,
                           QWidget* parent = nullptr);
    ~MacInvoicePreviewSheet() override;

    const Invoice& invoice() const { return m_invoice; }
    // The control the sheet starts on: Edit, its main action. The trash, first in the footer,
    // deletes without asking, so the keys must not start there.
    QWidget* initialFocus() const { return m_edit; }
    void reject() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Alone: the host deletes (or asks) and removes the sheet itself.
    void deleteRequested();
    // Each followed at once by closeRequested().
    void markPaidRequested();
    void markSentRequested();
    // Alone: the host swaps the sheet for its editor.
    void editRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();

    Invoice m_invoice;
    SettingsStore& m_settings;
    const Preferences& m_preferences;
    DialogService& m_dialogs;
    QScrollArea* m_pageArea = nullptr;
    QWidget* m_edit = nullptr;
};
