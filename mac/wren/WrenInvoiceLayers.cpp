/*
 * Puts an invoice preview or editor in a panel centred over a dimmed window. One number, the fade
 * from 0 to 1, drives both the darkness of the dim and the opacity of the panel. The layers do not
 * close themselves: Escape or a click on the dim emits dismissed, the subclasses answer by
 * clearing the matching value in WrenScreenModel, and fadeOutAndDelete is there for whoever takes
 * the layer down.
 */
#include "wren/WrenInvoiceLayers.h"

#include "chat/ChatInvoiceLayers.h"
#include "composers/MacInvoiceComposer.h"
#include "invoices/MacInvoicePreviewSheet.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/PaintEffects.h"
#include "ui/UnsavedWork.h"
#include "wren/WrenScreenModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

WrenDimLayer::WrenDimLayer(QWidget* parent)
    : QWidget(parent)
    , m_fadeAnimation(new QVariantAnimation(this))
{
    // The layer has to be able to take focus, or Escape could not reach keyPressEvent when nothing
    // in the panel has it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    m_fadeAnimation->setDuration(160);
    m_fadeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFade(value.toReal()); });
}

void WrenDimLayer::setFade(qreal fade)
{
    m_fade = fade;
    // A fade of the layer's own goes once the panel is fully shown: an effect left over a
    // panel that scrolls paints it see-through on a real window.
    if (m_ownEffect && m_panel) {
        if (fade >= 1 && m_panelEffect) {
            // Setting no effect deletes the old one, so the pointer must be cleared along with it.
            m_panel->setGraphicsEffect(nullptr);
            m_panelEffect = nullptr;
        } else if (fade < 1 && !m_panelEffect) {
            m_panelEffect = new LiftShadowEffect(m_panel);
            // A transparent shadow without blur or offset draws nothing; the effect is there only
            // for its opacity.
            m_panelEffect->setShadow(Qt::transparent, 0, {});
            m_panel->setGraphicsEffect(m_panelEffect);
        }
    }
    if (m_panelEffect)
        m_panelEffect->setOpacity(fade);
    update();
}

void WrenDimLayer::fadeIn()
{
    if (!ThemeV2::animationsEnabled()) {
        setFade(1);
        return;
    }
    m_fadeAnimation->stop();
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    // Applied before the animation starts, so that the layer is not seen at its previous fade
    // first.
    setFade(0);
    m_fadeAnimation->start();
}

void WrenDimLayer::fadeOutAndDelete()
{
    // Closed for every purpose at once: no more clicks, keys or focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
    if (!ThemeV2::animationsEnabled()) {
        hide();
        deleteLater();
        return;
    }
    m_fadeAnimation->stop();
    // Starts from the current fade: a layer closed while still fading in at 0.4 goes from 0.4 to 0
    // without flashing up.
    m_fadeAnimation->setStartValue(m_fade);
    m_fadeAnimation->setEndValue(0.0);
    // Connected only on closing, so the end of a fade-in does not delete the layer.
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    m_fadeAnimation->start();
}

WrenDimLayer::~WrenDimLayer() = default;

void WrenDimLayer::setPanel(QWidget* panel)
{
    // The layer becomes the panel's parent and with that its owner.
    m_panel = panel;
    panel->setParent(this);
    // The panel's own effect (its shadow) carries the fade; one effect per widget.
    m_panelEffect = qobject_cast<LiftShadowEffect*>(panel->graphicsEffect());
    // True when the panel brought no LiftShadowEffect. Only then may setFade add and remove the
    // effect; a panel's own shadow stays in place and merely changes opacity.
    m_ownEffect = !m_panelEffect;
    if (m_ownEffect && m_fade < 1) {
        m_panelEffect = new LiftShadowEffect(panel);
        m_panelEffect->setShadow(Qt::transparent, 0, {});
        panel->setGraphicsEffect(m_panelEffect);
    }
    panel->installEventFilter(this);
    placePanel();
}

void WrenDimLayer::placePanel()
{
    if (!m_panel)
        return;
    const QSize hint = m_panel->sizeHint();
    // Equal minimum and maximum widths mean a fixed width, which is kept; otherwise the size hint
    // decides. Neither may exceed the layer.
    const int w =
        std::min(width(), m_panel->minimumWidth() == m_panel->maximumWidth() ? m_panel->width()
                                                                             : hint.width());
    // A margin of 20 points keeps the dim visible around a panel taller than the screen.
    const int h =
        std::min(std::max(0, height() - 40),
                 m_panel->hasHeightForWidth() ? m_panel->heightForWidth(w) : hint.height());
    // In a window of 800 by 600, a panel fixed at 700 wide that wants a height of 900 gets 700 by
    // 560 at (50, 20).
    m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool WrenDimLayer::event(QEvent* event)
{
    // Escape belongs to the open layer before the window's own Escape (which closes sections).
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override keeps Qt from firing a shortcut for this key. It then arrives as
        // an ordinary key press, which keyPressEvent turns into dismissed.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void WrenDimLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

bool WrenDimLayer::eventFilter(QObject* watched, QEvent* event)
{
    // A panel whose content changes size posts a layout request, and the layer answers by
    // measuring and centring it anew.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        placePanel();
    return QWidget::eventFilter(watched, event);
}

void WrenDimLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(0.55 * m_fade)));
}

void WrenDimLayer::mousePressEvent(QMouseEvent* event)
{
    // Clicks inside the panel never reach here; the dim is everything else.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        // Only a request: the preview closes on it, while the editor asks about its edits first.
        Q_EMIT dismissed();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WrenDimLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

WrenInvoicePreviewLayer::WrenInvoicePreviewLayer(WrenScreenModel& model,
                                                 const WrenLayerServices& services,
                                                 const Invoice& invoice, QWidget* parent)
    : WrenDimLayer(parent)
{
    setObjectName(u"invoicePreviewLayer"_s);
    const MacWrenRequestPipeline::Environment& env = model.environment();
    m_preview = new ChatInvoicePreview(invoice,
                                       ChatInvoiceLayerStores{env.invoiceStore, env.settingsStore,
                                                              services.preferences,
                                                              services.dialogs, model.clock()},
                                       this);
    // Its page scrolls where the window is shorter than the sheet.
    setPanel(m_preview);
    // Captures the model and not the layer, and does no more than clear the preview's id.
    const auto close = [&model] {
        model.setPreviewInvoiceID(std::nullopt);
    };
    connect(this, &WrenDimLayer::dismissed, &model, close);
    connect(m_preview, &ChatInvoicePreview::closeRequested, &model, close);
    connect(m_preview, &ChatInvoicePreview::editRequested, &model,
            [&model](const Invoice& editing) { model.editPreviewInvoice(editing); });
}

WrenInvoicePreviewLayer::~WrenInvoicePreviewLayer() = default;

MacInvoicePreviewSheet* WrenInvoicePreviewLayer::sheet() const
{
    return m_preview->sheet();
}

WrenInvoiceEditorLayer::WrenInvoiceEditorLayer(WrenScreenModel& model,
                                               const WrenLayerServices& services,
                                               const Invoice& invoice, QWidget* parent)
    : WrenDimLayer(parent)
{
    setObjectName(u"invoiceEditorLayer"_s);
    const MacWrenRequestPipeline::Environment& env = model.environment();
    m_editor = new ChatInvoiceEditor(invoice,
                                     InvoiceComposerStores{env.invoiceStore, env.clientStore,
                                                           env.projectStore, env.settingsStore,
                                                           services.recurringStore, model.router(),
                                                           model.clock()},
                                     this);
    setPanel(m_editor);
    const auto close = [&model] {
        model.setEditingInvoice(std::nullopt);
    };
    // Finishing the edit closes without a question, unlike the two ways out connected below.
    connect(m_editor, &ChatInvoiceEditor::done, &model, close);
    // Cancel, Escape and a click on the dim drop the edits only once the user agrees.
    const auto leave = [this, &dialogs = services.dialogs, close] {
        // The dialogs are captured by reference and have to live as long as the layer does.
        UnsavedWorkGuard::confirmLeave(m_editor, dialogs, this, close);
    };
    connect(m_editor, &ChatInvoiceEditor::cancelRequested, this, leave);
    connect(this, &WrenDimLayer::dismissed, this, leave);
}

WrenInvoiceEditorLayer::~WrenInvoiceEditorLayer() = default;

MacInvoiceComposer* WrenInvoiceEditorLayer::composer() const
{
    return m_editor->composer();
}
