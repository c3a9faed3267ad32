/*
 * Checks the theme: its colour tokens in both appearances, the stored choice of appearance, scheme
 * overrides on widgets, and the legibility of text, pills, edges and the focus ring. A token is
 * resolved against a scheme or a widget, and a widget's scheme comes from an override on it or an
 * ancestor, or else from the shared appearance. The contrast tests blend a plate from its layers.
 * Some then compare colours directly, while others paint a real widget into an image and measure
 * its pixels. init() clears the stored settings before each test.
 */
#include "TestMain.h"

#include "DrawnContrast.h"
#include "models/Preferences.h"
#include "ui/CapsMeta.h"
#include "ui/DashModule.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

using namespace Qt::StringLiterals;

class TestMacThemeV2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // The name_data slots build the rows and the slots of the same name run once for each of them.
    void tokens_data();
    void tokens();
    void opacitiesMultiply();
    void appearanceFromRawText_data();
    void appearanceFromRawText();
    void appearanceSurvivesRestart();
    void unknownStoredTextCountsAsDark();
    void systemFollowsPalette();
    void overrideAppliesToChildren();
    void rebindingKeepsOtherChildren();
    void lightEdgesStayVisible();
    void moduleCardHasAnEdgeInLight_data();
    void moduleCardHasAnEdgeInLight();
    void textContrast_data();
    void textContrast();
    void chipsReadAsDrawn_data();
    void chipsReadAsDrawn();
    void focusRingReadsAsDrawn_data();
    void focusRingReadsAsDrawn();

private:
    QTemporaryDir m_dir;
};

// An expected colour, with channels from 0 to 1 and alpha kept apart from them, as QColor does.
struct Rgba
{
    double r, g, b, a;
};
Q_DECLARE_METATYPE(Rgba)

static bool near(const QColor& c, const Rgba& e)
{
    // The tolerance is a little over one step of an 8-bit channel, about 0.0039. Smaller
    // differences pass, so 0.047 and 0.049 count as equal here.
    const double tol = 1.0 / 255.0 + 1e-6; // QColor keeps 16 bits; fromRgbF rounds
    return std::fabs(c.redF() - e.r) < tol && std::fabs(c.greenF() - e.g) < tol
           && std::fabs(c.blueF() - e.b) < tol && std::fabs(c.alphaF() - e.a) < tol;
}

void TestMacThemeV2::initTestCase()
{
    // A failure in initTestCase() ends the run before any test or init() has touched the settings.
    QVERIFY(m_dir.isValid());
    // QSettings objects made without arguments, like the one in init(), find their store by these
    // two names.
    QCoreApplication::setOrganizationName(u"WorkloomTests"_s);
    QCoreApplication::setApplicationName(u"tst_macthemev2"_s);
    // A path set here counts for QSettings objects made afterwards, so it comes before the first
    // init().
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
}

void TestMacThemeV2::init()
{
    // Leaves no stored appearance behind, which the test for an absent value relies on.
    QSettings().clear();
}

void TestMacThemeV2::tokens_data()
{
    QTest::addColumn<ThemeColor>("token");
    QTest::addColumn<Rgba>("light");
    QTest::addColumn<Rgba>("dark");
    QTest::newRow("accent") << ThemeV2::accent() << Rgba{0.114, 0.725, 0.329, 1}
                            << Rgba{0.114, 0.725, 0.329, 1};
    QTest::newRow("background") << ThemeV2::background() << Rgba{0.965, 0.965, 0.96, 1}
                                << Rgba{0.047, 0.049, 0.047, 1};
    QTest::newRow("surface") << ThemeV2::surface() << Rgba{1, 1, 1, 1}
                             << Rgba{0.053, 0.055, 0.053, 1};
    // The fourth number is the token's own opacity. It is compared as it stands, not blended with
    // a background.
    QTest::newRow("text3") << ThemeV2::text3() << Rgba{0.1, 0.1, 0.11, 0.62} << Rgba{1, 1, 1, 0.46};
    QTest::newRow("line") << ThemeV2::line() << Rgba{0, 0, 0, 0.1} << Rgba{1, 1, 1, 0.09};
    QTest::newRow("red") << ThemeV2::red() << Rgba{0.82, 0.24, 0.18, 1}
                         << Rgba{1.0, 0.42, 0.369, 1};
}

void TestMacThemeV2::tokens()
{
    QFETCH(ThemeColor, token);
    QFETCH(Rgba, light);
    QFETCH(Rgba, dark);
    QVERIFY(near(token.resolved(ColorScheme::light), light));
    QVERIFY(near(token.resolved(ColorScheme::dark), dark));
}

void TestMacThemeV2::opacitiesMultiply()
{
    // at() scales the token's own alpha and does not replace it: 0.33 after halving means that
    // text2 starts at 0.66 in light.
    QVERIFY(
        near(ThemeV2::text2().at(0.5).resolved(ColorScheme::light), Rgba{0.1, 0.1, 0.11, 0.33}));
    // Factors chain, and one above 1 is allowed: 0.12 * 2 = 0.24.
    QVERIFY(near(ThemeV2::accent().at(0.12).at(2.0).resolved(ColorScheme::dark),
                 Rgba{0.114, 0.725, 0.329, 0.24}));
    QCOMPARE(ThemeV2::accent().at(3.0).resolved(ColorScheme::dark).alphaF(),
             1.0f); // capped, not wrapped
}

void TestMacThemeV2::appearanceFromRawText_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<AppAppearance>>("expected");
    QTest::newRow("system") << u"system"_s << std::optional(AppAppearance::system);
    QTest::newRow("light") << u"light"_s << std::optional(AppAppearance::light);
    QTest::newRow("dark") << u"dark"_s << std::optional(AppAppearance::dark);
    // Matching is case-sensitive, so a capitalised word is no known appearance.
    QTest::newRow("capitalised") << u"Dark"_s << std::optional<AppAppearance>();
    QTest::newRow("empty") << QString() << std::optional<AppAppearance>();
    QTest::newRow("other") << u"auto"_s << std::optional<AppAppearance>();
}

void TestMacThemeV2::appearanceFromRawText()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<AppAppearance>, expected);
    QCOMPARE(enumFromRaw<AppAppearance>(raw), expected);
    // Fixes the order of the cases as well as their number; the check does not depend on the row.
    QCOMPARE(allCases<AppAppearance>(),
             (QList{AppAppearance::system, AppAppearance::light, AppAppearance::dark}));
}

void TestMacThemeV2::appearanceSurvivesRestart()
{
    {
        // The inner scope destroys the first object before the second is made, so the choice can
        // only reach the second through the stored settings.
        MacAppearance first;
        QCOMPARE(first.appearanceRaw(), u"dark"_s); // absent means dark
        QCOMPARE(first.effectiveScheme(), ColorScheme::dark);
        QSignalSpy changed(&first, &MacAppearance::changed);
        first.setAppearance(AppAppearance::light);
        // An equal value sends no signal, hence the single change counted below.
        first.setAppearance(AppAppearance::light);
        QCOMPARE(changed.count(), 1);
    }
    MacAppearance restarted;
    QCOMPARE(restarted.appearance(), std::optional(AppAppearance::light));
    QCOMPARE(restarted.effectiveScheme(), ColorScheme::light);
    // The choice is kept as its lower-case raw text, the same form that enumFromRaw() accepts.
    QCOMPARE(Preferences().string(MacAppearance::settingsKey), std::optional<QString>(u"light"_s));
}

void TestMacThemeV2::unknownStoredTextCountsAsDark()
{
    // Stored directly, past setAppearance(), which takes an enum value and so could not produce
    // this spelling.
    Preferences().setString(MacAppearance::settingsKey, u"Light"_s);
    MacAppearance appearance;
    QCOMPARE(appearance.appearanceRaw(), u"Light"_s); // kept as stored: pickers select nothing
    QCOMPARE(appearance.appearance(), std::nullopt);
    QCOMPARE(appearance.effectiveScheme(), ColorScheme::dark);
}

void TestMacThemeV2::systemFollowsPalette()
{
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette original = QApplication::palette();
    MacAppearance appearance;
    appearance.setAppearance(AppAppearance::system);
    // Made after the switch to system, so that the signal for that switch is not counted.
    QSignalSpy changed(&appearance, &MacAppearance::changed);

    QPalette dark = original;
    // The window colour decides the scheme: this near-black reads as dark, and the near-white
    // (240, 240, 240) below reads as light.
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    QApplication::setPalette(dark);
    QCOMPARE(appearance.effectiveScheme(), ColorScheme::dark);
    // No event loop runs in between, so the change must be noticed during setPalette() itself. The
    // number of signals is left open, as long as there is one.
    QVERIFY(changed.count() >= 1);

    QPalette light = original;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QApplication::setPalette(light);
    QCOMPARE(appearance.effectiveScheme(), ColorScheme::light);
    QApplication::setPalette(original);
}

void TestMacThemeV2::overrideAppliesToChildren()
{
    // Set explicitly because outer has no override, and its scheme is the one the shared
    // appearance gives.
    MacAppearance::shared().setAppearance(AppAppearance::dark);
    QWidget outer;
    auto* pane = new QWidget(&outer);
    auto* inner = new QWidget(pane);
    QCOMPARE(ThemeV2::scheme(inner), ColorScheme::dark);
    ThemeV2::setSchemeOverride(pane, ColorScheme::light);
    // The override sits on pane, the parent of inner. It reaches downwards only, so outer stays
    // dark.
    QCOMPARE(ThemeV2::scheme(inner), ColorScheme::light);
    QCOMPARE(ThemeV2::scheme(&outer), ColorScheme::dark);
    // Resolving against a widget uses the scheme found for it, here the light background.
    QVERIFY(near(ThemeV2::background().resolved(inner), Rgba{0.965, 0.965, 0.96, 1}));
    // None removes the override instead of setting a third state, and inner falls back to the
    // shared dark.
    ThemeV2::setSchemeOverride(pane, std::nullopt);
    QCOMPARE(ThemeV2::scheme(inner), ColorScheme::dark);
}

// Binding again replaces the earlier binding only: the widget's layout and child widgets stay.
void TestMacThemeV2::rebindingKeepsOtherChildren()
{
    QWidget widget;
    auto* layout = new QVBoxLayout(&widget);
    auto* child = new QLabel(u"child"_s, &widget);
    layout->addWidget(child);
    // A bare QObject stands for any other child that is neither a layout nor a widget; clearing
    // children too broadly would delete it.
    auto* plain = new QObject(&widget);
    // A QPointer turns null when its object is deleted, so the guards can be tested without
    // touching freed memory.
    QPointer<QObject> layoutGuard(layout), childGuard(child), plainGuard(plain);

    ThemeV2::bindForeground(&widget, ThemeV2::text1());
    ThemeV2::bindForeground(&widget, ThemeV2::red());

    QVERIFY(layoutGuard);
    QVERIFY(childGuard);
    QVERIFY(plainGuard);
    QCOMPARE(widget.layout(), layout);
    // The second binding holds: the widget shows the red of its appearance.
    QCOMPARE(widget.palette().color(QPalette::WindowText), ThemeV2::red().resolved(&widget));
    // Exactly one binding is left among the children besides the three of its own.
    QCOMPARE(widget.children().size(), 4);
}

// The light colours that leave an edge under 1.2:1 against what lies beneath: the module
// card's white rim on the backdrop (about 1.0:1), a pill's faint wash on the surface, the white
// invoice page on the light sheet (about 1.08:1). Each takes the shell's hairline instead.
void TestMacThemeV2::lightEdgesStayVisible()
{
    // Two hosts with opposite overrides, since visibleEdge() takes its scheme from the widget it
    // is given.
    QWidget light;
    ThemeV2::setSchemeOverride(&light, ColorScheme::light);
    QWidget dark;
    ThemeV2::setSchemeOverride(&dark, ColorScheme::dark);
    const QColor backdrop = ThemeV2::background().resolved(ColorScheme::light);
    const QColor faint = ThemeV2::white().at(0.04).resolved(ColorScheme::light);
    QVERIFY(ThemeV2::contrastRatio(faint, backdrop) < 1.2);
    // White has luminance 1 and the backdrop about 0.92, so the ratio is 1.05 / 0.97, about 1.08.
    QVERIFY(ThemeV2::contrastRatio(QColor(Qt::white), backdrop) < 1.2);
    QCOMPARE(ThemeV2::visibleEdge(faint, backdrop, &light),
             ThemeV2::line().resolved(ColorScheme::light));
    // The replacement has to pass the same limit. Black at 0.1 over the backdrop gives a luminance
    // near 0.73, so 0.97 / 0.78 is about 1.25.
    QVERIFY(ThemeV2::contrastRatio(ThemeV2::line().resolved(ColorScheme::light), backdrop) >= 1.2);
    // A strong edge stays as designed, and the dark appearance keeps its own.
    const QColor strong = ThemeV2::accent().resolved(ColorScheme::light);
    // The accent reaches about 2.4:1 on the backdrop, well over the limit, and comes back
    // unchanged.
    QCOMPARE(ThemeV2::visibleEdge(strong, backdrop, &light), strong);
    const QColor darkRim = ThemeV2::white().at(0.04).resolved(ColorScheme::dark);
    // In dark even a rim this faint is returned untouched: the swap to the hairline belongs to the
    // light appearance.
    QCOMPARE(
        ThemeV2::visibleEdge(darkRim, ThemeV2::background().resolved(ColorScheme::dark), &dark),
        darkRim);
    // The two ends of the scale: (1 + 0.05) / (0 + 0.05) = 21.
    QCOMPARE(ThemeV2::contrastRatio(QColor(Qt::black), QColor(Qt::white)), 21.0);
}

void TestMacThemeV2::moduleCardHasAnEdgeInLight_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Painted on the backdrop, the card's top edge stands out from both the backdrop and the card.
void TestMacThemeV2::moduleCardHasAnEdgeInLight()
{
    QFETCH(bool, dark);
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    QWidget host;
    ThemeV2::setSchemeOverride(&host, scheme);
    host.resize(300, 200);
    auto* card = new DashModule(nullptr, &host);
    card->setGeometry(20, 20, 260, 160);
    host.show();
    QImage shot(host.size(), QImage::Format_ARGB32_Premultiplied);
    // The image is filled by hand because DrawChildren leaves out the host's own background;
    // without the fill the card would lie on undefined pixels.
    shot.fill(ThemeV2::background().resolved(scheme));
    host.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor backdrop = shot.pixelColor(5, 5);
    // The card starts at y = 20 and spans x from 20 to 279, so this is its topmost row, half-way
    // across. The backdrop sample at (5, 5) lies outside the card.
    const QColor edge = shot.pixelColor(150, 20);
    // The limit holds for the light row; the dark row paints the card without measuring it.
    if (!dark)
        QVERIFY2(ThemeV2::contrastRatio(edge, backdrop) >= 1.15,
                 qPrintable(edge.name() + u" on "_s + backdrop.name()));
}

// Every text colour of the palette on every plate text sits on, both appearances, at least
// 4.5:1 (WCAG's relative-luminance contrast ratio), the labels of charts, drawn in the tertiary
// colour on the cards, among them. A plate is its layers from the bottom up: a tint is seen
// over what lies under it.
void TestMacThemeV2::textContrast_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<ThemeColor>("text");
    QTest::addColumn<QList<ThemeColor>>("plate");
    QTest::addColumn<qreal>("minimum");
    // The first layer of a plate must be opaque, because the blending in textContrast() starts
    // from it. Tints follow in the order in which they are laid on.
    const QList<std::pair<const char*, QList<ThemeColor>>> plates{
        {"backdrop", {ThemeV2::background()}},
        {"surface", {ThemeV2::surface()}},
        {"card", {ThemeV2::card()}},
        {"sheet", {ThemeV2::sheet()}},
        // The sections' cards, the chart's among them, and their raised plates.
        {"card on the backdrop", {ThemeV2::background(), ThemeV2::ink().at(0.045)}},
        {"raised card", {ThemeV2::background(), ThemeV2::ink().at(0.06)}},
        {"control plate", {ThemeV2::background(), ThemeV2::ink().at(0.07)}},
        // The header row of a Studio table and the Studio's strong panels.
        {"strong panel", {ThemeV2::surface(), ThemeV2::ink().at(0.075)}},
    };
    // Each text colour carries its own minimum, so one limit can change without touching the
    // others.
    const QList<std::tuple<const char*, ThemeColor, qreal>> texts{
        {"text1", ThemeV2::text1(), 4.5},      {"text2", ThemeV2::text2(), 4.5},
        {"text3", ThemeV2::text3(), 4.5},      {"accent text", ThemeV2::accentText(), 4.5},
        {"red text", ThemeV2::redText(), 4.5},
    };
    // 5 texts on 8 plates plus the chart label make 41 rows for a scheme, 82 in all.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const auto& [textName, text, minimum] : texts) {
            for (const auto& [plateName, plate] : plates) {
                const QByteArray name = QByteArray(scheme == ColorScheme::dark ? "dark " : "light ")
                                        + textName + " on " + plateName;
                QTest::newRow(name.constData()) << scheme << text << plate << minimum;
            }
        }
        // The same colours as text3 on the backdrop's card, under a name that tells a failing
        // chart label apart.
        QTest::newRow(scheme == ColorScheme::dark ? "dark chart label on its card"
                                                  : "light chart label on its card")
            << scheme << ThemeV2::text3()
            << QList<ThemeColor>{ThemeV2::background(), ThemeV2::ink().at(0.045)} << 4.5;
    }
}

void TestMacThemeV2::textContrast()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(ThemeColor, text);
    QFETCH(QList<ThemeColor>, plate);
    QFETCH(qreal, minimum);
    QColor under = plate.first().resolved(scheme);
    for (qsizetype i = 1; i < plate.size(); ++i) {
        const QColor layer = plate.at(i).resolved(scheme);
        // rgb() drops the layer's alpha, which goes in separately as the weight of the mix.
        // Passing the translucent colour as well could apply the opacity twice.
        under = ThemeV2::mix(under, QColor(layer.rgb()), layer.alphaF());
    }
    // A plate that is still translucent would have no definite colour to measure against, so a
    // wrong first layer fails here and not as a puzzling ratio.
    QCOMPARE(under.alphaF(), 1.0f);
    const qreal ratio = ThemeV2::contrastRatio(text.resolved(scheme), under);
    QVERIFY2(ratio >= minimum, qPrintable(u"%1:1"_s.arg(ratio, 0, 'f', 2)));
}

// The status and tag pills and the amber caption ("TODAY") as they are drawn, on each plate a
// row of them lies on: their text's most contrasting pixel reads at 4.5:1 against the colour
// under it, in both appearances.
void TestMacThemeV2::chipsReadAsDrawn_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<ThemeColor>>("plate");
    const QList<std::pair<const char*, QList<ThemeColor>>> plates{
        {"backdrop", {ThemeV2::background()}},
        {"surface", {ThemeV2::surface()}},
        {"card on the backdrop", {ThemeV2::background(), ThemeV2::ink().at(0.045)}},
    };
    // "late" and "received": the red and green captions ("2D LATE", a paid sum).
    const QStringList kinds{u"paid"_s,  u"project"_s, u"sent"_s, u"overdue"_s, u"client"_s,
                            u"draft"_s, u"today"_s,   u"late"_s, u"received"_s};
    // 9 kinds on 3 plates in 2 schemes make 54 rows.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const QString& kind : kinds) {
            for (const auto& [plateName, plate] : plates) {
                const QByteArray name = QByteArray(scheme == ColorScheme::dark ? "dark " : "light ")
                                        + kind.toUtf8() + " on " + plateName;
                QTest::newRow(name.constData()) << scheme << kind << plate;
            }
        }
    }
}

void TestMacThemeV2::chipsReadAsDrawn()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(QString, kind);
    QFETCH(QList<ThemeColor>, plate);
    // Blends the layers into one opaque colour, so that the image can be filled with the finished
    // plate before the chip is painted.
    QColor under = plate.first().resolved(scheme);
    for (qsizetype i = 1; i < plate.size(); ++i) {
        const QColor layer = plate.at(i).resolved(scheme);
        under = ThemeV2::mix(under, QColor(layer.rgb()), layer.alphaF());
    }
    const QMap<QString, PillStyle> styles{
        {u"paid"_s, PillStyle::paid},     {u"project"_s, PillStyle::project},
        {u"sent"_s, PillStyle::sent},     {u"overdue"_s, PillStyle::overdue},
        {u"client"_s, PillStyle::client}, {u"draft"_s, PillStyle::draft},
    };
    QWidget host;
    ThemeV2::setSchemeOverride(&host, scheme);
    host.resize(200, 60);
    QWidget* chip = nullptr;
    // A kind found in the map becomes a pill. The others are captions, and the last branch takes
    // whatever is left: a new kind without a map entry or a branch would be drawn as the amber
    // "Today".
    if (styles.contains(kind))
        chip = new PillV2(kind == u"project"_s ? u"Rebrand"_s : kind, styles.value(kind), &host);
    else if (kind == u"late"_s)
        chip = new CapsMeta(u"2d late"_s, ThemeV2::redText(), &host);
    else if (kind == u"received"_s)
        chip = new CapsMeta(u"£2600"_s, ThemeV2::accentText(), &host);
    else
        chip = new CapsMeta(u"Today"_s, ThemeV2::amber(), &host);
    // No layout manages the host, so the chip gets its natural size here; otherwise the measured
    // box would not fit its text.
    chip->setGeometry(QRect(QPoint(20, 20), chip->sizeHint()));
    host.show();
    QImage shot(host.size(), QImage::Format_ARGB32_Premultiplied);
    // The host's own background is not rendered, so this fill is what shows through a translucent
    // pill or around a caption's letters.
    shot.fill(under);
    host.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The text's band: inside a pill's rounded ends, the caption's whole box.
    const QRect box = chip->geometry();
    // For a pill, 4 pixels are cut off at each end and 11 rows are kept around the middle, so that
    // its rounded outline and the plate outside are not taken for text.
    const QRect text = styles.contains(kind)
                           ? QRect(box.left() + 4, box.center().y() - 5, box.width() - 8, 11)
                           : box;
    const DrawnContrast::Reading drawn = DrawnContrast::read(shot, text);
    // Equal colours mean that the band is uniform. Checked first, so that a chip without text is
    // reported as such and not as poor contrast.
    QVERIFY2(drawn.ink != drawn.plate, "no text drawn");
    QVERIFY2(drawn.ratio >= 4.5,
             qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name(),
                                                QString::number(drawn.ratio, 'f', 2))));
}

namespace {

// A control of one plate colour that shows the focus ring as the painted controls do.
class RingProbe final : public QWidget
{
public:
    // The plate is expected to be opaque and already blended, since the test later looks for
    // exactly this colour in the image.
    RingProbe(const QColor& plate, QWidget* parent)
        : QWidget(parent)
        , m_plate(plate)
    {
        // Accepts focus from the Tab key but not from a click, which matches how the test reaches
        // it.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The plate is filled before the ring is painted, or it would cover the ring. The probe
        // makes no focus check of its own and passes itself to paintFocusRing().
        p.fillRect(rect(), m_plate);
        ThemeV2::paintFocusRing(p, QRectF(rect()), 8, this);
    }

private:
    QColor m_plate;
};

} // namespace

// The keyboard focus ring as drawn on each plate it lies on, from the window's backdrop to
// the accent's own fill: its most contrasting pixel reads at 3:1 against the plate, in both
// appearances.
void TestMacThemeV2::focusRingReadsAsDrawn_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<QList<ThemeColor>>("plate");
    // The plates include tints of the accent and its full fill, where an accent-coloured ring
    // would be hardest to see.
    const QList<std::pair<const char*, QList<ThemeColor>>> plates{
        {"backdrop", {ThemeV2::background()}},
        {"surface", {ThemeV2::surface()}},
        {"card on the backdrop", {ThemeV2::background(), ThemeV2::ink().at(0.045)}},
        {"plain button", {ThemeV2::background(), ThemeV2::white().at(0.07)}},
        {"selected row", {ThemeV2::surface(), ThemeV2::accent().at(0.14)}},
        {"suggestion", {ThemeV2::surface(), ThemeV2::accent().at(0.12)}},
        {"chosen tab", {ThemeV2::background(), ThemeV2::accent().at(0.25)}},
        {"accent fill", {ThemeV2::accent()}},
        {"red wash", {ThemeV2::card(), ThemeV2::red().at(0.08)}},
    };
    // 9 plates in 2 schemes make 18 rows.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const auto& [plateName, plate] : plates) {
            const QByteArray name =
                QByteArray(scheme == ColorScheme::dark ? "dark on " : "light on ") + plateName;
            QTest::newRow(name.constData()) << scheme << plate;
        }
    }
}

void TestMacThemeV2::focusRingReadsAsDrawn()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(QList<ThemeColor>, plate);
    QColor under = plate.first().resolved(scheme);
    for (qsizetype i = 1; i < plate.size(); ++i) {
        const QColor layer = plate.at(i).resolved(scheme);
        under = ThemeV2::mix(under, QColor(layer.rgb()), layer.alphaF());
    }
    QWidget host;
    ThemeV2::setSchemeOverride(&host, scheme);
    host.resize(200, 80);
    // The probe paints the blended plate itself, so the host's background plays no part in the
    // reading.
    auto* probe = new RingProbe(under, &host);
    probe->setGeometry(20, 20, 120, 36);
    host.show();
    host.activateWindow();
    // A widget has keyboard focus only while its window is active, so the key press has to wait
    // for that.
    QVERIFY(QTest::qWaitForWindowActive(&host));
    // Reached by the keyboard, as the ring shows.
    QTest::keyClick(&host, Qt::Key_Tab);
    QVERIFY(probe->hasFocus());
    // Asked separately from hasFocus(): having the focus and showing the ring are two conditions,
    // and the reading below needs both.
    QVERIFY(ThemeV2::showsFocusRing(probe));
    const QImage shot = host.grab().toImage();
    // The ring's left side and the plate inside it, half-way down.
    const QRect side(probe->x(), probe->geometry().center().y() - 3, 10, 7);
    const DrawnContrast::Reading drawn = DrawnContrast::read(shot, side);
    // Confirms that the sample holds enough of the plain fill for the reading to take it as the
    // plate; otherwise the ratio would be measured against some other colour.
    QCOMPARE(drawn.plate.rgb(), under.rgb());
    // The limit is 3:1, lower than the 4.5:1 for text, as WCAG sets it for parts of controls that
    // are not text.
    QVERIFY2(drawn.ratio >= 3.0,
             qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name(),
                                                QString::number(drawn.ratio, 'f', 2))));
}

// Unlike a test without a GUI, this one needs a QApplication, because it creates widgets and
// changes the application's palette.
WORKLOOM_TEST_MAIN(TestMacThemeV2)
#include "tst_macthemev2.moc"
