/*
 * Builds the form for a new invoice or for changing a stored one, and hands the result to the
 * stores. Which widgets exist depends on the mode: the client name field only while editing, the
 * repeat row only for a new invoice, the other-lines note only for an invoice of several lines.
 * Other methods test those pointers for null. Changes to the amount, client or client name run
 * refresh(), which sets the error, the note and the footer from the current input. Every
 * submission goes through create(), which checks again and passes on to createNew() or saveEdit().
 * Both emit done only once the invoice store has accepted.
 */
#include "composers/MacInvoiceComposer.h"

#include "composers/ComposerBlocks.h"
#include "composers/ComposerRules.h"
#include "composers/ComposersText.h"
#include "composers/MacPickers.h"

#include "models/Clock.h"
#include "models/EnumTable.h"
#include "stores/ClientStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/AmountField.h"
#include "ui/InWindowMenu.h"
#include "ui/MacNavRouter.h"
#include "ui/PrefilledField.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A small on/off switch.
class InvoiceRepeatSwitch final : public QAbstractButton
{
public:
    // Nothing is painted as text, so the accessible name is the switch's only label.
    explicit InvoiceRepeatSwitch(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 18);
        setAccessibleName(ComposersText::repeat());
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush((isChecked() ? ThemeV2::accent() : ThemeV2::ink().at(0.15)).resolved(this));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // At the fixed size the box is 31 by 17 and the knob 13 wide. It sits at x 2.5 when off
        // and 16.5 when on, 2 from the nearer end either way.
        const qreal knob = box.height() - 4;
        const qreal x = isChecked() ? box.right() - 2 - knob : box.left() + 2;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, box.top() + 2, knob, knob));
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, box, box.height() / 2, this);
    }
};

// The frequency menu's label: the raw text on a capsule.
class InvoiceFrequencyButton final : public QAbstractButton
{
public:
    explicit InvoiceFrequencyButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        ThemeV2::followAppearance(this);
    }
    QSize sizeHint() const override
    {
        // The width follows the current text, with 10 of padding on each side, so whoever changes
        // the text must also ask for a new layout, as setFrequency() does.
        const QFontMetricsF fm(ThemeV2::font(12, QFont::Medium));
        return {int(std::ceil(fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 20)),
                int(std::ceil(fm.height() + 12))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::ink().at(0.07).resolved(this));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(ThemeV2::font(12, QFont::Medium));
        p.setPen(ThemeV2::text1().resolved(this));
        p.drawText(rect(), Qt::AlignCenter, ThemeV2::plainButtonText(this));
    }
};

// The "Client name" field's rounded plate.
class InvoiceClientNamePlate final : public QWidget
{
public:
    explicit InvoiceClientNamePlate(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The top 8 stay unpainted as the gap to the pickers above. Being part of the widget, the
        // gap disappears along with the plate when it is hidden. The layout inside adds the same 8
        // to its top margin.
        const QRectF box = QRectF(rect()).adjusted(0.25, 8.25, -0.25, -0.25);
        QPainterPath path;
        path.addRoundedRect(box, 9, 9);
        p.fillPath(path, ThemeV2::ink().at(0.055).resolved(this));
        p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
        p.drawPath(path);
    }
};

} // namespace

MacInvoiceComposer::MacInvoiceComposer(const InvoiceComposerStores& stores,
                                       std::optional<Invoice> editing, const QTimeZone& zone,
                                       QWidget* parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_editing(std::move(editing))
    , m_zone(zone)
{
    setObjectName(u"invoiceComposer"_s);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_amount = new MacComposerTitleFieldV2(
        ComposersText::amountPlaceholder(m_stores.settings.currencySymbol()), this);
    m_amount->setObjectName(u"amountLineEdit"_s);
    PrefilledField::selectOnFocus(m_amount);
    m_amount->setPrefix(m_stores.settings.currencySymbol());
    column->addWidget(m_amount);
    m_amountError = new QLabel(ComposersText::amountTooLarge(), this);
    m_amountError->setObjectName(u"amountErrorLabel"_s);
    m_amountError->setTextFormat(Qt::PlainText);
    m_amountError->setFont(ThemeV2::font(11));
    m_amountError->setContentsMargins(0, 0, 0, 6);
    ThemeV2::bindForeground(m_amountError, ThemeV2::redText());
    m_amountError->hide();
    column->addWidget(m_amountError);
    column->addWidget(AmountField::attach(m_amount, m_stores.settings.currencySymbol())->notice());
    m_detail = new ComposerNoteField(ComposersText::invoiceDetailPlaceholder(), this);
    m_detail->lineEdit()->setObjectName(u"detailLineEdit"_s);
    column->addWidget(m_detail);
    // The form holds one line: for an invoice of more, it says which one it changes.
    if (m_editing && m_editing->lineItems.size() > 1) {
        // Left empty here, since refresh() writes the text. The label's existence also tells
        // keptLinesAmount() that there are further lines to add up.
        m_otherLines = new QLabel(this);
        m_otherLines->setObjectName(u"otherLinesLabel"_s);
        m_otherLines->setTextFormat(Qt::PlainText);
        m_otherLines->setWordWrap(true);
        m_otherLines->setFont(ThemeV2::font(11));
        m_otherLines->setContentsMargins(0, 6, 0, 0);
        ThemeV2::bindForeground(m_otherLines, ThemeV2::text3());
        column->addWidget(m_otherLines);
    }

    column->addWidget(new ComposerLabel(ComposersText::billTo(), this));
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(10);
    m_client = new MacClientPickerMenu(stores.clients, stores.clock, false, std::nullopt, this);
    m_client->setFixedWidth(200);
    pickers->addWidget(m_client);
    m_project = new MacProjectPickerMenu(stores.projects, stores.clock, true, std::nullopt, this);
    m_project->setFixedWidth(180);
    pickers->addWidget(m_project);
    pickers->addStretch(1);
    column->addLayout(pickers);

    if (m_editing) {
        // An edited invoice can carry a client name without a selected client, so the name can be
        // typed here. A new invoice has no such field and needs a client from the picker.
        m_clientNameHolder = new InvoiceClientNamePlate(this);
        auto* plateRow = new QHBoxLayout(m_clientNameHolder);
        plateRow->setContentsMargins(12, 8 + 9, 12, 9);
        m_clientName = new QLineEdit(m_clientNameHolder);
        m_clientName->setObjectName(u"clientNameLineEdit"_s);
        m_clientName->setPlaceholderText(ComposersText::clientNameField());
        m_clientName->setAccessibleName(ComposersText::clientNameField());
        styleComposerLineEdit(m_clientName, 12.5, QFont::Normal, ThemeV2::text1());
        plateRow->addWidget(m_clientName);
        column->addWidget(m_clientNameHolder);
        connect(m_clientName, &QLineEdit::textChanged, this, &MacInvoiceComposer::refresh);
    }

    column->addWidget(new ComposerLabel(ComposersText::terms(), this));
    auto* termsRow = new QHBoxLayout;
    termsRow->setSpacing(8);
    const QList<Invoice::PaymentTerms> allTerms = allCases<Invoice::PaymentTerms>();
    // Object names are matched to the terms by position, while each chip's text and click use the
    // term itself. The enum table must keep this order for the names to fit, and a fourth term
    // would get no chip without a change to the loops here and in setTerms().
    const char16_t* termNames[3] = {u"net30Chip", u"net60Chip", u"customChip"};
    for (int i = 0; i < 3; ++i) {
        const Invoice::PaymentTerms term = allTerms.at(i);
        m_termChips[i] = new ComposerChip(rawValue(term), this);
        m_termChips[i]->setObjectName(QString::fromUtf16(termNames[i]));
        connect(m_termChips[i], &QAbstractButton::clicked, this, [this, term] { setTerms(term); });
        termsRow->addWidget(m_termChips[i]);
    }
    termsRow->addStretch(1);
    column->addLayout(termsRow);

    if (!m_editing) {
        column->addWidget(new ComposerLabel(ComposersText::repeat(), this));
        auto* repeatRow = new QHBoxLayout;
        repeatRow->setSpacing(10);
        // The switch, its label and the frequency button are created together, so setRecurring()
        // tests only the switch before using all three.
        m_repeatSwitch = new InvoiceRepeatSwitch(this);
        m_repeatSwitch->setObjectName(u"repeatSwitch"_s);
        connect(m_repeatSwitch, &QAbstractButton::toggled, this, &MacInvoiceComposer::setRecurring);
        repeatRow->addWidget(m_repeatSwitch);
        m_repeatLabel = new QLabel(this);
        m_repeatLabel->setTextFormat(Qt::PlainText);
        m_repeatLabel->setFont(ThemeV2::font(12));
        ThemeV2::bindForeground(m_repeatLabel, ThemeV2::text3());
        repeatRow->addWidget(m_repeatLabel);
        m_frequencyButton = new InvoiceFrequencyButton(this);
        m_frequencyButton->setObjectName(u"frequencyButton"_s);
        connect(m_frequencyButton, &QAbstractButton::clicked, this, [this] {
            auto* menu = new QMenu(m_frequencyButton);
            menu->setObjectName(u"frequencyMenu"_s);
            for (RecurringInvoice::RecurringFrequency f :
                 allCases<RecurringInvoice::RecurringFrequency>())
                menu->addAction(rawValue(f), this, [this, f] { setFrequency(f); });
            showMenuInWindow(menu, m_frequencyButton);
        });
        repeatRow->addWidget(m_frequencyButton);
        repeatRow->addStretch(1);
        column->addLayout(repeatRow);
    }
    column->addSpacing(8);
    m_footer = new ComposerFooter(
        m_editing ? ComposersText::saveChanges() : ComposersText::createInvoice(), this);
    column->addWidget(m_footer);

    // Return in either field calls create() directly, whatever state the footer is in, which is
    // why create() repeats the canCreate() check.
    connect(m_amount, &QLineEdit::returnPressed, this, &MacInvoiceComposer::create);
    connect(m_detail->lineEdit(), &QLineEdit::returnPressed, this, &MacInvoiceComposer::create);
    connect(m_amount, &QLineEdit::textChanged, this, &MacInvoiceComposer::refresh);
    connect(m_client, &MacClientPickerMenu::selectedClientIdChanged, this,
            &MacInvoiceComposer::refresh);
    connect(m_footer, &ComposerFooter::cancelRequested, this, &MacInvoiceComposer::cancelRequested);
    connect(m_footer, &ComposerFooter::createRequested, this, &MacInvoiceComposer::create);
    // Filling the fields fires their change signals and so runs refresh(), which uses the footer
    // and the pickers. It must therefore wait until every widget exists. setTerms() follows
    // because prefill() may have replaced m_terms without touching the chips.
    prefill();
    setTerms(m_terms);
    setRecurring(false);
    setFrequency(m_frequency);
    refresh();
    // Taken last, so that what the form was filled with does not count as typed.
    m_typed.take(this);
}

MacInvoiceComposer::~MacInvoiceComposer() = default;

void MacInvoiceComposer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The currency symbol and the picker's selection are read afresh, so the note and the footer
    // match them each time the form is shown.
    refresh();
}

void MacInvoiceComposer::prefill()
{
    if (!m_editing)
        return;
    // The first line's figures: the other lines keep theirs.
    const bool none = m_editing->lineItems.isEmpty();
    // Both prefilled texts are remembered before the fields are set, because firstLineAmount()
    // already compares against them during the refresh that setText() triggers. An invoice without
    // lines starts from the text for 0 and an empty description.
    m_prefilledAmount = ComposerRules::amountText(none ? 0.0 : m_editing->lineItems.first().amount);
    m_prefilledDetail = none ? QString() : m_editing->lineItems.first().description;
    m_amount->setText(m_prefilledAmount);
    m_detail->lineEdit()->setText(m_prefilledDetail);
    m_client->setSelectedClientId(m_editing->clientId);
    m_clientName->setText(m_editing->clientName);
    m_project->setSelectedProject(m_editing->project);
    m_terms = m_editing->paymentTerms;
}

void MacInvoiceComposer::setTerms(Invoice::PaymentTerms terms)
{
    // m_terms is what gets saved; the chips only mirror it. Selecting by comparison leaves exactly
    // the matching chip on.
    m_terms = terms;
    const QList<Invoice::PaymentTerms> all = allCases<Invoice::PaymentTerms>();
    for (int i = 0; i < 3; ++i)
        m_termChips[i]->setSelected(all.at(i) == terms);
}

void MacInvoiceComposer::setRecurring(bool recurring)
{
    // An invoice being edited can't be made recurring, whatever the caller asks for.
    m_recurring = recurring && !m_editing;
    if (!m_repeatSwitch)
        return;
    // Setting the switch emits toggled, which calls this method once more with the same value. By
    // then the two agree, so the nested call goes on to the label and the recursion ends.
    if (m_repeatSwitch->isChecked() != m_recurring)
        m_repeatSwitch->setChecked(m_recurring);
    m_repeatLabel->setText(m_recurring ? ComposersText::repeatsAutomatically()
                                       : ComposersText::oneOff());
    m_frequencyButton->setVisible(m_recurring);
}

void MacInvoiceComposer::setFrequency(RecurringInvoice::RecurringFrequency frequency)
{
    // The value is stored even without a button. With one, the new text may need another width,
    // hence the new layout as well as the repaint.
    m_frequency = frequency;
    if (m_frequencyButton) {
        ThemeV2::setPlainButtonText(m_frequencyButton, rawValue(frequency));
        m_frequencyButton->updateGeometry();
        m_frequencyButton->update();
    }
}

double MacInvoiceComposer::amount() const
{
    return ComposerRules::readAmount(m_amount->text(), m_stores.settings.currencySymbol());
}

bool MacInvoiceComposer::canCreate() const
{
    // The store checks the invoice's total, so the lines kept count here too.
    if (!ComposerRules::isUsableAmount(amount())
        || !ComposerRules::isUsableAmount(firstLineAmount() + keptLinesAmount()))
        return false;
    // A selected client is enough. Failing that, only an edit can go ahead, and only with a typed
    // name that has something left after trimming.
    if (m_client->selectedClientId())
        return true;
    return m_editing && m_clientName && ComposerRules::trimNote(m_clientName->text()).has_value();
}

void MacInvoiceComposer::refresh()
{
    // Tests the same sum as canCreate(), so the message can appear for a small figure in the field
    // when the kept lines are large.
    m_amountError->setVisible(ComposerRules::isOverLimit(firstLineAmount() + keptLinesAmount()));
    // Hiding the plate doesn't clear the name, so it is back as it was if the client is
    // deselected.
    if (m_clientNameHolder)
        m_clientNameHolder->setVisible(!m_client->selectedClientId());
    m_footer->setCanCreate(canCreate());
    if (m_otherLines) {
        const double others = keptLinesAmount();
        const QString symbol = m_stores.settings.currencySymbol();
        const QString text = ComposersText::otherLinesKept(
            m_editing->lineItems.size(), symbol + ComposerRules::amountText(others),
            symbol + ComposerRules::amountText(firstLineAmount() + others));
        m_otherLines->setText(text);
        // The note is also attached to the amount field, so assistive technology can give it where
        // the figure is typed.
        m_amount->setAccessibleDescription(text);
    }
}

double MacInvoiceComposer::keptLinesAmount() const
{
    double others = 0;
    if (m_otherLines) {
        for (qsizetype i = 1; i < m_editing->lineItems.size(); ++i)
            others += m_editing->lineItems.at(i).amount;
    }
    return others;
}

double MacInvoiceComposer::firstLineAmount() const
{
    // Unchanged, the line keeps its own figure rather than the text's reading of it.
    if (m_editing && !m_editing->lineItems.isEmpty() && m_amount->text() == m_prefilledAmount)
        return m_editing->lineItems.first().amount;
    return amount();
}

std::optional<Date> MacInvoiceComposer::dueFrom(Date from) const
{
    // Counted in days in the composer's time zone: from 1 March, net30 gives 31 March. Custom
    // terms give no date, so a new invoice is stored without one, and saveEdit() skips this call
    // to keep the date it has.
    switch (m_terms) {
    case Invoice::PaymentTerms::net30:
        return ComposerRules::addingDays(from, 30, m_zone);
    case Invoice::PaymentTerms::net60:
        return ComposerRules::addingDays(from, 60, m_zone);
    case Invoice::PaymentTerms::custom:
        break;
    }
    return std::nullopt;
}

void MacInvoiceComposer::create()
{
    if (!canCreate())
        return;
    // Holds a copy of the client found by id. If the selected id isn't in the store, it stays
    // empty and the name falls back to the name field, which is there only while editing.
    std::optional<Client> client;
    if (const std::optional<QUuid> id = m_client->selectedClientId()) {
        for (const Client& c : m_stores.clients.clients()) {
            if (c.id == *id) {
                client = c;
                break;
            }
        }
    }
    const QString name =
        client ? client->name
               : ComposerRules::trimNote(m_clientName ? m_clientName->text() : QString())
                     .value_or(QString());
    // Also stops for a selected client whose stored name is empty, which canCreate() doesn't look
    // at.
    if (name.isEmpty())
        return;
    const QString description = ComposerRules::trimNote(m_detail->text()).value_or(QString());
    if (m_editing) {
        saveEdit(client, name, description);
        return;
    }
    // createNew() takes a client by reference, so the optional must hold one before it is
    // dereferenced.
    if (!client)
        return;
    createNew(*client, description);
}

void MacInvoiceComposer::createNew(const Client& client, const QString& description)
{
    // Read once, so the invoice date, the due date, the update stamp and the template's next date
    // all start from the same moment.
    const Date now = m_stores.clock.now();
    const QString lineText =
        description.isEmpty() ? ComposersText::servicesRendered() : description;
    Invoice invoice;
    invoice.id = QUuid::createUuid();
    // Only a proposal: the store may assign another number, so the setting is advanced after the
    // invoice has been added.
    invoice.invoiceNumber = m_stores.settings.nextInvoiceNumber();
    invoice.clientId = client.id;
    invoice.clientName = client.name;
    invoice.lineItems = {InvoiceLineItem{QUuid::createUuid(), lineText, amount()}};
    invoice.status = Invoice::InvoiceStatus::draft;
    invoice.date = now;
    invoice.dueDate = dueFrom(now);
    invoice.paymentTerms = m_terms;
    invoice.project = m_project->selectedProject();
    invoice.updatedAt = now;
    // The store refuses what it cannot save; then nothing is announced.
    if (!m_stores.invoices.addInvoice(invoice))
        return;
    // The number the store gave it (a taken one moves on), and the next one after that.
    const int used = m_stores.invoices.invoice(invoice.id).value_or(invoice).invoiceNumber;
    // With the setting at 12 and a stored number of 15 the next one becomes 16; with 12 and 12 it
    // becomes 13. Taking the larger keeps the setting from moving backwards. A stored number at
    // the top of int's range leaves the setting alone.
    if (used < std::numeric_limits<int>::max())
        m_stores.settings.setNextInvoiceNumber(std::max(m_stores.settings.nextInvoiceNumber(), used)
                                               + 1);
    if (m_recurring) {
        // The invoice just added covers the present, so the template starts with the following
        // date. It gets its own id and line id, sharing none with the invoice.
        RecurringInvoice recurring;
        recurring.id = QUuid::createUuid();
        recurring.clientId = client.id;
        recurring.clientName = client.name;
        recurring.lineItems = {InvoiceLineItem{QUuid::createUuid(), lineText, amount()}};
        recurring.paymentTerms = m_terms;
        recurring.project = m_project->selectedProject();
        recurring.frequency = m_frequency;
        // nextDate() is not passed a frequency, so the template's own must be set before this
        // call.
        recurring.nextGenerateDate = recurring.nextDate(now, m_zone);
        recurring.isActive = true;
        recurring.autoSend = false;
        recurring.updatedAt = now;
        // A refusal is only logged. The invoice is already stored, so the creation still counts
        // and the form still closes through done.
        if (!m_stores.recurring.addTemplate(recurring))
            qWarning("The recurring template beside a new invoice was refused by its store");
    }
    // The kind is set before the tick, so anything reacting to the tick can read the right one.
    // Edits skip both. done comes last, as the composer may be closed in response.
    m_stores.router.setCelebrationKind(QString(MacComposer::invoice.toString()));
    m_stores.router.bumpCelebrationTick();
    emit done();
}

void MacInvoiceComposer::saveEdit(const std::optional<Client>& client, const QString& name,
                                  const QString& description)
{
    // Starts from a copy of the invoice the form was opened with, so everything the form doesn't
    // show, such as the number, status and date, carries over.
    Invoice invoice = *m_editing;
    // Without a matching client the link is cleared and the invoice keeps just the name.
    invoice.clientId = client ? std::optional<QUuid>(client->id) : std::nullopt;
    invoice.clientName = name;
    // The form is the first line; every other line stays as it was. A figure left as it was
    // filled keeps the stored value exactly.
    if (invoice.lineItems.isEmpty()) {
        invoice.lineItems = {InvoiceLineItem{QUuid::createUuid(), description, amount()}};
    } else {
        InvoiceLineItem& first = invoice.lineItems.first();
        first.amount = firstLineAmount();
        // The untrimmed text is compared, so a description nobody touched keeps even its outer
        // spaces. A cleared field stores an empty description; the default wording is used only
        // for new invoices.
        if (m_detail->text() != m_prefilledDetail)
            first.description = description;
    }
    invoice.paymentTerms = m_terms;
    invoice.project = m_project->selectedProject();
    // Counted from the invoice's own date, not from today: one dated 1 March and switched to net60
    // falls due on 30 April. Custom terms keep the stored due date.
    if (m_terms != Invoice::PaymentTerms::custom)
        invoice.dueDate = dueFrom(invoice.date);
    // On a refusal done isn't emitted, so the form stays open with its input.
    if (!m_stores.invoices.updateInvoice(invoice))
        return;
    emit done();
}
