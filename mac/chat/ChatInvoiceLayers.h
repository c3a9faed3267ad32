#pragma once

#include "composers/MacInvoiceComposer.h"
#include "models/MoneyRecords.h"

#include <QWidget>

class Clock;
class DialogService;
class InvoiceStore;
class MacInvoicePreviewSheet;
class Preferences;
class SettingsStore;

// What the invoice layers over the chat work with.
struct ChatInvoiceLayerStores
{
    InvoiceStore& invoices;
    SettingsStore& settings;
    const Preferences& preferences;
    DialogService& dialogs;
    const Clock& clock;
};

// The invoice preview opened from a chat card: the preview sheet, whose delete and marking
// go to the store at once; the host closes the layer or swaps it for the editor. It takes
// the focus as it shows and gives it back to the card as it hides (ChatLayerFocus).
class ChatInvoicePreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatInvoicePreview)

public:
    ChatInvoicePreview(const Invoice& invoice, const ChatInvoiceLayerStores& stores,
                       QWidget* parent = nullptr);
    ~ChatInvoicePreview() override;

    const Invoice& invoice() const { return m_invoice; }
    MacInvoicePreviewSheet* sheet() const { return m_sheet; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void closeRequested();
    // The preview closes and the editor opens on this copy.
    void editRequested(const Invoice& invoice);

private:
    Invoice m_invoice;
    MacInvoicePreviewSheet* m_sheet;
};

// The "Edit Invoice" panel over the chat: the quick invoice composer in editing mode. Its
// focus comes from, and goes back to, the card the preview was opened from.
class ChatInvoiceEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatInvoiceEditor)

public:
    static constexpr int panelWidth = 580;

    ChatInvoiceEditor(const Invoice& invoice, const InvoiceComposerStores& stores,
                      QWidget* parent = nullptr);
    ~ChatInvoiceEditor() override;

    MacInvoiceComposer* composer() const { return m_composer; }

Q_SIGNALS:
    // Saved: the layer closes.
    void done();
    // Cancel: the layer closes once the user agrees to drop what was typed.
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MacInvoiceComposer* m_composer;
};
