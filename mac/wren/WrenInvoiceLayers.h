#pragma once

#include "models/MoneyRecords.h"

#include <QWidget>

class ChatInvoiceEditor;
class ChatInvoicePreview;
class DialogService;
class LiftShadowEffect;
class QVariantAnimation;
class MacInvoiceComposer;
class MacInvoicePreviewSheet;
class MacNavRouter;
class Preferences;
class RecurringInvoiceStore;
class WrenScreenModel;

// A layer over the whole assistant screen: black at 55 % with one panel in the middle. A click
// on the dim or Escape closes it (the layer says so; its owner clears the state).
class WrenDimLayer : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenDimLayer)

public:
    explicit WrenDimLayer(QWidget* parent = nullptr);
    ~WrenDimLayer() override;

    void setPanel(QWidget* panel);
    QWidget* panel() const { return m_panel; }

    // The layer fades in when shown and out when closed (0.16 s, ease-out), then deletes
    // itself; with animations off both happen at once.
    void fadeIn();
    void fadeOutAndDelete();
    qreal fade() const { return m_fade; }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePanel();
    void setFade(qreal fade);
    QWidget* m_panel = nullptr;
    LiftShadowEffect* m_panelEffect = nullptr;
    bool m_ownEffect = false;
    QVariantAnimation* m_fadeAnimation;
    qreal m_fade = 1;
};

struct WrenLayerServices
{
    RecurringInvoiceStore& recurringStore;
    Preferences& preferences;
    DialogService& dialogs;
};

// The chat's invoice preview as a layer of the screen; closing and editing go to its model.
class WrenInvoicePreviewLayer final : public WrenDimLayer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenInvoicePreviewLayer)

public:
    WrenInvoicePreviewLayer(WrenScreenModel& model, const WrenLayerServices& services,
                            const Invoice& invoice, QWidget* parent = nullptr);
    ~WrenInvoicePreviewLayer() override;
    MacInvoicePreviewSheet* sheet() const;

private:
    ChatInvoicePreview* m_preview;
};

// The chat's "Edit Invoice" panel as a layer of the screen.
class WrenInvoiceEditorLayer final : public WrenDimLayer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenInvoiceEditorLayer)

public:
    WrenInvoiceEditorLayer(WrenScreenModel& model, const WrenLayerServices& services,
                           const Invoice& invoice, QWidget* parent = nullptr);
    ~WrenInvoiceEditorLayer() override;
    MacInvoiceComposer* composer() const;

private:
    ChatInvoiceEditor* m_editor;
};
