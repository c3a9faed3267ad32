// workloom-gallery: every shared component in the light and the dark appearance, side by side.
// Run it to look at them; `--screenshot <file.png>` saves one still picture and quits, and
// `--hmrc` shows the HMRC connect row, cards and submission preview instead.
#include "GalleryHMRC.h"
#include "ui/AmbientBackground.h"
#include "ui/CapsMeta.h"
#include "ui/DashModule.h"
#include "ui/ListWidgetsV2.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SparklineV2.h"
#include "ui/SturdyButton.h"
#include "ui/WrenOrbV2.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A full-window view's backdrop: the background token, then the ambient glow.
class GalleryPane final : public QWidget
{
public:
    explicit GalleryPane(ColorScheme scheme, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // The override belongs to this one widget, which is how a light and a dark pane can stand
        // in the same window. paintEvent asks for the scheme again at each paint.
        ThemeV2::setSchemeOverride(this, scheme);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AmbientBackground::paintBackdrop(p, rect(), ThemeV2::scheme(this));
    }
};

// Plain text in a token colour.
QLabel* text(const QString& content, const ThemeColor& color, qreal points, QWidget* parent,
             QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    // The token is bound as it is, not as a resolved colour, so the same call serves both the
    // light and the dark pane.
    ThemeV2::bindForeground(label, color);
    return label;
}

// Starts a horizontal row at the column's current end. The column owns the new layout, so callers
// only fill it.
QHBoxLayout* row(QVBoxLayout* column, int spacing = 8)
{
    auto* r = new QHBoxLayout;
    r->setSpacing(spacing);
    column->addLayout(r);
    return r;
}

// Puts a widget in its hovered look without a pointer, by sending it an enter event at its centre:
// for a widget of 120 by 32, the point (60, 16). The widget must be laid out first, or its size
// and position are not yet the real ones. No leave event follows, so the look stays for the
// picture.
void hover(QWidget* widget)
{
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    // The event wants the same point three times: in the widget, in its window and on the screen.
    QEnterEvent enter(inside, widget->mapTo(widget->window(), inside), widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &enter);
}

struct Pane
{
    // Owned by its parent widget, not by this struct, which can therefore be copied freely.
    GalleryPane* widget;
    // The widgets main hovers before it takes a screenshot. An interactive run leaves the list
    // unused, and it stays empty for the HMRC panes.
    QList<QWidget*> hovered;
};

// Lays out one sample of the components from top to bottom. Both appearances come from this one
// function, so they differ in nothing but the scheme and the title. Widgets to be shown hovered
// are collected along the way, as they can only be hovered once the window is on screen.
Pane buildPane(ColorScheme scheme, QWidget* parent)
{
    Pane pane{new GalleryPane(scheme, parent), {}};
    QWidget* w = pane.widget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(14);

    column->addWidget(text(scheme == ColorScheme::dark ? u"Dark"_s : u"Light"_s, ThemeV2::text1(),
                           20, w, QFont::DemiBold));

    auto* header = new SectionHeaderV2(u"Today"_s, w);
    header->setGoLabel(u"Open all"_s);
    header->setShowGo(true);
    header->setOpenable(true);
    header->setAddable(true);
    column->addWidget(header);
    auto* plainHeader = new SectionHeaderV2(u"Upcoming"_s, w);
    plainHeader->setAddable(true);
    column->addWidget(plainHeader);
    // The add button is hovered, not the header around it.
    pane.hovered.append(plainHeader->addButton());

    auto* metas = row(column, 10);
    metas->addWidget(new CapsMeta(u"Paid"_s, ThemeV2::accent(), w));
    metas->addWidget(new CapsMeta(u"Due in 3 days"_s, ThemeV2::amber(), w));
    metas->addWidget(new CapsMeta(u"Overdue"_s, ThemeV2::red(), w));
    metas->addWidget(new CapsMeta(u"Draft"_s, ThemeV2::text3(), w));
    metas->addStretch();

    auto* buttons = row(column, 10);
    buttons->addWidget(new SturdyButton(u"Save invoice"_s, u"Ctrl S"_s, true, w));
    buttons->addWidget(new SturdyButton(u"Cancel"_s, u"Esc"_s, false, w));
    // The two hovered buttons repeat the kinds of Save and Cancel, told apart by the third
    // argument, so a screenshot has each kind both at rest and hovered.
    auto* hoveredPrimary = new SturdyButton(u"Hovered"_s, std::nullopt, true, w);
    buttons->addWidget(hoveredPrimary);
    auto* hoveredSecondary = new SturdyButton(u"Hovered"_s, std::nullopt, false, w);
    buttons->addWidget(hoveredSecondary);
    buttons->addStretch();
    pane.hovered << hoveredPrimary << hoveredSecondary;

    auto* pills = row(column, 6);
    pills->addWidget(new PillV2(u"Brand refresh"_s, PillStyle::project, w));
    pills->addWidget(new PillV2(u"Acme Ltd"_s, PillStyle::client, w));
    pills->addWidget(new PillV2(u"Paid"_s, PillStyle::paid, w));
    pills->addWidget(new PillV2(u"Sent"_s, PillStyle::sent, w));
    pills->addWidget(new PillV2(u"Overdue"_s, PillStyle::overdue, w));
    pills->addWidget(new PillV2(u"Draft"_s, PillStyle::draft, w));
    pills->addStretch();

    auto* modules = row(column, 14);
    // The two modules are built alike; only the second joins the hovered list, so a screenshot
    // shows one at rest beside one under the pointer.
    for (bool lit : {false, true}) {
        auto* content = new QWidget;
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        auto* moduleHeader = new SectionHeaderV2(u"Cash flow"_s, content);
        moduleHeader->setGoLabel(u"Money"_s);
        inner->addWidget(moduleHeader);
        inner->addWidget(text(u"£4,820.00"_s, ThemeV2::text1(), 22, content, QFont::DemiBold));
        auto* spark = new SparklineV2({2, 3.5, 3, 5, 4.2, 6.5, 6, 8}, content);
        spark->setMinimumHeight(38);
        inner->addWidget(spark);
        auto* module = new DashModule(content, w);
        module->setOpenable(true);
        // Hovering anywhere on the module reveals the go label of the header inside it. The header
        // is also the connection's context, so the link ends when the header is destroyed.
        QObject::connect(module, &DashModule::hoveredChanged, moduleHeader,
                         [moduleHeader](bool on) { moduleHeader->setShowGo(on, true); });
        modules->addWidget(module, 1);
        if (lit)
            pane.hovered.append(module);
    }

    auto* filters = row(column, 6);
    filters->addWidget(new FilterChipV2(u"All"_s, true, w));
    filters->addWidget(new FilterChipV2(u"Open"_s, false, w));
    filters->addWidget(new FilterChipV2(u"Done"_s, false, w));
    // First a dropdown with nothing chosen, labelled with what it filters; then one with a choice
    // made, labelled with that choice.
    filters->addWidget(
        new FilterDropdownV2(u"Client"_s, false, {u"Acme Ltd"_s}, u"All clients"_s, w));
    filters->addWidget(
        new FilterDropdownV2(u"Acme Ltd"_s, true, {u"Acme Ltd"_s}, u"All clients"_s, w));
    filters->addStretch();

    column->addWidget(new SearchFieldV2(u"Search tasks"_s, w));
    // The field above is left empty to show its prompt; this one holds text.
    auto* typed = new SearchFieldV2(u"Search"_s, w);
    typed->setText(u"invoice"_s);
    column->addWidget(typed);

    auto* list = new QVBoxLayout;
    list->setSpacing(2);
    column->addLayout(list);
    list->addWidget(new GroupHeaderV2(u"Overdue"_s, ThemeV2::red(), w));
    // The first row pairs "Send March invoice" with an overdue pill, the second "Chase Acme
    // payment" with a sent one. Only the second is hovered.
    for (int i = 0; i < 2; ++i) {
        auto* leading = text(i == 0 ? u"Send March invoice"_s : u"Chase Acme payment"_s,
                             ThemeV2::text1(), 12.5, w);
        auto* trailing = new PillV2(i == 0 ? u"Overdue"_s : u"Sent"_s,
                                    i == 0 ? PillStyle::overdue : PillStyle::sent, w);
        auto* flat = new FlatRowV2(leading, trailing, w);
        flat->setDeletable(true);
        list->addWidget(flat);
        if (i == 1)
            pane.hovered.append(flat);
    }
    list->addSpacing(8);
    list->addWidget(new GroupHeaderV2(u"This week"_s, ThemeV2::text3(), w));
    list->addWidget(new FlatRowV2(text(u"Draft the brand proposal"_s, ThemeV2::text1(), 12.5, w),
                                  new CapsMeta(u"Thu"_s, ThemeV2::text3(), w), w));

    auto* orbs = row(column, 24);
    // Equal stretches at both ends keep the orbs in the middle of the row.
    orbs->addStretch();
    orbs->addWidget(new WrenOrbV2(36, WrenOrbV2::OrbMode::idle, w));
    orbs->addWidget(new WrenOrbV2(36, WrenOrbV2::OrbMode::thinking, w));
    orbs->addWidget(new WrenOrbV2(20, WrenOrbV2::OrbMode::idle, w));
    orbs->addStretch();
    // Takes up the spare height, so the rows above keep their own heights instead of spreading
    // down the pane.
    column->addStretch();
    return pane;
}

} // namespace

// Builds the light and the dark pane next to each other, then takes one of two ways out: the
// normal event loop, or a screenshot made without ever entering it. The exit code is the loop's in
// the first case, and tells whether the picture was saved in the second.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"workloom-gallery"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Shows Workloom's shared components in light and dark."_s);
    parser.addHelpOption();
    const QCommandLineOption shot(
        u"screenshot"_s, u"Save a picture of the gallery to <file> and quit."_s, u"file"_s);
    parser.addOption(shot);
    const QCommandLineOption hmrc(u"hmrc"_s, u"Show the HMRC views."_s);
    parser.addOption(hmrc);
    // Ends the process itself for --help and for options it does not know, so nothing below runs
    // then.
    parser.process(app);
    // Empty when the option is absent. An empty path given with it counts the same, and the
    // gallery opens as usual.
    const QString shotPath = parser.value(shot);
    // Set before the first widget is built, so it already holds whenever a component looks it up.
    if (!shotPath.isEmpty())
        qputenv("WORKLOOM_TEST_ANIMATIONS", "off"); // a still picture: no motion half-way

    QWidget window;
    window.setWindowTitle(u"Workloom components"_s);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::unique_ptr<GalleryHMRC> hmrcViews;
    // Whichever branch runs below fills in both widgets, so the two panes can be handled alike
    // afterwards.
    Pane light{nullptr, {}};
    Pane dark{nullptr, {}};
    if (parser.isSet(hmrc)) {
        // Made only on request, since its constructor runs the whole canned sign-in, and after the
        // QApplication, whose event loop that needs.
        hmrcViews = std::make_unique<GalleryHMRC>();
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The HMRC pane is a plain widget that paints no background of its own, so a
            // GalleryPane behind it supplies the backdrop.
            auto* backdrop = new GalleryPane(scheme, &window);
            auto* inner = new QVBoxLayout(backdrop);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(hmrcViews->buildPane(scheme, backdrop));
            layout->addWidget(backdrop, 1);
            (scheme == ColorScheme::light ? light : dark).widget = backdrop;
        }
    } else {
        light = buildPane(ColorScheme::light, &window);
        dark = buildPane(ColorScheme::dark, &window);
        layout->addWidget(light.widget, 1);
        layout->addWidget(dark.widget, 1);
    }
    // The panes share the width equally: about 800 pixels each for the HMRC views and 590 for the
    // components.
    window.resize(parser.isSet(hmrc) ? QSize(1600, 1000) : QSize(1180, 780));
    window.show();

    if (shotPath.isEmpty())
        return app.exec();

    // Lets the newly shown window be laid out and painted, because hover() works from each
    // widget's final size and place.
    QApplication::processEvents();
    for (const Pane* pane : {&light, &dark}) {
        for (QWidget* w : pane->hovered)
            hover(w);
    }
    // The enter events ask for repaints, which are delivered here before the picture is taken.
    QApplication::processEvents();
    // The picture's format follows from the file name's ending. A file that cannot be written
    // gives exit code 1.
    return window.grab().save(shotPath) ? 0 : 1;
}
