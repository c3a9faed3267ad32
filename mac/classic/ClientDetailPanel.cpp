/*
 * Shows one client in a scrolling column and passes what the user does there to the model or to
 * the panel's owner. refresh() takes a snapshot from the model, discards the previous header,
 * figures and lists, and builds new ones into m_dynamic. The notes editor and the delete button
 * are made once in the constructor and survive each refresh, which protects the text being typed.
 * Notes go to the model on every change, and a click on a row opens its record through the model.
 * Edit requests and links leave as signals, and deletion goes through a confirmation first.
 */
#include "classic/ClientDetailPanel.h"

#include "classic/ClassicClientsModel.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "models/EnumTable.h"
#include "ui/DialogService.h"
#include "ui/SymbolButton.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Upper limit of the content column in pixels; narrower panels use the width they have.
constexpr int maxColumnWidth = 740;

// A record row of a section card: the whole row is one button that opens the record.
class RecordRow final : public QAbstractButton
{
public:
    // The name is for assistive tools only: what is seen in the row are the widgets put in through
    // add().
    explicit RecordRow(const QString& name, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_row(new QHBoxLayout(this))
    {
        m_row->setContentsMargins(0, 7, 0, 7);
        m_row->setSpacing(10);
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        ThemeV2::activateOnEnter(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Appends a widget from left to right; the layout makes it a child of the row. Children let
    // mouse events through, so a press anywhere, on a text or a badge too, counts as a press on
    // the row.
    void add(QWidget* widget, int stretch = 0)
    {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(widget, stretch);
    }
    void addStretch() { m_row->addStretch(1); }
    // Both hints come from the layout, so the row's height follows its tallest child plus the
    // margins: a child 30 high gives a row of 44.
    QSize sizeHint() const override { return m_row->sizeHint(); }
    QSize minimumSizeHint() const override { return m_row->minimumSize(); }

protected:
    // The children draw the content, so nothing but the focus ring is left to paint here.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ThemeV2::paintFocusRing(painter, QRectF(rect()), 6, this);
    }

private:
    QHBoxLayout* m_row;
};

// The open circle of a task row.
class TaskCircle final : public QWidget
{
public:
    explicit TaskCircle(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ClassicTheme::border().resolved(this), 1.5));
        // Half the pen width on each side keeps the stroke inside the widget: the path is 10.5
        // across, and with the pen of 1.5 the circle fills the 12 pixels exactly.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

// The status badge of an invoice row.
class StatusBadge final : public QWidget
{
public:
    // Text, colours and size are settled here for good; a changed status gets a new badge through
    // the panel's refresh().
    StatusBadge(Invoice::InvoiceStatus status, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(rawValue(status))
    {
        using S = Invoice::InvoiceStatus;
        // The four statuses are listed without a default, so the compiler can warn when a new one
        // lacks its colours.
        switch (status) {
        case S::paid:
            m_color = ClassicTheme::accentText();
            m_fill = ClassicTheme::accent().at(0.1);
            break;
        case S::sent:
            m_color = ClassicTheme::blue();
            m_fill = ClassicTheme::blue().at(0.1);
            break;
        case S::draft:
            m_color = ClassicTheme::textTertiary();
            m_fill = ClassicTheme::cardElevated();
            break;
        case S::overdue:
            m_color = ClassicTheme::destructiveText();
            m_fill = ClassicTheme::destructive().at(0.1);
            break;
        }
        // Has to come before the measuring below, which reads the widget's font.
        setFont(ThemeV2::font(9, QFont::DemiBold));
        const QFontMetrics metrics(font());
        // Leaves 6 pixels on either side of the text and 2 above and below: a text of 40 by 11
        // makes a badge of 52 by 15.
        setFixedSize(metrics.horizontalAdvance(m_text) + 12, metrics.height() + 4);
        setAccessibleName(m_text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill.resolved(this));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        painter.setPen(m_color.resolved(this));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    ThemeColor m_color;
    ThemeColor m_fill;
};

// A thin rule between rows.
class Rule final : public QWidget
{
public:
    explicit Rule(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // Takes a full pixel of layout height, while paintEvent() fills only the hairline at the
        // top of it.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), ThemeV2::hairlineWidth(this)),
                         ClassicTheme::borderSubtle().resolved(this));
    }
};

QWidget* symbolView(const QString& symbol, qreal points, const ThemeColor& color, QWidget* parent)
{
    return new SymbolView(symbol, points, color, parent);
}

// Empties a layout and the layouts nested in it, but keeps the given layout itself for reuse.
// takeAt() hands over each item and returns null once nothing is left, which ends the loop.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting an item does not delete its widget. The widget goes later, from the event loop,
        // because a refresh may be running inside a signal of the very button being removed.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* child = item->layout())
            clearLayout(child);
        // A nested layout is its own item, so this frees it too, after the call above has emptied
        // it.
        delete item;
    }
}

} // namespace

// Builds the lasting frame of the panel and ends with a first refresh(). The model and the dialog
// service are kept as references, so both must outlive the panel. The layout and the editor start
// without a parent and get their owner once they are added below.
ClientDetailPanel::ClientDetailPanel(ClassicClientsModel& model, DialogService& dialogs,
                                     QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_dialogs(dialogs)
    , m_dynamic(new QVBoxLayout)
    , m_notesCard(nullptr)
    , m_notes(new QPlainTextEdit)
{
    setObjectName(u"clientDetailPanel"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Together with the page's own setting this lets the screen's background show through the
    // scroll area.
    viewport()->setAutoFillBackground(false);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 40);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maxColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(22);
    m_dynamic->setSpacing(22);
    m_dynamic->setContentsMargins(0, 0, 0, 0);
    // Sits above the notes, so everything refresh() builds appears between the top of the column
    // and the notes card.
    stack->addLayout(m_dynamic);

    m_notes->setObjectName(u"notesPlainTextEdit"_s);
    m_notes->setAccessibleName(ClassicText::notesTitle());
    m_notes->setFont(ThemeV2::font(13));
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setMinimumHeight(80);
    m_notes->viewport()->setAutoFillBackground(false);
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the editor.
    m_notes->setTabChangesFocus(true);
    // Empty notes take the fainter colour, written ones the secondary text colour; refresh()
    // repeats the same choice.
    const auto colourNotes = [this] {
        ThemeV2::bindForeground(m_notes, m_notes->toPlainText().isEmpty()
                                             ? ClassicTheme::textTertiary()
                                             : ClassicTheme::textSecondary());
    };
    // Runs on each change of the text, so the model always has the latest notes and no save step
    // is needed. refresh() blocks this signal while it loads a client, because loading is not an
    // edit.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this, colourNotes] {
        colourNotes();
        m_model.setNotes(m_notes->toPlainText());
    });
    // No change has been signalled yet, so the first colour is set by hand.
    colourNotes();
    // The card takes over the editor. refresh() never rebuilds this card, so cursor, selection and
    // undo history stay as they are.
    m_notesCard = buildSectionCard(ClassicText::notesTitle(), u"note.text"_s, m_notes);
    stack->addWidget(m_notesCard);

    auto* danger = new QHBoxLayout;
    danger->addStretch(1);
    ClassicChipButton::Look look;
    look.symbol = u"trash"_s;
    // One red at three strengths, for text, fill and outline, keeps the button quiet until it is
    // needed.
    look.foreground = ClassicTheme::destructive().at(0.7);
    look.fill = ClassicTheme::destructive().at(0.06);
    look.outline = ClassicTheme::destructive().at(0.15);
    look.horizontalInset = 14;
    look.verticalInset = 7;
    auto* remove = new ClassicChipButton(ClassicText::deleteClientLabel(), look, column);
    remove->setObjectName(u"deleteClientButton"_s);
    connect(remove, &QAbstractButton::clicked, this, &ClientDetailPanel::askToDelete);
    danger->addWidget(remove);
    stack->addLayout(danger);
    stack->addStretch(1);

    // The column takes the width first, up to its maximum, and the two springs share the rest,
    // which centres it: a page 1000 wide leaves 130 on each side.
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    setWidget(page);
    // setWidget() turns the page's background on; the screen paints the one behind it.
    page->setAutoFillBackground(false);
    // Comes last because it uses the editor and the notes card created above.
    refresh();
}

ClientDetailPanel::~ClientDetailPanel() = default;

// Replaces everything in m_dynamic with widgets built from a fresh snapshot. The snapshot is local
// to this call, so the builders must copy whatever a click handler needs later. Without a selected
// client the dynamic part stays empty.
void ClientDetailPanel::refresh()
{
    const std::optional<ClassicClientDetail> detail = m_model.detail();
    clearLayout(m_dynamic);
    if (!detail)
        return;
    // The notes are loaded only when another client comes into view. Setting the text on every
    // refresh would throw the cursor back to the start while the user is typing.
    if (m_shownId != detail->client.id) {
        m_shownId = detail->client.id;
        // Keeps the loading from being written back to the model as if it were an edit. The
        // blocked signal also skips the recolouring, so that is done by hand below.
        const QSignalBlocker blocker(m_notes);
        m_notes->setPlainText(detail->client.notes);
        ThemeV2::bindForeground(m_notes, detail->client.notes.isEmpty()
                                             ? ClassicTheme::textTertiary()
                                             : ClassicTheme::textSecondary());
    }
    QWidget* column = m_notesCard->parentWidget();
    m_dynamic->addWidget(buildHeader(*detail));
    m_dynamic->addWidget(buildFinanceRow(*detail));
    // The row is null when the client has neither a last contact nor an address.
    if (QWidget* meta = buildMetaRow(*detail))
        m_dynamic->addWidget(meta);
    // An empty list gets no card, so the list builders are called with at least one record.
    if (!detail->openTasks.isEmpty())
        m_dynamic->addWidget(buildSectionCard(ClassicText::openTasksTitle(), u"checkmark.square"_s,
                                              buildTasks(*detail)));
    if (!detail->recentInvoices.isEmpty())
        m_dynamic->addWidget(buildSectionCard(ClassicText::invoicesTitle(),
                                              u"sterlingsign.circle"_s, buildInvoices(*detail)));
    if (!detail->recentDocuments.isEmpty())
        m_dynamic->addWidget(buildSectionCard(ClassicText::documentsTitle(), u"doc.text"_s,
                                              buildDocuments(*detail)));
    Q_UNUSED(column);
}

// Lays out the avatar, a column of texts and the edit button. The texts take all spare width,
// which keeps the edit button at the right edge. Contact name, email and website each appear only
// when filled in.
QWidget* ClientDetailPanel::buildHeader(const ClassicClientDetail& detail)
{
    const Client& client = detail.client;
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* avatar = new ClassicAvatar(56, 22, QFont::Bold, header);
    avatar->setInitial(ClassicClientsModel::initialOf(client.name));
    avatar->setObjectName(u"clientAvatar"_s);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name =
        new ClassicElidedLabel(client.name, 20, QFont::Bold, ClassicTheme::textPrimary(), header);
    name->setObjectName(u"clientNameLabel"_s);
    texts->addWidget(name);
    if (!client.contactName.isEmpty())
        texts->addWidget(new ClassicElidedLabel(client.contactName, 13, QFont::Normal,
                                                ClassicTheme::textSecondary(), header));
    // The row of links is made when either link exists, so a client without both leaves no empty
    // gap.
    if (!client.email.isEmpty() || !client.website.isEmpty()) {
        auto* links = new QHBoxLayout;
        links->setSpacing(10);
        if (!client.email.isEmpty()) {
            ClassicChipButton::Look look;
            look.symbol = u"envelope"_s;
            look.symbolPoints = 10;
            look.textPoints = 11;
            look.weight = QFont::Normal;
            look.spacing = 4;
            look.foreground = ClassicTheme::accentText(0.9);
            auto* mail = new ClassicChipButton(client.email, look, header);
            mail->setObjectName(u"emailButton"_s);
            // An address that yields no URL is still shown, but its button is disabled and left
            // unconnected, so *url is never read without a value.
            const std::optional<QUrl> url = ClassicClientsModel::mailUrl(client.email);
            mail->setEnabled(url.has_value());
            // The URL is captured by value, because the local one is gone by the time of a click.
            // The connection ends when the next refresh deletes the button.
            if (url)
                connect(mail, &QAbstractButton::clicked, this,
                        [this, url] { Q_EMIT urlRequested(*url); });
            links->addWidget(mail);
        }
        if (!client.website.isEmpty()) {
            ClassicChipButton::Look look;
            look.symbol = u"globe"_s;
            look.symbolPoints = 10;
            look.textPoints = 11;
            look.weight = QFont::Normal;
            look.spacing = 4;
            look.foreground = ClassicTheme::textTertiary();
            auto* site = new ClassicChipButton(client.website, look, header);
            site->setObjectName(u"websiteButton"_s);
            // Loosens the chip's fixed width: a long website may shrink to 40 pixels and be
            // elided, while the email keeps its full width.
            site->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            site->setMinimumWidth(40);
            const std::optional<QUrl> url = ClassicClientsModel::websiteUrl(client.website);
            site->setEnabled(url.has_value());
            if (url)
                connect(site, &QAbstractButton::clicked, this,
                        [this, url] { Q_EMIT urlRequested(*url); });
            links->addWidget(site);
        }
        // Keeps both links together at the left.
        links->addStretch(1);
        texts->addLayout(links);
    }
    row->addLayout(texts, 1);

    ClassicChipButton::Look look;
    look.symbol = u"pencil"_s;
    look.foreground = ClassicTheme::textSecondary();
    look.fill = ClassicTheme::card();
    // Half the border's strength, the same faint outline ClassicCard paints.
    look.outline = ClassicTheme::border().at(0.5);
    look.horizontalInset = 12;
    look.verticalInset = 7;
    auto* edit = new ClassicChipButton(ClassicText::editLabel(), look, header);
    edit->setObjectName(u"editClientButton"_s);
    // Passes the click straight on as the panel's own signal; the panel does no editing itself.
    connect(edit, &QAbstractButton::clicked, this, &ClientDetailPanel::editRequested);
    row->addWidget(edit, 0, Qt::AlignVCenter);
    return header;
}

// Shows four figures as cards of equal width. The card colour tints the value and, weaker, its
// symbol. Outstanding and overdue use their warning colours only above zero, so an overdue total
// of 0 appears in the faint text colour instead of red.
QWidget* ClientDetailPanel::buildFinanceRow(const ClassicClientDetail& detail)
{
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Lets one loop build all four cards, so they cannot drift apart in layout.
    struct Card
    {
        QString label;
        QString symbol;
        QString value;
        ThemeColor color;
    };
    const Card cards[] = {
        {ClassicText::totalPaidLabel(), u"checkmark.circle"_s, m_model.formatted(detail.totalPaid),
         ClassicTheme::accentText()},
        {ClassicText::outstandingLabel(), u"clock"_s, m_model.formatted(detail.totalOutstanding),
         detail.totalOutstanding > 0 ? ClassicTheme::orange().at(0.9)
                                     : ClassicTheme::textTertiary()},
        {ClassicText::overdueLabel(), u"exclamationmark.triangle"_s,
         m_model.formatted(detail.totalOverdue),
         detail.totalOverdue > 0 ? ClassicTheme::destructiveText() : ClassicTheme::textTertiary()},
        {ClassicText::invoicesLabel(), u"doc.text"_s, QString::number(detail.invoiceCount),
         ClassicTheme::textSecondary()},
    };
    for (const Card& card : cards) {
        auto* frame = new ClassicCard(10, 0, rowWidget);
        // The constructor takes a single inset for all sides; these cards need 14 across and 12
        // down, so they pass 0 and set their margins here.
        frame->body()->setContentsMargins(14, 12, 14, 12);
        frame->body()->setSpacing(5);
        auto* caption = new QHBoxLayout;
        caption->setSpacing(4);
        caption->addWidget(symbolView(card.symbol, 9, card.color.at(0.7), frame));
        caption->addWidget(
            classicLabel(card.label, 10, QFont::Medium, ClassicTheme::textTertiary(), frame));
        caption->addStretch(1);
        frame->body()->addLayout(caption);
        auto* value = new ClassicElidedLabel(card.value, 16, QFont::DemiBold, card.color, frame);
        frame->body()->addWidget(value);
        // Joins caption and figure, so that assistive tools read a card as one statement.
        frame->setAccessibleName(card.label + u": "_s + card.value);
        // Equal stretch shares out the width: in the full column, 740 less 64 of margins and 30 of
        // gaps, each card has about 161 pixels.
        row->addWidget(frame, 1);
    }
    return rowWidget;
}

// Builds up to two pills, the last contact and the address, each only when its value exists.
// Returns null when both are missing, which the caller must check for.
QWidget* ClientDetailPanel::buildMetaRow(const ClassicClientDetail& detail)
{
    if (!detail.lastContact && detail.client.address.isEmpty())
        return nullptr;
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (detail.lastContact) {
        auto* pill = new ClassicCard(8, 0, rowWidget);
        pill->body()->setContentsMargins(12, 10, 12, 10);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(
            symbolView(u"clock.arrow.circlepath"_s, 11, ClassicTheme::textTertiary(), pill));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(classicLabel(ClassicText::lastContactLabel(), 10, QFont::Normal,
                                      ClassicTheme::textTertiary(), pill));
        // Reading the optional is covered by the test around this block.
        auto* when = classicLabel(m_model.relativeText(*detail.lastContact), 12, QFont::Medium,
                                  ClassicTheme::textSecondary(), pill);
        when->setObjectName(u"lastContactLabel"_s);
        texts->addWidget(when);
        line->addLayout(texts);
        pill->body()->addLayout(line);
        row->addWidget(pill);
    }
    if (!detail.client.address.isEmpty()) {
        auto* pill = new ClassicCard(8, 0, rowWidget);
        pill->body()->setContentsMargins(12, 10, 12, 10);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(symbolView(u"mappin"_s, 11, ClassicTheme::textTertiary(), pill));
        // The address may be longer than the row, so it uses the eliding label and gets the pill's
        // spare width.
        line->addWidget(new ClassicElidedLabel(detail.client.address, 12, QFont::Normal,
                                               ClassicTheme::textSecondary(), pill),
                        1);
        pill->body()->addLayout(line);
        row->addWidget(pill, 0);
    }
    // Takes the remaining width, so the pills stay at the left.
    row->addStretch(1);
    return rowWidget;
}

// Wraps a content widget in a titled card and takes ownership of it. The card comes back without a
// parent; the caller must add it to a layout, which then gives it one.
QWidget* ClientDetailPanel::buildSectionCard(const QString& title, const QString& symbol,
                                             QWidget* content)
{
    auto* card = new ClassicCard(10, 14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(symbolView(symbol, 10, ClassicTheme::textTertiary(), card));
    auto* label = new QLabel(title, card);
    // The same plain-text rule as in classicLabel(), which is not used here because the title
    // needs a tracked font.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::trackedFont(11, QFont::DemiBold, 0.3));
    ThemeV2::bindForeground(label, ClassicTheme::textTertiary());
    titleRow->addWidget(label);
    titleRow->addStretch(1);
    card->body()->addLayout(titleRow);
    card->body()->addSpacing(10);
    // The content arrives without a parent, so from here on it lives and dies with the card.
    content->setParent(card);
    card->body()->addWidget(content);
    card->setAccessibleName(title);
    return card;
}

// Builds one clickable row for each open task, in the order of the snapshot and up to the model's
// shownTasks limit.
QWidget* ClientDetailPanel::buildTasks(const ClassicClientDetail& detail)
{
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // A list shorter than the limit is shown whole. The type is named because std::min() needs
    // both arguments to have the same one.
    const qsizetype count =
        std::min<qsizetype>(detail.openTasks.size(), ClassicClientsModel::shownTasks);
    for (qsizetype i = 0; i < count; ++i) {
        const FreelanceTask& task = detail.openTasks.at(i);
        auto* row = new RecordRow(task.title, list);
        row->setObjectName(u"taskRow"_s);
        row->add(new TaskCircle(row));
        row->add(
            new ClassicElidedLabel(task.title, 12, QFont::Normal, ClassicTheme::textPrimary(), row),
            1);
        // Tasks without a due date leave the right end of the row free.
        if (task.dueDate)
            row->add(classicLabel(m_model.shortDate(*task.dueDate), 11, QFont::Normal,
                                  ClassicTheme::textTertiary(), row));
        // Copied because the task belongs to a snapshot that is gone once refresh() returns; the
        // click comes later.
        const QUuid id = task.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_model.openTask(id); });
        rows->addWidget(row);
        // Rules go between rows only: three rows get two, a single row gets none.
        if (i < count - 1)
            rows->addWidget(new Rule(list));
    }
    return list;
}

// Builds a row for each invoice in the snapshot, with title over date at the left and amount and
// badge at the right. There is no limit here, so the length of the list is decided by the model.
QWidget* ClientDetailPanel::buildInvoices(const ClassicClientDetail& detail)
{
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const qsizetype count = detail.recentInvoices.size();
    for (qsizetype i = 0; i < count; ++i) {
        const Invoice& invoice = detail.recentInvoices.at(i);
        const QString title = ClassicClientsModel::invoiceTitle(invoice);
        // An invoice without a title is announced by its number, so the row still has an
        // accessible name.
        auto* row = new RecordRow(
            title.isEmpty() ? ClassicText::invoiceTitle(invoice.invoiceNumber) : title, list);
        row->setObjectName(u"invoiceRow"_s);
        auto* texts = new QWidget(row);
        auto* column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(
            new ClassicElidedLabel(title, 12, QFont::Medium, ClassicTheme::textPrimary(), texts));
        column->addWidget(classicLabel(m_model.shortDate(invoice.date), 10, QFont::Normal,
                                       ClassicTheme::textTertiary(), texts));
        // The stretch pushes amount and badge to the right edge and leaves the title whatever
        // width remains.
        row->add(texts, 1);
        // Green marks the amounts already paid; the other statuses keep the primary text colour
        // and differ by their badge.
        const bool paid = invoice.status == Invoice::InvoiceStatus::paid;
        row->add(classicLabel(m_model.formatted(invoice.amount()), 12, QFont::DemiBold,
                              paid ? ClassicTheme::accentText() : ClassicTheme::textPrimary(),
                              row));
        row->add(new StatusBadge(invoice.status, row));
        const QUuid id = invoice.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_model.openInvoice(id); });
        rows->addWidget(row);
        if (i < count - 1)
            rows->addWidget(new Rule(list));
    }
    return list;
}

// Builds a row for each document in the snapshot: a symbol chosen by type, the title over the
// project, and the time of the last update.
QWidget* ClientDetailPanel::buildDocuments(const ClassicClientDetail& detail)
{
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const qsizetype count = detail.recentDocuments.size();
    for (qsizetype i = 0; i < count; ++i) {
        const StudioDocument& document = detail.recentDocuments.at(i);
        auto* row = new RecordRow(document.title, list);
        row->setObjectName(u"documentRow"_s);
        // A slot of fixed width with the symbol centred in it, so the titles line up even when
        // symbols differ in width.
        auto* symbol = new QWidget(row);
        symbol->setFixedWidth(20);
        auto* symbolBox = new QHBoxLayout(symbol);
        symbolBox->setContentsMargins(0, 0, 0, 0);
        symbolBox->addWidget(symbolView(ClassicClientsModel::documentSymbol(document.type), 11,
                                        ClassicTheme::accent().at(0.8), symbol),
                             0, Qt::AlignCenter);
        row->add(symbol);
        auto* texts = new QWidget(row);
        auto* column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        column->addWidget(new ClassicElidedLabel(document.title, 12, QFont::Medium,
                                                 ClassicTheme::textPrimary(), texts));
        // Without a project the title stands alone, and the row is lower than its neighbours.
        if (document.project)
            column->addWidget(classicLabel(*document.project, 10, QFont::Normal,
                                           ClassicTheme::textTertiary(), texts));
        row->add(texts, 1);
        row->add(classicLabel(m_model.relativeText(document.updatedAt), 10, QFont::Normal,
                              ClassicTheme::textTertiary(), row));
        // The handler keeps only the id, as the rows for tasks and invoices do, and the model
        // looks the document up when it is clicked.
        const QUuid id = document.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_model.openDocument(id); });
        rows->addWidget(row);
        if (i < count - 1)
            rows->addWidget(new Rule(list));
    }
    return list;
}

// Asks before deleting. The snapshot is read anew, so the dialog names the client selected at the
// moment of the click; with none selected no dialog opens.
void ClientDetailPanel::askToDelete()
{
    const std::optional<ClassicClientDetail> detail = m_model.detail();
    if (!detail)
        return;
    ConfirmRequest request;
    request.title = ClassicText::deleteClientTitle(detail->client.name);
    request.text = ClassicText::deleteClientMessage();
    request.confirmLabel = ClassicText::deleteClientLabel();
    request.cancelLabel = ClassicText::cancelLabel();
    request.destructive = true;
    // Remembers which client the question was about, since the answer arrives in a callback.
    const QUuid id = detail->client.id;
    m_dialogs.confirm(window(), request, this, [this, id](bool confirmed) {
        // deleteSelected() acts on whatever is selected when the answer comes, so the selection is
        // compared with the remembered id first. If the user was asked about one client and
        // another is selected by then, confirming deletes nothing.
        const std::optional<Client> shown = m_model.selectedClient();
        if (confirmed && shown && shown->id == id)
            m_model.deleteSelected();
    });
}
