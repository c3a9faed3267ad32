/*
 * Builds the two panels that lie over a chat for one invoice: a preview wrapped around an existing
 * sheet, and an editor wrapped around the composer. Both constructors do the wiring, so little
 * happens later except signals and painting. In the preview, delete and marking requests from the
 * sheet are written to the invoice store directly, while close and edit requests are passed on as
 * signals for the host to act on. The editor passes on its composer's finish and cancel signals in
 * the same way. Each panel creates a focus helper as its own child, which moves the keyboard focus
 * in and back out.
 */
#include "chat/ChatInvoiceLayers.h"

#include "chat/AssistantText.h"
#include "chat/ChatLayerFocus.h"
#include "invoices/MacInvoicePreviewSheet.h"
#include "models/Clock.h"
#include "stores/InvoiceStore.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/PaintEffects.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The small outlined key hint beside the editor's title.
class KeyHint final : public QLabel
{
public:
    KeyHint(const QString& text, QWidget* parent)
        : QLabel(text, parent)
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
        // The label draws its text first, so the outline lands on top; the margins set in the
        // constructor keep the two apart.
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeV2::line().resolved(this), ThemeV2::hairlineWidth(this)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    }
};

} // namespace

ChatInvoicePreview::ChatInvoicePreview(const Invoice& invoice, const ChatInvoiceLayerStores& stores,
                                       QWidget* parent)
    : QWidget(parent)
    , m_invoice(invoice)
    , m_sheet(new MacInvoicePreviewSheet(invoice, stores.settings, stores.preferences,
                                         stores.dialogs, this))
{
    setObjectName(u"chatInvoicePreview"_s);
    // The sheet is passed as the part too, so focus goes back when the sheet hides itself, even
    // before this widget does.
    new ChatLayerFocus(this, m_sheet, m_sheet->initialFocus());
    // The sheet lies in the layer rather than in a window of its own; its page scrolls where
    // the window is shorter than the sheet, so its footer is never out of reach.
    m_sheet->setWindowFlags(Qt::Widget);
    m_sheet->setWindowModality(Qt::NonModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sheet);
    // Changing window flags leaves a widget hidden, so the sheet needs this explicit show; it
    // appears on screen once the layer itself does.
    m_sheet->show();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    // The lambdas below refer to the store and clock objects themselves, not to the stores struct:
    // the struct may go after construction, but those two must outlive this widget.
    InvoiceStore& store = stores.invoices;
    const Clock& clock = stores.clock;
    // Deleting asks nothing, as the sheet's trash button promises.
    connect(m_sheet, &MacInvoicePreviewSheet::deleteRequested, this, [this, &store] {
        store.deleteInvoice(m_invoice);
        Q_EMIT closeRequested();
    });
    connect(m_sheet, &MacInvoicePreviewSheet::markPaidRequested, this,
            [this, &store, &clock] { store.markAsPaid(m_invoice, clock.now()); });
    connect(m_sheet, &MacInvoicePreviewSheet::markSentRequested, this, [this, &store] {
        // Only a stored invoice is marked; one gone meanwhile stays gone.
        if (std::optional<Invoice> stored = store.invoice(m_invoice.id)) {
            stored->status = Invoice::InvoiceStatus::sent;
            store.updateInvoice(*stored);
        }
    });
    connect(m_sheet, &MacInvoicePreviewSheet::editRequested, this,
            [this] { Q_EMIT editRequested(m_invoice); });
    connect(m_sheet, &MacInvoicePreviewSheet::closeRequested, this,
            &ChatInvoicePreview::closeRequested);
}

ChatInvoicePreview::~ChatInvoicePreview() = default;

QSize ChatInvoicePreview::sizeHint() const
{
    // With the fixed horizontal policy, this hint decides the layer's width.
    return m_sheet->sizeHint();
}

QSize ChatInvoicePreview::minimumSizeHint() const
{
    return m_sheet->minimumSizeHint();
}

ChatInvoiceEditor::ChatInvoiceEditor(const Invoice& invoice, const InvoiceComposerStores& stores,
                                     QWidget* parent)
    : QWidget(parent)
    , m_composer(new MacInvoiceComposer(stores, invoice, QTimeZone::systemTimeZone(), this))
{
    setObjectName(u"chatInvoiceEditor"_s);
    setAccessibleName(AssistantText::editInvoiceTitle());
    // With no starting control named, focus goes to the panel's own focus widget if it takes Tab,
    // else to the first Tab stop inside. The helper must stay a direct child of the panel, since
    // that is how a layer's opener is found.
    new ChatLayerFocus(this);
    setFixedWidth(panelWidth);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    // Of the 580 wide panel, 26 on either side leaves 528 for the header and composer.
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(AssistantText::editInvoiceTitle(), this);
    title->setObjectName(u"editInvoiceTitleLabel"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeV2::font(15, QFont::Bold));
    ThemeV2::bindForeground(title, ThemeV2::text1());
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(new KeyHint(AssistantText::escapeHint(), this), 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(m_composer);
    connect(m_composer, &MacInvoiceComposer::done, this, &ChatInvoiceEditor::done);
    connect(m_composer, &MacInvoiceComposer::cancelRequested, this,
            &ChatInvoiceEditor::cancelRequested);

    auto* shadow = new LiftShadowEffect(this);
    QColor black(Qt::black);
    black.setAlphaF(0.6f);
    shadow->setShadow(black, 44, QPointF(0, 16));
    // The widget takes ownership of the effect, which applies to the panel together with its
    // children.
    setGraphicsEffect(shadow);
}

ChatInvoiceEditor::~ChatInvoiceEditor() = default;

void ChatInvoiceEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    // Colours are resolved at each paint, so the fill and outline match the appearance at that
    // moment; the area outside the rounded corners is left unpainted.
    painter.fillPath(panel,
                     ThemeColor(ThemeV2::white().light(), QColor::fromRgbF(0.055f, 0.066f, 0.055f))
                         .resolved(this));
    painter.strokePath(panel, QPen(ThemeV2::line().resolved(this), ThemeV2::hairlineWidth(this)));
}
