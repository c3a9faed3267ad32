/*
 * Builds the home page once, in the constructor, and afterwards only refills the same widgets.
 * `refresh` pulls the texts, figures and rows from the model; it runs at the end of construction,
 * on each `changed` of the model and on each show. Cards and panels are matched to the model's
 * lists by position, so the building order and the order in `refresh` must stay in step. The plus
 * buttons and the bar switch sections through `navigate`.
 */
#include "classic/ClassicDashboardView.h"

#include "classic/ClassicDashboardModel.h"
#include "classic/ClassicDashboardWidgets.h"
#include "classic/ClassicSplitView.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The header's green dot with its glow.
class GlowDot final : public QWidget
{
public:
    explicit GlowDot(QWidget* parent)
        : QWidget(parent)
    {
        // A 10-point dot with 8 points of room for the glow on each side makes 26 by 26.
        setFixedSize(10 + 2 * 8, 10 + 2 * 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = ClassicTheme::green().dark();
        const QPointF centre(width() / 2.0, height() / 2.0);
        QColor glow = green;
        glow.setAlphaF(0.8f);
        QRadialGradient halo(centre, width() / 2.0);
        // The halo reaches 13 points and starts to fade at 0.3 of that, 3.9 points, which the
        // 5-point radius of the solid dot covers. The visible glow thus falls off from the dot's
        // edge outwards.
        halo.setColorAt(0.3, glow);
        glow.setAlphaF(0);
        halo.setColorAt(1.0, glow);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(centre, width() / 2.0, height() / 2.0);
        painter.setBrush(green);
        painter.drawEllipse(centre, 5, 5);
    }
};

QColor whiteAt(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

ClassicDashboardView::ClassicDashboardView(ClassicDashboardModel& model,
                                           ClassicNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_navigator(navigator)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"classicDashboardView"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Hidden bars do not stop wheel or trackpad scrolling.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport must stay unfilled, or it would cover the black drawn in `paintEvent`.
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setObjectName(u"dashboardContent"_s);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 36, 28, 32);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    // The dot's glow reaches past it; the gap to the texts stays the design's 12 points.
    header->setSpacing(12 - 8);
    header->addWidget(new GlowDot(content), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_greeting = classicLabel(QString(), 22, QFont::Bold, ThemeColor::fixed(Qt::white), content);
    m_greeting->setObjectName(u"greetingLabel"_s);
    m_subtitle =
        classicLabel(QString(), 12, QFont::Normal, ThemeColor::fixed(whiteAt(0.45)), content);
    m_subtitle->setObjectName(u"subtitleLabel"_s);
    texts->addWidget(m_greeting);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    figures->addStretch(1);
    for (int i = 0; i < 4; ++i) {
        auto* figure = new DashKPI(content);
        m_figures.append(figure);
        figures->addWidget(figure, 0, Qt::AlignVCenter);
    }
    figures->addStretch(1);
    column->addLayout(figures);

    // The ticker calls this function already in its own constructor, so `m_model` has to be set by
    // then; the initialiser list sees to that.
    m_ticker = new DashboardAlertTicker([this] { return m_model.alerts(); }, content);
    column->addWidget(m_ticker);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const auto go = [this](const QString& section) {
        navigate(section);
    };
    // The title doubles as the section tag passed to `navigate`. `refresh` fills the panels by
    // index, so a new or moved entry needs the same change there.
    const struct
    {
        QString title;
        QString icon;
    } panels[] = {
        {ClassicText::tasksSection(), u"checkmark.square"_s},
        {ClassicText::studioSection(), u"pencil.and.scribble"_s},
        {ClassicText::moneySection(), u"sterlingsign.circle"_s},
        {ClassicText::clientsSection(), u"person.2"_s},
    };
    int index = 0;
    for (const auto& entry : panels) {
        auto* panel = new DashboardPanel(entry.title, entry.title, entry.icon, go, content);
        // An explicit small minimum replaces the one the rows ask for, so the two equal columns
        // can narrow together with the window.
        panel->setMinimumWidth(10);
        m_panels.append(panel);
        // Two to a row: index 2 lands in row 1, column 0.
        grid->addWidget(panel, index / 2, index % 2);
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    column->addSpacing(4);
    auto* barRow = new QHBoxLayout;
    barRow->setSpacing(0);
    m_bar = new DashWrenBar(content);
    connect(m_bar, &QAbstractButton::clicked, this,
            [this] { navigate(ClassicText::wrenSection()); });
    barRow->addStretch(1);
    // The bar takes 100 parts of the width against 1 on each side until its maximum width stops
    // it; the side stretches then share the rest and keep it centred.
    barRow->addWidget(m_bar, 100);
    barRow->addStretch(1);
    column->addLayout(barRow);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // The scroll area gives its content the window's fill; the dashboard paints its own black.
    content->setAutoFillBackground(false);

    connect(&m_model, &ClassicDashboardModel::changed, this, &ClassicDashboardView::refresh);
    // Runs last, since `refresh` touches the widgets made above.
    refresh();
}

ClassicDashboardView::~ClassicDashboardView() = default;

void ClassicDashboardView::navigate(const QString& section)
{
    // The pointer clears itself when the navigator is destroyed, so a late click does nothing.
    if (m_navigator)
        m_navigator->navigate(section);
}

void ClassicDashboardView::refresh()
{
    m_greeting->setText(m_model.greeting());
    m_subtitle->setText(m_model.subtitle());
    const QList<DashKPIValue> values = m_model.figures();
    // Stops at the shorter list, whereas the panels below are addressed directly and must be four.
    for (qsizetype i = 0; i < m_figures.size() && i < values.size(); ++i)
        m_figures.at(i)->setFigure(values.at(i));
    m_ticker->refresh();
    m_panels.at(0)->setRows(m_model.taskRows());
    m_panels.at(1)->setRows(m_model.studioRows());
    m_panels.at(2)->setRows(m_model.moneyRows());
    m_panels.at(3)->setRows(m_model.clientRows());
}

void ClassicDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The greeting and the relative times follow the clock.
    refresh();
}

void ClassicDashboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
