/*
 * Draws two picker buttons, one for clients and one for projects, and the small sheet that makes a
 * new record from inside either. A click builds a fresh menu from the store; picking an entry, or
 * finishing the sheet, ends in the picker's choose, which updates the selection and then emits the
 * change signal. The sheet never touches a store: it emits a request, and the picker that opened
 * it adds the record and closes it, or in the client's case may refuse and keep it open. Both
 * pickers share one base for drawing, menu and sheet, and supply the label, the entries and the
 * sheet's texts. Custom-painted parts resolve their colours against the widget at each paint.
 */
#include "composers/MacPickers.h"

#include "composers/ComposersText.h"
#include "composers/PickerRules.h"

#include "models/Clock.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "ui/InWindowMenu.h"
#include "ui/SheetLayer.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

ThemeColor pickerSecondaryText()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor pickerTertiaryText()
{
    return ThemeV2::text3();
}

QPainterPath pickerRoundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The sheet's round close button: an "xmark" on the field fill.
class SheetCloseButton final : public QAbstractButton
{
public:
    explicit SheetCloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab but not by mouse, so pressing it does not pull the focus out of a
        // field.
        setFocusPolicy(Qt::TabFocus);
        // The button shows just a symbol, so this name is the text assistive tools have for it.
        setAccessibleName(u"Close"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PickerChrome::fill().resolved(this));
        p.drawEllipse(QRectF(rect()));
        const qreal box = SymbolIcon::boxSize(10);
        SymbolIcon::paint(p, QRectF((width() - box) / 2, (height() - box) / 2, box, box), u"xmark",
                          pickerSecondaryText().resolved(this));
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, QRectF(rect()), 11, this);
    }
};

// The sheet's "Create" button: black text on the accent, faded while it cannot create.
class SheetCreateButton final : public QAbstractButton
{
public:
    explicit SheetCreateButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        ThemeV2::setPlainButtonText(this, ComposersText::create());
        setCursor(Qt::PointingHandCursor);
        ThemeV2::activateOnEnter(this);
    }

    // Measures with the same font that paintEvent draws in, and adds 16 points on each side and 7
    // above and below. Rounding goes up so the text is never a fraction short of room: a label
    // 38.2 wide gives 70.2, hence 71.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(ThemeV2::font(12, QFont::DemiBold));
        return {ceilToInt(fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 32),
                ceilToInt(fm.height() + 14)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the fill fades when disabled; the text stays black in both states.
        const ThemeColor fill = isEnabled() ? ThemeV2::accent() : ThemeV2::accent().at(0.3);
        p.fillPath(pickerRoundedPath(QRectF(rect()), 8), fill.resolved(this));
        p.setFont(ThemeV2::font(12, QFont::DemiBold));
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, ThemeV2::plainButtonText(this));
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, QRectF(rect()), 8, this);
    }

private:
    static int ceilToInt(qreal v) { return int(std::ceil(v)); }
};

QLabel* sheetCaption(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text.toUpper(), parent);
    // Plain text keeps a caption with angle brackets from being read as rich text.
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(ThemeV2::trackedFont(9, QFont::DemiBold, 0.4));
    ThemeV2::bindForeground(caption, pickerTertiaryText());
    return caption;
}

} // namespace

namespace PickerChrome {

ThemeColor fill()
{
    return ThemeV2::ink().at(0.06);
}
ThemeColor outline()
{
    return ThemeV2::ink().at(0.12).at(0.5);
}

// Saves and restores the painter, so a caller such as PickerMenuButton::paintEvent gets its own
// pen, brush and hints back. The widget is needed just to resolve the colours.
void paint(QPainter& painter, const QRectF& rect, const QWidget* widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 0.5 pen is centred on the path, so a quarter point falls on either side. For a field 300
    // wide the path runs from 0.25 to 299.75 and the outline's outer edge lands exactly on 0 and
    // 300, with nothing clipped.
    const QRectF inner = rect.adjusted(0.25, 0.25, -0.25, -0.25);
    const QPainterPath path = pickerRoundedPath(inner, 8);
    painter.fillPath(path, fill().resolved(widget));
    painter.setPen(QPen(outline().resolved(widget), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace PickerChrome

PickerLineEdit::PickerLineEdit(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    // The style's frame and, further down, the native focus ring are turned off because paintEvent
    // draws the field's look itself.
    setFrame(false);
    setPlaceholderText(placeholder);
    // The placeholder vanishes once something is typed; the accessible name stays.
    setAccessibleName(placeholder);
    setFont(ThemeV2::font(13));
    // Less 2 on each side for the space the line edit keeps around its text anyway, so the margins
    // set here are 8 and 6 rather than 10 and 8.
    setTextMargins(PickerChrome::horizontalInset - 2, PickerChrome::verticalInset - 2,
                   PickerChrome::horizontalInset - 2, PickerChrome::verticalInset - 2);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    ThemeV2::followAppearance(this);
    applyColours();
}

PickerLineEdit::~PickerLineEdit() = default;

// Base is transparent so that the fill painted first in paintEvent shows through when QLineEdit
// draws itself on top. A new palette raises PaletteChange, which changeEvent does not react to, so
// this cannot call itself in a loop.
void PickerLineEdit::applyColours()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, ThemeV2::text1().resolved(this));
    pal.setColor(QPalette::PlaceholderText, pickerTertiaryText().resolved(this));
    setPalette(pal);
}

// A new parent or style can change the palette the field works with, so the colours are put back
// after the base class has handled the event.
void PickerLineEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange)
        applyColours();
}

void PickerLineEdit::paintEvent(QPaintEvent* event)
{
    {
        // This painter lives in its own block because it must be gone before QLineEdit::paintEvent
        // opens another on the same widget; Qt allows one at a time.
        QPainter p(this);
        PickerChrome::paint(p, QRectF(rect()), this);
    }
    // The appearance may have changed since the last paint.
    const QColor text = ThemeV2::text1().resolved(this);
    // Setting a palette asks for another repaint, so it is done only when the text colour really
    // differs. Without the test each paint would schedule the next.
    if (palette().color(QPalette::Text) != text)
        applyColours();
    QLineEdit::paintEvent(event);
}

// Without a secondary label no second field is built and m_secondary stays null, which create()
// allows for.
MacQuickCreateSheet::MacQuickCreateSheet(const QString& title, const QString& nameLabel,
                                         const QString& namePlaceholder,
                                         const std::optional<QString>& secondaryLabel,
                                         const QString& secondaryPlaceholder, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"quickCreateSheet"_s);
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    // The 300-wide fields plus the 20-point margin on each side.
    setFixedWidth(340);
    ThemeV2::followAppearance(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // Holds the dialog at its layout's size, so it grows when the error label appears and shrinks
    // again when the label is hidden.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(title, this);
    heading->setObjectName(u"sheetTitleLabel"_s);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(ThemeV2::font(14, QFont::DemiBold));
    ThemeV2::bindForeground(heading, ThemeV2::text1());
    header->addWidget(heading);
    header->addStretch(1);
    auto* close = new SheetCloseButton(this);
    close->setObjectName(u"closeButton"_s);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto* nameGroup = new QVBoxLayout;
    nameGroup->setSpacing(6);
    nameGroup->addWidget(sheetCaption(nameLabel, this));
    m_name = new PickerLineEdit(namePlaceholder, this);
    m_name->setObjectName(u"nameLineEdit"_s);
    m_name->setFixedWidth(300);
    nameGroup->addWidget(m_name);
    column->addLayout(nameGroup);
    // The create button is not a QPushButton, so QDialog's default-button handling does not cover
    // it; Return in the name field is handled here, under the same test as a click.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (canCreate())
            create();
    });
    // The lambda uses m_error and m_create, which are built further down. Nothing may set the
    // name's text before then, or it would run on null pointers.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        m_error->hide();
        refreshCreateButton();
    });

    if (secondaryLabel) {
        auto* secondGroup = new QVBoxLayout;
        secondGroup->setSpacing(6);
        secondGroup->addWidget(sheetCaption(*secondaryLabel, this));
        m_secondary = new PickerLineEdit(secondaryPlaceholder, this);
        m_secondary->setObjectName(u"secondaryLineEdit"_s);
        m_secondary->setFixedWidth(300);
        secondGroup->addWidget(m_secondary);
        column->addLayout(secondGroup);
    }

    m_error = new QLabel(this);
    m_error->setObjectName(u"errorLabel"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFixedWidth(300);
    m_error->setFont(ThemeV2::font(11));
    ThemeV2::bindForeground(m_error, ThemeV2::redText());
    m_error->hide();
    column->addWidget(m_error);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_create = new SheetCreateButton(this);
    m_create->setObjectName(u"createButton"_s);
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        if (canCreate())
            create();
    });
    actions->addWidget(m_create);
    column->addLayout(actions);
    // No textChanged has fired yet, so the button's first state is set by hand.
    refreshCreateButton();
}

MacQuickCreateSheet::~MacQuickCreateSheet() = default;

bool MacQuickCreateSheet::canCreate() const
{
    return PickerRules::canCreate(m_name->text());
}

void MacQuickCreateSheet::refreshCreateButton()
{
    m_create->setEnabled(canCreate());
}

// Callers check canCreate() first. This only emits and leaves the sheet open; the owner's slot
// decides whether it closes. A missing second field counts as empty text.
void MacQuickCreateSheet::create()
{
    const PickerRules::QuickCreateInput input =
        PickerRules::trimmedInput(m_name->text(), m_secondary ? m_secondary->text() : QString());
    emit createRequested(input.name, input.secondary);
}

// The rejected name is left selected, so the next key replaces it; that fires textChanged, which
// hides the message again.
void MacQuickCreateSheet::refuse(const QString& message)
{
    m_error->setText(message);
    m_error->show();
    m_name->setFocus(Qt::OtherFocusReason);
    m_name->selectAll();
}

void MacQuickCreateSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Waits for the event loop, so the focus is set after the show has been handled. With m_name
    // as the context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_name, [name = m_name] { name->setFocus(Qt::OtherFocusReason); });
}

void MacQuickCreateSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
}

PickerMenuButton::PickerMenuButton(bool allowNone, const std::optional<QString>& icon,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , m_allowNone(allowNone)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ThemeV2::followAppearance(this);
    ThemeV2::activateOnEnter(this);
    connect(this, &QAbstractButton::clicked, this, &PickerMenuButton::openMenu);
}

PickerMenuButton::~PickerMenuButton() = default;

bool PickerMenuButton::labelIsPrimary() const
{
    return hasValue();
}

QColor PickerMenuButton::labelTextColor() const
{
    return (hasValue() ? ThemeV2::text1() : pickerTertiaryText()).resolved(this);
}

QColor PickerMenuButton::iconColor() const
{
    return (hasValue() ? ThemeV2::accent() : pickerTertiaryText()).resolved(this);
}

// The height is one text line, rounded up, plus 8 above and below: a line of 15.3 gives 16 + 16 =
// 32. The width is just a starting point, as the size policy lets the button expand.
QSize PickerMenuButton::sizeHint() const
{
    const QFontMetricsF fm(ThemeV2::font(13));
    const int h = int(std::ceil(fm.height())) + 2 * PickerChrome::verticalInset;
    return {160, h};
}

QSize PickerMenuButton::minimumSizeHint() const
{
    return {80, sizeHint().height()};
}

// Lays out icon, text and chevron by hand; the text gets what the other two leave and is elided to
// fit. For a button 160 wide the inner area runs from 10 to 150. If the icon box were 14 and the
// chevron box 12, text would start at 10 + 14 + 8 = 32 and end at 138 - 8 = 130, leaving 98.
void PickerMenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    PickerChrome::paint(p, frame, this);
    const QRectF inner =
        frame.adjusted(PickerChrome::horizontalInset, PickerChrome::verticalInset,
                       -PickerChrome::horizontalInset, -PickerChrome::verticalInset);
    qreal x = inner.left();
    constexpr qreal spacing = 8;
    // A name the bundled set lacks takes no room.
    if (m_icon && SymbolIcon::has(*m_icon)) {
        const qreal box = SymbolIcon::boxSize(11);
        SymbolIcon::paint(p, QRectF(x, inner.center().y() - box / 2, box, box), *m_icon,
                          iconColor());
        x += box + spacing;
    }
    const qreal chevron = SymbolIcon::boxSize(9);
    const QRectF chevronRect(inner.right() - chevron, inner.center().y() - chevron / 2, chevron,
                             chevron);
    SymbolIcon::paint(p, chevronRect, u"chevron.up.chevron.down",
                      pickerTertiaryText().resolved(this));
    const QFont font = ThemeV2::font(13);
    p.setFont(font);
    p.setPen(labelTextColor());
    const QRectF textRect(x, inner.top(), chevronRect.left() - spacing - x, inner.height());
    const QString shown =
        QFontMetricsF(font).elidedText(labelText(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, frame, 8, this);
}

// The old menu goes through deleteLater, not delete, so it is not destroyed in the middle of its
// own event handling. The replacement is built anew, so entries follow the store's present
// content.
void PickerMenuButton::openMenu()
{
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"pickerMenu"_s);
    m_menu->setAccessibleName(labelText());
    fillMenu(*m_menu);
    // In the window rather than a popup of its own, so assistive tools reach the entries.
    showMenuInWindow(m_menu, this);
}

// One sheet at a time. The sheet deletes itself on closing, which clears the QPointer and lets the
// next call open another.
void PickerMenuButton::openSheet()
{
    if (m_sheet)
        return;
    m_sheet = makeSheet();
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    SheetLayer::open(m_sheet);
}

MacClientPickerMenu::MacClientPickerMenu(ClientStore& clients, const Clock& clock, bool allowNone,
                                         const std::optional<QString>& icon, QWidget* parent)
    : PickerMenuButton(allowNone, icon, parent)
    , m_clients(clients)
    , m_clock(clock)
{
    setObjectName(u"clientPickerMenu"_s);
    // The label looks the name up in the store at each paint, so a repaint is enough to show a
    // changed client.
    connect(&m_clients, &ClientStore::clientsChanged, this, qOverload<>(&QWidget::update));
    // Set here and not in the base constructor, because labelText() is virtual and needs this
    // class's members.
    setAccessibleName(labelText());
}

MacClientPickerMenu::~MacClientPickerMenu() = default;

void MacClientPickerMenu::setSelectedClientId(const std::optional<QUuid>& id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    setAccessibleName(labelText());
    update();
}

// Shows the prompt when the lookup yields no name.
QString MacClientPickerMenu::labelText() const
{
    return PickerRules::clientName(m_clients.clients(), m_selected)
        .value_or(ComposersText::selectClient());
}

// Emits even when the entry is the one already selected, since the early return in
// setSelectedClientId covers only the update.
void MacClientPickerMenu::choose(const std::optional<QUuid>& id)
{
    setSelectedClientId(id);
    emit selectedClientIdChanged(id);
}

void MacClientPickerMenu::fillMenu(QMenu& menu)
{
    if (m_allowNone) {
        menu.addAction(ComposersText::noClient(), this, [this] { choose(std::nullopt); });
        menu.addSeparator();
    }
    for (const Client& client : PickerRules::sortedClients(m_clients.clients())) {
        // The action fires long after the loop has ended, so the lambda keeps a copy of the id,
        // not the loop's reference.
        const QUuid id = client.id;
        menu.addAction(ThemeV2::menuText(client.name), this, [this, id] { choose(id); });
    }
    menu.addSeparator();
    QAction* create = menu.addAction(SymbolIcon::icon(u"plus", palette().color(QPalette::Text)),
                                     ComposersText::createNewClient());
    connect(create, &QAction::triggered, this, &MacClientPickerMenu::openSheet);
}

MacQuickCreateSheet* MacClientPickerMenu::makeSheet()
{
    auto* sheet = new MacQuickCreateSheet(
        ComposersText::newClientTitle(), ComposersText::clientNameLabel(),
        ComposersText::clientNamePlaceholder(), ComposersText::contactNameLabel(),
        ComposersText::contactNamePlaceholder(), this);
    connect(sheet, &MacQuickCreateSheet::createRequested, this,
            [this, sheet](const QString& name, const std::optional<QString>& contact) {
                const Client client = PickerRules::newClient(name, contact, m_clock.now());
                // The store keeps one client per name; the binding must never name a client
                // that was not made.
                if (!m_clients.addClient(client)) {
                    sheet->refuse(ComposersText::duplicateClient(name));
                    return;
                }
                // Comes after addClient so the label can find the new name in the store, and
                // before accept() so listeners have the selection by the time the sheet closes.
                choose(client.id);
                sheet->accept();
            });
    return sheet;
}

// Unlike the client picker this one does not listen to its store: the selection is the name
// itself, so the label needs no lookup.
MacProjectPickerMenu::MacProjectPickerMenu(ProjectStore& projects, const Clock& clock,
                                           bool allowNone, const std::optional<QString>& icon,
                                           QWidget* parent)
    : PickerMenuButton(allowNone, icon, parent)
    , m_projects(projects)
    , m_clock(clock)
{
    setObjectName(u"projectPickerMenu"_s);
    setAccessibleName(labelText());
}

MacProjectPickerMenu::~MacProjectPickerMenu() = default;

void MacProjectPickerMenu::setSelectedProject(const std::optional<QString>& name)
{
    if (m_selected == name)
        return;
    m_selected = name;
    setAccessibleName(labelText());
    update();
}

QString MacProjectPickerMenu::labelText() const
{
    return m_selected.value_or(ComposersText::selectProject());
}

void MacProjectPickerMenu::choose(const std::optional<QString>& name)
{
    setSelectedProject(name);
    emit selectedProjectChanged(name);
}

void MacProjectPickerMenu::fillMenu(QMenu& menu)
{
    if (m_allowNone) {
        menu.addAction(ComposersText::noProject(), this, [this] { choose(std::nullopt); });
        menu.addSeparator();
    }
    for (const Project& project : PickerRules::sortedProjects(m_projects.projects())) {
        // Copied for the lambda, which runs after the loop is over.
        const QString name = project.name;
        menu.addAction(ThemeV2::menuText(name), this, [this, name] { choose(name); });
    }
    menu.addSeparator();
    QAction* create = menu.addAction(SymbolIcon::icon(u"plus", palette().color(QPalette::Text)),
                                     ComposersText::createNewProject());
    connect(create, &QAction::triggered, this, &MacProjectPickerMenu::openSheet);
}

// With no secondary label the sheet has just the name field, and the signal's second argument is
// ignored. The project is added first, then selected by name, and the sheet closes last.
MacQuickCreateSheet* MacProjectPickerMenu::makeSheet()
{
    auto* sheet = new MacQuickCreateSheet(
        ComposersText::newProjectTitle(), ComposersText::projectNameLabel(),
        ComposersText::projectNamePlaceholder(), std::nullopt, QString(), this);
    connect(sheet, &MacQuickCreateSheet::createRequested, this,
            [this, sheet](const QString& name, const std::optional<QString>&) {
                m_projects.addProject(PickerRules::newProject(name, m_clock.now()));
                choose(name);
                sheet->accept();
            });
    return sheet;
}
