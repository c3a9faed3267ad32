/*
 * Provides the widgets a composer form is put together from: selectable chips, section labels, a
 * footer with cancel and create, a title field, a note field and a due date row. The line edits
 * pass through one styling function, which attaches a child object that keeps their palette in
 * step with the theme. State is pushed in through setters and user actions come out as signals.
 * The due date row keeps only a selection number and the typed time, and has ComposerRules turn
 * them into dates when asked.
 */
#include "composers/ComposerBlocks.h"

#include "composers/ComposerRules.h"
#include "composers/ComposersText.h"

#include "models/Clock.h"
#include "ui/SturdyButton.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Keeps a line edit's colours on theme tokens, checked before each paint so an appearance
// change reaches it.
class ComposerEditColours final : public QObject
{
public:
    // The constructor and setComposerLineEditColour share this name. The class has no Q_OBJECT
    // macro, so it can't be looked up by its type and the name has to identify it.
    static constexpr const char16_t* objectNameText = u"composerEditColours";

    // The edit is also the parent, so this object is deleted with it and m_edit needs no null
    // check.
    ComposerEditColours(QLineEdit* edit, const ThemeColor& text)
        : QObject(edit)
        , m_edit(edit)
        , m_text(text)
    {
        setObjectName(QString::fromUtf16(objectNameText));
        edit->installEventFilter(this);
        apply();
    }

    // The filter runs before the edit handles the event, so new colours are in place for that very
    // paint. Returning false lets the edit go on to draw itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && (event->type() == QEvent::Paint || event->type() == QEvent::Show))
            apply();
        return false;
    }

    void setText(const ThemeColor& text)
    {
        m_text = text;
        apply();
    }

private:
    void apply()
    {
        const QColor text = m_text.resolved(m_edit);
        const QColor placeholder = ThemeV2::text3().resolved(m_edit);
        QPalette pal = m_edit->palette();
        // The base counts too: a themed application palette may already carry the text colours,
        // and its opaque base would then show as a plate behind the field.
        if (pal.color(QPalette::Text) == text && pal.color(QPalette::PlaceholderText) == placeholder
            && pal.color(QPalette::Base) == QColor(Qt::transparent))
            return;
        // Reached only when a colour differs. Setting a palette brings on a repaint, which calls
        // apply again, so the early return above is what ends the cycle.
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::PlaceholderText, placeholder);
        m_edit->setPalette(pal);
    }

    QLineEdit* m_edit;
    ThemeColor m_text;
};

void paintHairline(QPainter& p, qreal y, qreal width, const QWidget* widget)
{
    p.fillRect(QRectF(0, y, width, 0.5), ThemeV2::line().resolved(widget));
}

} // namespace

// Call this once per edit. Each call adds another colour keeper, and two with different text
// colours would overwrite each other's palette on every paint; use setComposerLineEditColour for
// later changes.
void styleComposerLineEdit(QLineEdit* edit, qreal points, QFont::Weight weight,
                           const ThemeColor& text)
{
    edit->setFrame(false);
    edit->setFont(ThemeV2::font(points, weight));
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setTextMargins(0, 0, 0, 0);
    new ComposerEditColours(edit, text);
}

// Does nothing for an edit that styleComposerLineEdit hasn't prepared, as there is no colour
// keeper to find.
void setComposerLineEditColour(QLineEdit* edit, const ThemeColor& text)
{
    // The static_cast below relies on the object name alone, so no other direct child of the edit
    // may carry it.
    if (auto* colours = edit->findChild<QObject*>(
            QString::fromUtf16(ComposerEditColours::objectNameText), Qt::FindDirectChildrenOnly))
        static_cast<ComposerEditColours*>(colours)->setText(text);
}

ComposerChip::ComposerChip(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    ThemeV2::setPlainButtonText(this, label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    ThemeV2::followAppearance(this);
    ThemeV2::activateOnEnter(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ComposerChip::~ComposerChip() = default;

// Changes the look only and emits nothing. A click doesn't select the chip by itself; its owner
// has to call this.
void ComposerChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? u"selected"_s : QString());
    updateGeometry();
    update();
}

QSize ComposerChip::sizeHint() const
{
    // Sized for the semibold face so selecting never shifts the row.
    const QFontMetricsF fm(ThemeV2::font(11, QFont::DemiBold));
    // The 24 and 10 cover both sides together, 12 left and right and 5 above and below. A label
    // 40.3 wide gives 64.3, rounded up to 65 so that the text isn't cut.
    return {int(std::ceil(fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 24)),
            int(std::ceil(fm.height() + 10))};
}

void ComposerChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 0.5 pen width, so the outline's outer edge stays inside the widget
    // instead of being clipped.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, (m_selected ? ThemeV2::accent() : ThemeV2::ink().at(0.05)).resolved(this));
    if (!m_selected) {
        p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
        p.drawPath(capsule);
    }
    p.setFont(ThemeV2::font(11, m_selected ? QFont::DemiBold : QFont::Normal));
    p.setPen(m_selected ? QColor(Qt::black) : ThemeV2::text2().resolved(this));
    p.drawText(rect(), Qt::AlignCenter, ThemeV2::plainButtonText(this));
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, box, box.height() / 2, this);
}

// The text is upper-cased here only; a later setText would show its text as given.
ComposerLabel::ComposerLabel(const QString& text, QWidget* parent)
    : QLabel(text.toUpper(), parent)
{
    setTextFormat(Qt::PlainText);
    setFont(ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9));
    ThemeV2::bindForeground(this, ThemeV2::text3());
    setContentsMargins(0, 16, 0, 4);
}

ComposerLabel::~ComposerLabel() = default;

// An empty hint falls back to the standard press-return text, so a caller can't use one to hide
// the hint.
ComposerFooter::ComposerFooter(const QString& createLabel, QWidget* parent, const QString& hint)
    : QWidget(parent)
{
    setObjectName(u"composerFooter"_s);
    ThemeV2::followAppearance(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 26, 0, 0);
    row->setSpacing(12);
    auto* hintLabel =
        new QLabel(hint.isEmpty() ? ComposersText::pressReturnToCreate() : hint, this);
    hintLabel->setObjectName(u"footerHintLabel"_s);
    hintLabel->setTextFormat(Qt::PlainText);
    hintLabel->setFont(ThemeV2::font(11));
    ThemeV2::bindForeground(hintLabel, ThemeV2::text3());
    row->addWidget(hintLabel);
    row->addStretch(1);
    m_cancel = new SturdyButton(ComposersText::cancel(), std::nullopt, false, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { emit cancelRequested(); });
    m_cancel->setObjectName(u"cancelButton"_s);
    row->addWidget(m_cancel);
    // The button carries its own shadow effect, so the dimming sits on a holder.
    m_createHolder = new QWidget(this);
    auto* holderRow = new QHBoxLayout(m_createHolder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    m_create = new SturdyButton(createLabel, u"↩"_s, true, m_createHolder);
    // The button isn't disabled while creation is not allowed, only dimmed, so clicks still arrive
    // and this check is what drops them.
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        if (m_canCreate)
            emit createRequested();
    });
    m_create->setObjectName(u"createButton"_s);
    holderRow->addWidget(m_create);
    // A new effect is enabled from the start, so the button begins dimmed until setCanCreate
    // switches the effect off. The holder takes ownership of it.
    auto* dim = new QGraphicsOpacityEffect(m_createHolder);
    dim->setOpacity(0.4);
    m_createHolder->setGraphicsEffect(dim);
    row->addWidget(m_createHolder);
}

ComposerFooter::~ComposerFooter() = default;

// The index is looked up on each call, so widgets inserted one after another stand in call order,
// with the latest next to the cancel button.
void ComposerFooter::insertBeforeCancel(QWidget* widget)
{
    // The cast holds because the constructor installs a QHBoxLayout; a change of layout type there
    // has to be matched here.
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->indexOf(m_cancel), widget);
}

void ComposerFooter::setCanCreate(bool canCreate)
{
    if (m_canCreate == canCreate)
        return;
    m_canCreate = canCreate;
    // Off when fully opaque: the button then draws straight, shadow and all.
    if (auto* dim = qobject_cast<QGraphicsOpacityEffect*>(m_createHolder->graphicsEffect()))
        dim->setEnabled(!canCreate);
}

void ComposerFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintHairline(p, 2, width(), this);
}

MacComposerTitleFieldV2::MacComposerTitleFieldV2(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(u"titleLineEdit"_s);
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    styleComposerLineEdit(this, 22, QFont::DemiBold, ThemeV2::text1());
    setContentsMargins(0, 0, 0, 10);
}

MacComposerTitleFieldV2::~MacComposerTitleFieldV2() = default;

// May be called repeatedly: the unique connection keeps textChanged from running the margin update
// more than once. An empty prefix takes the margin away again.
void MacComposerTitleFieldV2::setPrefix(const QString& prefix)
{
    m_prefix = prefix;
    connect(this, &QLineEdit::textChanged, this, &MacComposerTitleFieldV2::applyPrefixMargin,
            Qt::UniqueConnection);
    applyPrefixMargin();
}

// With the prefix "$", the text "50" shows it, while "$50" doesn't. An empty field doesn't either,
// which leaves the placeholder at the left edge.
bool MacComposerTitleFieldV2::showsPrefix() const
{
    // Typed with its own symbol, the amount needs no second one.
    return !m_prefix.isEmpty() && !text().isEmpty() && !text().startsWith(m_prefix);
}

void MacComposerTitleFieldV2::applyPrefixMargin()
{
    // Typed text moves right by exactly the room the prefix takes, rounded up so they don't
    // overlap: a width of 12.4 gives a margin of 13.
    const int width =
        showsPrefix() ? int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_prefix))) : 0;
    setTextMargins(width, 0, 0, 0);
    update();
}

void MacComposerTitleFieldV2::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    // Frameless: the keyboard's place is a line along the field's foot.
    ThemeV2::paintFocusUnderline(p, QRectF(rect()), this);
    if (!showsPrefix())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // This rectangle doesn't include the text margins, so the prefix lands at the original left
    // edge, in the gap that applyPrefixMargin opened.
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    p.setFont(font());
    p.setPen(ThemeV2::text1().resolved(this));
    p.drawText(contents, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, m_prefix);
}

void MacComposerTitleFieldV2::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    // Not once its card has closed meanwhile: the focus has gone back to the card's opener.
    QTimer::singleShot(ThemeV2::animationsEnabled() ? 100 : 0, this, [this] {
        if (isVisible())
            setFocus(Qt::OtherFocusReason);
    });
}

ComposerNoteField::ComposerNoteField(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    ThemeV2::followAppearance(this);
    m_edit->setObjectName(u"noteLineEdit"_s);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
    styleComposerLineEdit(m_edit, 13, QFont::Normal, ThemeV2::text2());
    auto* column = new QVBoxLayout(this);
    // The bottom margin of 1 keeps a strip free of the edit for the line that paintEvent draws at
    // height() - 1.
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(0);
    column->addWidget(m_edit);
    column->addSpacing(16);
    ThemeV2::setFocusRingHost(m_edit, this);
}

ComposerNoteField::~ComposerNoteField() = default;

QString ComposerNoteField::text() const
{
    return m_edit->text();
}

void ComposerNoteField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The hairline under the field turns to the ring's colour while the keyboard is there.
    if (ThemeV2::showsFocusRing(m_edit))
        ThemeV2::paintFocusUnderline(p, QRectF(rect()), m_edit);
    else
        paintHairline(p, height() - 1, width(), this);
}

DueDatePicker::DueDatePicker(const Clock& clock, const QTimeZone& zone, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_zone(zone)
{
    setObjectName(u"dueDatePicker"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString labels[3] = {ComposersText::today(), ComposersText::tomorrow(),
                               ComposersText::nextWeek()};
    const char16_t* names[3] = {u"todayChip", u"tomorrowChip", u"nextWeekChip"};
    // Chip index i stands for selection i + 1, which leaves 0 for no selection: today is 1,
    // tomorrow 2 and next week 3.
    for (int i = 0; i < 3; ++i) {
        m_chips[i] = new ComposerChip(labels[i], this);
        m_chips[i]->setObjectName(QString::fromUtf16(names[i]));
        connect(m_chips[i], &QAbstractButton::clicked, this, [this, i] { toggle(i + 1); });
        row->addWidget(m_chips[i]);
    }
    m_time = new QLineEdit(this);
    m_time->setObjectName(u"timeLineEdit"_s);
    m_time->setPlaceholderText(u"14:00"_s);
    m_time->setAccessibleName(ComposersText::timeFieldName());
    styleComposerLineEdit(m_time, 12, QFont::Normal, ThemeV2::text2());
    m_time->setAlignment(Qt::AlignCenter);
    m_time->setFixedWidth(64);
    // Takes its height from a chip, so the field's capsule matches its neighbours; the chips
    // therefore have to be created first.
    m_time->setFixedHeight(m_chips[0]->sizeHint().height());
    row->addWidget(m_time);
    row->addStretch(1);
    ThemeV2::followAppearance(this);
}

DueDatePicker::~DueDatePicker() = default;

// Clicking the selected chip clears it: with 2 selected, tomorrow gives 0, while today gives 1.
// The signal goes out after the chips are updated, so a listener reads the new state.
void DueDatePicker::toggle(int value)
{
    setSelection(m_selection == value ? 0 : value);
    emit selectionChanged(m_selection);
}

// Emits no signal, unlike a click, so code that sets the selection has to update its own
// dependants. Lighting one chip turns the other two off.
void DueDatePicker::setSelection(int selection)
{
    m_selection = selection;
    for (int i = 0; i < 3; ++i)
        m_chips[i]->setSelected(selection == i + 1);
}

QString DueDatePicker::timeText() const
{
    return m_time->text();
}

void DueDatePicker::setTimeText(const QString& text)
{
    m_time->setText(text);
}

// The clock is read on each call, so the date is worked out from the moment of asking and not from
// when the chip was clicked.
std::optional<Date> DueDatePicker::dueDate() const
{
    return ComposerRules::dueDate(m_selection, m_clock.now(), m_zone);
}

// Depends on the selected day as well as the typed text, so the result can change when either
// does.
std::optional<Date> DueDatePicker::dueTime() const
{
    return ComposerRules::dueTime(m_time->text(), m_selection, m_clock.now(), m_zone);
}

void DueDatePicker::paintEvent(QPaintEvent*)
{
    // The time field's capsule, drawn behind it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The field's geometry is in this widget's coordinates, so it can be used directly. The
    // capsule shows through because children paint after their parent and the edit has no frame
    // and a transparent base.
    const QRectF box = QRectF(m_time->geometry()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, ThemeV2::ink().at(0.05).resolved(this));
    p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
    p.drawPath(capsule);
}
