/*
 * Presents a year's figures as a sequence of slides and renders a summary card that can be saved
 * as a PNG. The statistics are computed on the first show and kept; after that a move changes only
 * the index and calls rebuild(), which discards the slide's widgets and makes new ones from a
 * WrappedSlides description. The small widgets at the top paint the marks, bars, disc and dot.
 * Closing is left to the callback given to the constructor. Saving encodes the card first, then
 * asks for a path and writes the bytes in the dialog's answer.
 */
#include "settings/MacWrappedView.h"

#include "models/Clock.h"
#include "settings/SettingsText.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/CapsMeta.h"
#include "ui/DialogService.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolButton.h"

#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using WrappedSlides::Kind;
using WrappedSlides::Tone;

namespace {

// The switch has no default, so a compiler can warn about a tone without a case; the return after
// it covers values outside the enumeration.
ThemeColor toneColor(Tone tone)
{
    switch (tone) {
    case Tone::caption:
    case Tone::tertiary:
        return ThemeV2::text3();
    case Tone::primary:
        return ThemeV2::text1();
    case Tone::secondary:
        return ThemeV2::text2();
    case Tone::accent:
        return ThemeV2::accentText();
    }
    return ThemeV2::text1();
}

QLabel* slideLabel(const WrappedSlides::Element& element, QWidget* parent)
{
    auto* label = new QLabel(element.text, parent);
    // Keeps characters such as "<" in a text from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // Texts below 40 points may wrap; larger ones stay on one line.
    label->setWordWrap(element.points < 40);
    label->setFont(ThemeV2::font(element.points, element.weight));
    ThemeV2::bindForeground(label, toneColor(element.tone));
    return label;
}

// One capsule per slide, the current one wide, the ones reached in the accent.
class ProgressMarks final : public QWidget
{
public:
    explicit ProgressMarks(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
    }
    // The width depends on the count, so the fixed size is renewed before the repaint.
    void set(int count, int index)
    {
        m_count = count;
        m_index = index;
        setFixedSize(sizeHint());
        update();
    }
    // One mark of 22 points plus 16 (mark 10, gap 6) for each other slide: five slides give 4 * 16
    // + 22 = 86.
    QSize sizeHint() const override { return {qMax(0, (m_count - 1) * 16 + 22), 3}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (int i = 0; i < m_count; ++i) {
            const qreal width = i == m_index ? 22 : 10;
            QPainterPath mark;
            mark.addRoundedRect(QRectF(x, 0, width, 3), 1.5, 1.5);
            // Marks up to and including the current index take the accent, so going back turns the
            // later ones grey again.
            p.fillPath(mark,
                       (i <= m_index ? ThemeV2::accent() : ThemeV2::ink().at(0.15)).resolved(this));
            x += width + 6;
        }
    }

private:
    int m_count = 0;
    int m_index = 0;
};

// Twelve bars on their bottom edges, the best month in the accent, each over its initial.
class MonthBars final : public QWidget
{
public:
    // Both values are copied out of the statistics here, so the reference need not outlive the
    // constructor.
    MonthBars(const WrappedStats& stats, QWidget* parent)
        : QWidget(parent)
        , m_heights(WrappedSlides::barHeights(stats))
        , m_best(stats.bestMonthIndex)
    {
        setObjectName(u"monthBars"_s);
        // Twelve bars of 18 with eleven gaps of 10 make 326 across; 110 for the bars, 6 of gap and
        // 12 for the initials make 128 down.
        setFixedSize(12 * 18 + 11 * 10, 110 + 6 + 12);
        ThemeV2::followAppearance(this);
    }
    const QList<qreal>& heights() const { return m_heights; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QStringList initials = WrappedSlides::monthInitials();
        p.setFont(ThemeV2::font(9, QFont::DemiBold));
        // The heights and the initials must each hold twelve entries, because at() does not allow
        // an index past the end.
        for (int m = 0; m < 12; ++m) {
            const qreal x = m * 28;
            const bool best = m_best == m;
            QPainterPath bar;
            // The y axis points down, so a bar starts at 110 minus its height: a height of 40 runs
            // from 70 to 110. Heights above 110 would be cut off at the widget's top.
            bar.addRoundedRect(QRectF(x, 110 - m_heights.at(m), 18, m_heights.at(m)), 3, 3);
            p.fillPath(bar, (best ? ThemeV2::accent() : ThemeV2::ink().at(0.15)).resolved(this));
            p.setPen((best ? ThemeV2::accentText() : ThemeV2::text3()).resolved(this));
            // The text box reaches 4 points past the bar on both sides, which keeps the initial
            // centred under it and gives wide letters room.
            p.drawText(QRectF(x - 4, 116, 26, 12), Qt::AlignCenter, initials.at(m));
        }
    }

private:
    QList<qreal> m_heights;
    std::optional<int> m_best;
};

// The close button's round plate.
class Disc final : public QWidget
{
public:
    explicit Disc(QWidget* parent)
        : QWidget(parent)
    {
        // The same size as the close button laid out inside it, so the button covers the whole
        // disc.
        setFixedSize(28, 28);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::ink().at(0.07).resolved(this));
        p.drawEllipse(QRectF(rect()));
    }
};

// The glowing accent dot of the closing slide.
class GlowDot final : public QWidget
{
public:
    explicit GlowDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        QRadialGradient glow(centre, 19);
        QColor accent = ThemeV2::accent().resolved(this);
        accent.setAlphaF(0.9f);
        // The full tint holds out to 0.3 * 19 = 5.7 points, which lies under the solid dot of
        // radius 7 drawn afterwards, so only the fading part shows around it.
        glow.setColorAt(0.3, accent);
        glow.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, 19, 19);
        p.setBrush(ThemeV2::accent().resolved(this));
        p.drawEllipse(centre, 7, 7);
    }
};

} // namespace

// Draws from top to bottom at fixed positions: heading, year, the rows that have something to say,
// closing line. It uses only its arguments and the theme's dark values, so no widget or screen
// scale affects the result.
QImage WrappedShareCard::render(const WrappedStats& stats, const QString& symbol,
                                const QLocale& locale)
{
    constexpr qreal scale = 2;
    QImage image(QSize(540, 675) * scale, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so the coordinates below are in points: 540 by 675 points
    // fill 1080 by 1350 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(QColor::fromRgbF(0.04f, 0.045f, 0.04f));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The card is always dark, so its quiet texts take the dark appearance's value.
    const QColor quiet = ThemeV2::text3().resolved(ColorScheme::dark);
    const QColor accent = ThemeV2::accent().resolved(ColorScheme::dark);
    const qreal left = 48;
    const qreal width = 540 - 2 * 48;

    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(left, 48 + 3, 10, 10));
    p.setPen(quiet);
    p.setFont(ThemeV2::trackedFont(13, QFont::Bold, 2.4));
    p.drawText(QRectF(left + 18, 48, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
               u"WORKLOOM WRAPPED"_s);
    p.setPen(Qt::white);
    p.setFont(ThemeV2::font(84, QFont::Black));
    // The height of the year's line depends on the font, so it is measured; the rows below start
    // their space from the same value.
    const QFontMetricsF yearMetrics(p.font());
    p.drawText(QRectF(left, 48 + 16 + 10, width, yearMetrics.height()), Qt::AlignLeft,
               QString::number(stats.year));

    struct Row
    {
        QString value;
        QString label;
    };
    // A figure that is zero or absent adds no row, so a year without data leaves only the heading,
    // the year and the closing line.
    QList<Row> rows;
    if (stats.collected > 0)
        rows.append({SettingsText::wrappedMoney(symbol, stats.collected, locale), u"collected"_s});
    if (stats.bestMonthIndex)
        rows.append({SettingsText::monthName(*stats.bestMonthIndex, locale), u"best month"_s});
    // Only the share goes through arg(); the percent sign after %1 is literal, so 40 reads as
    // "40%".
    if (stats.topClientName)
        rows.append({*stats.topClientName, u"top client · %1%"_s.arg(stats.topClientShare)});
    if (stats.tasksDone > 0)
        rows.append({QString::number(stats.tasksDone), u"tasks done"_s});
    // Runs of 0 or 1 are left out, which also keeps the plural "days" correct.
    if (stats.longestGreenRun >= 2)
        rows.append({u"%1 days"_s.arg(stats.longestGreenRun), u"longest green run"_s});

    // Rows sit in the middle of the space between the year and the closing line.
    constexpr qreal rowHeight = 41 + 3 + 13;
    // Three rows take 3 * 57 + 2 * 26 = 223 points. Without rows the formula would give -26, hence
    // the separate 0.
    const qreal rowsHeight = rows.isEmpty() ? 0 : rows.size() * rowHeight + (rows.size() - 1) * 26;
    const qreal top = 48 + 16 + 10 + yearMetrics.height();
    // The closing line's top, 601, which is also where the space for the rows ends.
    const qreal bottom = 675 - 48 - 26;
    qreal y = top + (bottom - top - rowsHeight) / 2;
    for (const Row& row : std::as_const(rows)) {
        // One line, shrinking to 60 % before it is cut.
        qreal points = 34;
        QFont valueFont = ThemeV2::font(points, QFont::Black);
        // The floor is 20.4 points and the size drops by whole points, so the smallest size tried
        // is 20; a value still too wide there is elided below.
        while (points > 34 * 0.6 && QFontMetricsF(valueFont).horizontalAdvance(row.value) > width) {
            points -= 1;
            valueFont = ThemeV2::font(points, QFont::Black);
        }
        p.setFont(valueFont);
        p.setPen(Qt::white);
        const QString value = QFontMetricsF(valueFont).elidedText(row.value, Qt::ElideRight, width);
        p.drawText(QRectF(left, y, width, 41), Qt::AlignLeft | Qt::AlignBottom, value);
        p.setFont(ThemeV2::trackedFont(10, QFont::DemiBold, 1.6));
        p.setPen(quiet);
        // The label starts 3 points under the 41-point value box and is 13 high, which adds up to
        // rowHeight.
        p.drawText(QRectF(left, y + 41 + 3, width, 13), Qt::AlignLeft | Qt::AlignVCenter,
                   row.label.toUpper());
        y += rowHeight + 26;
    }
    p.setFont(ThemeV2::font(20, QFont::Bold));
    p.setPen(accent);
    p.drawText(QRectF(left, bottom, width, 26), Qt::AlignLeft | Qt::AlignBottom,
               u"Keep it green."_s);
    // The painter is a local that lives past the return expression, so it is ended by hand before
    // the image leaves.
    p.end();
    return image;
}

// Builds the parts that stay for the view's whole life: marks and close button on top, slide area
// in the middle, the two move buttons below. The final rebuild() runs without statistics, so the
// slide area stays empty until showEvent() fills it.
MacWrappedView::MacWrappedView(WrappedServices services, std::function<void()> onClose,
                               QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_onClose(std::move(onClose))
{
    setObjectName(u"wrappedView"_s);
    ThemeV2::followAppearance(this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(24, 24, 24, 24);
    auto* top = new QHBoxLayout;
    auto* marks = new ProgressMarks(this);
    marks->setObjectName(u"progressMarks"_s);
    // rebuild() casts this pointer back to ProgressMarks without a check, so no other kind of
    // widget may be stored in it.
    m_marks = marks;
    top->addWidget(marks, 0, Qt::AlignVCenter);
    top->addStretch(1);
    auto* disc = new Disc(this);
    auto* discLayout = new QHBoxLayout(disc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    auto* close = new SymbolButton(u"xmark"_s, 11, ThemeV2::text3(), disc);
    close->setObjectName(u"wrappedCloseButton"_s);
    close->setToolTip(u"Close"_s);
    close->setAccessibleName(u"Close"_s);
    close->setFixedSize(28, 28);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    discLayout->addWidget(close);
    top->addWidget(disc);
    frame->addLayout(top);

    m_content = new QWidget(this);
    m_content->setObjectName(u"slideContent"_s);
    m_contentLayout = new QVBoxLayout(m_content);
    // The outer frame already gives 24 points, so the 56 here put the slide 80 points in from the
    // view's edge.
    m_contentLayout->setContentsMargins(80 - 24, 0, 80 - 24, 0);
    m_contentLayout->setSpacing(16);
    frame->addWidget(m_content, 1);

    auto* bottom = new QHBoxLayout;
    m_back = new SturdyButton(u"Back"_s, std::nullopt, false, this);
    m_back->setObjectName(u"wrappedBackButton"_s);
    connect(m_back, &QAbstractButton::clicked, this, &MacWrappedView::back);
    m_next = new SturdyButton(u"Next"_s, u"or click"_s, true, this);
    m_next->setObjectName(u"wrappedNextButton"_s);
    connect(m_next, &QAbstractButton::clicked, this, &MacWrappedView::advance);
    bottom->addWidget(m_back);
    bottom->addStretch(1);
    bottom->addWidget(m_next);
    frame->addLayout(bottom);
    rebuild();
}

MacWrappedView::~MacWrappedView() = default;

// The list is derived from the statistics at each call, with null passed while there are none, so
// no stored copy has to be kept in step.
QList<Kind> MacWrappedView::slides() const
{
    return WrappedSlides::kinds(m_stats ? &*m_stats : nullptr);
}

// Takes the figures on the first show instead of in the constructor. Later show events return
// early, so changes made in the stores meanwhile do not reach an existing view.
void MacWrappedView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stats)
        return;
    // Without the callback the run counts as 0, and the share card then leaves out its row.
    const int longest = m_services.longestGreenRun ? m_services.longestGreenRun() : 0;
    m_stats.emplace(m_services.invoices.invoices(), m_services.tasks.tasks(),
                    m_services.expenses.expenses(), m_services.documents.documents(), longest,
                    m_services.clock);
    rebuild();
}

void MacWrappedView::advance()
{
    // size() is signed, so an empty list gives -1 here and the call returns.
    if (m_index >= slides().size() - 1)
        return;
    ++m_index;
    rebuild();
}

void MacWrappedView::back()
{
    if (m_index <= 0)
        return;
    --m_index;
    rebuild();
}

// The base class is not called, as it would ignore the event and let it travel on to the parent.
// On the last slide advance() changes nothing.
void MacWrappedView::mousePressEvent(QMouseEvent* event)
{
    // A click that no button took moves on.
    if (event->button() == Qt::LeftButton)
        advance();
}

// Brings the marks, the move buttons and the slide in line with m_index and m_stats; whoever
// changes either must call this afterwards.
void MacWrappedView::rebuild()
{
    const QList<Kind> kinds = slides();
    static_cast<ProgressMarks*>(m_marks)->set(int(kinds.size()), m_index);
    m_back->setVisible(m_index >= 1);
    m_next->setVisible(m_index < kinds.size() - 1);
    // takeAt() hands over the layout item but not its widget, which still belongs to m_content, so
    // the two are removed separately. Stretches and spacings have no widget.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so the old widget is hidden at once. It has to
            // wait because a press on a slide's label travels up to this view and can arrive here
            // while the label's own event is still being delivered.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!m_stats)
        return;
    // Holds an index past the end to the last slide. The list must have at least one kind once
    // statistics exist, since at(-1) is not allowed.
    const Kind kind = kinds.at(qMin<qsizetype>(m_index, kinds.size() - 1));
    const WrappedSlides::Slide slide =
        WrappedSlides::slide(kind, *m_stats, m_services.settings.currencySymbol());
    // This stretch and the equal one at the end keep the slide vertically centred.
    m_contentLayout->addStretch(1);
    if (kind == Kind::closer)
        m_contentLayout->addWidget(new GlowDot(m_content), 0, Qt::AlignHCenter);
    for (const WrappedSlides::Element& element : slide.elements) {
        if (element.tone == Tone::caption) {
            m_contentLayout->addWidget(new CapsMeta(element.text, ThemeV2::text3(), m_content), 0,
                                       Qt::AlignHCenter);
            continue;
        }
        m_contentLayout->addWidget(slideLabel(element, m_content));
    }
    if (slide.monthBars) {
        m_contentLayout->addSpacing(18);
        m_contentLayout->addWidget(new MonthBars(*m_stats, m_content), 0, Qt::AlignHCenter);
    }
    if (kind == Kind::closer) {
        m_contentLayout->addSpacing(18);
        auto* row = new QWidget(m_content);
        auto* buttons = new QHBoxLayout(row);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(12);
        if (slide.offersShareCard) {
            auto* save = new SturdyButton(u"Save share card"_s, std::nullopt, true, row);
            save->setObjectName(u"saveShareCardButton"_s);
            connect(save, &QAbstractButton::clicked, this, &MacWrappedView::saveShareCard);
            buttons->addWidget(save);
        }
        // The flag is the reverse of offersShareCard, so exactly one button in the row is created
        // with true, whether or not saving is offered.
        auto* done = new SturdyButton(u"Done"_s, std::nullopt, !slide.offersShareCard, row);
        done->setObjectName(u"wrappedDoneButton"_s);
        connect(done, &QAbstractButton::clicked, this, [this] {
            if (m_onClose)
                m_onClose();
        });
        buttons->addWidget(done);
        m_contentLayout->addWidget(row, 0, Qt::AlignHCenter);
    }
    m_contentLayout->addStretch(1);
}

void MacWrappedView::saveShareCard()
{
    if (!m_stats)
        return;
    // The image is made before the dialog opens and handed to its answer.
    QByteArray png;
    {
        const QImage image =
            WrappedShareCard::render(*m_stats, m_services.settings.currencySymbol());
        QBuffer buffer(&png);
        // If the image cannot be encoded the method ends here and no dialog opens.
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    FileRequest request;
    request.title = u"Save share card"_s;
    request.filter = u"PNG image (*.png)"_s;
    request.suggestedPath = QDir(folder).filePath(SettingsText::shareFileName(m_stats->year));
    // The bytes are captured by value, so the answer does not depend on this method's locals;
    // copying a QByteArray only shares its data.
    m_services.dialogs.saveFile(window(), request, this, [png](const QString& path) {
        if (path.isEmpty())
            return;
        // Written whole or not at all; a failure is not reported.
        QSaveFile file(path);
        // After a short write commit() is skipped, and QSaveFile then drops its temporary file, so
        // an earlier card at that path stays as it was.
        if (file.open(QIODevice::WriteOnly) && file.write(png) == png.size())
            file.commit();
    });
}

void MacWrappedView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor back = ThemeV2::background().resolved(this);
    // Nearly opaque: 3 % of whatever lies beneath the view can still show through.
    back.setAlphaF(0.97f);
    p.fillRect(rect(), back);
    QRadialGradient glow(QRectF(rect()).center(), 560);
    QColor accent = ThemeV2::accent().resolved(this);
    accent.setAlphaF(0.14f);
    // The tint is even for the first 20 points around the centre, then fades to nothing at 560.
    glow.setColorAt(20.0 / 560, accent);
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), glow);
}
