/*
 * Builds a window-modal dialog that shows a copy of one invoice as a scrollable page between a
 * title header and a footer of buttons. The constructor stores the copy and the services, then
 * build() creates the widgets and sets m_pageArea and m_edit, which the size hints, key handling
 * and initialFocus() read later. Edit and delete leave as bare signals, while Close and the two
 * mark buttons end in reject(), which emits closeRequested(). The dialog paints its own
 * background, and the scroll area is kept unfilled so that it shows through.
 */
#include "invoices/MacInvoicePreviewSheet.h"

#include "invoices/InvoiceSheetWidgets.h"
#include "invoices/InvoicesText.h"
#include "invoices/MacInvoicePDF.h"

#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* previewLabel(const QString& text, qreal points, QFont::Weight weight,
                     const ThemeColor& colour, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps a client name that contains markup, such as "<b>Ann</b>", on screen as
    // typed; QLabel would otherwise detect it and format it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, colour);
    return label;
}

// The button has no title, only a symbol, so the help text serves both as its tool tip and as the
// name assistive tools read.
SheetButton* previewIconButton(const QString& symbol, const QString& help, bool destructive,
                               const QString& name, QWidget* parent)
{
    SheetButton::Look look;
    look.points = 11;
    look.symbol = symbol;
    look.text = destructive ? MoneyTheme::destructiveText() : MoneyTheme::textSecondary();
    look.fill = MoneyTheme::card();
    look.square = 30;
    auto* button = new SheetButton(QString(), look, parent);
    button->setObjectName(name);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// A primary button gets accent fill, semibold black text and 16 points of side padding; the others
// get card fill, secondary text and 14.
SheetButton* previewTextButton(const QString& title, bool primary, const QString& name,
                               QWidget* parent)
{
    SheetButton::Look look;
    look.points = 12;
    look.weight = primary ? QFont::DemiBold : QFont::Normal;
    look.text = primary ? ThemeV2::black() : MoneyTheme::textSecondary();
    look.fill = primary ? MoneyTheme::accent() : MoneyTheme::card();
    look.padX = primary ? 16 : 14;
    auto* button = new SheetButton(title, look, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

MacInvoicePreviewSheet::MacInvoicePreviewSheet(const Invoice& invoice, SettingsStore& settings,
                                               const Preferences& preferences,
                                               DialogService& dialogs, QWidget* parent)
    : QDialog(parent)
    , m_invoice(invoice)
    , m_settings(settings)
    , m_preferences(preferences)
    , m_dialogs(dialogs)
{
    setObjectName(u"invoicePreviewSheet"_s);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(u"Invoice #"_s + InvoicesText::numberText(invoice.invoiceNumber));
    // Shown inside the window the title is not its name; assistive tools read this one.
    setAccessibleName(windowTitle());
    ThemeV2::followAppearance(this);
    // Comes last because build() reads m_invoice, m_settings and m_preferences.
    build();
}

MacInvoicePreviewSheet::~MacInvoicePreviewSheet() = default;

void MacInvoicePreviewSheet::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 18, 24, 18);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        previewLabel(u"Invoice #"_s + InvoicesText::numberText(m_invoice.invoiceNumber), 18,
                     QFont::DemiBold, MoneyTheme::textPrimary(), u"titleLabel"_s, this));
    titles->addWidget(previewLabel(m_invoice.clientName, 11, QFont::Normal,
                                   MoneyTheme::textTertiary(), u"clientLabel"_s, this));
    // The stretch of 1 gives the titles all spare width, which pushes the status badge to the
    // right edge.
    header->addLayout(titles, 1);
    auto* badge = new InvoiceStatusBadge(m_invoice.status, 11, 9, 4, 6, this);
    badge->setObjectName(u"statusBadge"_s);
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(new HairlineWidget(MoneyTheme::border().at(0.4), this));

    // The page scrolls between the header and the footer, so the actions stay in reach however
    // short the window is.
    auto* pageArea = new QScrollArea(this);
    pageArea->setObjectName(u"pageScrollArea"_s);
    pageArea->setFrameShape(QFrame::NoFrame);
    // An A4 page 622 high is about 440 wide (622 × 210 / 297), which fits the fixed width of 596,
    // so sideways scrolling is not needed.
    pageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageArea->setWidgetResizable(true);
    pageArea->viewport()->setAutoFillBackground(false);
    // Not a Tab stop, having no focus to show: Page Up and Down scroll it from the buttons.
    pageArea->setFocusPolicy(Qt::NoFocus);
    // The app's one scroll bar: thin, no arrows, shown while scrolling or hovered.
    OverlayScrollBar::attach(pageArea);
    auto* pageHolder = new QWidget(pageArea);
    pageHolder->setAutoFillBackground(false);
    auto* pageColumn = new QVBoxLayout(pageHolder);
    pageColumn->setContentsMargins(0, 18, 0, 18);
    auto* page = new InvoicePageWidget(
        m_invoice, m_settings, MacInvoiceStyle::accent(m_preferences), renderedHeight, pageHolder);
    page->setObjectName(u"pageWidget"_s);
    pageColumn->addWidget(page, 0, Qt::AlignHCenter);
    pageArea->setWidget(pageHolder);
    // Repeated on purpose: QScrollArea::setWidget() turns autoFillBackground on for the widget it
    // receives, which would cover the background drawn in paintEvent().
    pageHolder->setAutoFillBackground(false);
    m_pageArea = pageArea;
    // The only stretched item in the column, so extra window height goes to the page and not to
    // the header or footer.
    column->addWidget(pageArea, 1);
    column->addWidget(new HairlineWidget(MoneyTheme::border().at(0.4), this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    footer->setSpacing(8);
    auto* remove = previewIconButton(u"trash"_s, u"Delete"_s, true, u"deleteButton"_s, this);
    connect(remove, &QAbstractButton::clicked, this, &MacInvoicePreviewSheet::deleteRequested);
    footer->addWidget(remove);
    auto* download =
        previewIconButton(u"arrow.down.doc"_s, u"Download PDF"_s, false, u"downloadButton"_s, this);
    connect(download, &QAbstractButton::clicked, this, [this] {
        MacInvoicePDFExporter::savePDF(
            m_invoice, m_settings,
            InvoiceExportContext{m_dialogs, m_preferences, this, this, {}, {}});
    });
    footer->addWidget(download);
    // Delete and download stay on the left; everything added after this stretch sits on the right.
    footer->addStretch(1);
    auto* close = previewTextButton(u"Close"_s, false, u"closeButton"_s, this);
    connect(close, &QAbstractButton::clicked, this, &MacInvoicePreviewSheet::reject);
    footer->addWidget(close);
    // At most one mark button appears: a draft can be marked as sent, a sent or overdue invoice as
    // paid, and any other status gets neither. The choice is made once, from the copy taken at
    // construction, so a later status change needs a new sheet.
    if (m_invoice.status == Invoice::InvoiceStatus::draft) {
        auto* sent = previewTextButton(u"Mark as sent"_s, false, u"markSentButton"_s, this);
        connect(sent, &QAbstractButton::clicked, this, [this] {
            // The request goes out before the close. With a direct connection the host's slot runs
            // inside this emit, so it must leave the sheet alive: reject() still runs on it
            // afterwards.
            Q_EMIT markSentRequested();
            reject();
        });
        footer->addWidget(sent);
    } else if (m_invoice.status == Invoice::InvoiceStatus::sent
               || m_invoice.status == Invoice::InvoiceStatus::overdue) {
        auto* paid = previewTextButton(u"Mark as paid"_s, false, u"markPaidButton"_s, this);
        connect(paid, &QAbstractButton::clicked, this, [this] {
            Q_EMIT markPaidRequested();
            reject();
        });
        footer->addWidget(paid);
    }
    auto* edit = previewTextButton(u"Edit"_s, true, u"editButton"_s, this);
    connect(edit, &QAbstractButton::clicked, this, &MacInvoicePreviewSheet::editRequested);
    footer->addWidget(edit);
    m_edit = edit;
    column->addLayout(footer);

    setFixedWidth(596);
}

// Swaps the scroll area's own hint, which QScrollArea caps, for the full height of the page
// holder. If the dialog's hint is 400 with 200 of it for the area, and the holder wants 658 (622
// plus two margins of 18), the result is 400 - 200 + 658 = 858.
QSize MacInvoicePreviewSheet::sizeHint() const
{
    // Tall enough for the whole page where there is room.
    const QSize page = m_pageArea->widget()->sizeHint();
    return {width(),
            QDialog::sizeHint().height() - m_pageArea->sizeHint().height() + page.height()};
}

// Same subtraction as in sizeHint(), with a fixed 160 for the page: 400 - 200 + 160 = 360. Below
// that the page band would shrink further, while the rest scrolls.
QSize MacInvoicePreviewSheet::minimumSizeHint() const
{
    // The header, the footer and a band of the page.
    return {width(), QDialog::sizeHint().height() - m_pageArea->sizeHint().height() + 160};
}

// The single way out for the Close button, the mark buttons and Esc, which QDialog turns into
// reject(). The base call hides the dialog first, so the host hears closeRequested() when it is
// already off screen.
void MacInvoicePreviewSheet::reject()
{
    QDialog::reject();
    Q_EMIT closeRequested();
}

void MacInvoicePreviewSheet::keyPressEvent(QKeyEvent* event)
{
    // Page Up and Down, which the buttons leave alone (the arrows move between them), scroll
    // the page.
    if ((event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)
        && event->modifiers() == Qt::NoModifier) {
        // The scroll area takes no focus, so it would not receive these keys by itself. Presses
        // with a modifier, and other keys such as Esc, go on to QDialog.
        QCoreApplication::sendEvent(m_pageArea, event);
        return;
    }
    QDialog::keyPressEvent(event);
}

void MacInvoicePreviewSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour is resolved on each paint, so a repaint after an appearance change picks up the
    // current one.
    p.fillRect(rect(), MoneyTheme::background().resolved(this));
}
