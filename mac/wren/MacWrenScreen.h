#pragma once

#include "tasks/MacEditTaskSheet.h"
#include "wren/WrenInvoiceLayers.h"
#include "wren/WrenScreenModel.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class WrenChatPanel;
class WrenCollapsedTab;
class WrenDragHandle;
class WrenHistorySidebar;

// The full-page assistant section: the history sidebar (or its collapsed tab) and its resize
// handle beside the chat panel; over them, when asked, the invoice preview and, above it, the
// invoice editor; and the task editor sheet.
class MacWrenScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenScreen)

public:
    MacWrenScreen(const WrenScreenStores& stores, const WrenLayerServices& services,
                  QWidget* parent = nullptr);
    ~MacWrenScreen() override;

    WrenScreenModel& model() { return *m_model; }
    WrenHistorySidebar* sidebar() const { return m_sidebar; }
    WrenDragHandle* dragHandle() const { return m_handle; }
    WrenCollapsedTab* collapsedTab() const { return m_tab; }
    WrenChatPanel* chatPanel() const { return m_chat; }
    WrenInvoicePreviewLayer* previewLayer() const { return m_preview; }
    WrenInvoiceEditorLayer* editorLayer() const { return m_editor; }
    MacEditTaskSheet* taskSheet() const { return m_taskSheet; }
    // The width the sidebar is drawn at now (it springs towards the model's after a release).
    qreal shownSidebarWidth() const { return m_shownWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sidebarChanged();
    void applySidebarWidth(qreal width);
    void layoutChildren();
    void syncPreview();
    void syncEditor();
    void syncTaskSheet();
    // The focus goes to the invoice layers while they are open and back where it was after.
    void rememberLayerOpener();
    void returnFocusFromLayers();

    WrenLayerServices m_services;
    WrenScreenModel* m_model;
    WrenHistorySidebar* m_sidebar;
    WrenDragHandle* m_handle;
    WrenCollapsedTab* m_tab;
    WrenChatPanel* m_chat;
    QPointer<WrenInvoicePreviewLayer> m_preview;
    QUuid m_previewShownFor;
    QPointer<WrenInvoiceEditorLayer> m_editor;
    QPointer<QWidget> m_layerOpener;
    QPointer<MacEditTaskSheet> m_taskSheet;
    QUuid m_taskShownFor;
    qreal m_shownWidth = WrenSidebarGeometry::defaultWidth;
    bool m_wasCollapsed = false;
    QVariantAnimation* m_spring;
};
