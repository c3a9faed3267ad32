/*
 * Builds the clients and calendar views over stores filled with made-up records, shows them at
 * 1100 by 750 and checks pixels, positions and label texts. Data goes from fill() into the
 * fixture's stores, through a ClientsModel or CalendarModel, and out to widgets that the tests
 * find by object name. The tests make their models and views as locals, so these are gone before
 * cleanup() drops the fixture whose stores they use. The appearance is shared by the whole
 * process, so cleanup() puts it back to dark.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "SectionsTestData.h"
#include "sections/CalendarModel.h"
#include "sections/ClientsModel.h"
#include "sections/MacCalendarV2.h"
#include "sections/MacClientsScreen.h"
#include "sections/MacClientsV2.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/ListWidgetsV2.h"
#include "ui/MacNavRouter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using S = Invoice::InvoiceStatus;

// Both sections and the client form render real pixels, light and dark, at the window's
// minimum size, and their widgets stay bound to the models.
class TestSectionScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Lives as long as the test class, not a single test, so init() has to clear it.
    ScriptedDialogService dialogs;

    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        // mkpath() also succeeds when the folder is already there, so the order of the screenshots
        // does not matter.
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }
    // Counts the different colours on a grid of every fifth pixel; at 1100 by 750 and a pixel
    // ratio of 1 that is 220 x 150 = 33,000 samples. A flat, unpainted window gives 1, so a count
    // above a limit shows that something was drawn.
    static int distinctColours(const QImage& image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 5)
            for (int x = 0; x < image.width(); x += 5)
                colours.insert(image.pixel(x, y));
        return int(colours.size());
    }
    static QImage shoot(QWidget* widget, const QString& name)
    {
        // Pending layout and paint events run first, so the grab has the current state. The checks
        // read the returned image, not the saved file.
        QCoreApplication::processEvents();
        const QImage image = widget->grab().toImage();
        image.save(shotPath(name));
        return image;
    }

    // Northwind gets three invoices, three tasks, a document and a call; Blue Heron gets one paid
    // invoice and Quiet Fox nothing. The tests depend on this: Northwind must read 12,345 paid and
    // 1,200 outstanding, and Quiet Fox must stay without records to show the empty note.
    void fill()
    {
        auto& clients = f->store<ClientStore>();
        Client northwind =
            client(u"Northwind Studio"_s, u"Ada Lovelace"_s, u"ada@northwind.example"_s);
        northwind.website = u"northwind.example"_s;
        // The records below are tied to this client by northwind.id, so the store has to keep the
        // id that the local copy holds.
        QVERIFY(clients.addClient(northwind));
        QVERIFY(clients.addClient(client(u"Blue Heron Ltd"_s, u"Grace Hopper"_s)));
        QVERIFY(clients.addClient(client(u"Quiet Fox"_s)));
        auto& invoices = f->store<InvoiceStore>();
        Invoice big = invoice(northwind.id, 12345, S::paid, at(2026, 2, 2));
        QVERIFY(invoices.addInvoice(big));
        Invoice sent = invoice(northwind.id, 1200, S::sent, at(2026, 3, 2));
        sent.dueDate = at(2026, 3, 12);
        QVERIFY(invoices.addInvoice(sent));
        // A draft does not count as outstanding: with its 234.50 the sum would be 1,434.50, not
        // the £1.2k that screens() expects.
        Invoice draft = invoice(northwind.id, 234.5, S::draft, at(2026, 3, 5));
        draft.dueDate = at(2026, 3, 13);
        QVERIFY(invoices.addInvoice(draft));
        // Meant for Blue Heron, added second, so the order of the addClient() calls matters. On
        // Northwind it would raise the paid sum to 12,985 and the invoice count to 4.
        QVERIFY(invoices.addInvoice(invoice(clients.clients().at(1).id, 640, S::paid)));
        FreelanceTask late = task(u"Send revised logo files"_s, at(2026, 3, 9), northwind.id);
        late.project = u"Rebrand"_s;
        late.clientName = northwind.name;
        FreelanceTask soon = task(u"Workshop prep"_s, at(2026, 3, 11), northwind.id);
        soon.clientName = northwind.name;
        // The task without a date still counts as open, which is how the figure in screens()
        // reaches 3.
        f->store<TaskStore>().setTasks(
            {late, soon, task(u"Undated idea"_s, std::nullopt, northwind.id)});
        f->store<DocumentStore>().addDocument(
            document(u"Rebrand proposal"_s, at(2026, 3, 8), northwind.id));
        QList<CalendarEventItem> events;
        CalendarEventItem call =
            calendarEvent(u"Kick-off call"_s, at(2026, 3, 10), at(2026, 3, 10, 14, 30));
        call.clientId = northwind.id;
        call.clientName = northwind.name;
        events.append(call);
        events.append(calendarEvent(u"Invoice day"_s, at(2026, 3, 11, 0, 0)));
        // Four events on one day, at 9, 10, 11 and 12 o'clock, so the calendar has a crowded day
        // to lay out.
        for (int i = 0; i < 4; ++i)
            events.append(calendarEvent(u"Sprint %1"_s.arg(i + 1), at(2026, 3, 18),
                                        at(2026, 3, 18, 9 + i, 0)));
        f->store<CalendarEventStore>().setEvents(events);
    }

private slots:
    void init()
    {
        // QtTest calls init() and cleanup() around each test and each data row, so the light and
        // dark runs both start from new stores.
        f = std::make_unique<SectionFixture>();
        // The expected figures begin with £, so the currency is fixed before a view is built.
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        dialogs.clear();
    }
    void cleanup()
    {
        MacAppearance::shared().setAppearanceRaw(u"dark"_s);
        f.reset();
    }

    void screens_data()
    {
        // Each row becomes one run of screens(). Its value also ends the screenshot names, so the
        // two runs do not overwrite each other's files.
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void screens()
    {
        QFETCH(QString, appearance);
        // Set before the widgets are built, so they are created under the appearance being tested.
        MacAppearance::shared().setAppearanceRaw(appearance);
        fill();
        ClientsModel clientsModel(f->store<ClientStore>(), f->store<InvoiceStore>(),
                                  f->store<TaskStore>(), f->store<DocumentStore>(),
                                  f->store<SettingsStore>(), f->router(), f->clock());
        clientsModel.setTimeZone(london());
        MacClientsV2 clients(clientsModel, dialogs, f->clock());
        clients.resize(1100, 750);
        clients.show();
        // show() can return before the window is on screen, so the test waits before it measures
        // and grabs.
        QVERIFY(QTest::qWaitForWindowExposed(&clients));
        const QImage clientsShot = shoot(&clients, u"clients-"_s + appearance);
        QVERIFY(distinctColours(clientsShot) > 20);
        // The list starts at the section's inset and the detail takes the rest of the width.
        auto* list = findWidget<QListView>(&clients, u"clientsListView"_s);
        QCOMPARE(list->mapTo(&clients, QPoint(0, 0)).x(), 48);
        QCOMPARE(list->width(), 290);
        auto* detail = findWidget<QWidget>(&clients, u"clientDetailScrollArea"_s);
        // The point at x = width maps to the pane's right edge: 1100 - 48 = 1052, the same inset
        // as on the left.
        QCOMPARE(detail->mapTo(&clients, QPoint(detail->width(), 0)).x(), 1100 - 48);
        // The test selects no client, so these figures also show that the view opens on Northwind.
        // 12,345 is shortened to £12.3k; with Blue Heron's 640 it would be over 12.9k.
        QCOMPARE(findWidget<QLabel>(&clients, u"paidFigureLabel"_s)->text(), u"£12.3k"_s);
        QCOMPARE(findWidget<QLabel>(&clients, u"outstandingFigureLabel"_s)->text(), u"£1.2k"_s);
        QCOMPARE(findWidget<QLabel>(&clients, u"invoicesFigureLabel"_s)->text(), u"3"_s);
        QCOMPARE(findWidget<QLabel>(&clients, u"openTasksFigureLabel"_s)->text(), u"3"_s);

        clients.editShown();
        // The sheet may not exist on the first tries, so the pointer is tested before isVisible()
        // is called on it.
        QTRY_VERIFY(clients.editSheet() && clients.editSheet()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(clients.editSheet()));
        const QImage form = shoot(clients.editSheet(), u"client-form-"_s + appearance);
        QVERIFY(distinctColours(form) > 8);
        clients.editSheet()->close();

        // Locale and time zone are passed in, so the calendar does not take them from the machine
        // that runs the test.
        CalendarModel calendarModel(f->store<CalendarEventStore>(), f->store<TaskStore>(),
                                    f->store<InvoiceStore>(), f->router(), f->clock(),
                                    QLocale(QLocale::English, QLocale::UnitedKingdom), london());
        MacCalendarV2 calendar(calendarModel, dialogs);
        calendar.resize(1100, 750);
        calendar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendar));
        QVERIFY(distinctColours(shoot(&calendar, u"calendar-week-"_s + appearance)) > 20);
        // Only the model is changed; the view has to follow it, and shoot() runs the pending
        // events before it grabs.
        calendarModel.setView(CalendarView::month);
        QVERIFY(distinctColours(shoot(&calendar, u"calendar-month-"_s + appearance)) > 20);
        // The whole grid fits the scroll area's width at the minimum window size.
        QVERIFY(calendar.monthGrid()->width() <= 1100 - 96);
    }

    // The header names the e-mail once, in its caption; a client with a name only (as the
    // composer makes one) keeps avatar, name and buttons on one row, and its note is whole.
    void clientHeaderWithAndWithoutDetails_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void clientHeaderWithAndWithoutDetails()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        fill();
        ClientsModel clientsModel(f->store<ClientStore>(), f->store<InvoiceStore>(),
                                  f->store<TaskStore>(), f->store<DocumentStore>(),
                                  f->store<SettingsStore>(), f->router(), f->clock());
        clientsModel.setTimeZone(london());
        MacClientsV2 clients(clientsModel, dialogs, f->clock());
        clients.resize(1100, 750);
        clients.show();
        QVERIFY(QTest::qWaitForWindowExposed(&clients));
        // Gives the id of the first client with exactly this name, or an empty optional. Both
        // returns build the same type because a lambda without a declared return type needs them
        // to agree.
        const auto byName = [&](const QString& name) {
            for (const Client& c : f->store<ClientStore>().clients()) {
                if (c.name == name)
                    return std::optional<QUuid>(c.id);
            }
            return std::optional<QUuid>();
        };
        clientsModel.select(byName(u"Northwind Studio"_s));
        QTRY_COMPARE(findWidget<QLabel>(&clients, u"clientNameLabel"_s)->text(),
                     u"Northwind Studio"_s);
        // Northwind has an address, so the button is not absent merely for want of data.
        // findChild() gives null when nothing matches, which is the pass here.
        QVERIFY(!clients.findChild<QWidget*>(u"emailLinkButton"_s));

        clientsModel.select(byName(u"Quiet Fox"_s));
        QLabel* name = nullptr;
        // The label is looked up again on each try, so a pane rebuilt for the new selection cannot
        // leave an old pointer in name, which the measurements below use.
        QTRY_VERIFY((name = findWidget<QLabel>(&clients, u"clientNameLabel"_s))
                    && name->text() == u"Quiet Fox"_s && name->isVisible());
        QCoreApplication::processEvents();
        shoot(&clients, u"clients-name-only-"_s + appearance);
        auto* edit = findWidget<QWidget>(&clients, u"editButton"_s);
        // Vertical centre in window coordinates, so that widgets with different parents can be
        // compared.
        const auto middle = [&](QWidget* w) {
            return w->mapTo(&clients, w->rect().center()).y();
        };
        // Up to 12 pixels apart counts as one row: centres at 150 and 162 pass, 150 and 163 fail.
        QVERIFY2(qAbs(middle(name) - middle(edit)) <= 12,
                 qPrintable(u"%1 against %2"_s.arg(middle(name)).arg(middle(edit))));
        // The name sits beside its avatar, not pushed across the pane.
        QVERIFY(name->mapTo(&clients, QPoint()).x() < edit->mapTo(&clients, QPoint()).x() - 200);
        // The second bound on the same edge: the name starts less than 80 pixels from the pane's
        // left side, which leaves room for the avatar.
        QVERIFY(name->mapTo(&clients, QPoint()).x()
                < findWidget<QWidget>(&clients, u"clientDetailScrollArea"_s)
                          ->mapTo(&clients, QPoint())
                          .x()
                      + 80);
        auto* note = findWidget<QLabel>(&clients, u"nothingHereDetailLabel"_s);
        QVERIFY(note && note->isVisible());
        QVERIFY(note->text().endsWith(u"Quiet Fox appear here."_s));
        // A label that wraps needs more height the narrower it is; with less than heightForWidth()
        // its last lines would be cut off.
        QVERIFY2(note->height() >= note->heightForWidth(note->width()),
                 qPrintable(u"%1 high, needs %2"_s.arg(note->height())
                                .arg(note->heightForWidth(note->width()))));
        // Either the text fits on one line or the label is taller than one line. With a font
        // height of 16 the second case needs more than 24 pixels. This catches a label that does
        // not wrap, whose one-line height would satisfy the check above.
        QVERIFY(QFontMetrics(note->font()).horizontalAdvance(note->text()) <= note->width()
                || note->height() > QFontMetrics(note->font()).height() * 1.5);
    }

    void searchFieldDrivesList()
    {
        fill();
        ClientsModel model(f->store<ClientStore>(), f->store<InvoiceStore>(), f->store<TaskStore>(),
                           f->store<DocumentStore>(), f->store<SettingsStore>(), f->router(),
                           f->clock());
        MacClientsV2 view(model, dialogs, f->clock());
        view.resize(1100, 750);
        view.show();
        auto* list = findWidget<QListView>(&view, u"clientsListView"_s);
        QCOMPARE(list->model()->rowCount(), 3);
        auto* search = findWidget<SearchFieldV2>(&view, u"clientSearchField"_s);
        // The match is on the contact, Grace Hopper, and ignores case; the name Blue Heron Ltd
        // does not contain the text.
        QTest::keyClicks(search->lineEdit(), u"grace"_s);
        QCOMPARE(model.search(), u"grace"_s);
        QCOMPARE(list->model()->rowCount(), 1);
        QTRY_COMPARE(findWidget<QLabel>(&view, u"clientNameLabel"_s)->text(), u"Blue Heron Ltd"_s);
        // A store change reaches the list while the search holds.
        QVERIFY(f->store<ClientStore>().addClient(client(u"Graceful Co"_s)));
        // Blue Heron matches by its contact and Graceful Co by its name, which makes 2 rows.
        QCOMPARE(list->model()->rowCount(), 2);
        // A click on a row chooses that client.
        search->setText(QString());
        QUuid quietFox;
        for (const Client& c : f->store<ClientStore>().clients())
            if (c.name == u"Quiet Fox"_s)
                quietFox = c.id;
        // The search had to be cleared first, as Quiet Fox does not match "grace". The row comes
        // from listModel() and is used on the view's model, so both must number their rows alike.
        const int row = model.listModel()->rowOf(quietFox);
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        QTRY_COMPARE(findWidget<QLabel>(&view, u"clientNameLabel"_s)->text(), u"Quiet Fox"_s);
        QVERIFY(findWidget<QLabel>(&view, u"nothingHereLabel"_s));
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
WORKLOOM_TEST_MAIN(TestSectionScreens)
#include "tst_sectionscreens.moc"
