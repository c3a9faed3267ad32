/*
 * Draws the search palette over its parent widget and keeps its list in step with a PaletteModel,
 * which supplies the query, the rows and the selected index. Typed text goes to the model, and its
 * rowsChanged signal makes the palette throw away the row widgets and build new ones. Arrow keys
 * and the pointer both set the selection in the model, and the rows are repainted only when
 * selectionChanged comes back, so mouse and keyboard share one selection. A row is run through the
 * model too, by Return or by a click. The palette does not close itself: it emits closeRequested
 * and leaves the rest to its owner.
 */
#include "dashboard/MacCommandPalette.h"

#include "dashboard/DashboardText.h"
#include "dashboard/DashboardWidgets.h"
#include "dashboard/PaletteResults.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QColor themeBorder(const QWidget* w)
{
    return ThemeV2::ink().at(0.12).resolved(w);
}
QColor themeBorderSubtle(const QWidget* w)
{
    return ThemeV2::ink().at(0.08).resolved(w);
}
// Returned unresolved, so a caller can resolve it for its own widget, thin it further with at(),
// or bind it to a label.
ThemeColor textTertiary()
{
    return ThemeV2::text3();
}

// The panel's plate: white, or a near-black grey in the dark appearance, with a hairline.
class PalettePanel final : public QWidget
{
public:
    explicit PalettePanel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"commandPalettePanel"_s);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        // The inset is half of the 0.5 pen, so the hairline's outer edge falls on the widget's
        // edge and is not clipped.
        plate.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
        p.fillPath(plate, ThemeV2::isDark(this) ? QColor::fromRgbF(0.07f, 0.07f, 0.07f)
                                                : QColor(Qt::white));
        p.setPen(QPen(themeBorder(this), 0.5));
        p.drawPath(plate);
    }
};

// The hairline under the search bar. The widget is 1 point high but only its upper half is filled,
// since a widget's height must be a whole number.
class PaletteRule final : public QWidget
{
public:
    explicit PaletteRule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 0.5), themeBorderSubtle(this));
    }
};

// The "esc" hint of the search bar.
class EscHint final : public QWidget
{
public:
    explicit EscHint(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
        // The size is measured once from this font, so paintEvent must draw with the same one. The
        // extra 10 and 4 leave 5 points at each side and 2 above and below.
        const QFontMetricsF m(ThemeV2::font(9, QFont::DemiBold));
        setFixedSize(int(std::ceil(m.horizontalAdvance(u"esc"_s))) + 10,
                     int(std::ceil(m.height())) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(plate, ThemeV2::ink().at(0.06).resolved(this));
        p.setFont(ThemeV2::font(9, QFont::DemiBold));
        p.setPen(textTertiary().resolved(this));
        p.drawText(rect(), Qt::AlignCenter, u"esc"_s);
    }
};

QLabel* paletteLabel(const QString& text, qreal points, QFont::Weight weight,
                     const ThemeColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The empty-state label quotes what the user typed. As plain text, a query such as "<b>"
    // appears literally and is not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, colour);
    return label;
}

} // namespace

// Members are initialised in the order the header declares them, so m_panel must stay ahead of the
// children made with it, and m_fadeEffect ahead of m_fade, whose callback uses it. m_listContent
// starts without a parent and passes to the scroll area in setWidget; m_emptyText stays null until
// its layout is built below.
MacCommandPalette::MacCommandPalette(PaletteModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_panel(new PalettePanel(this))
    , m_search(new QLineEdit(m_panel))
    , m_scroll(new QScrollArea(m_panel))
    , m_listContent(new QWidget)
    , m_listLayout(new QVBoxLayout(m_listContent))
    , m_empty(new QWidget(m_panel))
    , m_emptyText(nullptr)
    , m_fadeEffect(new QGraphicsOpacityEffect(this))
    , m_fade(new DashMotion(
          120, QEasingCurve::OutCubic,
          [this](qreal t) {
              m_fadeEffect->setOpacity(t);
              // At rest the layer paints plainly, not through the effect.
              m_fadeEffect->setEnabled(t < 1);
          },
          this))
{
    setObjectName(u"commandPalette"_s);
    setGraphicsEffect(m_fadeEffect);
    // Starts fully opaque with the effect off. With animations disabled, showEvent never touches
    // the fade, so this is the state the palette is then shown in.
    m_fade->jumpTo(1);
    ThemeV2::followAppearance(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, panelTop, 0, 0);
    // Aligned to the top, the panel keeps the height its contents ask for and shrinks or grows
    // with the results, while the stretch below takes the rest.
    outer->addWidget(m_panel, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch(1);
    m_panel->setFixedWidth(panelWidth);

    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 14, 16, 14);
    bar->setSpacing(10);
    bar->addWidget(new SymbolView(u"magnifyingglass"_s, 13, textTertiary(), m_panel));
    m_search->setObjectName(u"paletteSearchField"_s);
    m_search->setFrame(false);
    m_search->setFont(ThemeV2::font(15));
    m_search->setPlaceholderText(DashboardText::searchPlaceholder());
    m_search->setAccessibleName(DashboardText::searchPlaceholder());
    m_search->setStyleSheet(u"background: transparent;"_s);
    ThemeV2::underlineFramelessField(m_search);
    // A line edit has private QObject children, so its text colour is set on its palette.
    auto paintSearch = [this] {
        QPalette palette = m_search->palette();
        palette.setColor(QPalette::Text, ThemeV2::text1().resolved(m_search));
        palette.setColor(QPalette::PlaceholderText, textTertiary().resolved(m_search));
        m_search->setPalette(palette);
    };
    paintSearch();
    // The field is the connection's context object, so the connection ends when the field is
    // destroyed.
    connect(&MacAppearance::shared(), &MacAppearance::changed, m_search, paintSearch);
    bar->addWidget(m_search, 1);
    bar->addWidget(new EscHint(m_panel));
    column->addLayout(bar);
    column->addWidget(new PaletteRule(m_panel));

    m_scroll->setObjectName(u"paletteList"_s);
    // The search field keeps the keyboard: its arrows move through the results.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no scroll bars, the list moves by wheel or trackpad, and by applySelection bringing the
    // selected row into view.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_listContent->setAutoFillBackground(false);
    m_listLayout->setContentsMargins(0, 0, 0, 10);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_listContent);
    column->addWidget(m_scroll);

    m_empty->setObjectName(u"paletteEmptyState"_s);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 32, 0, 32);
    empty->setSpacing(6);
    empty->addWidget(new SymbolView(u"magnifyingglass"_s, 20, textTertiary().at(0.4), m_empty), 0,
                     Qt::AlignHCenter);
    m_emptyText = paletteLabel(QString(), 12, QFont::Normal, textTertiary(), m_empty);
    m_emptyText->setObjectName(u"paletteEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    empty->addWidget(m_emptyText);
    column->addWidget(m_empty);

    m_search->installEventFilter(this);
    // Must be connected before the textChanged lambda below: slots run in connection order, so the
    // model already holds the new query when that lambda reads it back.
    connect(m_search, &QLineEdit::textChanged, &m_model, &PaletteModel::setQuery);
    connect(&m_model, &PaletteModel::rowsChanged, this, &MacCommandPalette::rebuildRows);
    // Typing on in an empty list changes no row, but the text quotes the field as it stands.
    connect(m_search, &QLineEdit::textChanged, this,
            [this] { m_emptyText->setText(DashboardText::noResults(m_model.query())); });
    connect(&m_model, &PaletteModel::selectionChanged, this, &MacCommandPalette::applySelection);
    connect(&m_model, &PaletteModel::closeRequested, this, &MacCommandPalette::closeRequested);
    // Shows the rows the model already has, as no signal will come for them. It needs m_emptyText
    // and the list layout, so it stays last.
    rebuildRows();
}

MacCommandPalette::~MacCommandPalette() = default;

qreal MacCommandPalette::appearProgress() const
{
    return m_fade->value();
}

void MacCommandPalette::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (ThemeV2::animationsEnabled()) {
        // The last showing left the value at 1, so it is set back to 0 for the fade to run again
        // each time.
        m_fade->jumpTo(0);
        m_fade->animateTo(1);
    }
    // Takes the keyboard so typing works at once. The field's text is left as it was; only the
    // selection returns to the first row.
    m_search->setFocus(Qt::OtherFocusReason);
    m_model.setSelectedIndex(0);
}

void MacCommandPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor dim(Qt::black);
    dim.setAlphaF(0.45f);
    p.fillRect(rect(), dim);
}

void MacCommandPalette::mousePressEvent(QMouseEvent* event)
{
    // Only clicks on the backdrop reach here: the panel's own children take theirs.
    QWidget::mousePressEvent(event);
    // A press that the panel's widgets ignore travels up to here, for instance on a result row,
    // which handles only the release. Its position is then in this widget's coordinates, the same
    // as the panel's geometry, and this test keeps it from closing the palette.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        emit closeRequested();
}

// Sees the field's key presses before the field does. Returning true swallows the key, so Up, Down
// and Return never reach the line edit; other keys, Left and Right among them, go on to edit the
// text. Auto-repeat also arrives as key presses, so holding an arrow keeps moving.
bool MacCommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            m_model.moveDown();
            return true;
        case Qt::Key_Up:
            m_model.moveUp();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_model.activateSelected();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the whole list from the model, headers included, then switches between list and empty
// state, fits the height and marks the selection again, since new row widgets start unselected.
void MacCommandPalette::rebuildRows()
{
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild can be set off by a signal from one of these very rows, so they are hidden
            // now and deleted only once control is back in the event loop.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the item over to the caller. Deleting it does not delete its widget, and
        // spacing items have none.
        delete item;
    }
    m_rows.clear();
    const QList<PaletteResult>& rows = m_model.rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PaletteResult& row = rows.at(i);
        // A header is added wherever the section differs from the row before: sections A, A, B
        // give headers above rows 0 and 2. Rows of one section must therefore be adjacent in the
        // model, or its header appears twice.
        if (i == 0 || row.section != rows.at(i - 1).section) {
            m_listLayout->addSpacing(i == 0 ? 10 : 14);
            QLabel* header = paletteLabel(row.section.toUpper(), 9, QFont::DemiBold, textTertiary(),
                                          m_listContent);
            header->setObjectName(u"paletteGroupHeader"_s);
            header->setFont(ThemeV2::trackedFont(9, QFont::DemiBold, 0.5));
            header->setContentsMargins(16, 0, 16, 4);
            m_listLayout->addWidget(header);
            header->show();
        }
        // The index given here is the row's place both in the model and in m_rows. The signals
        // carry it back to the model, and applySelection relies on the match.
        auto* widget =
            new PaletteRowWidget(int(i), row.icon, row.title, row.subtitle, m_listContent);
        connect(widget, &PaletteRowWidget::hovered, &m_model, &PaletteModel::setSelectedIndex);
        connect(widget, &PaletteRowWidget::chosen, &m_model, &PaletteModel::activate);
        m_listLayout->addWidget(widget);
        // A child created under a visible parent starts hidden, and a layout counts hidden widgets
        // as taking no space. Without this the height worked out below would come too small.
        widget->show();
        m_rows.append(widget);
    }
    m_listLayout->addStretch(1);
    const bool empty = rows.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    m_emptyText->setText(DashboardText::noResults(m_model.query()));
    m_listLayout->invalidate();
    // Fits the list to its content up to listMaxHeight, beyond which it scrolls. One section with
    // a 32 and a 44 point row needs 10 + 32 + 44 + 10 = 96 points plus the header's height.
    m_scroll->setFixedHeight(std::min(listMaxHeight, m_listLayout->sizeHint().height()));
    applySelection();
}

void MacCommandPalette::applySelection()
{
    const int selected = m_model.selectedIndex();
    for (PaletteRowWidget* row : std::as_const(m_rows))
        row->setSelected(row->index() == selected);
    // An index outside the list, as with no results, marks no row and scrolls nothing.
    if (selected >= 0 && selected < int(m_rows.size()))
        m_scroll->ensureWidgetVisible(m_rows.at(selected), 0, 0);
}

PaletteRowWidget::PaletteRowWidget(int index, const QString& icon, const QString& title,
                                   const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_icon(icon)
    , m_title(title)
    , m_subtitle(subtitle)
{
    setObjectName(u"paletteRow"_s);
    setFixedHeight(subtitle.isEmpty() ? 32 : 44);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::followAppearance(this);
}

PaletteRowWidget::~PaletteRowWidget() = default;

void PaletteRowWidget::setSelected(bool selected)
{
    // applySelection calls this on every row, so only the rows whose state changes are repainted.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void PaletteRowWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a row 600 wide the plate spans 6 to 594, the icon box 18 to 36, and the text 47 to 582.
    // When selected, the text stops at 564 and the return glyph takes the 18 points after it.
    const QRectF plateRect = QRectF(rect()).adjusted(6, 0, -6, 0);
    if (m_selected) {
        QPainterPath plate;
        plate.addRoundedRect(plateRect, 8, 8);
        p.fillPath(plate, ThemeV2::ink().at(0.06).resolved(this));
    }
    const ThemeColor iconColour = m_selected ? ThemeV2::accent() : textTertiary();
    const QRectF iconBox(plateRect.left() + 12, 0, 18, height());
    if (SymbolIcon::has(m_icon)) {
        const qreal s = SymbolIcon::boxSize(12);
        SymbolIcon::paint(p,
                          QRectF(iconBox.center().x() - s / 2, iconBox.center().y() - s / 2, s, s),
                          m_icon, iconColour.resolved(this));
    } else {
        // An icon name without a symbol gets a dot 6 points across in the same place, so the
        // titles stay aligned.
        p.setPen(Qt::NoPen);
        p.setBrush(iconColour.resolved(this));
        p.drawEllipse(iconBox.center(), 3, 3);
    }
    const qreal textLeft = iconBox.right() + 11;
    const qreal textRight = plateRect.right() - 12 - (m_selected ? 18 : 0);
    const QFont titleFont = ThemeV2::font(13, QFont::Medium);
    const QFont subFont = ThemeV2::font(10);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    // Title and subtitle are centred as one block with 1 point between them. With line heights of
    // 16 and 12 the block is 29, so in a 44 point row it starts at 7.5.
    const qreal block = tm.height() + (m_subtitle.isEmpty() ? 0 : 1 + sm.height());
    qreal top = (height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(ThemeV2::text1().resolved(this));
    p.drawText(QRectF(textLeft, top, textRight - textLeft, tm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_title, Qt::ElideRight, textRight - textLeft));
    if (!m_subtitle.isEmpty()) {
        top += tm.height() + 1;
        p.setFont(subFont);
        p.setPen(textTertiary().resolved(this));
        p.drawText(QRectF(textLeft, top, textRight - textLeft, sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(m_subtitle, Qt::ElideRight, textRight - textLeft));
    }
    if (m_selected) {
        p.setFont(ThemeV2::font(10));
        p.setPen(textTertiary().resolved(this));
        p.drawText(QRectF(textRight, 0, 18, height()), Qt::AlignRight | Qt::AlignVCenter, u"↩"_s);
    }
}

// Hovering selects the row. There is no counterpart on leaving, so the last row hovered stays
// selected for Return.
void PaletteRowWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit hovered(m_index);
}

void PaletteRowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // The release must fall inside the row, so dragging off before letting go cancels the click.
    // The signal comes last because its handler may lead to this row being replaced.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit chosen(m_index);
}
