/*
 * Runs the dialog that turns a draft kept in member fields into an Invoice. Widgets write to the
 * draft through lambdas and setters, and refresh() derives the number, total, active chips and
 * button state from it. The line items live in m_lines and are found by id; rebuildLines()
 * recreates their widgets when lines are added, removed or set from code, while typing changes
 * only the draft. create() checks the draft, builds the invoice and emits it, then advances the
 * invoice number in the settings and closes the sheet.
 */
#include "classic/MacNewInvoiceSheet.h"

#include "classic/ClassicControls.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "composers/MacPickers.h"
#include "models/EnumTable.h"
#include "models/NumberFormat.h"
#include "money/MoneyFormat.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/SettingsStore.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/AmountField.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolIcon.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Status = Invoice::InvoiceStatus;
using Terms = Invoice::PaymentTerms;

// A footer button: a filled or outlined capsule, dimmed while it cannot be used.
class InvoiceFooterButton final : public QAbstractButton
{
public:
    // The fixed size policy makes the layout use sizeHint() as it is, so the measurements there
    // have to match what paintEvent() draws.
    InvoiceFooterButton(const QString& text, const QString& symbol, bool primary, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_primary(primary)
    {
        setText(text);
        setAccessibleName(text);
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Adds up the same parts that paintEvent() lays out: inset, optional symbol box with a gap of
    // 6, text, inset. A primary button without a symbol whose text measures 80.3 gets 81 + 2 * 20
    // = 121 in width. Rounding up keeps the last glyph from being cut.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(labelFont());
        qreal width = metrics.horizontalAdvance(text());
        if (!m_symbol.isEmpty())
            width += SymbolIcon::boxSize(10) + 6;
        const int h = m_primary ? 20 : 14;
        return QSize(int(std::ceil(width)) + 2 * h, int(std::ceil(metrics.height())) + 16);
    }

protected:
    // Shared by measuring and painting; a different font in either place would make the text miss
    // its box.
    QFont labelFont() const
    {
        return m_primary ? ThemeV2::font(13, QFont::DemiBold) : ThemeV2::font(12, QFont::Medium);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-unit inset keeps the outline's stroke inside the widget, where it would
        // otherwise be clipped at the edges. Half the frame's height as radius gives the round
        // capsule ends.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = frame.height() / 2;
        QColor ink;
        if (m_primary) {
            painter.setPen(Qt::NoPen);
            // A disabled primary button fades only its fill and keeps black ink, while the
            // outlined kind fades fill, border, symbol and text together through the painter's
            // opacity.
            painter.setBrush(isEnabled() ? ClassicTheme::accent().resolved(this)
                                         : ClassicTheme::accent().at(0.3).resolved(this));
            painter.drawRoundedRect(frame, radius, radius);
            ink = Qt::black;
        } else {
            painter.setOpacity(isEnabled() ? 1.0 : 0.4);
            painter.setPen(
                QPen(ClassicTheme::border().at(0.6).resolved(this), ThemeV2::hairlineWidth(this)));
            painter.setBrush(ClassicTheme::card().resolved(this));
            painter.drawRoundedRect(frame, radius, radius);
            ink = ClassicTheme::textSecondary().resolved(this);
        }
        // Must stay equal to the inset h in sizeHint(), or the content no longer sits centred in
        // the capsule.
        qreal x = m_primary ? 20 : 14;
        if (!m_symbol.isEmpty()) {
            const qreal box = SymbolIcon::boxSize(10);
            SymbolIcon::paint(painter, QRectF(x, (height() - box) / 2, box, box), m_symbol, ink);
            x += box + 6;
        }
        painter.setFont(labelFont());
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
        // Undoes the dimming of the outlined kind so that the focus ring is drawn at full
        // strength.
        painter.setOpacity(1.0);
        if (hasFocus())
            ThemeV2::paintFocusRing(painter, frame, radius, this);
    }

private:
    QString m_symbol;
    bool m_primary;
};

// A field on the card fill with a faint outline.
class InvoiceInputBox final : public QWidget
{
public:
    // Draws only the background; callers give it a layout and place frameless fields inside.
    InvoiceInputBox(int radius, const ThemeColor& outline, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
        , m_outline(outline)
    {
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(m_outline.resolved(this), ThemeV2::hairlineWidth(this)));
        painter.setBrush(ClassicTheme::card().resolved(this));
        painter.drawRoundedRect(frame, m_radius, m_radius);
    }

private:
    int m_radius;
    ThemeColor m_outline;
};

// Drops the frame, the background and the macOS focus ring, because the surrounding
// InvoiceInputBox draws the visible field. The placeholder doubles as the accessible name, so a
// caller whose placeholder says little, such as "0", sets another name afterwards.
QLineEdit* invoicePlainField(const QString& placeholder, qreal points, QFont::Weight weight,
                             QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFrame(false);
    field->setFont(ThemeV2::font(points, weight));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    return field;
}

// Moves the content into a new box under its caption. The left alignment keeps the content at its
// preferred width instead of stretching it across the column.
QWidget* invoiceLabelled(const QString& label, QWidget* content, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(classicLabel(label, 11, QFont::Medium, ClassicTheme::textTertiary(), box));
    content->setParent(box);
    column->addWidget(content, 0, Qt::AlignLeft);
    return box;
}

} // namespace

// Builds the widgets from top to bottom and fills the changing ones last. refresh() touches the
// number, the total, the chips and both footer buttons, so nothing may call it until all of them
// exist.
MacNewInvoiceSheet::MacNewInvoiceSheet(ClientStore& clients, ProjectStore& projects,
                                       SettingsStore& settings, const Clock& clock,
                                       const QTimeZone& zone, QWidget* parent)
    : QDialog(parent)
    , m_clients(clients)
    , m_settings(settings)
    , m_clock(clock)
    , m_zone(zone)
    , m_issueDate(clock.now())
{
    setObjectName(u"newInvoiceSheet"_s);
    setWindowTitle(ClassicText::newInvoiceTitle());
    setWindowModality(Qt::WindowModal);
    setFixedSize(560, 640);
    ThemeV2::followAppearance(this);
    // The sheet opens with one empty line, so there is a row to type in when rebuildLines() first
    // runs.
    m_lines.append({QUuid::createUuid(), {}, {}});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(classicLabel(ClassicText::newInvoiceTitle(), 15, QFont::DemiBold,
                                   ClassicTheme::textPrimary(), this));
    m_number = classicLabel(QString(), 11, QFont::Normal, ClassicTheme::textTertiary(), this);
    m_number->setObjectName(u"invoiceNumberLabel"_s);
    titles->addWidget(m_number);
    header->addLayout(titles);
    header->addStretch(1);
    ClassicChipButton::Look closeLook;
    closeLook.symbol = u"xmark"_s;
    closeLook.symbolPoints = 10;
    closeLook.weight = QFont::DemiBold;
    closeLook.foreground = ClassicTheme::textSecondary();
    closeLook.fill = ClassicTheme::cardElevated();
    auto* close = new ClassicChipButton(QString(), closeLook, this);
    close->setFixedSize(22, 22);
    close->setObjectName(u"closeButton"_s);
    close->setToolTip(ClassicText::closeLabel());
    close->setAccessibleName(ClassicText::closeLabel());
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new ClassicHairline(Qt::Horizontal, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The bars are hidden in both directions, but the form still scrolls by wheel or trackpad when
    // many lines make it taller than the sheet.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    auto* entries = new QVBoxLayout(form);
    entries->setContentsMargins(24, 24, 24, 24);
    entries->setSpacing(16);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    m_clientPicker = new MacClientPickerMenu(clients, clock, false, std::nullopt, form);
    m_clientPicker->setObjectName(u"clientPicker"_s);
    // The client decides whether the invoice is complete, so each change refreshes the buttons.
    // The project below is optional and shown only in its own picker, so its handler just stores
    // the name.
    connect(m_clientPicker, &MacClientPickerMenu::selectedClientIdChanged, this,
            [this](const std::optional<QUuid>& id) {
                m_clientId = id;
                refresh();
            });
    m_projectPicker = new MacProjectPickerMenu(projects, clock, true, std::nullopt, form);
    m_projectPicker->setObjectName(u"projectPicker"_s);
    connect(m_projectPicker, &MacProjectPickerMenu::selectedProjectChanged, this,
            [this](const std::optional<QString>& name) { m_project = name; });
    pickers->addWidget(invoiceLabelled(ClassicText::clientFieldLabel(), m_clientPicker, form), 1,
                       Qt::AlignTop);
    pickers->addWidget(invoiceLabelled(ClassicText::projectFieldLabel(), m_projectPicker, form), 1,
                       Qt::AlignTop);
    entries->addLayout(pickers);

    auto* dateAndTerms = new QHBoxLayout;
    dateAndTerms->setSpacing(12);
    m_date = new QDateEdit(form);
    m_date->setObjectName(u"issueDateEdit"_s);
    m_date->setAccessibleName(ClassicText::issueDateLabel());
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(u"d MMM yyyy"_s);
    // Set before the signal is connected, so filling in the first day does not run the handler and
    // m_issueDate keeps the exact moment from the clock.
    m_date->setDate(CalendarDays::dayOf(m_issueDate, m_zone));
    // With an issue date of 4 May 16:20, picking 9 May gives 9 May 16:20 in the sheet's zone. If
    // day and time make no valid moment, m_issueDate stays as it was.
    connect(m_date, &QDateEdit::dateChanged, this, [this](QDate day) {
        // The time of day carries over to the new day.
        const QTime time = m_issueDate.toDateTime().toTimeZone(m_zone).time();
        const QDateTime moved(day, time, m_zone);
        if (moved.isValid())
            m_issueDate = Date::fromDateTime(moved);
    });
    dateAndTerms->addWidget(invoiceLabelled(ClassicText::issueDateLabel(), m_date, form), 1,
                            Qt::AlignTop);
    auto* terms = new QWidget(form);
    auto* termRow = new QHBoxLayout(terms);
    termRow->setContentsMargins(0, 0, 0, 0);
    termRow->setSpacing(6);
    // refresh() matches chips to terms by position, so this order and the array there must change
    // together.
    for (Terms value : {Terms::net30, Terms::net60, Terms::custom}) {
        auto* chip = new ClassicCapsuleButton(rawValue(value), 11, 10, 5, false, terms);
        chip->setIdleOpacity(1.0);
        chip->setObjectName(u"terms-"_s + rawValue(value));
        connect(chip, &QAbstractButton::clicked, this, [this, value] { setPaymentTerms(value); });
        termRow->addWidget(chip);
        m_termChips.append(chip);
    }
    dateAndTerms->addWidget(invoiceLabelled(ClassicText::paymentTermsLabel(), terms, form), 1,
                            Qt::AlignTop);
    entries->addLayout(dateAndTerms);

    auto* statuses = new QWidget(form);
    auto* statusRow = new QHBoxLayout(statuses);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    // Overdue is a status too, but it is not offered for a new invoice. As with the terms,
    // refresh() relies on this order.
    for (Status value : {Status::draft, Status::sent, Status::paid}) {
        auto* chip = new ClassicCapsuleButton(rawValue(value), 11, 10, 5, false, statuses);
        chip->setIdleOpacity(1.0);
        chip->setObjectName(u"status-"_s + rawValue(value));
        connect(chip, &QAbstractButton::clicked, this, [this, value] { setStatus(value); });
        statusRow->addWidget(chip);
        m_statusChips.append(chip);
    }
    entries->addWidget(invoiceLabelled(ClassicText::statusLabel(), statuses, form));

    auto* items = new QVBoxLayout;
    items->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->addWidget(classicLabel(ClassicText::lineItemsLabel(), 11, QFont::Medium,
                                    ClassicTheme::textTertiary(), form));
    heading->addStretch(1);
    ClassicChipButton::Look addLook;
    addLook.symbol = u"plus"_s;
    addLook.symbolPoints = 9;
    addLook.textPoints = 11;
    addLook.weight = QFont::Medium;
    addLook.foreground = ClassicTheme::accentText();
    addLook.spacing = 4;
    auto* add = new ClassicChipButton(ClassicText::addItemLabel(), addLook, form);
    add->setObjectName(u"addItemButton"_s);
    connect(add, &QAbstractButton::clicked, this, &MacNewInvoiceSheet::addLine);
    heading->addWidget(add);
    items->addLayout(heading);
    auto* listBox = new InvoiceInputBox(10, ClassicTheme::border().at(0.6), form);
    auto* listColumn = new QVBoxLayout(listBox);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_lineRows = new QVBoxLayout;
    m_lineRows->setSpacing(0);
    // Nesting m_lineRows here is what gives it a parent widget; rebuildLines() asks for that
    // widget to create its rows in.
    listColumn->addLayout(m_lineRows);
    auto* rule = new ClassicHairline(Qt::Horizontal, listBox);
    listColumn->addWidget(rule);
    auto* totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(12, 10, 12, 10);
    totalRow->addWidget(classicLabel(ClassicText::totalLabel(), 11, QFont::DemiBold,
                                     ClassicTheme::textSecondary(), listBox));
    totalRow->addStretch(1);
    m_total = classicLabel(QString(), 14, QFont::Bold, ClassicTheme::textPrimary(), listBox);
    m_total->setObjectName(u"totalLabel"_s);
    totalRow->addWidget(m_total);
    listColumn->addLayout(totalRow);
    items->addWidget(listBox);
    entries->addLayout(items);

    auto* notesBox = new InvoiceInputBox(8, ClassicTheme::border().at(0.6), form);
    auto* notesRow = new QHBoxLayout(notesBox);
    notesRow->setContentsMargins(10, 10, 10, 10);
    m_notesField = invoicePlainField(ClassicText::notesPlaceholder(), 13, QFont::Normal, notesBox);
    m_notesField->setObjectName(u"notesField"_s);
    m_notesField->setAccessibleName(ClassicText::notesLabel());
    // textEdited fires for typing only, so the setText() call in setNotes() does not come back
    // here.
    connect(m_notesField, &QLineEdit::textEdited, this, &MacNewInvoiceSheet::setNotes);
    notesRow->addWidget(m_notesField);
    auto* notes = invoiceLabelled(ClassicText::notesLabel(), notesBox, form);
    // Clears the left alignment set by invoiceLabelled(), so the notes box fills the full width.
    // The cast holds because that helper builds its box with a QVBoxLayout.
    static_cast<QVBoxLayout*>(notes->layout())->setAlignment(notesBox, Qt::Alignment());
    entries->addWidget(notes);
    entries->addStretch(1);
    scroll->setWidget(form);
    // Has to follow setWidget(), which turns automatic background filling on for the widget. With
    // it off here and on the viewport, the sheet's own background shows through.
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    column->addWidget(new ClassicHairline(Qt::Horizontal, this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 16, 24, 16);
    footer->setSpacing(10);
    footer->addStretch(1);
    m_createPdf = new InvoiceFooterButton(ClassicText::createWithPdfLabel(), u"arrow.down.doc"_s,
                                          false, this);
    m_createPdf->setObjectName(u"createWithPdfButton"_s);
    connect(m_createPdf, &QAbstractButton::clicked, this, [this] { create(true); });
    footer->addWidget(m_createPdf);
    m_create = new InvoiceFooterButton(ClassicText::createInvoiceLabel(), QString(), true, this);
    m_create->setObjectName(u"createInvoiceButton"_s);
    connect(m_create, &QAbstractButton::clicked, this, [this] { create(false); });
    footer->addWidget(m_create);
    column->addLayout(footer);

    // The number and currency symbol come from the settings and the client name from the store, so
    // a change in either while the sheet is open must reach the labels and buttons.
    connect(&m_settings, &SettingsStore::settingsChanged, this, &MacNewInvoiceSheet::refresh);
    connect(&m_clients, &ClientStore::clientsChanged, this, &MacNewInvoiceSheet::refresh);
    // Ends in refresh(), so this one call creates the first row and also sets every derived label
    // and button.
    rebuildLines();
}

MacNewInvoiceSheet::~MacNewInvoiceSheet() = default;

// Text without a usable value counts as 0.0, so a half-typed line adds nothing to the total
// instead of spoiling it.
double MacNewInvoiceSheet::amountOf(const QString& text)
{
    // Too many digits read as infinity: refused like any other text that is no amount.
    const std::optional<double> value = NumberFormat::readAmount(text);
    return value && std::isfinite(*value) ? *value : 0.0;
}

QString MacNewInvoiceSheet::totalText(double total, const QString& symbol)
{
    return MoneyFormat::formatAmount(total, symbol);
}

// Pads to at least three digits and never cuts: 7 becomes "#007" and 1234 becomes "#1234".
QString MacNewInvoiceSheet::numberLine(int number)
{
    return u"#"_s + QString::asprintf("%03d", number);
}

// Looks the name up in the store on each call instead of keeping it, so a rename shows up at once.
// No selection and a client that has left the store both give an empty name, which isComplete()
// refuses.
QString MacNewInvoiceSheet::resolvedClientName() const
{
    if (m_clientId)
        for (const Client& client : m_clients.clients())
            if (client.id == *m_clientId)
                return client.name;
    return {};
}

double MacNewInvoiceSheet::totalAmount() const
{
    double total = 0.0;
    for (const DraftLineItem& line : m_lines)
        total += line.amount();
    return total;
}

// The sum needs its own check for infinity, since finite amounts can overflow when added. A total
// that is not a number fails the comparison with 0.0.
bool MacNewInvoiceSheet::isComplete() const
{
    const double total = totalAmount();
    return !resolvedClientName().isEmpty() && total > 0.0 && std::isfinite(total);
}

// Turns the draft into a record without checking it; create() calls isComplete() first. Ids are
// new on each call, and the invoice number is only read here, so building an invoice does not use
// the number up.
Invoice MacNewInvoiceSheet::buildInvoice() const
{
    Invoice invoice;
    invoice.id = QUuid::createUuid();
    invoice.invoiceNumber = m_settings.nextInvoiceNumber();
    invoice.clientId = m_clientId;
    invoice.clientName = resolvedClientName();
    for (const DraftLineItem& line : m_lines) {
        const QString description = MacEditTaskSheet::trimHorizontal(line.description);
        const double amount = line.amount();
        // A line is kept if it has a positive amount or a description. "Design" with amount 0
        // stays, an empty description with amount 50 stays, and a line with neither is dropped.
        if (amount > 0.0 || !description.isEmpty())
            invoice.lineItems.append({QUuid::createUuid(), description, amount});
    }
    if (invoice.lineItems.isEmpty())
        invoice.lineItems.append(
            {QUuid::createUuid(), ClassicText::servicesFor(invoice.clientName), 0.0});
    invoice.status = m_status;
    invoice.date = m_issueDate;
    // Days are counted in the sheet's zone: issued on 4 May, net30 falls due on 3 June and net60
    // on 3 July. Custom terms leave the due date unassigned.
    if (m_terms == Terms::net30)
        invoice.dueDate = CalendarDays::addingDays(m_issueDate, 30, m_zone);
    else if (m_terms == Terms::net60)
        invoice.dueDate = CalendarDays::addingDays(m_issueDate, 60, m_zone);
    invoice.paymentTerms = m_terms;
    invoice.project = m_project;
    if (!m_notes.isEmpty())
        invoice.notes = m_notes;
    invoice.updatedAt = m_clock.now();
    return invoice;
}

// Sets the draft directly as well as the picker, so the result does not depend on the picker
// emitting its signal for a change made from code.
void MacNewInvoiceSheet::selectClient(const std::optional<QUuid>& id)
{
    m_clientPicker->setSelectedClientId(id);
    m_clientId = id;
    refresh();
}

void MacNewInvoiceSheet::selectProject(const std::optional<QString>& project)
{
    m_projectPicker->setSelectedProject(project);
    m_project = project;
}

// Keeps the given moment in full, including its time of day; the field shows only its day.
void MacNewInvoiceSheet::setIssueDate(Date date)
{
    m_issueDate = date;
    // Without the blocker, dateChanged would run the handler from the constructor, which would
    // rebuild m_issueDate from day and time instead of leaving the given moment alone.
    const QSignalBlocker blocker(m_date);
    m_date->setDate(CalendarDays::dayOf(date, m_zone));
}

// The chips call this as well. Only the choice is stored, and the due date is worked out in
// buildInvoice(), so the order in which terms and issue date are set does not matter.
void MacNewInvoiceSheet::setPaymentTerms(Invoice::PaymentTerms terms)
{
    m_terms = terms;
    refresh();
}

void MacNewInvoiceSheet::setStatus(Invoice::InvoiceStatus status)
{
    m_status = status;
    refresh();
}

void MacNewInvoiceSheet::setNotes(const QString& notes)
{
    m_notes = notes;
    // While the user types, the field already holds this text. Setting it again would move the
    // cursor to the end after each key.
    if (m_notesField->text() != notes)
        m_notesField->setText(notes);
}

// Text already typed in other rows survives the rebuild, because each edit has been written to
// m_lines.
void MacNewInvoiceSheet::addLine()
{
    m_lines.append({QUuid::createUuid(), {}, {}});
    rebuildLines();
}

// An unknown id removes nothing. The last line is not protected here; rebuildLines() shows remove
// buttons only from two lines up.
void MacNewInvoiceSheet::removeLine(const QUuid& id)
{
    m_lines.removeIf([&](const DraftLineItem& line) { return line.id == id; });
    rebuildLines();
}

// An index outside the list is ignored. The rebuild is needed because the existing fields do not
// follow m_lines by themselves.
void MacNewInvoiceSheet::setLine(int index, const QString& description, const QString& amountText)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines[index].description = description;
    m_lines[index].amountText = amountText;
    rebuildLines();
}

QAbstractButton* MacNewInvoiceSheet::createButton() const
{
    return m_create;
}

QAbstractButton* MacNewInvoiceSheet::createWithPdfButton() const
{
    return m_createPdf;
}

// Both footer buttons end here and differ only in the flag passed on with the invoice.
void MacNewInvoiceSheet::create(bool withPdf)
{
    if (!isComplete())
        return;
    const Invoice invoice = buildInvoice();
    // The invoice goes out before the counter moves, so directly connected receivers still see the
    // old setting. The next number is taken from the invoice itself: after number 12, the setting
    // becomes 13.
    Q_EMIT created(invoice, withPdf);
    m_settings.setNextInvoiceNumber(invoice.invoiceNumber + 1);
    accept();
}

// Throws away all row widgets and creates new ones from m_lines, so the draft must be up to date
// before the call. It ends in refresh(), which saves callers from doing so.
void MacNewInvoiceSheet::rebuildLines()
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget goes through deleteLater() because this can run inside the click of a remove
    // button in that very row, and deleting the sender at once would crash. It is hidden first, as
    // it lives on until the event loop resumes.
    while (QLayoutItem* item = m_lineRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QWidget* box = m_lineRows->parentWidget();
    for (int i = 0; i < m_lines.size(); ++i) {
        const DraftLineItem line = m_lines.at(i);
        auto* rowBox = new QWidget(box);
        rowBox->setObjectName(u"lineRow"_s);
        auto* rowColumn = new QVBoxLayout(rowBox);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(8);
        QLineEdit* description =
            invoicePlainField(ClassicText::lineDescriptionPlaceholder(), 12, QFont::Normal, rowBox);
        description->setObjectName(u"lineDescription"_s);
        // setText() does not emit textEdited, so filling the fields here never writes back to the
        // draft.
        description->setText(line.description);
        QLineEdit* amount = invoicePlainField(u"0"_s, 12, QFont::Medium, rowBox);
        amount->setObjectName(u"lineAmount"_s);
        amount->setAccessibleName(ClassicText::lineAmountLabel());
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setFixedWidth(80);
        amount->setText(line.amountText);
        const QUuid id = line.id;
        // Finds the line by id, not by index, so the handler cannot write to a neighbour after
        // lines have moved; if the id is gone, nothing is written. It calls refresh() and not
        // rebuildLines(), which would destroy the field being typed in and lose focus and cursor.
        const auto edit = [this, id](bool isAmount, const QString& text) {
            for (DraftLineItem& l : m_lines)
                if (l.id == id)
                    (isAmount ? l.amountText : l.description) = text;
            refresh();
        };
        connect(description, &QLineEdit::textEdited, this,
                [edit](const QString& t) { edit(false, t); });
        connect(amount, &QLineEdit::textEdited, this, [edit](const QString& t) { edit(true, t); });
        row->addWidget(description, 1);
        row->addWidget(amount);
        // A single line gets no remove button, so the list cannot be emptied from the sheet.
        if (m_lines.size() >= 2) {
            ClassicChipButton::Look look;
            look.symbol = u"xmark"_s;
            look.symbolPoints = 8;
            look.weight = QFont::DemiBold;
            look.foreground = ClassicTheme::textTertiary();
            look.fill = ClassicTheme::cardElevated();
            auto* remove = new ClassicChipButton(QString(), look, rowBox);
            remove->setObjectName(u"removeLineButton"_s);
            remove->setFixedSize(16, 16);
            remove->setToolTip(ClassicText::removeItemLabel());
            remove->setAccessibleName(ClassicText::removeItemLabel());
            connect(remove, &QAbstractButton::clicked, this, [this, id] { removeLine(id); });
            row->addWidget(remove);
        }
        rowColumn->addLayout(row);
        // The label comes from the helper attached to the amount field. It sits under the row with
        // the same side insets of 12, aligned right.
        QLabel* notice = AmountField::attach(amount)->notice();
        notice->setContentsMargins(12, 0, 12, 6);
        notice->setAlignment(Qt::AlignRight);
        rowColumn->addWidget(notice);
        // Rules go only between rows, so three lines get two. The last row is already closed off
        // by the rule above the total.
        if (i + 1 < m_lines.size()) {
            auto* indent = new QHBoxLayout;
            indent->setContentsMargins(12, 0, 0, 0);
            auto* rule = new ClassicHairline(Qt::Horizontal, rowBox);
            rule->setObjectName(u"lineRule"_s);
            indent->addWidget(rule);
            rowColumn->addLayout(indent);
        }
        m_lineRows->addWidget(rowBox);
    }
    refresh();
}

// Copies state from the draft and the settings to the widgets and never the other way. It leaves
// the line fields alone, so it can run on each key press.
void MacNewInvoiceSheet::refresh()
{
    m_number->setText(numberLine(m_settings.nextInvoiceNumber()));
    m_total->setText(totalText(totalAmount(), m_settings.currencySymbol()));
    // Chips are matched to these values by position, so both arrays must keep the order of the
    // loops in the constructor. A fourth chip without a fourth entry would make at() throw.
    const std::array<Terms, 3> terms{Terms::net30, Terms::net60, Terms::custom};
    for (int i = 0; i < m_termChips.size(); ++i)
        m_termChips.at(i)->setActive(terms.at(size_t(i)) == m_terms);
    const std::array<Status, 3> statuses{Status::draft, Status::sent, Status::paid};
    for (int i = 0; i < m_statusChips.size(); ++i)
        m_statusChips.at(i)->setActive(statuses.at(size_t(i)) == m_status);
    const bool complete = isComplete();
    m_create->setEnabled(complete);
    m_createPdf->setEnabled(complete);
    m_create->update();
    m_createPdf->update();
}

// This fill is the background of the whole sheet, including behind the form, whose scroll area is
// left unfilled.
void MacNewInvoiceSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), classicSheetBackground().resolved(this));
}
