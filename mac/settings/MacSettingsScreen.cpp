/*
 * Builds the settings page as one scrolled column of cards and keeps it in step with the settings
 * store, the session, the account deletion, the appearance and the update checker. The constructor
 * runs one build method per card, connects the change signals to the refresh methods, then calls
 * these once to fill in the values. Edits travel the other way: typed text goes to the store at
 * once, the next invoice number when its edit ends, the accent colour to the preferences. The
 * refresh methods use widgets the build methods create, so building must come first. Signing out
 * and deleting the account ask about unsaved work before they go on.
 */
#include "settings/MacSettingsScreen.h"

#include "backend/AuthStore.h"
#include "backend/SyncOutbox.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "settings/MacAccountDeletion.h"
#include "settings/MacUpdateChecker.h"
#include "settings/SettingsText.h"
#include "settings/SettingsWidgets.h"
#include "settings/SignOutFlow.h"
#include "ui/DialogService.h"
#include "ui/MacThemeV2.h"
#include "ui/PrefilledField.h"
#include "ui/UnsavedWork.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Text = SettingsStore::Text;

namespace {

// A fixed pill of text: drawn like a plate button, read by assistive tools as text.
class FixedPill final : public QWidget
{
public:
    // The size is worked out once, from the text in the look's font plus the padding. With a
    // padding of 10, 5, 10, 5 the pill is 20 wider than its text and 10 higher than a line of the
    // font. The font must be set before it is measured.
    FixedPill(const QString& text, const PlateButton::Look& look, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_look(look)
    {
        // The text is painted, not held by a label, so without this name assistive tools would
        // have nothing to read.
        setAccessibleName(text);
        setFont(ThemeV2::font(look.points, look.weight));
        const QFontMetrics metrics(font());
        setFixedSize(metrics.horizontalAdvance(text) + look.padding.left() + look.padding.right(),
                     metrics.height() + look.padding.top() + look.padding.bottom());
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // A negative radius asks for a full capsule: half the height, so a pill 24 high gets
        // corners of 12.
        const qreal radius = m_look.radius < 0 ? box.height() / 2 : m_look.radius;
        QPainterPath plate;
        plate.addRoundedRect(box, radius, radius);
        // Colours are resolved while painting, not stored, so a repaint picks up the appearance of
        // that moment.
        p.fillPath(plate, m_look.fill.resolved(this));
        p.setPen(m_look.text.resolved(this));
        p.setFont(font());
        p.drawText(box, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    PlateButton::Look m_look;
};

// The accent colour of an invoice swatch: the three low bytes of the hexadecimal text.
QColor swatchColor(QStringView hex)
{
    // Blanks around the text and one leading # are dropped, since the number parser accepts
    // neither the sign nor a colour name.
    QStringView digits = hex.trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    bool ok = false;
    // "#2F6BFF" is read as 0x2F6BFF, which the shifts below split into red 47, green 107 and blue
    // 255. Text that is empty, not hexadecimal or too large for the type clears ok and gives
    // black.
    const uint value = digits.toString().toUInt(&ok, 16);
    return ok ? QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff)
              : QColor(Qt::black);
}

// A round colour button that never changes its own check mark. A click only reports itself; the
// screen stores the colour and refreshChoices() then sets the mark on every swatch, so the marks
// always follow the stored value.
class SwatchButton final : public QAbstractButton
{
public:
    SwatchButton(const QString& name, const QString& hex, QWidget* parent)
        : QAbstractButton(parent)
        , m_hex(hex)
    {
        setToolTip(name);
        setAccessibleName(name);
        setCheckable(true);
        // The swatches do not exclude each other, so all of them can be unchecked when the stored
        // colour is not one of the list.
        setAutoExclusive(false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(30, 30);
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
    }
    QString hex() const { return m_hex; }

protected:
    // Left empty so a click does not toggle the button. The default would flip the state, and
    // clicking the chosen swatch would take its mark away.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A disc of 26 centred in the 30 wide button leaves 2 on each side, room for the focus
        // ring outside the colour.
        const QRectF circle(2, 2, 26, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(swatchColor(m_hex));
        p.drawEllipse(circle);
        p.setBrush(Qt::NoBrush);
        if (isChecked()) {
            p.setPen(QPen(ThemeV2::ink().resolved(this), 2));
            // The pen is 2 wide and centred on its path, so moving the path in by 1 keeps the ring
            // inside the disc's edge.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
            QPainterPath tick;
            // The disc's centre is (15, 15), so the tick runs from (11, 15) down to (13.8, 17.8)
            // and up to (19, 12).
            tick.moveTo(circle.center() + QPointF(-4, 0));
            tick.lineTo(circle.center() + QPointF(-1.2, 2.8));
            tick.lineTo(circle.center() + QPointF(4, -3));
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tick);
        } else {
            p.setPen(QPen(ThemeV2::ink().at(0.15).resolved(this), 0.5));
            p.drawEllipse(circle);
        }
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, QRectF(rect()), 15, this);
    }

private:
    QString m_hex;
};

// The Account card's divider: the border colour at half strength.
class Rule final : public QWidget
{
public:
    explicit Rule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), SettingsPalette::border().at(0.5).resolved(this));
    }
};

// Both states share the size of type and the padding; only the weight and the colours tell the
// chosen chip apart. refreshChoices() gives each chip a fresh look from here rather than changing
// the old one.
PlateButton::Look chipLook(bool selected)
{
    PlateButton::Look look;
    look.points = 11;
    look.weight = selected ? QFont::DemiBold : QFont::Normal;
    look.text = selected ? ThemeV2::black() : SettingsPalette::textSecondary();
    look.fill = selected ? SettingsPalette::accent() : SettingsPalette::cardElevated();
    look.padding = {12, 5, 12, 5};
    return look;
}

// Shared by the currency pill and the button for a new release. It returns a copy, so the pill can
// narrow its padding without changing the button.
PlateButton::Look accentCapsule()
{
    PlateButton::Look look;
    look.points = 11;
    look.weight = QFont::DemiBold;
    look.text = ThemeV2::black();
    look.fill = SettingsPalette::accent();
    look.padding = {12, 5, 12, 5};
    return look;
}

} // namespace

// The list is made on the first call and kept, so the reference stays valid for the life of the
// program. The names become tooltips and object names such as swatch_Blue, and the hexadecimal
// text is what gets stored and later compared.
const QList<MacSettingsScreen::Swatch>& MacSettingsScreen::swatches()
{
    static const QList<Swatch> list{
        {u"Blue", u"#2F6BFF"},   {u"Navy", u"#1B2A4A"},   {u"Green", u"#2FA866"},
        {u"Purple", u"#7A5CFF"}, {u"Orange", u"#E8772E"}, {u"Black", u"#111111"},
    };
    return list;
}

MacSettingsScreen::MacSettingsScreen(SettingsScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"settingsScreen"_s);
    ThemeV2::followAppearance(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(u"settingsScroll"_s);
    // Not a Tab stop of its own: focus moves through the fields, and the page scrolls to each.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden bars do not stop the scrolling: the wheel and moving the focus still shift the page.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* page = new QWidget(m_scroll);
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(48, 36, 48, 48);
    auto* column = new QWidget(page);
    column->setObjectName(u"settingsColumn"_s);
    column->setMaximumWidth(columnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(22);
    // Stretches on both sides centre the column; no alignment flag, so the wrapped texts'
    // height for the column's width reaches the scroll area.
    centre->addStretch(1);
    // The factor of 1000 against 1 on each side gives the column nearly all the width: of 1002
    // units it takes 1000. Once it reaches its maximum width, the two stretches share what is left
    // and it sits in the middle.
    centre->addWidget(column, 1000);
    centre->addStretch(1);
    m_scroll->setWidget(page);
    // The scroll area makes its page fill with the palette; the screen paints its own.
    page->setAutoFillBackground(false);

    QLabel* heading = settingsLabel(SettingsText::title(), 22, QFont::DemiBold,
                                    SettingsPalette::textPrimary(), column);
    heading->setContentsMargins(0, 0, 0, 2);
    stack->addWidget(heading);

    struct CardEntry
    {
        QString title;
        const char16_t* symbol;
        void (MacSettingsScreen::*build)(SettingsCard*);
    };
    // The order here is the order on the page, and also the Tab order between the cards, because
    // their fields are created in the same sequence.
    const CardEntry entries[] = {
        {SettingsText::accountCard(), u"person.crop.circle", &MacSettingsScreen::buildAccount},
        {SettingsText::dataCard(), u"externaldrive", &MacSettingsScreen::buildData},
        {SettingsText::profileCard(), u"person.crop.circle", &MacSettingsScreen::buildProfile},
        {SettingsText::preferencesCard(), u"slider.horizontal.3",
         &MacSettingsScreen::buildPreferences},
        {SettingsText::appearanceCard(), u"circle.lefthalf.filled",
         &MacSettingsScreen::buildAppearance},
        {SettingsText::invoicingCard(), u"sterlingsign.circle", &MacSettingsScreen::buildInvoicing},
        {SettingsText::paymentCard(), u"building.columns", &MacSettingsScreen::buildPayment},
        {SettingsText::socialCard(), u"link", &MacSettingsScreen::buildSocial},
        {SettingsText::appCard(), u"desktopcomputer", &MacSettingsScreen::buildApp},
    };
    for (const CardEntry& entry : entries) {
        auto* card = new SettingsCard(entry.title, QString::fromUtf16(entry.symbol), column);
        (this->*entry.build)(card);
        stack->addWidget(card);
        m_cards.append(card);
    }
    stack->addStretch(1);

    connect(&m_services.settings, &SettingsStore::settingsChanged, this,
            &MacSettingsScreen::refreshFields);
    connect(&m_services.auth, &AuthStore::userEmailChanged, this,
            &MacSettingsScreen::refreshAccount);
    // Changes kept back (no network, a failing server) are shown waiting, not as synced.
    m_outbox = m_services.outbox;
    // The outbox is optional. Without one nothing is connected, and refreshSyncCaption() counts no
    // waiting changes.
    if (m_outbox)
        connect(m_outbox.data(), &SyncOutbox::opsChanged, this,
                &MacSettingsScreen::refreshSyncCaption);
    connect(&m_services.deletion, &MacAccountDeletion::stateChanged, this,
            &MacSettingsScreen::refreshDeletion);
    connect(&m_services.deletion, &MacAccountDeletion::failed, this,
            &MacSettingsScreen::showDeletionFailure);
    connect(&MacAppearance::shared(), &MacAppearance::changed, this,
            &MacSettingsScreen::refreshChoices);
    connect(&m_services.checker, &MacUpdateChecker::stateChanged, this,
            &MacSettingsScreen::refreshApp);
    // The signals report later changes only, so the present values are fetched here. This has to
    // follow the loop over the cards, because these methods use the widgets made there.
    refreshFields();
    refreshAccount();
    refreshDeletion();
    refreshChoices();
    refreshApp();
    // A failure that came while no settings screen was open is still told.
    if (m_services.deletion.deletionError())
        QMetaObject::invokeMethod(this, &MacSettingsScreen::showDeletionFailure,
                                  Qt::QueuedConnection);
}

// Only the invoice number field is cut off, because it listens to editingFinished, which losing
// the focus sets off. The other fields listen to textEdited, which follows the user's changes
// alone.
MacSettingsScreen::~MacSettingsScreen()
{
    // The window closes as the base class goes, and a field losing its focus then would call
    // back into this half-destroyed screen.
    if (m_nextNumber)
        m_nextNumber->disconnect(this);
}

void MacSettingsScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), SettingsPalette::background().resolved(this));
}

// Lays two widgets side by side with equal shares of the width. The row has no parent yet; the
// caller hands it over by adding it to a layout.
QHBoxLayout* MacSettingsScreen::pair(QWidget* first, QWidget* second)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(first, 1);
    row->addWidget(second, 1);
    return row;
}

// Makes a labelled field and ties it to one setting in both directions. The edit is filed in
// m_fields under that setting, which is how refreshFields() finds it when the store changes, and
// the user's typing goes straight back to the same setting.
QWidget* MacSettingsScreen::field(Text setting, const QString& label, const QString& placeholder,
                                  QWidget* parent)
{
    auto* box = new SettingsField(label, placeholder, parent);
    SettingsLineEdit* edit = box->edit();
    m_fields.insert(setting, edit);
    // Only the user's own typing reaches the store; text set from the store is not an edit.
    connect(edit, &QLineEdit::textEdited, this,
            [this, setting](const QString& text) { m_services.settings.setText(setting, text); });
    return box;
}

void MacSettingsScreen::buildAccount(SettingsCard* card)
{
    QVBoxLayout* content = card->content();
    auto* row = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    // Starts empty; refreshAccount() fills in the address line at the end of the constructor and
    // whenever the session's email changes.
    m_email = settingsLabel(QString(), 13, QFont::Normal, SettingsPalette::textPrimary(), card);
    m_email->setObjectName(u"accountEmail"_s);
    lines->addWidget(m_email);
    m_syncCaption = settingsLabel(SettingsText::syncedCaption(), 10, QFont::Normal,
                                  SettingsPalette::textTertiary(), card);
    m_syncCaption->setObjectName(u"syncCaptionLabel"_s);
    lines->addWidget(m_syncCaption);
    row->addLayout(lines);
    row->addStretch(1);
    PlateButton::Look quiet;
    quiet.points = 12;
    quiet.weight = QFont::Medium;
    quiet.text = SettingsPalette::textSecondary();
    quiet.fill = SettingsPalette::cardElevated();
    quiet.padding = {14, 7, 14, 7};
    quiet.radius = 8;
    auto* signOut = new PlateButton(SettingsText::signOut(), quiet, card);
    signOut->setObjectName(u"signOutButton"_s);
    // Signing out drops the whole window, and any typed work in it, once the user agrees.
    connect(signOut, &QAbstractButton::clicked, this, [this] {
        UnsavedWorkGuard::confirmLeave(window(), m_services.dialogs, this, [this] {
            SignOutFlow::start(m_services.auth, m_services.dialogs, this);
        });
    });
    row->addWidget(signOut, 0, Qt::AlignVCenter);
    content->addLayout(row);

    content->addWidget(new Rule(card));

    auto* deleteRow = new QHBoxLayout;
    deleteRow->setSpacing(12);
    auto* deleteLines = new QVBoxLayout;
    deleteLines->setSpacing(3);
    deleteLines->addWidget(settingsLabel(SettingsText::deleteRowTitle(), 12, QFont::Medium,
                                         SettingsPalette::systemRedText(), card));
    QLabel* caption = settingsLabel(SettingsText::deleteRowCaption(), 10, QFont::Normal,
                                    SettingsPalette::textTertiary(), card);
    caption->setWordWrap(true);
    deleteLines->addWidget(caption);
    deleteRow->addLayout(deleteLines, 1);
    PlateButton::Look danger;
    danger.points = 11;
    danger.weight = QFont::Medium;
    danger.text = SettingsPalette::systemRedText();
    danger.fill = SettingsPalette::systemRed().at(0.08);
    danger.padding = {12, 7, 12, 7};
    danger.radius = 8;
    // Made with its idle text. refreshDeletion() swaps the text and blocks the button while a
    // deletion runs, even one begun before this screen was opened.
    m_deleteButton = new PlateButton(SettingsText::deleteButton(false), danger, card);
    m_deleteButton->setObjectName(u"deleteAccountButton"_s);
    // The deletion ends the session as signing out does: typed work is asked about first.
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] {
        // Two questions can follow one another: first about unsaved work, then the deletion's own
        // confirmation. Only a yes to the second starts anything.
        UnsavedWorkGuard::confirmLeave(window(), m_services.dialogs, this,
                                       [this] { confirmDeletion(); });
    });
    deleteRow->addWidget(m_deleteButton, 0, Qt::AlignTop);
    content->addLayout(deleteRow);
}

void MacSettingsScreen::buildData(SettingsCard* card)
{
    QLabel* text = settingsLabel(SettingsText::backupCaption(), 11, QFont::Normal,
                                 SettingsPalette::textSecondary(), card);
    text->setWordWrap(true);
    card->content()->addWidget(text);
    PlateButton::Look link;
    link.points = 11;
    link.weight = QFont::Medium;
    link.text = SettingsPalette::accentText();
    // A transparent fill and no padding make the plate button look like a plain text link while it
    // still clicks like a button.
    link.fill = ThemeColor::fixed(Qt::transparent);
    link.padding = {0, 0, 0, 0};
    auto* backup = new PlateButton(SettingsText::backupLink(), link, card);
    backup->setObjectName(u"backupLink"_s);
    // The address is read from the services at the click, and openUrl() decides who opens it.
    connect(backup, &QAbstractButton::clicked, this,
            [this] { openUrl(m_services.accountSettingsURL); });
    card->content()->addWidget(backup, 0, Qt::AlignLeft);
}

void MacSettingsScreen::buildProfile(SettingsCard* card)
{
    QVBoxLayout* c = card->content();
    c->addWidget(field(Text::displayName, u"Your Name"_s, u"e.g. Your full name"_s, card));
    c->addWidget(field(Text::businessName, u"Business Name"_s, u"e.g. Your business name"_s, card));
    c->addWidget(field(Text::website, u"Website"_s, u"e.g. your website address"_s, card));
}

void MacSettingsScreen::buildPreferences(SettingsCard* card)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    stack->addWidget(fieldLabel(SettingsText::currencyLabel(), card));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    PlateButton::Look pillLook = accentCapsule();
    pillLook.padding = {10, 5, 10, 5};
    // A fixed label, not a control.
    auto* pill = new FixedPill(SettingsText::currencyPill(), pillLook, card);
    pill->setObjectName(u"currencyPill"_s);
    row->addWidget(pill);
    row->addWidget(settingsLabel(SettingsText::currencyCaption(), 10, QFont::Normal,
                                 SettingsPalette::textTertiary(), card));
    row->addStretch(1);
    stack->addLayout(row);
    card->content()->addLayout(stack);
}

void MacSettingsScreen::buildAppearance(SettingsCard* card)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    stack->addWidget(fieldLabel(SettingsText::themeLabel(), card));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // Each chip carries its raw value as a property, so refreshChoices() can tell which one is
    // chosen. The click only sets the shared appearance; the highlight comes back through its
    // changed signal, so a change made elsewhere shows here too.
    for (const AppAppearance choice :
         {AppAppearance::system, AppAppearance::light, AppAppearance::dark}) {
        const QString raw = rawValue(choice);
        auto* chip = new PlateButton(SettingsText::appearanceChip(raw), chipLook(false), card);
        chip->setObjectName(u"appearanceChip_"_s + raw);
        chip->setProperty("raw", raw);
        connect(chip, &QAbstractButton::clicked, this,
                [raw] { MacAppearance::shared().setAppearanceRaw(raw); });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    row->addStretch(1);
    stack->addLayout(row);
    QLabel* caption = settingsLabel(SettingsText::appearanceCaption(), 10, QFont::Normal,
                                    SettingsPalette::textTertiary(), card);
    caption->setWordWrap(true);
    caption->setContentsMargins(0, 2, 0, 0);
    stack->addWidget(caption);
    card->content()->addLayout(stack);
}

void MacSettingsScreen::buildInvoicing(SettingsCard* card)
{
    QVBoxLayout* c = card->content();
    auto* numberBlock = new QVBoxLayout;
    numberBlock->setSpacing(3);
    QLabel* numberLabel = fieldLabel(SettingsText::nextInvoiceNumberLabel(), card);
    numberLabel->setContentsMargins(3, 0, 0, 0);
    numberBlock->addWidget(numberLabel);
    // Kept apart from m_fields because it holds a number, which is checked and formatted before it
    // is stored or shown.
    m_nextNumber = new SettingsLineEdit(card);
    m_nextNumber->setObjectName(u"nextInvoiceNumberField"_s);
    PrefilledField::selectOnFocus(m_nextNumber);
    m_nextNumber->setAccessibleName(SettingsText::nextInvoiceNumberLabel());
    m_nextNumber->setPlaceholderText(SettingsText::nextInvoiceNumberPlaceholder());
    m_nextNumber->setFixedWidth(120 + 6);
    // The number is taken when the edit ends, by Return or by leaving the field. Storing each
    // keystroke would pass through 1 and 12 on the way to 120.
    connect(m_nextNumber, &QLineEdit::editingFinished, this,
            &MacSettingsScreen::commitNextInvoiceNumber);
    numberBlock->addWidget(m_nextNumber);
    c->addLayout(numberBlock);

    c->addWidget(field(Text::invoiceFooter, u"Invoice Footer"_s,
                       u"e.g. Thank you for your business"_s, card));

    auto* accentBlock = new QVBoxLayout;
    accentBlock->setSpacing(6);
    accentBlock->addWidget(fieldLabel(SettingsText::accentLabel(), card));
    auto* row = new QHBoxLayout;
    row->setSpacing(10 - 4);
    for (const Swatch& swatch : swatches()) {
        const QString hex = QString::fromUtf16(swatch.hex);
        auto* button = new SwatchButton(QString::fromUtf16(swatch.name), hex, card);
        button->setObjectName(u"swatch_"_s + QString::fromUtf16(swatch.name));
        // Nothing here listens for changes to the preferences, so the click itself calls
        // refreshChoices() after storing the colour. Without that call the tick would stay on the
        // old swatch.
        connect(button, &QAbstractButton::clicked, this, [this, hex] {
            m_services.preferences.setString(accentKey, hex);
            m_services.preferences.sync();
            refreshChoices();
        });
        row->addWidget(button);
        m_swatches.append(button);
    }
    row->addStretch(1);
    accentBlock->addLayout(row);
    accentBlock->addWidget(settingsLabel(SettingsText::accentCaption(), 10, QFont::Normal,
                                         SettingsPalette::textTertiary(), card));
    c->addLayout(accentBlock);
}

void MacSettingsScreen::buildPayment(SettingsCard* card)
{
    QVBoxLayout* c = card->content();
    QLabel* caption = settingsLabel(SettingsText::bankCaption(), 10, QFont::Normal,
                                    SettingsPalette::textTertiary(), card);
    caption->setObjectName(u"bankCaption"_s);
    caption->setWordWrap(true);
    caption->setContentsMargins(0, 0, 0, 2);
    c->addWidget(caption);
    // Made one statement at a time: Tab visits them in the order they are made, and the
    // arguments of one call may be made in either order.
    QWidget* bankName = field(Text::bankName, u"Bank Name"_s, u"e.g. Your bank"_s, card);
    QWidget* accountName =
        field(Text::accountName, u"Account Name"_s, u"e.g. Name on the account"_s, card);
    c->addLayout(pair(bankName, accountName));
    QWidget* sortCode = field(Text::sortCode, u"Sort Code"_s, u"00-00-00"_s, card);
    QWidget* accountNumber = field(Text::accountNumber, u"Account Number"_s, u"12345678"_s, card);
    c->addLayout(pair(sortCode, accountNumber));
    c->addWidget(
        field(Text::ibanNumber, u"IBAN (optional)"_s, u"GB00 XXXX 0000 0000 0000 00"_s, card));
    c->addWidget(field(Text::bicSwift, u"BIC / SWIFT (optional)"_s, u"Optional"_s, card));
}

void MacSettingsScreen::buildSocial(SettingsCard* card)
{
    QVBoxLayout* c = card->content();
    // Made in separate statements for the same reason as the bank fields: the order of creation
    // sets the Tab order.
    QWidget* instagram = field(Text::instagram, u"Instagram"_s, u"@handle"_s, card);
    QWidget* twitter = field(Text::twitter, u"X / Twitter"_s, u"@handle"_s, card);
    c->addLayout(pair(instagram, twitter));
    c->addWidget(field(Text::linkedin, u"LinkedIn"_s, u"linkedin.com/in/…"_s, card));
}

void MacSettingsScreen::buildApp(SettingsCard* card)
{
    // The row is kept as a member because refreshApp() adds a button or a spinner at its end, and
    // replaces it, as the checker's state changes.
    m_appRow = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    m_version = settingsLabel(QString(), 13, QFont::DemiBold, SettingsPalette::textPrimary(), card);
    m_version->setObjectName(u"appVersionLabel"_s);
    m_status = settingsLabel(QString(), 11, QFont::Normal, SettingsPalette::textTertiary(), card);
    m_status->setObjectName(u"updateStatusLabel"_s);
    m_status->setWordWrap(true);
    lines->addWidget(m_version);
    lines->addWidget(m_status);
    m_appRow->addLayout(lines, 1);
    card->content()->addLayout(m_appRow);
}

// Copies the store into the fields. It also runs while the user types, since an edit changes the
// store and the store reports back, so it must not disturb the field being edited.
void MacSettingsScreen::refreshFields()
{
    const SettingsStore& s = m_services.settings;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString value = s.text(it.key());
        // Setting equal text again would still move the cursor to the end, so a user typing in the
        // middle of a word would lose their place.
        if (it.value()->text() != value)
            it.value()->setText(value);
    }
    // A number being typed is left alone until it is committed.
    if (!(m_nextNumber->hasFocus() && m_nextNumber->isModified())) {
        // Written in the user's locale, so 1200 can appear as "1,200" in English.
        // commitNextInvoiceNumber() reads it with the same rules.
        const QString number = QLocale().toString(s.nextInvoiceNumber());
        if (m_nextNumber->text() != number)
            m_nextNumber->setText(number);
    }
}

// Stores the typed number if it can be read, then shows the store's number in either case. In an
// English locale "1,200" stores 1200, while "abc", an empty field or a number too large for an int
// stores nothing and the former number returns.
void MacSettingsScreen::commitNextInvoiceNumber()
{
    if (m_nextNumber->isModified()) {
        bool ok = false;
        const int number = QLocale().toInt(m_nextNumber->text().trimmed(), &ok);
        if (ok)
            m_services.settings.setNextInvoiceNumber(number);
        // The edit is settled, whether it was stored or not. With the mark cleared, a second end
        // of editing, such as leaving the field after Return, does not store the number again.
        m_nextNumber->setModified(false);
    }
    // Read back from the store rather than from the typed text, so the field shows what the store
    // really holds.
    m_nextNumber->setText(QLocale().toString(m_services.settings.nextInvoiceNumber()));
}

void MacSettingsScreen::refreshAccount()
{
    m_email->setText(SettingsText::accountLine(m_services.auth.userEmail()));
    refreshSyncCaption();
}

// Counts the operations still in the outbox: none gives the synced text, three give the waiting
// text for 3. A missing outbox counts as none.
void MacSettingsScreen::refreshSyncCaption()
{
    const qsizetype waiting = m_outbox ? m_outbox->ops().size() : 0;
    m_syncCaption->setText(waiting == 0 ? SettingsText::syncedCaption()
                                        : SettingsText::waitingCaption(waiting));
}

// Reads the state from the deletion object, not from this screen, so Settings reopened during a
// deletion shows the button busy and disabled at once.
void MacSettingsScreen::refreshDeletion()
{
    const bool deleting = m_services.deletion.isDeleting();
    ThemeV2::setPlainButtonText(m_deleteButton, SettingsText::deleteButton(deleting));
    m_deleteButton->setBusy(deleting);
    m_deleteButton->setEnabled(!deleting);
}

// Falls back to the default accent when no colour has been stored, so a swatch can be marked
// before the user has ever picked one.
QString MacSettingsScreen::invoiceAccentHex() const
{
    return m_services.preferences.string(accentKey).value_or(defaultAccent);
}

void MacSettingsScreen::refreshChoices()
{
    const QString raw = MacAppearance::shared().appearanceRaw();
    for (QAbstractButton* chip : std::as_const(m_chips)) {
        // The cast relies on buildAppearance() adding nothing but PlateButton objects to m_chips.
        // The loop below relies in the same way on m_swatches holding only SwatchButton objects.
        auto* plate = static_cast<PlateButton*>(chip);
        plate->setLook(chipLook(chip->property("raw").toString() == raw));
    }
    const QString accent = invoiceAccentHex();
    // The colours are compared as text, letter case included. Setting the mark does not send
    // clicked, so nothing is stored again from here.
    for (QAbstractButton* button : std::as_const(m_swatches))
        button->setChecked(static_cast<SwatchButton*>(button)->hex() == accent);
}

// The first state that applies wins, so the order matters. A known release is named even while
// another check runs, and a running check hides the result of the one before it.
QString MacSettingsScreen::statusText() const
{
    const MacUpdateChecker& checker = m_services.checker;
    // Version 2.1 with build 45 reads "Version 2.1 (45) is available", followed by the note that
    // nothing installs by itself.
    if (const auto& release = checker.availableRelease())
        return u"Version "_s + release->version + u" ("_s + QString::number(release->build)
               + u") is available. Nothing downloads or installs automatically."_s;
    if (checker.isChecking())
        return u"Checking securely in the background…"_s;
    if (checker.hasCompletedCheck())
        return u"No newer direct-download release has been published."_s;
    if (checker.directChecksConfigured())
        return u"Direct-download releases are checked automatically when the app opens."_s;
    return u"Updates are provided through the channel where you downloaded the app."_s;
}

// Rewrites both texts and rebuilds the widget at the end of the row: a button for a known release,
// a spinner during a check, otherwise nothing. The order matches statusText(), so the widget and
// the text tell the same story.
void MacSettingsScreen::refreshApp()
{
    MacUpdateChecker& checker = m_services.checker;
    m_version->setText(
        SettingsText::appVersionLabel(checker.shortVersionText(), checker.buildText()));
    m_status->setText(statusText());
    // The old widget is hidden at once but deleted later, because it may be the very button whose
    // click is still being handled. Clearing the pointer matters too: the last step adds whatever
    // m_trailing holds.
    if (m_trailing) {
        m_trailing->hide();
        m_trailing->deleteLater();
        m_trailing = nullptr;
    }
    QWidget* card = m_version->parentWidget();
    if (const auto& release = checker.availableRelease()) {
        auto* view =
            new PlateButton(SettingsText::viewRelease(release->version), accentCapsule(), card);
        view->setObjectName(u"viewReleaseButton"_s);
        view->setToolTip(SettingsText::viewReleaseTooltip());
        // A copy, because the click comes later and the checker may have found another release by
        // then. The button opens the release its text names.
        const MacUpdateChecker::AvailableRelease shown = *release;
        connect(view, &QAbstractButton::clicked, this,
                [this, shown] { m_services.checker.openDownloadPage(shown); });
        m_trailing = view;
    } else if (checker.isChecking()) {
        auto* spinner = new BusySpinner(SettingsPalette::accent(), card);
        spinner->setObjectName(u"updateSpinner"_s);
        spinner->setAccessibleName(SettingsText::checkingAccessible());
        m_trailing = spinner;
    }
    if (m_trailing)
        m_appRow->addWidget(m_trailing, 0, Qt::AlignVCenter);
}

// Asks for the final yes, marked as destructive, and starts the deletion when it comes. It is
// reached only after the question about unsaved work.
void MacSettingsScreen::confirmDeletion()
{
    ConfirmRequest request;
    request.title = SettingsText::deleteConfirmTitle();
    request.text = SettingsText::deleteConfirmText();
    request.confirmLabel = SettingsText::deleteConfirmLabel();
    request.destructive = true;
    // The deletion object outlives this screen, so the answer is taken even if Settings has
    // been left meanwhile.
    MacAccountDeletion* deletion = &m_services.deletion;
    // The callback is tied to the deletion object and captures that alone. Capturing the screen
    // would leave a dead pointer if Settings were closed before the answer.
    m_services.dialogs.confirm(window(), request, deletion, [deletion](bool confirmed) {
        if (confirmed)
            startDetached(deletion->deleteAccount());
    });
}

// Reached from the failed signal and from the constructor's queued call, which waits for the event
// loop so that the dialog does not open on a half-built screen. The flag keeps the two from
// showing the same failure twice.
void MacSettingsScreen::showDeletionFailure()
{
    if (m_showingFailure)
        return;
    m_showingFailure = true;
    MacAccountDeletion* deletion = &m_services.deletion;
    m_services.dialogs.message(window(), MessageKind::warning, SettingsText::deleteFailedTitle(),
                               SettingsText::deleteFailedText(deletion->deletionError()), this,
                               [this, deletion] {
                                   m_showingFailure = false;
                                   // The error is cleared only when the message is acknowledged.
                                   // Until then it stays in the deletion object, where a newly
                                   // opened settings screen finds it and tells it again.
                                   deletion->clearError();
                               });
}

// Uses the opener from the services if one was given, otherwise the desktop's own handler.
void MacSettingsScreen::openUrl(const QUrl& url)
{
    if (m_services.openUrl)
        m_services.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}
