#include "WrenInvoiceLayers.h"

#include "MacThemeV2.h"
#include "PaintEffects.h"
#include "WrenScreenModel.h"
#include "WrenText.h"
#include "composers/MacInvoiceComposer.h"
#include "invoices/MacInvoicePreviewSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WrenDimLayer::WrenDimLayer(QWidget* parent)
    : QWidget(parent)
    , m_fadeAnimation(new QVariantAnimation(this))
{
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
    m_fadeAnimation->setStartValue(m_fade);
    m_fadeAnimation->setEndValue(0.0);
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    m_fadeAnimation->start();
}

WrenDimLayer::~WrenDimLayer() = default;

void WrenDimLayer::setPanel(QWidget* panel)
{
    m_panel = panel;
    panel->setParent(this);
    // The panel's own effect (its shadow) carries the fade; one effect per widget.
    m_panelEffect = qobject_cast<LiftShadowEffect*>(panel->graphicsEffect());
    if (!m_panelEffect) {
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
    const int w = std::min(width(), m_panel->minimumWidth() == m_panel->maximumWidth()
                                        ? m_panel->width()
                                        : hint.width());
    // A margin of 20 points keeps the dim visible around a panel taller than the screen.
    const int h = std::min(std::max(0, height() - 40),
                           m_panel->hasHeightForWidth() ? m_panel->heightForWidth(w)
                                                        : hint.height());
    m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool WrenDimLayer::event(QEvent* event)
{
    // Escape belongs to the open layer before the window's own Escape (which closes sections).
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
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

namespace {

// Holds a panel taller than the screen: as tall as it fits, scrolling the rest.
class WrenPanelScroller final : public QScrollArea
{
public:
    WrenPanelScroller(QWidget* content, QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(u"invoicePreviewScroller"_s);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        content->ensurePolished();
        content->adjustSize();
        const int contentWidth = std::max(content->width(), content->sizeHint().width());
        setWidget(content);
        setFixedWidth(contentWidth + verticalScrollBar()->sizeHint().width());
    }
    QSize sizeHint() const override
    {
        const QSize inner = widget()->sizeHint();
        return {inner.width() + verticalScrollBar()->sizeHint().width(), inner.height()};
    }
};

} // namespace

WrenInvoicePreviewLayer::WrenInvoicePreviewLayer(WrenScreenModel& model,
                                                 const WrenLayerServices& services,
                                                 const Invoice& invoice, QWidget* parent)
    : WrenDimLayer(parent)
    , m_sheet(new MacInvoicePreviewSheet(invoice, model.environment().settingsStore,
                                         services.preferences, services.dialogs, this))
{
    setObjectName(u"invoicePreviewLayer"_s);
    // Drawn as a layer of the screen, not as a window of its own; it scrolls where the
    // window is shorter than the page.
    m_sheet->setWindowFlags(Qt::Widget);
    m_sheet->setWindowModality(Qt::NonModal);
    auto* scroller = new WrenPanelScroller(m_sheet, this);
    setPanel(scroller);
    connect(this, &WrenDimLayer::dismissed, &model,
            [&model] { model.setPreviewInvoiceID(std::nullopt); });
    connect(m_sheet, &MacInvoicePreviewSheet::deleteRequested, &model,
            [&model, invoice] { model.deletePreviewInvoice(invoice); });
    connect(m_sheet, &MacInvoicePreviewSheet::markPaidRequested, &model,
            [&model, invoice] { model.markPreviewPaid(invoice); });
    connect(m_sheet, &MacInvoicePreviewSheet::markSentRequested, &model,
            [&model, invoice] { model.markPreviewSent(invoice); });
    connect(m_sheet, &MacInvoicePreviewSheet::editRequested, &model,
            [&model, invoice] { model.editPreviewInvoice(invoice); });
    connect(m_sheet, &MacInvoicePreviewSheet::closeRequested, &model,
            [&model] { model.setPreviewInvoiceID(std::nullopt); });
}

WrenInvoicePreviewLayer::~WrenInvoicePreviewLayer() = default;

namespace {

// The editor's floating panel: white or a deep green-grey, a hairline rim and a deep shadow.
class WrenEditorPanel final : public QWidget
{
public:
    explicit WrenEditorPanel(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"invoiceEditorPanel"_s);
        ThemeV2::followAppearance(this);
        auto* shadow = new LiftShadowEffect(this);
        shadow->setShadow(QColor::fromRgbF(0, 0, 0, 0.6f), 44, QPointF(0, 16));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal hair = ThemeV2::hairlineWidth(this);
        const QRectF plate = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
        p.setPen(QPen(ThemeV2::line().resolved(this), hair));
        p.setBrush(ThemeV2::isDark(this) ? QColor::fromRgbF(0.055f, 0.066f, 0.055f)
                                         : QColor(Qt::white));
        p.drawRoundedRect(plate, 16, 16);
    }
};

// The "esc" key cap: a hint, not a button.
class WrenKeyCap final : public QLabel
{
public:
    explicit WrenKeyCap(QWidget* parent) : QLabel(WrenText::escapeHint(), parent)
    {
        setObjectName(u"escapeHintLabel"_s);
        setTextFormat(Qt::PlainText);
        setFont(ThemeV2::font(9));
        setContentsMargins(5, 2, 5, 2);
        ThemeV2::bindForeground(this, ThemeV2::text3());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal hair = ThemeV2::hairlineWidth(this);
            p.setPen(QPen(ThemeV2::line().resolved(this), hair));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), 4, 4);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

WrenInvoiceEditorLayer::WrenInvoiceEditorLayer(WrenScreenModel& model,
                                               const WrenLayerServices& services,
                                               const Invoice& invoice, QWidget* parent)
    : WrenDimLayer(parent)
{
    setObjectName(u"invoiceEditorLayer"_s);
    auto* panel = new WrenEditorPanel(this);
    panel->setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(WrenText::editInvoice(), panel);
    title->setObjectName(u"editInvoiceTitleLabel"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeV2::font(15, QFont::Bold));
    ThemeV2::bindForeground(title, ThemeV2::text1());
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(new WrenKeyCap(panel), 0, Qt::AlignVCenter);
    column->addLayout(header);
    const MacWrenRequestPipeline::Environment& env = model.environment();
    m_composer = new MacInvoiceComposer(
        InvoiceComposerStores{env.invoiceStore, env.clientStore, env.projectStore,
                              env.settingsStore, services.recurringStore, model.router(),
                              model.clock()},
        invoice, QTimeZone::systemTimeZone(), panel);
    column->addWidget(m_composer);
    setPanel(panel);
    connect(m_composer, &MacInvoiceComposer::done, &model,
            [&model] { model.setEditingInvoice(std::nullopt); });
    connect(this, &WrenDimLayer::dismissed, &model,
            [&model] { model.setEditingInvoice(std::nullopt); });
}

WrenInvoiceEditorLayer::~WrenInvoiceEditorLayer() = default;
