/*
 * Builds one row of the task list from its own copy of a task and paints the bar that marks it as
 * overdue. Three private widgets draw the pills, the title and the completion circle, and the
 * constructor sets them out from the leading to the trailing edge. The row changes no task itself:
 * the circle, the delete button, the activation of the row and the menu all end in its three
 * request signals, which the owner has to answer. Nothing updates the content after construction,
 * so a changed task needs a new row.
 */
#include "classic/MacTaskRow.h"

#include "classic/ClassicTasksModel.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Model = ClassicTasksModel;

// A small capsule of the detail line: a project in accent, a client in grey.
class MetaPill final : public QWidget
{
public:
    MetaPill(const QString& text, bool accent, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_accent(accent)
    {
        ThemeV2::followAppearance(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Holds the whole text, so a pill that is shortened on screen can still be read out in
        // full.
        setAccessibleName(text);
    }
    QString text() const { return m_text; }
    bool isAccent() const { return m_accent; }
    QSize sizeHint() const override
    {
        // The 12 extra units are the 6 that paintEvent keeps free at each end: text 40.3 wide
        // gives 41 + 12 = 53. Rounding down instead would leave less room than the text needs and
        // bring on an ellipsis.
        const QFontMetricsF metrics(ThemeV2::font(10));
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 12,
                     int(std::ceil(metrics.height())) + 2);
    }
    // Lets a narrow layout squeeze the pill down to its end paddings; the text is then elided
    // instead of pushing the row wider.
    QSize minimumSizeHint() const override { return QSize(12, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_accent ? ClassicTheme::accent().at(0.1).resolved(this)
                                  : ClassicTheme::cardElevated().resolved(this));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setFont(ThemeV2::font(10));
        painter.setPen(m_accent ? ClassicTheme::accentText().resolved(this)
                                : ClassicTheme::textTertiary().resolved(this));
        // These insets must stay equal to the padding added in sizeHint, or a pill at its full
        // size would have its text cut.
        const QRectF inner = QRectF(rect()).adjusted(6, 0, -6, 0);
        painter.drawText(
            inner, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(m_text, Qt::ElideRight, int(inner.width())));
    }

private:
    QString m_text;
    bool m_accent;
};

// The title on one line, struck through in grey once the task is done.
class TitleText final : public QWidget
{
public:
    TitleText(const QString& text, bool done, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_done(done)
    {
        ThemeV2::followAppearance(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(u"taskTitle"_s);
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(ThemeV2::font(13));
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))),
                     int(std::ceil(metrics.height())));
    }
    // A long title may shrink to 20 units, which leaves the due date and the buttons their room in
    // a narrow window.
    QSize minimumSizeHint() const override { return QSize(20, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = ThemeV2::font(13);
        font.setStrikeOut(m_done);
        painter.setFont(font);
        painter.setPen(m_done ? ClassicTheme::textTertiary().resolved(this)
                              : ClassicTheme::textPrimary().resolved(this));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    bool m_done;
};

// The completion circle: accent with a check once done, faint red when overdue.
class CompletionCircle final : public QAbstractButton
{
public:
    CompletionCircle(bool done, bool overdue, QWidget* parent)
        : QAbstractButton(parent)
        , m_done(done)
        , m_overdue(overdue)
    {
        setFixedSize(18, 18);
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setObjectName(u"completionButton"_s);
        // Names what a click will ask for, not the present state.
        setAccessibleName(done ? u"Mark Incomplete"_s : u"Mark Complete"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(2, 2, 14, 14);
        // Done is tested first, so a finished task keeps the accent colour even if the row was
        // built as overdue.
        const QColor stroke = m_done      ? ClassicTheme::accent().resolved(this)
                              : m_overdue ? ClassicTheme::destructive().at(0.45).resolved(this)
                                          : ClassicTheme::border().resolved(this);
        painter.setPen(QPen(stroke, 1.5));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the circle is pulled in by 0.75, half the 1.5 pen,
        // to keep the outer edge inside the 14-unit square.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        if (m_done) {
            // The symbol is centred on the circle's middle at (9, 9); a box of 10, for instance,
            // would run from 4 to 14 both ways.
            const qreal box = SymbolIcon::boxSize(8);
            SymbolIcon::paint(
                painter,
                QRectF(circle.center().x() - box / 2, circle.center().y() - box / 2, box, box),
                u"checkmark", ClassicTheme::accent().resolved(this));
        }
        if (hasFocus())
            ThemeV2::paintFocusRing(painter, QRectF(rect()), 9, this);
    }

private:
    bool m_done;
    bool m_overdue;
};

} // namespace

// The caller decides whether the task is overdue; it is not worked out from the due date here. The
// model only supplies label texts during construction and is not kept. Both buttons are made in
// the initializer list, so they exist before the layout and the connections use them.
MacTaskRow::MacTaskRow(const FreelanceTask& task, bool isOverdue, const ClassicTasksModel& model,
                       QWidget* parent)
    : ClassicRecordRow(parent)
    , m_task(task)
    , m_isOverdue(isOverdue)
    , m_circle(new CompletionCircle(task.isCompleted, isOverdue, this))
    , m_delete(classicCircleButton(u"xmark"_s, 20, 10, ClassicTheme::textTertiary(),
                                   ClassicTheme::cardElevated(), ClassicText::deleteTaskLabel(),
                                   this))
{
    setObjectName(u"taskRow"_s);
    setAccessibleName(task.title);
    ThemeV2::followAppearance(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The overdue bar takes 8 + 2 of the leading side; the content then starts 8 further in.
    row->setContentsMargins(isOverdue ? 18 : 12, 5, 12, 5);
    row->setSpacing(10);
    row->addWidget(m_circle, 0, Qt::AlignVCenter);
    // The circle does not change its own look on a click. It stays as built until the owner acts
    // on the request and makes a new row.
    connect(m_circle, &QAbstractButton::clicked, this, &MacTaskRow::toggleRequested);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new TitleText(task.title, task.isCompleted, this));
    const ClassicTasksModel::Detail detail = ClassicTasksModel::detail(task);
    // A project or a client rules out the description, so the second line holds either pills or
    // description text. With none of the three the title stands alone.
    if (task.project || task.clientName) {
        auto* pills = new QHBoxLayout;
        pills->setSpacing(5);
        if (detail.projectPill) {
            auto* pill = new MetaPill(*detail.projectPill, true, this);
            pill->setObjectName(u"projectPill"_s);
            pills->addWidget(pill);
        }
        if (detail.clientPill) {
            auto* pill = new MetaPill(*detail.clientPill, false, this);
            pill->setObjectName(u"clientPill"_s);
            pills->addWidget(pill);
        }
        // Takes up the spare width, so the pills stay at their natural size against the leading
        // edge.
        pills->addStretch(1);
        texts->addLayout(pills);
    } else if (detail.description) {
        auto* description = new ClassicElidedLabel(*detail.description, 11, QFont::Normal,
                                                   ClassicTheme::textTertiary(), this);
        description->setObjectName(u"taskDescription"_s);
        texts->addWidget(description);
    }
    // The only stretch in the row: the texts absorb the free width, which pushes the due date and
    // the delete button to the trailing edge.
    row->addLayout(texts, 1);

    if (task.dueDate) {
        auto* due = new QVBoxLayout;
        due->setSpacing(1);
        QLabel* label = classicLabel(
            model.dueLabel(*task.dueDate), 11, QFont::Normal,
            isOverdue ? ClassicTheme::destructiveText(0.85) : ClassicTheme::textTertiary(), this);
        label->setObjectName(u"dueLabel"_s);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        due->addWidget(label, 0, Qt::AlignRight);
        // The model decides whether there is a time to show; without one the day stands alone.
        if (const std::optional<QString> time = model.dueTimeLabel(task)) {
            QLabel* timeLabel =
                classicLabel(*time, 10, QFont::Normal, ClassicTheme::textTertiary(), this);
            timeLabel->setObjectName(u"dueTimeLabel"_s);
            due->addWidget(timeLabel, 0, Qt::AlignRight);
        }
        row->addLayout(due);
    }
    m_delete->setObjectName(u"deleteTaskButton"_s);
    // Hidden explicitly, because a child that is not would appear along with the row. The base
    // class receives the button on the next line to handle hovering.
    m_delete->setVisible(false);
    setHoverButton(m_delete);
    connect(this, &ClassicRecordRow::activated, this, &MacTaskRow::editRequested);
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    connect(m_delete, &QAbstractButton::clicked, this, &MacTaskRow::deleteRequested);
}

MacTaskRow::~MacTaskRow() = default;

// The actions emit the same signals as the row's buttons, so the owner needs no separate handling
// for the menu. The menu belongs to the given parent; with a null parent the caller has to delete
// it.
QMenu* MacTaskRow::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The colour is fixed at this moment, so the icons match the appearance in force when the menu
    // is built.
    const QColor ink = ClassicTheme::textPrimary().resolved(this);
    menu->addAction(SymbolIcon::icon(u"pencil", ink), ClassicText::editTaskLabel(), this,
                    &MacTaskRow::editRequested);
    if (m_task.isCompleted)
        menu->addAction(SymbolIcon::icon(u"circle", ink), ClassicText::markIncompleteLabel(), this,
                        &MacTaskRow::toggleRequested);
    else
        menu->addAction(SymbolIcon::icon(u"checkmark.circle", ink),
                        ClassicText::markCompleteLabel(), this, &MacTaskRow::toggleRequested);
    menu->addSeparator();
    menu->addAction(SymbolIcon::icon(u"trash", ClassicTheme::destructive().resolved(this)),
                    ClassicText::deleteLabel(), this, &MacTaskRow::deleteRequested);
    return menu;
}

void MacTaskRow::paintEvent(QPaintEvent*)
{
    if (!m_isOverdue)
        return;
    QPainter painter(this);
    // Runs from 8 to 10 across and stops 5 short of the top and bottom, level with the layout's
    // margins: a row 40 high gets a bar 30 high.
    painter.fillRect(QRectF(8, 5, 2, height() - 10),
                     ClassicTheme::destructive().at(0.65).resolved(this));
}
