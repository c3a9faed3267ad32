/*
 * Builds the sheet that adds or edits a client, and keeps the form's rules apart from its widgets
 * in ClientForm. The constructor lays out the rows, fills them when a client was given, and only
 * then connects the name field and takes the baseline for typed text, so filling the form does not
 * count as typing. Each change to the name re-checks whether Save is enabled. Saving checks the
 * rule once more, turns the field texts into a record, emits it and then accepts the dialog. The
 * small widgets above the sheet paint themselves and resolve their theme colours at each paint.
 */
#include "sections/MacClientsScreen.h"

#include "sections/SectionsText.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ClientForm {

// Moves two indexes inwards past blanks and copies what lies between. For a space, a tab, "Acme"
// and a space, start ends at 2 and end at 6, so four characters are kept. Text of blanks alone
// makes the indexes meet and gives an empty string.
QString trimSpacesAndTabs(const QString& text)
{
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// A name made only of spaces and tabs counts as empty, because it is judged after the same
// trimming that build() applies.
bool canSave(const QString& name)
{
    return !trimSpacesAndTabs(name).isEmpty();
}

// Starts from a fresh Client and takes only the id from the one being edited, so a field not
// assigned here keeps its default rather than its earlier value. The name is not checked: callers
// ask canSave() first.
Client build(const std::optional<Client>& editing, const Fields& fields, Date now)
{
    Client client;
    client.id = editing ? editing->id : QUuid::createUuid();
    client.name = trimSpacesAndTabs(fields.name);
    client.contactName = fields.contactName;
    client.email = fields.email;
    client.address = fields.address;
    client.website = fields.website;
    client.notes = fields.notes;
    client.updatedAt = now;
    return client;
}

} // namespace ClientForm

namespace {

// The form's own palette over the shared tokens.
ThemeColor formCard()
{
    return ThemeV2::ink().at(0.045);
}
ThemeColor formCardElevated()
{
    return ThemeV2::ink().at(0.06);
}
ThemeColor formBorder()
{
    return ThemeV2::ink().at(0.12);
}
ThemeColor formBorderSubtle()
{
    return ThemeV2::ink().at(0.08);
}
ThemeColor formTextSecondary()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor formTextTertiary()
{
    return ThemeV2::text3();
}
// A fixed colour rather than a ThemeColor, so it is the same in every appearance.
QColor formAccent()
{
    return QColor::fromRgbF(0.114f, 0.725f, 0.329f);
}

class FormHairline final : public QWidget
{
public:
    explicit FormHairline(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Half a logical pixel is one device pixel at a ratio of 2; the widget itself stays one
        // logical pixel high.
        p.fillRect(QRectF(0, 0, width(), 0.5), formBorderSubtle().resolved(this));
    }
};

class FormCloseButton final : public QAbstractButton
{
public:
    explicit FormCloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(formCardElevated().resolved(this));
        p.drawEllipse(QRectF(rect()));
        // The 10-point box with 6 on each side fills the 22-point button, which centres the cross.
        SymbolIcon::paint(p, QRectF(6, 6, 10, 10), u"xmark", formTextSecondary().resolved(this));
    }
};

class FormSaveButton final : public QAbstractButton
{
public:
    FormSaveButton(const QString& label, QWidget* parent)
        : QAbstractButton(parent)
    {
        ThemeV2::setPlainButtonText(this, label);
        setFont(ThemeV2::font(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The label is drawn centred, so the extra 40 leaves 20 at each end and the extra 16
        // leaves 8 above and below.
        return {metrics.horizontalAdvance(ThemeV2::plainButtonText(this)) + 40,
                metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = formAccent();
        // Only the fill fades when disabled; the label is black in both states.
        if (!isEnabled())
            fill.setAlphaF(0.3f);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(box, Qt::AlignCenter, ThemeV2::plainButtonText(this));
    }
};

// The colours are written into the text as fixed values, so the result is valid for one appearance
// and has to be made again when that changes.
QString inputSheet(const QWidget* widget)
{
    const QColor fill = formCard().resolved(widget);
    QColor edge = formBorder().resolved(widget);
    // Scales the alpha the border colour already has instead of replacing it.
    edge.setAlphaF(edge.alphaF() * 0.6f);
    const QColor text = ThemeV2::text1().resolved(widget);
    // HexArgb keeps the alpha in the colour names; the default format would drop it and make the
    // translucent fill and edge opaque.
    return u"background: %1; border: 0.5px solid %2; border-radius: 8px; padding: 10px; color: %3;"_s
        .arg(fill.name(QColor::HexArgb), edge.name(QColor::HexArgb), text.name(QColor::HexArgb));
}

} // namespace

// The client is copied, but the clock is kept by reference and must outlive the sheet.
MacClientFormSheet::MacClientFormSheet(const std::optional<Client>& client, const Clock& clock,
                                       DialogService& dialogs, QWidget* parent)
    : GuardedSheet(dialogs, parent)
    , m_client(client)
    , m_clock(clock)
    , m_name(new QLineEdit(this))
    , m_contactName(new QLineEdit(this))
    , m_email(new QLineEdit(this))
    , m_website(new QLineEdit(this))
    , m_address(new QLineEdit(this))
    , m_notes(new QPlainTextEdit(this))
    , m_save(new FormSaveButton(
          client ? SectionsText::saveChangesLabel() : SectionsText::addClientLabel(), this))
{
    setObjectName(u"clientFormSheet"_s);
    setWindowTitle(client ? SectionsText::editClientTitle() : SectionsText::newClientTitle());
    setWindowModality(Qt::WindowModal);
    setFixedWidth(440);
    ThemeV2::followAppearance(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(20, 20, 20, 20);
    auto* title =
        new QLabel(client ? SectionsText::editClientTitle() : SectionsText::newClientTitle(), this);
    title->setObjectName(u"titleLabel"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeV2::font(14, QFont::DemiBold));
    ThemeV2::bindForeground(title, ThemeV2::text1());
    titleBar->addWidget(title);
    titleBar->addStretch(1);
    auto* close = new FormCloseButton(this);
    close->setObjectName(u"closeButton"_s);
    close->setToolTip(u"Close"_s);
    // The button has no text of its own, so assistive tools need this name.
    close->setAccessibleName(close->toolTip());
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    titleBar->addWidget(close);
    column->addLayout(titleBar);
    column->addWidget(new FormHairline(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBar::attach(scroll);
    auto* form = new QWidget(scroll);
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(14);
    // Adds a caption above its control and moves the control from the sheet into the scrolled
    // form.
    auto addRow = [&](const QString& label, QWidget* control, const QString& objectName) {
        auto* row = new QVBoxLayout;
        row->setSpacing(7);
        auto* caption = new QLabel(label, form);
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(ThemeV2::font(11, QFont::Medium));
        ThemeV2::bindForeground(caption, formTextTertiary());
        row->addWidget(caption);
        // The caption names the field for assistive tools.
        caption->setBuddy(control);
        control->setObjectName(objectName);
        control->setFont(ThemeV2::font(13));
        control->setParent(form);
        // Only the line edits get this minimum. On the notes box it would loosen the fixed height
        // of 80 set earlier to a range of 40 to 80.
        if (qobject_cast<QLineEdit*>(control))
            control->setMinimumHeight(40);
        row->addWidget(control);
        rows->addLayout(row);
    };
    m_name->setPlaceholderText(u"e.g. Client business name"_s);
    m_contactName->setPlaceholderText(u"e.g. Main contact's name"_s);
    m_email->setPlaceholderText(u"e.g. hello@example.co.uk"_s);
    m_website->setPlaceholderText(u"e.g. example.co.uk"_s);
    m_address->setPlaceholderText(u"e.g. Street, town, postcode"_s);
    m_notes->setFixedHeight(80);
    // Tab leaves the notes for the next control instead of typing a tab character.
    m_notes->setTabChangesFocus(true);
    OverlayScrollBar::attach(m_notes);
    addRow(u"Company / Client Name *"_s, m_name, u"nameLineEdit"_s);
    addRow(u"Contact Name"_s, m_contactName, u"contactNameLineEdit"_s);
    addRow(u"Email"_s, m_email, u"emailLineEdit"_s);
    addRow(u"Website"_s, m_website, u"websiteLineEdit"_s);
    addRow(u"Address"_s, m_address, u"addressLineEdit"_s);
    addRow(u"Notes"_s, m_notes, u"notesPlainTextEdit"_s);
    // All the rows are in by now, so the size hint read below counts them.
    scroll->setWidget(form);
    // setWidget turns the fill on; the sheet paints its own background.
    form->setAutoFillBackground(false);
    // The height follows the form, within what a laptop screen holds.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), 640));
    // The stretch gives spare height to the form, while the title bar and footer keep theirs.
    column->addWidget(scroll, 1);
    column->addWidget(new FormHairline(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    footer->addStretch(1);
    m_save->setObjectName(u"saveButton"_s);
    footer->addWidget(m_save);
    column->addLayout(footer);

    auto applyTheme = [this] {
        const QString sheet = inputSheet(this);
        for (QWidget* input : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_contactName),
                               static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_website),
                               static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_notes)})
            input->setStyleSheet(sheet);
        update();
    };
    applyTheme();
    // With the sheet as context object, the connection ends when the sheet is destroyed.
    connect(&MacAppearance::shared(), &MacAppearance::changed, this, applyTheme);

    if (m_client) {
        m_name->setText(m_client->name);
        m_contactName->setText(m_client->contactName);
        m_email->setText(m_client->email);
        m_website->setText(m_client->website);
        m_address->setText(m_client->address);
        m_notes->setPlainText(m_client->notes);
    }
    // Connected after the fill, so one explicit refresh below sets the first state: a new form
    // starts with Save disabled.
    connect(m_name, &QLineEdit::textChanged, this, &MacClientFormSheet::refreshSaveButton);
    connect(m_save, &QAbstractButton::clicked, this, &MacClientFormSheet::save);
    refreshSaveButton();
    // The width is fixed at 440, so only the height adapts.
    adjustSize();
    // Must stay after the fill: hasUnsavedWork() compares with this baseline, and text set later
    // would count as typed.
    m_typed.take(this);
}

MacClientFormSheet::~MacClientFormSheet() = default;

bool MacClientFormSheet::canSave() const
{
    return ClientForm::canSave(m_name->text());
}

// The values are matched to Fields by position and all are strings, so a changed order in either
// place would still compile and put texts in the wrong fields.
ClientForm::Fields MacClientFormSheet::fields() const
{
    return {m_name->text(),    m_contactName->text(), m_email->text(),
            m_website->text(), m_address->text(),     m_notes->toPlainText()};
}

void MacClientFormSheet::refreshSaveButton()
{
    m_save->setEnabled(canSave());
    m_save->update();
}

// Checks the name itself, so the rule does not rest on the button's state alone.
void MacClientFormSheet::save()
{
    if (!canSave())
        return;
    // The clock is read here, so the record carries the time of saving, not of opening.
    const Client client = ClientForm::build(m_client, fields(), m_clock.now());
    // Emitted before accept(), so directly connected receivers have the record before the sheet
    // closes.
    Q_EMIT saved(client);
    accept();
}

// Fills the whole sheet; the form and its viewport have their own fill turned off, so this colour
// shows behind the rows.
void MacClientFormSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::sheet().resolved(this));
}
