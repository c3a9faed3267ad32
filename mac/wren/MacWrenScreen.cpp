#include "wren/MacWrenScreen.h"

#include "chat/AskWrenBox.h"
#include "invoices/MacInvoicePreviewSheet.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"
#include "wren/WrenChatPanel.h"
#include "wren/WrenSidebar.h"

#include <QApplication>
#include <QHideEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

MacWrenScreen::MacWrenScreen(const WrenScreenStores& stores, const WrenLayerServices& services,
                             QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_model(new WrenScreenModel(stores, this))
    , m_spring(new QVariantAnimation(this))
{
    // It fills every pixel of its own: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"wrenScreenHost"_s);
    ThemeV2::followAppearance(this);
    m_sidebar = new WrenHistorySidebar(*m_model, this);
    m_handle = new WrenDragHandle(*m_model, this);
    m_tab = new WrenCollapsedTab(this);
    m_chat = new WrenChatPanel(*m_model, this);
    connect(m_tab, &QAbstractButton::clicked, m_model, &WrenScreenModel::reopenSidebar);

    // A spring of 0.3 s with little overshoot, approximated by an ease-out.
    m_spring->setDuration(320);
    m_spring->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_spring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applySidebarWidth(value.toReal()); });

    connect(m_model, &WrenScreenModel::sidebarChanged, this, &MacWrenScreen::sidebarChanged);
    connect(m_model, &WrenScreenModel::previewChanged, this, &MacWrenScreen::syncPreview);
    connect(m_model, &WrenScreenModel::editingInvoiceChanged, this, &MacWrenScreen::syncEditor);
    connect(m_model, &WrenScreenModel::editingTaskChanged, this, &MacWrenScreen::syncTaskSheet);
    m_wasCollapsed = m_model->sidebar().isCollapsed();
    applySidebarWidth(m_model->sidebar().sidebarWidth);
}

MacWrenScreen::~MacWrenScreen()
{
    // The sheet is a window of its own; it must not outlive the state it edits.
    delete m_taskSheet.data();
}

void MacWrenScreen::sidebarChanged()
{
    const WrenSidebarGeometry& geometry = m_model->sidebar();
    // While dragging the width follows the pointer at once; otherwise it springs.
    if (geometry.isDragging || !ThemeV2::animationsEnabled()) {
        m_spring->stop();
        applySidebarWidth(geometry.sidebarWidth);
        return;
    }
    m_spring->stop();
    m_spring->setStartValue(m_shownWidth);
    m_spring->setEndValue(geometry.sidebarWidth);
    m_spring->start();
}

void MacWrenScreen::applySidebarWidth(qreal width)
{
    m_shownWidth = width;
    layoutChildren();
}

void MacWrenScreen::layoutChildren()
{
    // Collapsed follows the model's width, so the tab stands in the moment a drag passes 10.
    const bool collapsed = m_model->sidebar().isCollapsed();
    m_sidebar->setVisible(!collapsed);
    m_handle->setVisible(!collapsed);
    m_tab->setVisible(collapsed);
    int x = 0;
    if (collapsed) {
        // The tab keeps its own height, centred like the rest of the row.
        const QSize tab = m_tab->sizeHint();
        m_tab->setGeometry(0, (height() - tab.height()) / 2, tab.width(), tab.height());
        x = tab.width();
    } else {
        const int sidebarWidth = int(std::lround(std::max<qreal>(m_shownWidth, 0)));
        m_sidebar->setGeometry(0, 0, sidebarWidth, height());
        m_handle->setGeometry(sidebarWidth, 0, m_handle->width(), height());
        x = sidebarWidth + m_handle->width();
    }
    m_chat->setGeometry(x, 0, std::max(0, width() - x), height());
    if (m_preview)
        m_preview->setGeometry(rect());
    if (m_editor)
        m_editor->setGeometry(rect());
}

void MacWrenScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void MacWrenScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
}

void MacWrenScreen::hideEvent(QHideEvent* event)
{
    // Leaving the section gives the running request up; a minimised window does not.
    if (!event->spontaneous())
        m_model->invalidateWrenRequest();
    QWidget::hideEvent(event);
}

namespace {

// Layers close from inside their own signals: hidden at once, deleted once those return.
template <typename Layer>
void dropLayer(QPointer<Layer>& layer)
{
    if (!layer)
        return;
    Layer* old = layer;
    layer = nullptr;
    old->fadeOutAndDelete();
}

} // namespace

void MacWrenScreen::syncPreview()
{
    const std::optional<Invoice> invoice = m_model->previewInvoice();
    if (!invoice) {
        const bool wasOpen = m_preview;
        dropLayer(m_preview);
        m_previewShownFor = QUuid();
        if (wasOpen && !m_editor)
            returnFocusFromLayers();
        return;
    }
    // The layer shows the stored copy: rebuilt when the stored invoice changes.
    if (m_preview && m_previewShownFor == invoice->id
        && m_preview->sheet()->invoice().updatedAt == invoice->updatedAt
        && m_preview->sheet()->invoice().status == invoice->status)
        return;
    // The same invoice changed: the new copy takes the old one's place without a fade.
    const bool replacing = m_preview && m_previewShownFor == invoice->id;
    if (replacing) {
        m_preview->hide();
        m_preview->deleteLater();
        m_preview = nullptr;
    }
    if (!m_preview && !m_editor)
        rememberLayerOpener();
    dropLayer(m_preview);
    m_preview = new WrenInvoicePreviewLayer(*m_model, m_services, *invoice, this);
    m_previewShownFor = invoice->id;
    m_preview->setGeometry(rect());
    m_preview->show();
    if (!replacing)
        m_preview->fadeIn();
    // The editor lies above the preview.
    if (m_editor)
        m_editor->raise();
    else
        m_preview->setFocus(Qt::OtherFocusReason);
}

void MacWrenScreen::syncEditor()
{
    const std::optional<Invoice>& invoice = m_model->editingInvoice();
    const bool wasOpen = m_editor;
    if (!m_preview && !m_editor)
        rememberLayerOpener();
    dropLayer(m_editor);
    if (!invoice) {
        if (m_preview)
            m_preview->setFocus(Qt::OtherFocusReason);
        else if (wasOpen)
            returnFocusFromLayers();
        return;
    }
    m_editor = new WrenInvoiceEditorLayer(*m_model, m_services, *invoice, this);
    m_editor->setGeometry(rect());
    m_editor->show();
    m_editor->fadeIn();
    m_editor->raise();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void MacWrenScreen::rememberLayerOpener()
{
    QWidget* focused = QApplication::focusWidget();
    m_layerOpener = isAncestorOf(focused) ? focused : nullptr;
}

void MacWrenScreen::returnFocusFromLayers()
{
    // A card whose invoice went with the layer is disabled: the message field takes it then.
    QWidget* opener = m_layerOpener;
    m_layerOpener = nullptr;
    if (!opener || !opener->isVisible() || !opener->isEnabled())
        opener = m_chat->input();
    opener->setFocus(Qt::OtherFocusReason);
}

void MacWrenScreen::syncTaskSheet()
{
    const std::optional<FreelanceTask>& task = m_model->editingTask();
    if (m_taskSheet && task && m_taskShownFor == task->id)
        return;
    if (m_taskSheet) {
        MacEditTaskSheet* old = m_taskSheet;
        m_taskSheet = nullptr;
        old->disconnect(this);
        old->dismiss();
        old->deleteLater();
    }
    if (!task)
        return;
    const MacWrenRequestPipeline::Environment& env = m_model->environment();
    auto* sheet = new MacEditTaskSheet(*task, env.clientStore, env.projectStore, m_services.dialogs,
                                       m_model->clock(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_taskSheet = sheet;
    m_taskShownFor = task->id;
    connect(sheet, &MacEditTaskSheet::saveRequested, m_model, &WrenScreenModel::saveEditedTask);
    connect(sheet, &MacEditTaskSheet::deleteRequested, m_model, &WrenScreenModel::deleteEditedTask);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_taskSheet == sheet) {
            m_taskSheet = nullptr;
            m_model->setEditingTask(std::nullopt);
        }
    });
    // The user may be typing the next message, or reading, while a reply's task opens: the
    // sheet takes no keys and stays clear of the message field and of the replies that come
    // in at the foot of the list until the user moves into it. Opened from its card while the
    // keys are in the message field, it waits the same way.
    if (m_model->editingTaskFromReply() || window()->focusWidget() == m_chat->input())
        SheetLayer::openUnasked(sheet, {m_chat->input()->parentWidget()});
    else
        SheetLayer::open(sheet);
}
