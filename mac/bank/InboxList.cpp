#include "bank/InboxList.h"

#include "bank/BankText.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

QFont titleFont(bool pending)
{
    return ThemeV2::font(13, pending ? QFont::DemiBold : QFont::Normal);
}

QFont captionFont()
{
    return ThemeV2::font(11);
}

QFont amountFont()
{
    return ThemeV2::font(13, QFont::Bold);
}

QFont capsuleFont()
{
    return ThemeV2::font(11.5, QFont::Medium);
}

qreal textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

constexpr qreal capsuleHeight = 26;
constexpr qreal gap = 10;

// A keyboard stop over a painted part of a row: the delegate draws the part, this draws the
// focus ring around it and carries its name; the pointer goes through it to the row.
class PartButton final : public QAbstractButton
{
public:
    explicit PartButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    qreal radius = 12;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ThemeV2::paintFocusRing(painter, QRectF(rect()), radius + 2, this);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

} // namespace

InboxListModel::~InboxListModel() = default;

QVariant InboxListModel::recordData(const InboxRow& row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.isLine() ? row.title : row.caption;
    case Qt::AccessibleTextRole:
        return row.isLine() ? row.title + u", "_s + row.dateCaption + u", "_s + row.amountText
                                  + (row.caption.isEmpty() ? QString() : u", "_s + row.caption)
                            : row.caption;
    case KindRole:
        return int(row.kind);
    case AmountRole:
        return row.amountText;
    case CaptionRole:
        return row.caption;
    default:
        return {};
    }
}

QString InboxRowGeometry::actionLabel(const InboxRow& row)
{
    if (row.line.isMoneyIn())
        return BankText::match();
    if (row.guess)
        return ReconcileInboxModel::categoryText(*row.guess);
    return BankText::categorise();
}

InboxRowGeometry InboxRowGeometry::of(const InboxRow& row, const QRectF& rect)
{
    InboxRowGeometry g;
    const qreal midY = rect.center().y();
    const bool pending = row.kind == InboxRow::Kind::pending;
    g.badge = QRectF(rect.left() + 8, midY - 15, 30, 30);
    qreal right = rect.right() - 8;
    if (pending) {
        g.ignore = QRectF(right - 24, midY - 12, 24, 24);
        right = g.ignore.left() - gap;
        if (!row.line.isMoneyIn() && row.guess) {
            g.chevron = QRectF(right - 24, midY - 12, 24, 24);
            right = g.chevron.left() - 4;
            // Sparkles, the category's symbol and its text.
            const qreal width =
                12 + 14 + 4 + 14 + 6 + textWidth(capsuleFont(), actionLabel(row)) + 12;
            g.action = QRectF(right - width, midY - capsuleHeight / 2, width, capsuleHeight);
        } else {
            const qreal width = 12 + textWidth(capsuleFont(), actionLabel(row)) + 6 + 10 + 10;
            g.action = QRectF(right - width, midY - capsuleHeight / 2, width, capsuleHeight);
        }
        right = g.action.left() - gap;
    } else {
        const qreal undoWidth = textWidth(captionFont(), BankText::undo()) + 20;
        g.undo = QRectF(right - undoWidth, midY - 11, undoWidth, 22);
        right = g.undo.left() - gap;
        const qreal captionWidth = std::min<qreal>(textWidth(captionFont(), row.caption) + 2, 220);
        g.caption = QRectF(right - captionWidth, rect.top(), captionWidth, rect.height());
        right = g.caption.left() - gap;
    }
    const qreal amountWidth = textWidth(amountFont(), row.amountText) + 2;
    g.amount = QRectF(right - amountWidth, rect.top(), amountWidth, rect.height());
    right = g.amount.left() - 8;
    const qreal textLeft = g.badge.right() + 12;
    const qreal textWidthLeft = std::max<qreal>(0, right - textLeft);
    g.title = QRectF(textLeft, midY - 18, textWidthLeft, 20);
    g.date = QRectF(textLeft, midY + 2, textWidthLeft, 16);
    return g;
}

InboxRowGeometry::Part InboxRowGeometry::partAt(const QPointF& point) const
{
    if (action.contains(point))
        return Part::action;
    if (chevron.contains(point))
        return Part::chevron;
    if (ignore.contains(point))
        return Part::ignore;
    if (undo.contains(point))
        return Part::undo;
    return Part::none;
}

InboxRowDelegate::InboxRowDelegate(const InboxListModel& rows, QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
    , m_rows(rows)
{}

InboxRowDelegate::~InboxRowDelegate() = default;

void InboxRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const InboxRow& row = m_rows.recordAt(index.row());
    const QWidget* widget = option.widget;
    const QRectF rect = option.rect;
    const qreal hairline = ThemeV2::hairlineWidth(widget);

    if (row.kind == InboxRow::Kind::caughtUp) {
        const QRectF icon(rect.center().x() - 10, rect.top() + 8, 20, 20);
        SymbolIcon::paint(painter, icon, u"checkmark.circle",
                          ThemeV2::accent().at(0.6).resolved(widget));
        painter.setFont(ThemeV2::font(12));
        painter.setPen(ThemeV2::text2().resolved(widget));
        painter.drawText(QRectF(rect.left(), icon.bottom() + 4, rect.width(), 18),
                         Qt::AlignHCenter | Qt::AlignTop, row.caption);
        return;
    }
    if (row.kind == InboxRow::Kind::handledHeader) {
        // 28 points above the caption, 4 below, then the handled rows.
        const QFont caps = ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
        const QString text = row.caption.toUpper();
        const qreal width = textWidth(caps, text);
        const qreal baselineBox = rect.bottom() - 4 - 12;
        painter.setFont(caps);
        painter.setPen(ThemeV2::text3().resolved(widget));
        painter.drawText(QRectF(rect.left() + 8, baselineBox, width + 2, 12),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.setPen(QPen(ThemeV2::line().resolved(widget), hairline));
        const qreal y = baselineBox + 6;
        painter.drawLine(QPointF(rect.left() + 8 + width + 10, y), QPointF(rect.right() - 8, y));
        return;
    }

    const bool pending = row.kind == InboxRow::Kind::pending;
    const bool moneyIn = row.line.isMoneyIn();
    const InboxRowGeometry g = InboxRowGeometry::of(row, rect);

    // Hairline under the row, fainter under handled ones.
    painter.setPen(
        QPen((pending ? ThemeV2::line() : ThemeV2::line().at(0.6)).resolved(widget), hairline));
    painter.drawLine(QPointF(rect.left() + 8, rect.bottom() + 0.5 - hairline / 2),
                     QPointF(rect.right() - 8, rect.bottom() + 0.5 - hairline / 2));

    // Direction badge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeV2::ink().at(0.05).resolved(widget));
    painter.drawEllipse(g.badge);
    const QColor badgeColor =
        (pending && moneyIn ? ThemeV2::accent() : ThemeV2::text3()).resolved(widget);
    SymbolIcon::paint(painter, g.badge.adjusted(8, 8, -8, -8),
                      moneyIn ? u"arrow.down.left" : u"arrow.up.right", badgeColor);

    // Title and date.
    painter.setFont(titleFont(pending));
    painter.setPen((pending ? ThemeV2::text1() : ThemeV2::text2()).resolved(widget));
    painter.drawText(
        g.title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(row.title, Qt::ElideRight, g.title.width()));
    painter.setFont(captionFont());
    painter.setPen(ThemeV2::text3().resolved(widget));
    painter.drawText(g.date, Qt::AlignLeft | Qt::AlignVCenter, row.dateCaption);

    // Amount.
    painter.setFont(amountFont());
    const ThemeColor& amountColor =
        pending ? (moneyIn ? ThemeV2::accent() : ThemeV2::text1()) : ThemeV2::text3();
    painter.setPen(amountColor.resolved(widget));
    painter.drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter, row.amountText);

    const qreal controlsOpacity = row.busy ? 0.45 : 1.0;
    painter.setOpacity(controlsOpacity);
    if (pending) {
        const QString label = InboxRowGeometry::actionLabel(row);
        painter.setFont(capsuleFont());
        if (!moneyIn && row.guess) {
            const QColor accent = ThemeV2::accent().resolved(widget);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeV2::accent().at(0.12).resolved(widget));
            painter.drawRoundedRect(g.action, capsuleHeight / 2, capsuleHeight / 2);
            qreal x = g.action.left() + 12;
            const qreal iconTop = g.action.center().y() - 7;
            SymbolIcon::paint(painter, QRectF(x, iconTop, 14, 14), u"sparkles", accent);
            x += 18;
            SymbolIcon::paint(painter, QRectF(x, iconTop, 14, 14),
                              ReconcileInboxModel::categorySymbol(*row.guess), accent);
            x += 20;
            painter.setPen(accent);
            painter.drawText(QRectF(x, g.action.top(), g.action.right() - x, g.action.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
            SymbolIcon::paint(painter, g.chevron.adjusted(6, 6, -6, -6), u"chevron.down",
                              ThemeV2::text2().resolved(widget));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeV2::ink().at(0.07).resolved(widget));
            painter.drawRoundedRect(g.action, capsuleHeight / 2, capsuleHeight / 2);
            const QColor text = ThemeV2::text1().resolved(widget);
            painter.setPen(text);
            const QRectF labelRect(g.action.left() + 12, g.action.top(), g.action.width() - 12 - 26,
                                   g.action.height());
            painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);
            SymbolIcon::paint(painter,
                              QRectF(g.action.right() - 20, g.action.center().y() - 5, 10, 10),
                              u"chevron.down", text);
        }
        SymbolIcon::paint(painter, g.ignore.adjusted(6, 6, -6, -6), u"xmark",
                          ThemeV2::text3().resolved(widget));
    } else {
        painter.setOpacity(1.0);
        painter.setFont(captionFont());
        const bool ignored = row.line.status == BankTransaction::Status::ignored;
        painter.setPen((ignored ? ThemeV2::text3() : ThemeV2::accent()).resolved(widget));
        painter.drawText(g.caption, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(painter.font())
                             .elidedText(row.caption, Qt::ElideRight, g.caption.width()));
        painter.setOpacity(controlsOpacity);
        painter.setPen(QPen(ThemeV2::line().resolved(widget), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(g.undo.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter.setPen(ThemeV2::text2().resolved(widget));
        painter.drawText(g.undo, Qt::AlignCenter, BankText::undo());
    }
    painter.setOpacity(1.0);
}

bool InboxRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const InboxRow& row = m_rows.recordAt(index.row());
    if (!row.isLine())
        return true;
    const InboxRowGeometry g = InboxRowGeometry::of(row, option.rect);
    const InboxRowGeometry::Part part = g.partAt(mouse->position());
    if (part == InboxRowGeometry::Part::none)
        return false;
    QRectF at;
    switch (part) {
    case InboxRowGeometry::Part::action:
        at = g.action;
        break;
    case InboxRowGeometry::Part::chevron:
        at = g.chevron;
        break;
    case InboxRowGeometry::Part::ignore:
        at = g.ignore;
        break;
    default:
        at = g.undo;
    }
    // Copies: a signal may change the model and so the row under us.
    const QUuid id = row.id;
    emit partClicked(id, part, at.toAlignedRect());
    return true;
}

bool InboxRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return RecordRowDelegate::helpEvent(event, view, option, index);
    const InboxRow& row = m_rows.recordAt(index.row());
    if (!row.isLine())
        return RecordRowDelegate::helpEvent(event, view, option, index);
    QString tip;
    switch (InboxRowGeometry::of(row, option.rect).partAt(event->pos())) {
    case InboxRowGeometry::Part::action:
        if (!row.line.isMoneyIn() && row.guess)
            tip = BankText::suggestionTooltip(ReconcileInboxModel::categoryText(*row.guess));
        break;
    case InboxRowGeometry::Part::chevron:
        tip = BankText::otherCategoryTooltip();
        break;
    case InboxRowGeometry::Part::ignore:
        tip = BankText::ignoreTooltip();
        break;
    case InboxRowGeometry::Part::undo:
        tip = BankText::undoTooltip();
        break;
    case InboxRowGeometry::Part::none:
        break;
    }
    if (tip.isEmpty())
        return RecordRowDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

InboxListView::InboxListView(InboxListModel& rows, QWidget* parent)
    : QListView(parent)
    , m_rows(rows)
{
    using Part = InboxRowGeometry::Part;
    // Made in drawn order, so the focus chain runs left to right within a row.
    const std::pair<Part, const char16_t*> parts[] = {{Part::action, u"rowActionButton"},
                                                      {Part::chevron, u"rowChevronButton"},
                                                      {Part::ignore, u"rowIgnoreButton"},
                                                      {Part::undo, u"rowUndoButton"}};
    for (const auto& [part, name] : parts) {
        auto* button = new PartButton(viewport());
        button->setObjectName(QString::fromUtf16(name));
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, part] {
            const QModelIndex current = currentIndex();
            if (!current.isValid())
                return;
            const InboxRow& row = m_rows.recordAt(current.row());
            if (!row.isLine())
                return;
            // Copies: the signal may change the model and so the row under us.
            const QUuid id = row.id;
            emit partTriggered(id, part, m_buttons[std::size_t(part)]->geometry());
        });
        m_buttons[std::size_t(part)] = button;
    }
}

InboxListView::~InboxListView() = default;

QList<InboxRowGeometry::Part> InboxListView::partsOf(const InboxRow& row)
{
    using Part = InboxRowGeometry::Part;
    if (row.kind == InboxRow::Kind::handled)
        return {Part::undo};
    if (row.kind != InboxRow::Kind::pending)
        return {};
    if (!row.line.isMoneyIn() && row.guess)
        return {Part::action, Part::chevron, Part::ignore};
    return {Part::action, Part::ignore};
}

void InboxListView::placeButtons()
{
    using Part = InboxRowGeometry::Part;
    const QModelIndex current = currentIndex();
    const InboxRow* row = current.isValid() && current.row() < m_rows.rowCount()
                              ? &m_rows.recordAt(current.row())
                              : nullptr;
    const QList<Part> shown = row ? partsOf(*row) : QList<Part>{};
    QWidget* focused = nullptr;
    for (QAbstractButton* button : m_buttons) {
        if (button && button->hasFocus())
            focused = button;
    }
    if (!row || shown.isEmpty()) {
        for (QAbstractButton* button : m_buttons) {
            if (button)
                button->hide();
        }
        return;
    }
    const InboxRowGeometry g = InboxRowGeometry::of(*row, QRectF(visualRect(current)));
    const QString about = m_rows.data(current, Qt::AccessibleTextRole).toString();
    for (const Part part : {Part::action, Part::chevron, Part::ignore, Part::undo}) {
        auto* button = static_cast<PartButton*>(m_buttons[std::size_t(part)]);
        if (!shown.contains(part)) {
            button->hide();
            continue;
        }
        QRectF area;
        QString name;
        QString tip;
        switch (part) {
        case Part::action:
            area = g.action;
            name = InboxRowGeometry::actionLabel(*row);
            if (!row->line.isMoneyIn() && row->guess)
                name = tip =
                    BankText::suggestionTooltip(ReconcileInboxModel::categoryText(*row->guess));
            button->radius = capsuleHeight / 2;
            break;
        case Part::chevron:
            area = g.chevron;
            name = tip = BankText::otherCategoryTooltip();
            button->radius = 12;
            break;
        case Part::ignore:
            area = g.ignore;
            name = tip = BankText::ignoreTooltip();
            button->radius = 12;
            break;
        case Part::undo:
            area = g.undo;
            name = BankText::undo();
            tip = BankText::undoTooltip();
            button->radius = 11;
            break;
        case Part::none:
            break;
        }
        // Two points of room for the ring around the painted part.
        button->setGeometry(area.adjusted(-2, -2, 2, 2).toAlignedRect());
        button->setText(name);
        button->setAccessibleName(name);
        button->setAccessibleDescription(about);
        button->setToolTip(tip);
        button->show();
        button->update();
    }
    // The focused action went with its row: the focus stays on the row's first action.
    if (focused && !focused->isVisible())
        m_buttons[std::size_t(shown.first())]->setFocus(Qt::TabFocusReason);
}

bool InboxListView::stepToLine(bool forward)
{
    const QModelIndex current = currentIndex();
    const int step = forward ? 1 : -1;
    for (int r = (current.isValid() ? current.row() : -1) + step; r >= 0 && r < m_rows.rowCount();
         r += step) {
        if (m_rows.recordAt(r).isLine()) {
            setCurrentIndex(m_rows.index(r));
            return true;
        }
    }
    return false;
}

void InboxListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    placeButtons();
}

void InboxListView::updateGeometries()
{
    QListView::updateGeometries();
    placeButtons();
}

void InboxListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeButtons();
}

bool InboxListView::eventFilter(QObject* watched, QEvent* event)
{
    // Tab past a row's last action goes to the next line's first, Shift+Tab before its first
    // to the previous line's last; past the first or last line the window's order takes over.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = currentIndex();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && current.isValid()) {
            const QList<InboxRowGeometry::Part> parts = partsOf(m_rows.recordAt(current.row()));
            const bool forward = key == Qt::Key_Tab;
            if (!parts.isEmpty()
                && watched == m_buttons[std::size_t(forward ? parts.last() : parts.first())]
                && stepToLine(forward)) {
                const QList<InboxRowGeometry::Part> next =
                    partsOf(m_rows.recordAt(currentIndex().row()));
                if (!next.isEmpty())
                    m_buttons[std::size_t(forward ? next.first() : next.last())]->setFocus(
                        forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QListView::eventFilter(watched, event);
}
