/*
 * Generates invoices from repeating templates and shows those templates in a list where each can
 * be paused, resumed or stopped. The runner is a coroutine that waits for the store to create the
 * due invoices, then writes the audit entries and triggers the celebration. The view keeps no list
 * of its own: a change in the templates or settings leads to rebuild(), which makes fresh rows
 * from the store, and the rows' controls call back into that store. The RecurringText functions
 * supply the wording and the due test, so caption and colour in a row follow the same rule.
 */
#include "invoices/MacRecurring.h"
#include "ui/CapsMeta.h"

#include "invoices/InvoiceSheetWidgets.h"

#include "models/Clock.h"
#include "stores/CalendarDays.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/DialogService.h"
#include "ui/MacNavRouter.h"
#include "ui/SymbolButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Adds the stored line amounts as they are, with no rounding; an empty list gives 0. Callers round
// only when they format the sum.
double templateTotal(const QList<InvoiceLineItem>& items)
{
    double sum = 0.0;
    for (const InvoiceLineItem& item : items)
        sum += item.amount;
    return sum;
}

QLabel* recurringLabel(const QString& text, qreal points, QFont::Weight weight,
                       const ThemeColor& colour, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    // Client names pass through here, so markup in them must be shown literally and not formatted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, colour);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// CapsMeta: upper-cased 8.5-point semibold caption with tracking.
QLabel* capsMeta(const QString& text, const ThemeColor& colour, QWidget* parent,
                 const QString& name)
{
    auto* label = new QLabel(text.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9));
    ThemeV2::bindForeground(label, colour);
    label->setObjectName(name);
    return label;
}

} // namespace

QCoro::Task<int> MacRecurringRunner::run(RecurringInvoiceStore& recurringStore,
                                         InvoiceStore& invoiceStore, SettingsStore& settingsStore,
                                         MacNavRouter& router, MoneyAuditLog& audit)
{
    // Both objects are watched because they may be destroyed while the coroutine is suspended
    // below. After the wait they are reached only through these pointers.
    QPointer<SettingsStore> settings(&settingsStore);
    QPointer<MacNavRouter> nav(&router);
    const QList<Invoice> generated =
        co_await recurringStore.generateDueInvoices(invoiceStore, settingsStore);
    if (generated.isEmpty())
        co_return 0;
    // Read after the wait, so a symbol changed in the meantime is the one recorded. The pound sign
    // stands in if the settings object is gone.
    const QString symbol = settings ? settings->currencySymbol() : u"£"_s;
    // One audit entry per invoice, with the total in whole units: lines of 100.25 and 49.50 add up
    // to 149.75 and are written as 150.
    for (const Invoice& invoice : generated) {
        audit.record(u"invoice"_s, invoice.id, u"created"_s,
                     u"Recurring invoice for "_s + invoice.clientName + u", "_s + symbol
                         + QString::asprintf("%.0f", templateTotal(invoice.lineItems)));
    }
    // Runs once however many invoices were made. The kind is set before the tick is bumped, so
    // whoever reacts to the tick finds this pass's kind in place.
    if (nav) {
        nav->setCelebrationKind(u"Invoice"_s);
        nav->bumpCelebrationTick();
    }
    co_return int(generated.size());
}

namespace RecurringText {

QString title()
{
    return u"Repeating invoices"_s;
}
QString subtitle()
{
    return u"Set these up with the Repeat switch on a new invoice. Stop any of them here."_s;
}
QString empty()
{
    return u"Nothing repeating yet."_s;
}

QString frequency(RecurringInvoice::RecurringFrequency f)
{
    switch (f) {
    case RecurringInvoice::RecurringFrequency::weekly:
        return u"Weekly"_s;
    case RecurringInvoice::RecurringFrequency::biweekly:
        return u"Bi-Weekly"_s;
    case RecurringInvoice::RecurringFrequency::monthly:
        return u"Monthly"_s;
    case RecurringInvoice::RecurringFrequency::quarterly:
        return u"Quarterly"_s;
    case RecurringInvoice::RecurringFrequency::yearly:
        return u"Yearly"_s;
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets the
    // compiler warn when a new frequency has no text.
    return QString();
}

// The exact moment counts as due: with a next date of 09:00 the template is not due at 08:59 and
// is due from 09:00 on. A paused template is not due, however old its date.
bool isDue(const RecurringInvoice& recurring, Date now)
{
    return recurring.isActive && !(recurring.nextGenerateDate > now);
}

QString state(const RecurringInvoice& recurring, Date now, const QTimeZone& zone,
              const QLocale& locale)
{
    // Since isDue() requires an active template, a paused one with a past date falls through to
    // "paused". What passes both tests is active with its date still ahead.
    if (isDue(recurring, now))
        return u"due now"_s;
    if (!recurring.isActive)
        return u"paused"_s;
    // The moment becomes a calendar day in the given zone, because the same instant can fall on
    // different days in different zones. `now` goes through the same conversion, so the two days
    // are comparable. An invalid day leaves just "next ".
    const QDate next = CalendarDays::dayOf(recurring.nextGenerateDate, zone);
    return u"next "_s
           + (next.isValid()
                  ? CalendarDays::dayMonthText(next, CalendarDays::dayOf(now, zone), locale)
                  : QString());
}

// The symbol goes in front with no space, and the number has no grouping: "£" and 12000 give
// "£12000".
QString amount(const QString& symbol, const RecurringInvoice& recurring)
{
    return symbol + QString::asprintf("%.0f", templateTotal(recurring.lineItems));
}

} // namespace RecurringText

MacRecurringView::MacRecurringView(RecurringInvoiceStore& recurringStore,
                                   SettingsStore& settingsStore, const Clock& clock,
                                   DialogService& dialogs, MoneyAuditLog& audit,
                                   const QTimeZone& zone, const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_store(recurringStore)
    , m_settings(settingsStore)
    , m_clock(clock)
    , m_dialogs(dialogs)
    , m_audit(audit)
    , m_zone(zone)
    , m_locale(locale)
{
    setObjectName(u"recurringView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(recurringLabel(RecurringText::title(), 15, QFont::DemiBold, ThemeV2::text1(),
                                     this, u"titleLabel"_s));
    auto* subtitle = recurringLabel(RecurringText::subtitle(), 11, QFont::Normal, ThemeV2::text3(),
                                    this, u"subtitleLabel"_s);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(10);
    // Rows live in a layout of their own, so rebuild() can empty it without touching the title and
    // subtitle. It must exist before the rebuild() call below.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);
    column->addStretch(1);
    connect(&m_store, &RecurringInvoiceStore::templatesChanged, this, &MacRecurringView::rebuild);
    // Settings matter here because each row's amount carries the currency symbol.
    connect(&m_settings, &SettingsStore::settingsChanged, this, &MacRecurringView::rebuild);
    rebuild();
}

MacRecurringView::~MacRecurringView() = default;

// Throws away every row and makes new ones, so no row has to be updated in place. An empty store
// gets a single label instead.
void MacRecurringView::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Deletion is deferred because this can run inside a signal from one of these rows: its
        // switch calls the store, whose templatesChanged leads back here. Deleting the row at once
        // would destroy the sender in mid-signal. The layout item itself has no such tie, and
        // takeAt() hands over its ownership, so it is deleted directly.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QList<RecurringInvoice>& templates = m_store.templates();
    if (templates.isEmpty()) {
        m_rows->addWidget(recurringLabel(RecurringText::empty(), 12, QFont::Normal,
                                         ThemeV2::text2(), this, u"emptyLabel"_s));
        return;
    }
    for (const RecurringInvoice& recurring : templates)
        m_rows->addWidget(templateRow(recurring));
}

QWidget* MacRecurringView::templateRow(const RecurringInvoice& recurring)
{
    const QString id = recurring.id.toString(QUuid::WithoutBraces);
    auto* row =
        new CardFrame(ThemeV2::ink().at(0.04), ThemeColor::fixed(Qt::transparent), 10, this);
    row->setObjectName(u"templateRow-"_s + id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    const bool active = recurring.isActive;
    // Read once, so the state text and its amber colour cannot disagree when the due moment passes
    // between the two calls.
    const Date now = m_clock.now();
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(recurringLabel(recurring.clientName, 13, QFont::DemiBold,
                                    active ? ThemeV2::text1() : ThemeV2::text3(), row,
                                    u"nameLabel"_s));
    auto* captions = new QHBoxLayout;
    captions->setSpacing(8);
    captions->addWidget(capsMeta(RecurringText::frequency(recurring.frequency), ThemeV2::text3(),
                                 row, u"frequencyLabel"_s));
    captions->addWidget(
        capsMeta(RecurringText::state(recurring, now, m_zone, m_locale),
                 RecurringText::isDue(recurring, now) ? ThemeV2::amber() : ThemeV2::text3(), row,
                 u"stateLabel"_s));
    captions->addStretch(1);
    lines->addLayout(captions);
    layout->addLayout(lines, 1);
    layout->addWidget(recurringLabel(
        RecurringText::amount(m_settings.currencySymbol(), recurring), 14, QFont::Black,
        active ? ThemeV2::accentText() : ThemeV2::text3(), row, u"amountLabel"_s));
    auto* toggle = new QCheckBox(row);
    toggle->setObjectName(u"activeSwitch"_s);
    // Set before the signal is connected; otherwise showing an active template would itself call
    // toggleActive().
    toggle->setChecked(active);
    // Names what a click will do, not the present state: an active template offers "Pause".
    toggle->setToolTip(active ? u"Pause"_s : u"Resume"_s);
    toggle->setAccessibleName(active ? u"Pause"_s : u"Resume"_s);
    // The template is captured by value, because the reference points into the store's list, which
    // may change before the switch is used.
    connect(toggle, &QCheckBox::toggled, this,
            [this, recurring] { m_store.toggleActive(recurring); });
    layout->addWidget(toggle);
    auto* stop = new SymbolButton(u"stop.circle"_s, 14, ThemeV2::text3(), row);
    stop->setObjectName(u"stopButton"_s);
    stop->setToolTip(u"Stop"_s);
    stop->setAccessibleName(u"Stop"_s);
    connect(stop, &QAbstractButton::clicked, this, [this, recurring] { askToStop(recurring); });
    layout->addWidget(stop);
    return row;
}

// Deletes nothing itself. The template is parked in m_templateToDelete, where templateToDelete()
// exposes it while the question is open, and the answer is handled in the callback.
void MacRecurringView::askToStop(const RecurringInvoice& recurring)
{
    m_templateToDelete = recurring;
    ConfirmRequest request;
    request.title = u"Stop this recurring invoice?"_s;
    request.text = u"Invoices it already created stay. It just stops making new ones."_s;
    request.confirmLabel = u"Stop"_s;
    request.cancelLabel = u"Cancel"_s;
    request.destructive = true;
    m_dialogs.confirm(this, request, this, [this](bool confirmed) {
        // Copied and cleared before the answer is looked at, so Cancel also ends the pending
        // state. An empty value means another answer already used it, and then nothing is deleted.
        // The local copy also keeps the id and client name available for the audit entry after the
        // deletion.
        const std::optional<RecurringInvoice> chosen = m_templateToDelete;
        m_templateToDelete.reset();
        if (!confirmed || !chosen)
            return;
        m_store.deleteTemplate(*chosen);
        m_audit.record(u"recurring"_s, chosen->id, u"deleted"_s,
                       u"Recurring for "_s + chosen->clientName + u" removed"_s);
    });
}
