/*
 * Checks custom Qt widgets and painting helpers by building them, sending them mouse, key and
 * hover events, and reading back their signals, state, colours and pixels. Qt Test runs
 * initTestCase first, then each private slot as a test, once per row where a slot of the same name
 * ending in _data supplies a table. Free helpers send hover, render a widget to an image, and
 * build pairs of rows whose pictures must match. The tests share process-wide state: the animation
 * variable, the application font and the layout direction, so a test that changes one puts it back
 * with a scope guard.
 */
#include "TestMain.h"

#include "ui/AmbientBackground.h"
#include "ui/CapsMeta.h"
#include "ui/DashModule.h"
#include "ui/FocusOrder.h"
#include "ui/LineEditTheme.h"
#include "ui/ListWidgetsV2.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/PaintEffects.h"
#include "ui/PillV2.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SparklineV2.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"
#include "ui/WrenOrbV2.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Qt Test finds the tests through the meta-object, so a new one must be declared under private
// slots to run. A table slot must carry its test's exact name plus _data, or the test finds no
// rows and its QFETCH has nothing to read.
class TestMacWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sturdyButtonRunsActionOnce_data();
    void sturdyButtonRunsActionOnce();
    void sturdyButtonStaysPressedUntilRelease();
    void pillClickableOnlyWhenSetSo();
    void searchFieldBindsTextAndClears();
    void lineEditFollowsTheAppearance();
    void filterChipAndDropdown();
    void dropdownKeepsItsMenuForTheSameOptions();
    void dropdownMenuWithoutOptions();
    void sectionHeaderClicks();
    void groupHeaderRuleAndCaps();
    void flatRowDeleteAndAction();
    void flatRowDrawsItsPartsAsWidgetsShowThem_data();
    void flatRowDrawsItsPartsAsWidgetsShowThem();
    void flatRowDrawsAsWidgetsAfterChangesWhileShown_data();
    void flatRowDrawsAsWidgetsAfterChangesWhileShown();
    void dashModuleHoverReachesContent();
    void sparklinePoints();
    void rendersNonBlank_data();
    void rendersNonBlank();
    void liftShadowCastsTwoShadows_data();
    void liftShadowCastsTwoShadows();
    void orbModes();
    void orbRestsWhenUnseen();
    void burstLeavesNothingBehind();
    void ambientWithoutBands_data();
    void ambientWithoutBands();
    void symbols();
    void overlayScrollBarComesAndGoes();
    void overlayScrollBarDrags();
    void focusOrderPutsAListsCardsAfterIt();
};

namespace {

// Sends the enter or leave event straight to the widget, without moving the real pointer.
// sendEvent returns after the widget has handled it, so a test can check the result on the next
// line. With animations off, colours and opacities are expected at their final values by then.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        // Any point inside the widget serves; it is mapped to global coordinates as well, so that
        // the event's positions agree with each other.
        const QPointF p(1, 1);
        QEnterEvent enter(p, p, widget->mapToGlobal(p));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// Pixels that differ from the first one: zero for an empty or flat picture.
int paintedPixels(const QImage& image)
{
    // The comparison yields 0 or 1, so adding it counts the differing pixels. For an image without
    // pixels neither loop runs and the count stays 0.
    int count = 0;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != first;
    return count;
}

// Paints the widget over the theme's own background for the given scheme. The flags leave out
// DrawWindowBackground, so the fill made here stays wherever the widget paints nothing, and
// paintedPixels can then count what was really drawn. The scheme override stays on the widget
// afterwards.
QImage render(QWidget* widget, ColorScheme scheme)
{
    ThemeV2::setSchemeOverride(widget, scheme);
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ThemeV2::background().resolved(scheme));
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

// Runs once before the tests. The two settings hold for the whole process, so tests that need real
// motion turn animations on for themselves and back off when they end.
void TestMacWidgets::initTestCase()
{
    // Hover and burst changes jump to their end, so the checks below need no waiting.
    qputenv("WORKLOOM_TEST_ANIMATIONS", "off");
    // Keep the pointer off the test windows (shown at the top left), so hover is ours to send.
    QCursor::setPos(QPoint(790, 590));
}

void TestMacWidgets::sturdyButtonRunsActionOnce_data()
{
    // One column carries both kinds of input: none of the keys used has the code 0, so 0 is free
    // to mean the mouse.
    QTest::addColumn<int>("input"); // 0 mouse, else a key
    QTest::newRow("mouse") << 0;
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
}

// A click by mouse and a click by each of the three keys must each end in exactly one clicked
// signal. Counting runs, instead of noting that one happened, catches a key that fires on both
// press and release.
void TestMacWidgets::sturdyButtonRunsActionOnce()
{
    QFETCH(int, input);
    int runs = 0;
    SturdyButton button(u"Save"_s, u"Ctrl S"_s, true);
    connect(&button, &QAbstractButton::clicked, this, [&] { ++runs; });
    button.setObjectName(u"saveButton"_s);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    if (input == 0) {
        QTest::mouseClick(&button, Qt::LeftButton);
    } else {
        // The key is meant for a button that has the focus, as it would be when a user presses it.
        button.setFocus();
        QTest::keyClick(&button, Qt::Key(input));
    }
    QCOMPARE(runs, 1);
    QCOMPARE(button.accessibleName(), u"Save"_s); // what assistive tools read
    QVERIFY(!button.isPressed());
}

// Follows one press that is dragged away and let go elsewhere. A plain QAbstractButton comes up as
// soon as the pointer leaves it; here isPressed must stay true until the release, while the click
// itself is still cancelled.
void TestMacWidgets::sturdyButtonStaysPressedUntilRelease()
{
    int runs = 0;
    QWidget host;
    host.resize(300, 120);
    // The button sits in a larger host so that there is somewhere outside it to drag to. The host
    // is its parent and deletes it.
    auto* button = new SturdyButton(u"Cancel"_s, std::nullopt, false, &host);
    connect(button, &QAbstractButton::clicked, button, [&] { ++runs; });
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(button->isPressed());
    QTest::mouseMove(button, QPoint(250, 100)); // dragged well outside
    QVERIFY(button->isPressed());
    // Positions are relative to the button, not the host, so (250, 100) must lie beyond the
    // button's own size for the release to count as outside.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(250, 100));
    QVERIFY(!button->isPressed());
    QCOMPARE(runs, 0); // released outside: no click
}

// Compares a pill as a plain label with one made clickable. The label must neither change under
// the pointer nor take the focus; the clickable one changes text and fill on hover and reports
// clicks.
void TestMacWidgets::pillClickableOnlyWhenSetSo()
{
    PillV2 label(u"Draft"_s, PillStyle::draft);
    label.show();
    // The resting colours are read before the hover and compared after it, so the check holds
    // whatever colours the style has.
    const QColor restText = label.currentTextColor();
    const QColor restFill = label.currentFillColor();
    hover(&label, true);
    QCOMPARE(label.currentTextColor(), restText);
    QCOMPARE(label.currentFillColor(), restFill);
    QCOMPARE(label.focusPolicy(), Qt::NoFocus);

    int runs = 0;
    PillV2 pill(u"Brand refresh"_s, PillStyle::project);
    pill.setClickable(true);
    connect(&pill, &QAbstractButton::clicked, this, [&] { ++runs; });
    // The scheme is fixed because the hover colour below is compared with the dark variant of the
    // theme's text colour; following the system's appearance would make the result depend on the
    // machine.
    ThemeV2::setSchemeOverride(&pill, ColorScheme::dark);
    pill.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pill));
    const qreal restAlpha = pill.currentFillColor().alphaF();
    hover(&pill, true);
    QCOMPARE(pill.currentTextColor(), ThemeV2::text1().resolved(ColorScheme::dark));
    // Hover doubles the fill's opacity: a fill resting at 0.1 would be expected at 0.2.
    QCOMPARE(pill.currentFillColor().alphaF(), restAlpha * 2);
    QTest::mouseClick(&pill, Qt::LeftButton);
    QCOMPARE(runs, 1);
}

// Walks the field through typing, clearing and an outside write. The inner edit and the clear
// button are looked up by object name, so those two names are part of what this test relies on.
void TestMacWidgets::searchFieldBindsTextAndClears()
{
    SearchFieldV2 field(u"Search tasks"_s);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    auto* edit = field.findChild<QLineEdit*>(u"searchLineEdit"_s);
    auto* clear = field.findChild<QAbstractButton*>(u"clearButton"_s);
    QVERIFY(edit && clear);
    QCOMPARE(edit->placeholderText(), u"Search tasks"_s);
    QVERIFY(!clear->isVisible());

    QSignalSpy changed(&field, &SearchFieldV2::textChanged);
    // One character is typed by itself, to show that the clear button comes with the first one and
    // not only after a longer text.
    QTest::keyClicks(edit, u"a"_s);
    QVERIFY(clear->isVisible());
    QTest::keyClicks(edit, u"cme & co"_s);
    QCOMPARE(field.text(), u"acme & co"_s);
    // The spy records one entry per signal and typing sends several, so just the last is compared:
    // it must carry the full text.
    QCOMPARE(changed.last().first().toString(), u"acme & co"_s);

    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(field.text(), QString());
    QCOMPARE(changed.last().first().toString(), QString());
    QVERIFY(!clear->isVisible());

    const int before = changed.count();
    // The field is already empty here. If writing an equal text emitted textChanged, an owner that
    // writes back what it receives would be called again for nothing.
    field.setText(QString()); // the owner writing the same text: no echo
    QCOMPARE(changed.count(), before);
}

// A bound edit takes its palette from the nearest scheme override above it and updates when that
// override changes, without being bound again. The test switches the scheme, rebinds with other
// colours, then moves the edit to another parent.
void TestMacWidgets::lineEditFollowsTheAppearance()
{
    QWidget host;
    auto* edit = new QLineEdit(&host);
    auto* keep = new QObject(edit); // an unrelated child survives a second binding
    ThemeV2::setSchemeOverride(&host, ColorScheme::light);
    ThemeV2::bindLineEdit(edit);
    QCOMPARE(edit->palette().color(QPalette::Text), ThemeV2::text1().light());
    // The base is fully transparent, so the field's surroundings show through behind the text.
    QCOMPARE(edit->palette().color(QPalette::Base).alpha(), 0);
    ThemeV2::setSchemeOverride(&host, ColorScheme::dark);
    QCOMPARE(edit->palette().color(QPalette::Text), ThemeV2::text1().dark());
    QCOMPARE(edit->palette().color(QPalette::PlaceholderText), ThemeV2::text3().dark());

    // The second binding must replace the first one's colours. It may clear up after the first,
    // but must not delete other children of the edit, which is what the keep object checks.
    ThemeV2::bindLineEdit(edit, ThemeV2::accent(), ThemeV2::text2());
    QCOMPARE(edit->palette().color(QPalette::Text), ThemeV2::accent().dark());
    QCOMPARE(edit->palette().color(QPalette::PlaceholderText), ThemeV2::text2().dark());
    QCOMPARE(keep->parent(), edit);

    QWidget lightHost; // moved under another override, it takes that appearance
    ThemeV2::setSchemeOverride(&lightHost, ColorScheme::light);
    // The edit now belongs to lightHost, which deletes it at the end of the test; host no longer
    // holds it, so it is deleted once.
    edit->setParent(&lightHost);
    QCOMPARE(edit->palette().color(QPalette::Text), ThemeV2::accent().light());
}

// The chip reports a click but does not change its own state, and the dropdown reports a choice as
// an optional: a string for an option, nullopt for the entry that means all.
void TestMacWidgets::filterChipAndDropdown()
{
    int chipRuns = 0;
    FilterChipV2 chip(u"Open"_s, false);
    connect(&chip, &QAbstractButton::clicked, this, [&] { ++chipRuns; });
    chip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chip));
    QTest::mouseClick(&chip, Qt::LeftButton);
    QCOMPARE(chipRuns, 1);
    // If the chip switched itself as well, an owner that reacts to the click by setting the state
    // could end up fighting it.
    QVERIFY(!chip.isOn()); // the owner decides
    FilterChipV2 research(u"R&D"_s, true);
    // Qt takes a mnemonic from a single ampersand in a button's text, so the chip has to escape
    // the title and plainButtonText has to undo that. The accessible name keeps the plain form
    // too.
    QVERIFY(research.shortcut().isEmpty()); // an ampersand is text, not an Alt+D shortcut
    QCOMPARE(ThemeV2::plainButtonText(&research), u"R&D"_s);
    QCOMPARE(research.accessibleName(), u"R&D"_s);

    QList<std::optional<QString>> picked;
    FilterDropdownV2 dropdown(u"Client"_s, false, {u"Acme Ltd"_s, u"Smith & Sons"_s},
                              u"All clients"_s);
    connect(&dropdown, &FilterDropdownV2::selected, this,
            [&](const std::optional<QString>& v) { picked.append(v); });
    QMenu* menu = dropdown.findChild<QMenu*>(u"filterMenu"_s);
    QVERIFY(menu);
    const QList<QAction*> items = menu->actions();
    // The four entries are the one for all, a separator and the two options, so option n sits at
    // index n + 2, counting from 0.
    QCOMPARE(items.size(), 4);
    QVERIFY(items[1]->isSeparator());
    QCOMPARE(items[2]->text(), u"Acme Ltd"_s);
    QCOMPARE(items[3]->text(), u"Smith && Sons"_s); // shown verbatim, not as a mnemonic
    QVERIFY(std::none_of(items.begin(), items.end(), [](QAction* a) { return a->isCheckable(); }));
    // The signal must carry the option as it was given, with one ampersand, though the menu's text
    // holds two. Entry 0 then yields nullopt and not its label.
    items[3]->trigger();
    items[0]->trigger();
    QCOMPARE(picked, (QList<std::optional<QString>>{u"Smith & Sons"_s, std::nullopt}));
}

// With no options the menu still has its first entry and the separator, so options begin at index
// 2 however many there are.
void TestMacWidgets::dropdownMenuWithoutOptions()
{
    FilterDropdownV2 dropdown(u"Project"_s, false, {}, u"All projects"_s);
    const QList<QAction*> items = dropdown.menu()->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), u"All projects"_s);
    QVERIFY(items[1]->isSeparator());
}

void TestMacWidgets::dropdownKeepsItsMenuForTheSameOptions()
{
    // A screen passes its options again on every search key: the same options keep the menu's
    // entries (a menu made again costs assistive technology a walk of them), new ones replace
    // them.
    FilterDropdownV2 dropdown(u"Client"_s, false, {u"Acme Ltd"_s, u"Birch & Co"_s},
                              u"All clients"_s);
    const QList<QAction*> before = dropdown.menu()->actions();
    // Index 2 is the first option, after the entry for all and the separator. Watching its
    // destruction shows whether the menu was made again, even if a new action happened to get the
    // old address.
    QSignalSpy destroyed(before.at(2), &QObject::destroyed);
    dropdown.setOptions({u"Acme Ltd"_s, u"Birch & Co"_s});
    QCOMPARE(dropdown.menu()->actions(), before);
    QCOMPARE(destroyed.size(), 0);
    dropdown.setOptions({u"Acme Ltd"_s});
    // The option it stood for is still in the new list, yet its action goes: a changed list
    // replaces the entries as a whole. The count is read at once, so the old actions must be
    // deleted directly and not on a later event. From here the pointers in before must not be
    // used.
    QCOMPARE(destroyed.size(), 1);
    const QList<QAction*> after = dropdown.menu()->actions();
    QCOMPARE(after.size(), 3);
    QCOMPARE(after.at(2)->text(), u"Acme Ltd"_s);
}

// A header has two separate targets, its own surface and the add button, and each is turned on by
// itself. The test clicks both in turn and then checks the go link, which needs both a flag and a
// label.
void TestMacWidgets::sectionHeaderClicks()
{
    int opens = 0;
    int adds = 0;
    SectionHeaderV2 header(u"Today"_s);
    header.resize(320, 20);
    connect(&header, &SectionHeaderV2::openRequested, this, [&] { ++opens; });
    connect(&header, &SectionHeaderV2::addRequested, this, [&] { ++adds; });
    header.setAddable(true);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(40, 10)); // not openable: nothing
    QCOMPARE(opens + adds, 0);

    header.setOpenable(true);
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(200, 10));
    // The add button lies inside the header, so its click must not also count as one on the
    // header: opens stays at 1 while adds becomes 1.
    QTest::mouseClick(header.addButton(), Qt::LeftButton);
    QCOMPARE(opens, 1);
    QCOMPARE(adds, 1);

    header.setShowGo(true);
    QVERIFY(!header.isGoLinkVisible()); // no label: rule only
    header.setGoLabel(u"Open all"_s);
    QVERIFY(header.isGoLinkVisible());
    header.setShowGo(false);
    QVERIFY(!header.isGoLinkVisible());
    header.setAddable(false);
    // Turning adding off removes the button instead of hiding it, and does so at once, since
    // findChild would still return a hidden one or one waiting for deletion.
    QVERIFY(!header.findChild<QAbstractButton*>(u"addButton"_s));
}

// Titles are shown in capitals whatever case they are given in. The rule's colour depends on the
// title's: the muted text3 gets the ordinary line colour, while red gives a rule in red at 0.2.
void TestMacWidgets::groupHeaderRuleAndCaps()
{
    GroupHeaderV2 caption(u"this week"_s, ThemeV2::text3());
    QCOMPARE(caption.displayTitle(), u"THIS WEEK"_s);
    QCOMPARE(caption.ruleColor(), ThemeV2::line());
    GroupHeaderV2 overdue(u"Overdue"_s, ThemeV2::red());
    QCOMPARE(overdue.ruleColor(), ThemeV2::red().at(0.2));

    CapsMeta paid(u"Paid"_s, ThemeV2::accent());
    QCOMPARE(paid.displayText(), u"PAID"_s);
    // An empty caption asks for no width, so it takes up no room of its own in a layout.
    QCOMPARE(CapsMeta(QString(), ThemeV2::accent()).sizeHint().width(), 0);
}

// Covers a row built from widgets: whether it has a delete button, what hover does to it, and
// which of the two signals a click ends in.
void TestMacWidgets::flatRowDeleteAndAction()
{
    int actions = 0;
    int deletes = 0;
    FlatRowV2 plain(new QLabel(u"Row"_s), nullptr);
    // A row that was not made deletable has no delete button at all, not even a hidden one.
    QVERIFY(!plain.findChild<QAbstractButton*>(u"deleteButton"_s));

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* row = new FlatRowV2(new QLabel(u"Send invoice"_s), new QLabel(u"Due"_s), &host);
    connect(row, &QAbstractButton::clicked, row, [&] { ++actions; });
    row->setDeletable(true);
    connect(row, &FlatRowV2::deleteRequested, row, [&] { ++deletes; });
    layout->addWidget(row);
    host.resize(400, 60);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* trash = qobject_cast<SymbolButton*>(row->findChild<QAbstractButton*>(u"deleteButton"_s));
    QVERIFY(trash);
    QCOMPARE(trash->toolTip(), u"Delete"_s);
    // The button exists before the hover but is drawn at opacity 0. It keeps its place in the row,
    // so showing it moves nothing else aside.
    QCOMPARE(trash->drawOpacity(), 0.0);
    hover(row, true);
    QCOMPARE(trash->drawOpacity(), 1.0);
    // Hover also shifts the content by 4: the left margin goes from 12 to 16 and back again on
    // leave.
    QCOMPARE(row->layout()->contentsMargins().left(), 16);

    QTest::mouseClick(trash, Qt::LeftButton);
    QCOMPARE(deletes, 1);
    // The delete button must keep its click to itself; if the row saw it too, deleting an entry
    // would also open it.
    QCOMPARE(actions, 0);
    QTest::mouseClick(row->leading(), Qt::LeftButton); // a label passes its click to the row
    QCOMPARE(actions, 1);

    hover(row, false);
    QCOMPARE(trash->drawOpacity(), 0.0);
    QCOMPARE(row->layout()->contentsMargins().left(), 12);
}

namespace {

// A symbol in a fixed box, as the sections draw one beside a text.
class SymbolBox final : public QWidget
{
public:
    SymbolBox(const FlatRowPart& part)
        : m_part(part)
    {
        setFixedSize(part.box);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = SymbolIcon::boxSize(m_part.symbolPoints);
        // Centres a square of the symbol's own size in the widget. In a box of 16 by 16, a side of
        // 12 would start at 8 - 6 = 2 on both axes. The halves are kept as fractions, because
        // rounding here would shift the symbol against the painted row.
        SymbolIcon::paint(p,
                          QRectF(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2),
                                 QSizeF(side, side)),
                          m_part.text, m_part.color.resolved(this));
    }

private:
    FlatRowPart m_part;
};

// The widget a part stands for, made as a section makes it.
QWidget* widgetFor(const FlatRowPart& part)
{
    switch (part.kind) {
    case FlatRowPart::Kind::text: {
        auto* label = new QLabel(part.text);
        // The default format would guess at rich text and turn a piece such as <b>not bold</b>
        // into bold type, while the painted row shows it literally.
        label->setTextFormat(Qt::PlainText);
        label->setFont(part.font);
        ThemeV2::bindForeground(label, part.color);
        return label;
    }
    case FlatRowPart::Kind::caps:
        return new CapsMeta(part.text, part.color);
    case FlatRowPart::Kind::pill:
        return new PillV2(part.text, part.pill);
    case FlatRowPart::Kind::symbol:
        return new SymbolBox(part);
    }
    return nullptr;
}

// Lays the parts out side by side with no margins and a gap of 8, which is the spacing the painted
// row has to reproduce. An empty list gives an empty box, not null, so the row always receives a
// widget for each side.
QWidget* widgetSide(const QList<FlatRowPart>& parts)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const FlatRowPart& part : parts) {
        QWidget* w = widgetFor(part);
        w->setParent(box);
        row->addWidget(w);
    }
    return box;
}

// Joins nought to four pieces, picked with repeats, by single spaces. The pieces are chosen to
// strain text layout: ampersands, markup, tabs, bare spaces, combining marks, right-to-left and
// wide scripts, and an emoji. No words at all gives an empty string, which is a case worth drawing
// too.
QString oddText(QRandomGenerator& random)
{
    static const QStringList pieces{u"Brand"_s,
                                    u"proposal"_s,
                                    u"Q3 & Q4"_s,
                                    u"<b>not bold</b>"_s,
                                    u"café"_s,
                                    u"naïve"_s,
                                    u"שלום"_s,
                                    u"日本語"_s,
                                    u"🙂"_s,
                                    u"\t"_s,
                                    u"\ttab"_s,
                                    u"a very long title that "
                                    u"goes on and on"_s,
                                    u"&Amp"_s,
                                    u"○"_s,
                                    u"ƒjǫ̈́ÅÇ"_s,
                                    u"£1,250.00"_s,
                                    u"  "_s,
                                    u"x"_s};
    QString text;
    // bounded excludes its upper limit, so 5 gives 0 to 4.
    const int words = int(random.bounded(5));
    for (int i = 0; i < words; ++i)
        text += (i ? u" "_s : QString()) + pieces.at(int(random.bounded(pieces.size())));
    return text;
}

// Builds nought to three parts of random kind. The choices all come from the generator passed in,
// so a failing seed can be run again to get the same row; adding or reordering a draw changes what
// the seeds stand for.
QList<FlatRowPart> randomSide(QRandomGenerator& random)
{
    static const QList<ThemeColor> colors{ThemeV2::text1(), ThemeV2::text2(), ThemeV2::text3(),
                                          ThemeV2::redText(), ThemeV2::accent().at(0.55)};
    static const QList<PillStyle> pills{PillStyle::project, PillStyle::client,  PillStyle::paid,
                                        PillStyle::sent,    PillStyle::overdue, PillStyle::draft};
    static const QStringList symbols{u"doc.text"_s, u"trash"_s, u"person.2"_s};
    QList<FlatRowPart> parts;
    const int count = int(random.bounded(4));
    for (int i = 0; i < count; ++i) {
        // Drawn before the kind is known, so a pill uses up a draw too although its colours come
        // from its style.
        const ThemeColor color = colors.at(int(random.bounded(colors.size())));
        switch (random.bounded(4)) {
        case 0:
            parts.append(FlatRowPart::label(oddText(random), random.bounded(2) ? 13 : 12,
                                            random.bounded(2) ? QFont::Normal : QFont::DemiBold,
                                            color));
            break;
        case 1:
            parts.append(FlatRowPart::caps(oddText(random), color));
            break;
        case 2:
            parts.append(
                FlatRowPart::pillOf(oddText(random), pills.at(int(random.bounded(pills.size())))));
            break;
        default:
            parts.append(FlatRowPart::symbol(symbols.at(int(random.bounded(symbols.size()))), 11,
                                             color, QSize(16, 16)));
        }
    }
    return parts;
}

// A row of widgets over the row drawing the same parts, in a column of host.
std::pair<FlatRowV2*, FlatRowV2*> rowPair(QWidget& host, const QList<FlatRowPart>& leading,
                                          const QList<FlatRowPart>& trailing)
{
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* widgets = new FlatRowV2(widgetSide(leading), widgetSide(trailing), &host);
    auto* painted = new FlatRowV2(leading, trailing, &host);
    column->addWidget(widgets);
    column->addWidget(painted);
    // The widgets row comes first in the pair, and callers unpack it in that order. The host owns
    // both.
    return {widgets, painted};
}

// Empty when the two rows show the same pixels; else where both pictures were saved.
QString drawnDiffers(QWidget* widgets, QWidget* painted, const QString& tag)
{
    // grab paints each row into a picture of its own, so their different places in the column do
    // not matter. The comparison is exact: one differing pixel is enough.
    const QImage want = widgets->grab().toImage();
    const QImage got = painted->grab().toImage();
    if (got == want)
        return {};
    const QString folder = QDir::tempPath();
    // The tag keeps the files of different seeds apart; a later run with the same tag writes over
    // them.
    want.save(folder + u"/row-widgets-%1.png"_s.arg(tag));
    got.save(folder + u"/row-painted-%1.png"_s.arg(tag));
    return u"the drawn row differs; see %1/row-*-%2.png"_s.arg(folder, tag);
}

} // namespace

void TestMacWidgets::flatRowDrawsItsPartsAsWidgetsShowThem_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<int>("width");
    // The settings follow from the seed. Seed 12 divides by 2, 3 and 4, so it is dark, hovered and
    // 200 wide; seed 9 is light, hovered and 640 wide; seed 1 is light, not hovered and 640 wide.
    for (quint32 seed = 1; seed <= 48; ++seed)
        QTest::addRow("seed %u", seed)
            << seed << (seed % 2 == 0) << (seed % 3 == 0) << (seed % 4 == 0 ? 200 : 640);
}

// A row drawing its parts itself looks as the row of widgets it stands for, pixel for pixel:
// the same room, places, fonts, colours and pills, in either appearance, hovered or not, and
// when the window gives it less room than it asks.
void TestMacWidgets::flatRowDrawsItsPartsAsWidgetsShowThem()
{
    QFETCH(quint32, seed);
    QFETCH(bool, dark);
    QFETCH(bool, hovered);
    QFETCH(int, width);
    QRandomGenerator random(seed);
    // Both sides are drawn from the same generator, one after the other, so the trailing side
    // depends on how many draws the leading one used. Swapping these lines would give the seeds
    // other rows.
    const QList<FlatRowPart> leading = randomSide(random);
    const QList<FlatRowPart> trailing = randomSide(random);

    QWidget host;
    ThemeV2::setSchemeOverride(&host, dark ? ColorScheme::dark : ColorScheme::light);
    const auto [widgets, painted] = rowPair(host, leading, trailing);
    host.resize(width, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The second row must really paint its parts. If it made widgets for them, the pictures would
    // match without proving anything.
    QCOMPARE(painted->findChildren<QWidget*>().size(), 0);
    // The size hints are compared before the pictures, so that a fault in measuring is reported as
    // such and not just as differing pixels.
    QCOMPARE(painted->sizeHint(), widgets->sizeHint());
    QCOMPARE(painted->minimumSizeHint(), widgets->minimumSizeHint());
    hover(widgets, hovered);
    hover(painted, hovered);
    // Lets pending layout and update events run, so both rows have their final geometry before
    // they are compared.
    QCoreApplication::processEvents();
    QCOMPARE(painted->size(), widgets->size());
    const QString differs = drawnDiffers(widgets, painted, QString::number(seed));
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestMacWidgets::flatRowDrawsAsWidgetsAfterChangesWhileShown_data()
{
    QTest::addColumn<QString>("change");
    // The names are matched as strings in the test, where focus is the last branch without a check
    // of its own; a new name needs its own branch before that one.
    for (const char* change : {"app font", "ancestor font", "right to left", "appearance", "focus"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

// What happens to a shown row (a new font for the application or the window, the layout turned
// right to left, the appearance switched, the focus taken by keys) happens alike to both forms
// of it: each measures and draws its parts again as the other does.
void TestMacWidgets::flatRowDrawsAsWidgetsAfterChangesWhileShown()
{
    QFETCH(QString, change);
    const QList<FlatRowPart> leading{
        FlatRowPart::mark(u"○"_s, 12, ThemeV2::accent().at(0.55)),
        FlatRowPart::caps(u"#042"_s, ThemeV2::text3()),
        FlatRowPart::label(u"Brand review"_s, 13, QFont::Normal, ThemeV2::text2())};
    const QList<FlatRowPart> trailing{
        FlatRowPart::pillOf(u"Overdue"_s, PillStyle::overdue),
        FlatRowPart::caps(u"Due 3 Mar"_s, ThemeV2::redText()),
        FlatRowPart::label(u"£1,250"_s, 13, QFont::DemiBold, ThemeV2::text1())};
    const QFont appFont = QApplication::font();
    const Qt::LayoutDirection direction = QApplication::layoutDirection();
    QWidget host;
    // QCOMPARE and QVERIFY return from the function when they fail, so the restoring must not wait
    // for its last line: a leftover font or direction would upset later tests. The guard is
    // declared after host and so runs before host is destroyed, which it needs, as it refers to
    // it.
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(appFont);
        QApplication::setLayoutDirection(direction);
        ThemeV2::setSchemeOverride(&host, std::nullopt);
    });
    ThemeV2::setSchemeOverride(&host, ColorScheme::light);
    const auto [widgets, painted] = rowPair(host, leading, trailing);
    host.resize(520, 120);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    if (change == u"app font") {
        QFont other = appFont;
        // Picks a family that differs from the present one, so that the change is real. From
        // DejaVu Serif it goes to DejaVu Sans Mono, and from a family without Serif in its name to
        // DejaVu Serif.
        other.setFamily(appFont.family().contains(u"Serif"_s) ? u"DejaVu Sans Mono"_s
                                                              : u"DejaVu Serif"_s);
        QApplication::setFont(other);
    } else if (change == u"ancestor font") {
        QFont italic = host.font();
        italic.setItalic(true);
        host.setFont(italic);
    } else if (change == u"right to left") {
        QApplication::setLayoutDirection(Qt::RightToLeft);
    } else if (change == u"appearance") {
        ThemeV2::setSchemeOverride(&host, ColorScheme::dark);
    } else {
        // A row can hold the keyboard focus only in an active window, so the window is activated
        // and waited for first.
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // One widget has the focus at a time, so the rows cannot be compared side by side. The
        // first is focused and its picture kept, then the second is focused and compared with it.
        // The Tab reason stands for focus taken by keys.
        widgets->setFocus(Qt::TabFocusReason);
        const QImage widgetsFocused = widgets->grab().toImage();
        painted->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(painted->hasFocus());
        QCoreApplication::processEvents();
        QCOMPARE(painted->grab().toImage() == widgetsFocused, true);
        // The common checks below would compare a focused row with an unfocused one, so this case
        // ends here.
        return;
    }
    QCoreApplication::processEvents();
    // A new font or direction reaches the layout through posted events, so the sizes may need a
    // few rounds of the event loop to settle.
    QTRY_COMPARE(painted->geometry().size(), widgets->geometry().size());
    QCOMPARE(painted->sizeHint(), widgets->sizeHint());
    const QString differs = drawnDiffers(widgets, painted, u"change"_s);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// Content inside a module can ask whether the module is hovered, while a widget elsewhere gets
// false. The module also takes clicks made on its content.
void TestMacWidgets::dashModuleHoverReachesContent()
{
    auto* content = new QLabel(u"Cash flow"_s);
    QLabel outside(u"Elsewhere"_s);
    int opens = 0;
    DashModule module(content);
    module.setOpenable(true);
    connect(&module, &QAbstractButton::clicked, this, [&] { ++opens; });
    module.resize(300, 160);
    module.show();
    QVERIFY(QTest::qWaitForWindowExposed(&module));
    QSignalSpy hovered(&module, &DashModule::hoveredChanged);
    QVERIFY(!dashModuleHovered(content));
    hover(&module, true);
    QVERIFY(dashModuleHovered(content));
    QVERIFY(!dashModuleHovered(&outside));
    QCOMPARE(module.hoverProgress(), 1.0);
    // A QLabel leaves mouse events unhandled, so Qt hands the click on to its parent and it
    // arrives at the module.
    QTest::mouseClick(content, Qt::LeftButton);
    QCOMPARE(opens, 1);
    hover(&module, false);
    // One signal for the enter and one for the leave; the click in between must add none.
    QCOMPARE(hovered.count(), 2);
    QCOMPARE(module.hoverProgress(), 0.0);
}

void TestMacWidgets::sparklinePoints()
{
    // The expected numbers fit y = (1 - 0.85 * v / max) * height - 2. For 10 of 20 in a height of
    // 50 that is (1 - 0.425) * 50 - 2 = 26.75, and for 20 it is (1 - 0.85) * 50 - 2 = 5.5.
    const QList<QPointF> two = SparklineV2::points({10, 20}, {100, 50});
    QCOMPARE(two, (QList<QPointF>{{0, 26.75}, {100, 5.5}}));
    // Small series are normalised by 1, not stretched to the full height.
    QCOMPARE(SparklineV2::points({0.2, 0.5, 0.4}, {100, 50})[1].y(), (1 - 0.425) * 50 - 2);
    // A series of zeros must not divide by zero; it lies on the baseline, 2 above the bottom: 40 -
    // 2 = 38.
    QCOMPARE(SparklineV2::points({0, 0}, {80, 40})[0].y(), 38.0);
    QVERIFY(SparklineV2::linePath(SparklineV2::points({}, {100, 50})).isEmpty());
    // With one value there is no step between points to divide the width by, so the point sits at
    // x = 0 and its path has no length.
    const QList<QPointF> one = SparklineV2::points({7}, {100, 50});
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].x(), 0.0);
    QCOMPARE(SparklineV2::linePath(one).length(), 0.0);
    // A value that is not a number lies on the baseline instead of breaking the path.
    QCOMPARE(SparklineV2::points({qQNaN(), 1}, {100, 50})[0].y(), 48.0);
}

void TestMacWidgets::rendersNonBlank_data()
{
    QTest::addColumn<bool>("orb");
    QTest::addColumn<ColorScheme>("scheme");
    QTest::newRow("sparkline light") << false << ColorScheme::light;
    QTest::newRow("sparkline dark") << false << ColorScheme::dark;
    QTest::newRow("orb light") << true << ColorScheme::light;
    QTest::newRow("orb dark") << true << ColorScheme::dark;
}

// Renders either widget in either scheme and asks that over a tenth of its pixels differ from the
// corner. That is more than 518 of the orb's 72 by 72 pixels, and more than 560 of the sparkline's
// 140 by 40.
void TestMacWidgets::rendersNonBlank()
{
    QFETCH(bool, orb);
    QFETCH(ColorScheme, scheme);
    std::unique_ptr<QWidget> widget;
    if (orb) {
        widget = std::make_unique<WrenOrbV2>(30, WrenOrbV2::OrbMode::idle);
        QCOMPARE(widget->size(), QSize(72, 72)); // 2.4 times the core
    } else {
        widget = std::make_unique<SparklineV2>(QList<double>{1, 4, 2, 6, 5});
        // The sparkline is given a size here because the rendered image takes the widget's size;
        // the orb sets its own.
        widget->resize(140, 40);
    }
    const QImage image = render(widget.get(), scheme);
    QCOMPARE(image.size(), widget->size());
    QVERIFY2(paintedPixels(image) > image.width() * image.height() / 10, "too little was painted");
}

void TestMacWidgets::liftShadowCastsTwoShadows_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::newRow("none set") << false << false;
    QTest::newRow("first only") << true << false;
    QTest::newRow("second only") << false << true;
    QTest::newRow("both") << true << true;
}

// The two shadows fall where their offsets put them, each only when it is set.
void TestMacWidgets::liftShadowCastsTwoShadows()
{
    QFETCH(bool, first);
    QFETCH(bool, second);
    QWidget host;
    host.resize(200, 100);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    // Host and plate are both white, so the plate itself does not show in the picture and a dark
    // pixel can come only from a shadow.
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    auto* plate = new QWidget(&host);
    plate->setGeometry(70, 35, 60, 30);
    plate->setAutoFillBackground(true);
    plate->setPalette(palette);
    auto* effect = new LiftShadowEffect(plate);
    // Half see-through, so anything drawn under the plate would show.
    effect->setOpacity(0.5);
    const QColor shade(0, 0, 0, 200);
    // An effect given no shadow casts none.
    if (first)
        effect->setShadow(shade, 2, QPointF(40, 0));
    if (second)
        effect->setSecondShadow(shade, 2, QPointF(-40, 0));
    plate->setGraphicsEffect(effect);
    host.show();
    const QImage image = host.grab().toImage();
    const auto shaded = [&](QPoint p) {
        // White has a lightness of 255. Black at alpha 200 over it gives 55, or about 155 if the
        // effect's half opacity weakens it further, so 200 separates the two clearly.
        return image.pixelColor(p).lightness() < 200;
    };
    QCOMPARE(shaded({160, 50}), first); // right of the plate
    QCOMPARE(shaded({40, 50}), second); // left of it
    QVERIFY(!shaded({100, 90}));        // nothing below
    QVERIFY(!shaded({100, 50}));        // nor under the plate
}

// Reads the orb's values right after each change of mode, which works because animations are off.
// Intensity follows the mode even at construction, but the breath takes up the thinking swing of
// 1.6 only on a change by setMode; an orb built in that mode starts with the idle 4.0.
void TestMacWidgets::orbModes()
{
    WrenOrbV2 orb(40, WrenOrbV2::OrbMode::thinking);
    QCOMPARE(orb.intensity(), 2.4);
    QCOMPARE(orb.breathSwing(), 4.0); // idle loops until the mode changes
    orb.setMode(WrenOrbV2::OrbMode::idle);
    QCOMPARE(orb.intensity(), 1.0);
    orb.setMode(WrenOrbV2::OrbMode::thinking);
    QCOMPARE(orb.breathSwing(), 1.6);
    QCOMPARE(orb.burstOpacity(), 0.0);
    orb.setMode(WrenOrbV2::OrbMode::burst);
    // With animations off the ring jumps to its end (invisible) and the idle loops return.
    QCOMPARE(orb.burstOpacity(), 0.0);
    QCOMPARE(orb.burstScale(), 3.5);
    QCOMPARE(orb.breathSwing(), 4.0);
    // A burst ends in idle, not in the mode before it: the orb was thinking at 2.4 and is now at
    // 1.0.
    QCOMPARE(orb.intensity(), 1.0);
}

// The orb's motion costs a little processor time every frame: it runs only while someone
// can see it, at the rate its motion needs.
void TestMacWidgets::orbRestsWhenUnseen()
{
    qputenv("WORKLOOM_TEST_ANIMATIONS", "on");
    // Turns animations off again on every way out, including a failed check, since the other tests
    // count on it.
    const auto restore = qScopeGuard([] { qputenv("WORKLOOM_TEST_ANIMATIONS", "off"); });
    QWidget window;
    auto* orb = new WrenOrbV2(40, WrenOrbV2::OrbMode::idle, &window);
    // Shortens the wait before the orb rests in the background to 50 ms, so the test need not sit
    // through the normal one.
    orb->setDormantAfterForTesting(50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Sends the signal by hand, so the orb starts from a known state whether or not the window
    // system has made the application active. It does not change the application's real state.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(orb->isAnimating());
    QVERIFY(orb->frameIntervalMs() >= 50); // a slow breath needs no more than 20 frames a second
    orb->setMode(WrenOrbV2::OrbMode::thinking);
    // Between 30 and 49 ms a frame is roughly 20 to 33 frames a second, faster than the idle
    // breath but well short of the burst, whose 17 ms or less gives about 59 or more.
    QVERIFY(orb->frameIntervalMs() >= 30 && orb->frameIntervalMs() < 50);
    orb->setMode(WrenOrbV2::OrbMode::burst);
    QVERIFY(orb->frameIntervalMs() <= 17);
    // Nothing sets the mode here: the burst ends by itself and the orb falls back to the slow idle
    // rate.
    QTRY_VERIFY(orb->frameIntervalMs() >= 50);

    orb->hide();
    // Hiding and showing act at once and are checked directly, while minimising goes through the
    // window system and has to be waited for.
    QVERIFY(!orb->isAnimating());
    orb->show();
    QVERIFY(orb->isAnimating());

    window.showMinimized();
    QTRY_VERIFY(!orb->isAnimating());
    window.showNormal();
    QTRY_VERIFY(orb->isAnimating());

    // In the background it keeps moving for a while, then rests until the application is back.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // Checked before the event loop runs again, so the 50 ms cannot have been acted on yet: going
    // to the background must not stop the orb immediately.
    QVERIFY(orb->isAnimating());
    QTRY_VERIFY(!orb->isAnimating());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(orb->isAnimating());
}

void TestMacWidgets::ambientWithoutBands_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<bool>("backdrop");
    QTest::newRow("backdrop light") << ColorScheme::light << true;
    QTest::newRow("backdrop dark") << ColorScheme::dark << true;
    QTest::newRow("glow over the background, light") << ColorScheme::light << false;
    QTest::newRow("glow over the background, dark") << ColorScheme::dark << false;
}

// The glow fades by a dozen 8-bit levels over hundreds of pixels: drawn plainly, each level
// is a ring tens of pixels wide. Along a radius no colour may hold for long, while the
// average still follows the gradient.
void TestMacWidgets::ambientWithoutBands()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(bool, backdrop);
    const QColor background = ThemeV2::background().resolved(scheme);
    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(background);
    {
        // The inner block ends the painter before the image is read below.
        QPainter p(&image);
        if (backdrop)
            AmbientBackground::paintBackdrop(p, QRectF(0, 0, 1000, 800), scheme);
        else
            AmbientBackground::paint(p, QRectF(0, 0, 1000, 800), scheme);
    }
    // Centred at (500, 336), ending 300 points out.
    const QColor accent = ThemeV2::accent().resolved(scheme);
    // The green level a smooth gradient would have at a given strength, mixed between background
    // and accent. With a background of 20 and an accent of 120, a strength of 0.07 gives 20 + 100
    // * 0.07 = 27.
    const auto ideal = [&](qreal alpha) {
        return background.greenF() * 255 + (accent.greenF() - background.greenF()) * 255 * alpha;
    };
    const qreal inner = scheme == ColorScheme::dark ? 0.07 : 0.05;
    const qreal middle = scheme == ColorScheme::dark ? 0.02 : 0.015;
    // Averages 8 by 8 pixels. Single pixels may lie a level above or below the gradient to break
    // up the rings, so only a mean over 64 of them can be held against a fractional level.
    const auto blockGreen = [&](int cx, int cy) {
        qreal sum = 0;
        for (int y = cy - 4; y < cy + 4; ++y)
            for (int x = cx - 4; x < cx + 4; ++x)
                sum += qGreen(image.pixel(x, y));
        return sum / 64;
    };
    // Over another picture, 8-bit compositing rounds once more.
    const qreal tolerance = backdrop ? 0.6 : 1.2;
    QVERIFY2(std::abs(blockGreen(500, 336) - ideal(inner)) < tolerance,
             qPrintable(u"%1 for %2"_s.arg(blockGreen(500, 336)).arg(ideal(inner))));
    // x = 650 is 150 out from the centre, half of the 300-point radius, where the gradient has its
    // middle stop.
    QVERIFY2(std::abs(blockGreen(650, 336) - ideal(middle)) < tolerance,
             qPrintable(u"%1 for %2"_s.arg(blockGreen(650, 336)).arg(ideal(middle))));
    // These two pixels are 310 and 316 from the centre, beyond the glow. They must equal the
    // background exactly, so whatever breaks up the rings must not spill outside it.
    QCOMPARE(image.pixel(810, 336), background.rgb());
    QCOMPARE(image.pixel(500, 20), background.rgb());

    int longest = 0;
    int run = 1;
    // Walks outward from the centre to just inside the edge at 800. A pixel equal to its neighbour
    // lengthens the run and any other starts again at 1, so three equal pixels in a row count as
    // 3.
    for (int x = 501; x < 800; ++x) {
        run = image.pixel(x, 336) == image.pixel(x - 1, 336) ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    QVERIFY2(longest <= 24, qPrintable(u"a band %1 pixels wide"_s.arg(longest)));
}

void TestMacWidgets::symbols()
{
    // Each symbol paints, and all of them go on one sheet to look at.
    const QStringList names = SymbolIcon::knownNames();
    // Each symbol has a cell of 56, drawn 48 wide with 4 on each side, so the second starts at x =
    // 60.
    QImage sheet(int(names.size()) * 56, 56, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter sheetPainter(&sheet);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QImage image = SymbolIcon::pixmap(names.at(i), 24, Qt::red).toImage();
        // The count is of pixels unlike the top left corner, so a blank picture or an evenly
        // filled one fails. The message names the symbol.
        QVERIFY2(paintedPixels(image) > 10, qPrintable(names.at(i)));
        SymbolIcon::paint(sheetPainter, QRectF(qreal(i) * 56 + 4, 4, 48, 48), names.at(i),
                          Qt::black);
    }
    // Painting must be finished before the sheet is saved.
    sheetPainter.end();
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    QDir().mkpath(folder);
    sheet.save(folder + u"/symbols.png"_s);
    QVERIFY(SymbolIcon::has(u"magnifyingglass"));
    QVERIFY(!SymbolIcon::has(u"no.such.symbol"));
    // An unknown name gives a null pixmap, which a caller can test for, instead of a blank one of
    // the right size.
    QVERIFY(SymbolIcon::pixmap(u"no.such.symbol", 24, Qt::red).isNull());
}

namespace {

// A 300-point area over 1200 points of content, with the overlay bar laid on.
struct TallArea
{
    TallArea()
    {
        // Without a frame the viewport fills the whole area, so the bar's geometry can be compared
        // with plain numbers.
        area.setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        content->setFixedSize(200, 1200);
        area.setWidget(content);
        area.resize(220, 300);
        bar = OverlayScrollBar::attach(&area);
        area.show();
    }
    QScrollArea area;
    OverlayScrollBar* bar;
};

} // namespace

void TestMacWidgets::overlayScrollBarComesAndGoes()
{
    TallArea tall;
    QVERIFY(QTest::qWaitForWindowExposed(&tall.area));
    // Attaching a second time returns the existing bar, so an area does not end up with two.
    QCOMPARE(OverlayScrollBar::attach(&tall.area), tall.bar);
    // The platform's bar never shows; the overlay lies on the content's right edge.
    QVERIFY(!tall.area.verticalScrollBar()->isVisible());
    // The viewport keeps all 220 of the area's width; a bar that took up room would make it
    // narrower.
    QCOMPARE(tall.area.viewport()->width(), 220);
    QCOMPARE(tall.bar->geometry().right(), tall.area.viewport()->geometry().right());
    QVERIFY(!tall.bar->isVisible());

    // Scrolling shows it, and it goes once the content rests.
    tall.area.verticalScrollBar()->setValue(300);
    QVERIFY(tall.bar->isVisible());
    // At the top the handle starts 3 below the edge, so anything greater means it has moved with
    // the content.
    QVERIFY(tall.bar->handleRect().top() > 3);
    QTRY_VERIFY(!tall.bar->isVisible());

    // The pointer over the area shows it until it leaves.
    hover(tall.area.viewport(), true);
    QVERIFY(tall.bar->isVisible());
    hover(tall.area.viewport(), false);
    QVERIFY(!tall.bar->isVisible());

    // Content that fits has no bar at all, hovered or scrolled.
    tall.area.widget()->setFixedSize(200, 200);
    // The new content height of 200 fits in 300, which leaves nothing to scroll. The range is
    // updated through the event loop, hence the wait.
    QTRY_COMPARE(tall.area.verticalScrollBar()->maximum(), 0);
    hover(tall.area.viewport(), true);
    QVERIFY(!tall.bar->isVisible());
    QVERIFY(tall.bar->handleRect().isEmpty());
}

void TestMacWidgets::overlayScrollBarDrags()
{
    TallArea tall;
    QVERIFY(QTest::qWaitForWindowExposed(&tall.area));
    QScrollBar* position = tall.area.verticalScrollBar();
    hover(tall.area.viewport(), true);
    QVERIFY(tall.bar->isVisible());
    const QRect handle = tall.bar->handleRect();
    // A quarter of the content shows, so the handle is a quarter of the track.
    QVERIFY(std::abs(handle.height() - (300 - 6) / 4) <= 1);

    // A click below the handle pages down; dragging the handle to the bottom reaches the end.
    QTest::mouseClick(tall.bar, Qt::LeftButton, {}, QPoint(handle.center().x(), 290));
    QCOMPARE(position->value(), position->pageStep());
    // Read again because paging has moved the handle; a press at the old place could miss it and
    // page instead of starting a drag.
    const QPoint grip = tall.bar->handleRect().center();
    QTest::mousePress(tall.bar, Qt::LeftButton, {}, grip);
    // y = 400 is below the bar, which is 300 high. The drag must stop at the maximum and not run
    // past it.
    QTest::mouseMove(tall.bar, QPoint(grip.x(), 400));
    QCOMPARE(position->value(), position->maximum());
    QTest::mouseRelease(tall.bar, Qt::LeftButton, {}, QPoint(grip.x(), 400));
    // bottom() is the last row inside a rectangle, so height - 4 = 296 leaves rows 297 to 299
    // free, the same 3 pixels as at the top.
    QCOMPARE(tall.bar->handleRect().bottom(), tall.bar->height() - 4);
}

// A burst's ring reaches far past the orb and the small group that holds it. On the window,
// once it is over, what it covered shows the backdrop again: no disc, no square, nothing left.
void TestMacWidgets::burstLeavesNothingBehind()
{
    qputenv("WORKLOOM_TEST_ANIMATIONS", "on");
    const auto restore = qScopeGuard([] { qputenv("WORKLOOM_TEST_ANIMATIONS", "off"); });
    QWidget window;
    window.resize(400, 400);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, Qt::black);
    // On black, any light left by the ring stands out as a raised green level.
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    auto* group = new QWidget(&window);
    group->setGeometry(150, 150, 100, 100);
    auto* orb = new WrenOrbV2(40, WrenOrbV2::OrbMode::idle, group);
    // The orb is 2.4 * 40 = 96 wide, so it sits 2 in from each side of the 100-wide group. The
    // ring therefore has to paint well beyond its parent.
    orb->move((group->width() - orb->width()) / 2, (group->height() - orb->height()) / 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    orb->setMode(WrenOrbV2::OrbMode::burst);
    // First catches the burst while its ring is visible and wide, then waits for it to end.
    // Without the first wait the second could pass before the ring had painted anything.
    QTRY_VERIFY(orb->burstOpacity() > 0 && orb->burstScale() > 2);
    QTRY_COMPARE(orb->burstOpacity(), 0.0);
    orb->setMode(WrenOrbV2::OrbMode::idle);
    QTest::qWait(0);
    const QPoint centre = orb->mapTo(&window, orb->rect().center());
    // Past the resting glow (1.45 sizes) but inside the ring's reach (2.1 sizes).
    const auto shown = [&] {
        // Reads the screen and not window.grab(), which would paint the window afresh and so hide
        // anything left behind on it.
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
        int lit = 0;
        // For a size of 40 the glow ends at 58 and the ring at 84. The points lie about 76 from
        // the centre, the diagonal ones too, as 54 * 1.414 is about 76, so only the ring could
        // have lit them.
        for (const QPoint at : {QPoint(0, 76), QPoint(76, 0), QPoint(0, -76), QPoint(-76, 0),
                                QPoint(54, 54), QPoint(-54, -54)}) {
            // The screen picture is in device pixels, so the position is scaled: at a ratio of 2,
            // (199, 275) is read at (398, 550).
            const QColor c = image.pixelColor((centre + at) * image.devicePixelRatio());
            lit += c.green() > 24 ? 1 : 0;
        }
        return lit;
    };
    QTRY_COMPARE(shown(), 0);
}

// Tab follows the layout, with a list's rows shown as widgets right after the list, in row
// order, however late and in whatever order they were made.
void TestMacWidgets::focusOrderPutsAListsCardsAfterIt()
{
    // Declared before the window, so it outlives the list view that reads it.
    QStringListModel rows({u"one"_s, u"two"_s});
    QWidget window;
    auto* root = new QWidget(&window);
    (new QVBoxLayout(&window))->addWidget(root);
    auto* column = new QVBoxLayout(root);
    auto* before = new QLineEdit(root);
    auto* list = new QListView(root);
    list->setModel(&rows);
    auto* after = new QLineEdit(root);
    column->addWidget(before);
    column->addWidget(list);
    column->addWidget(after);
    // Each row's widget holds its card, as a chat's live rows do; the second made first.
    const auto cardFor = [&](int row) {
        auto* host = new QWidget;
        auto* card = new QPushButton(rows.index(row).data().toString(), host);
        // The view takes over the host widget and shows it in place of the row.
        list->setIndexWidget(rows.index(row), host);
        return card;
    };
    // By default Qt's tab order follows the order in which widgets are made, which would put the
    // second card before the first and both after the last edit. The expected order therefore has
    // to come from followLayout.
    QPushButton* second = cardFor(1);
    QPushButton* first = cardFor(0);
    FocusOrder::followLayout(root);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    QList<QWidget*> reached;
    for (int i = 0; i < 4; ++i) {
        // The key goes to whichever widget has the focus at that moment, so each round carries on
        // from where the last one ended. This needs the active window waited for above, as
        // otherwise there may be no focus widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QCOMPARE(reached, (QList<QWidget*>{list, first, second, after}));
}

WORKLOOM_TEST_MAIN(TestMacWidgets)
#include "tst_macwidgets.moc"
