// Links in Wren's replies as drawn on the full-page chat: 4.5:1 on the reply's bubble in both
// appearances, and after the appearance changes while the chat is open, which the kept
// laid-out replies must follow.
#include "TestMain.h"

#include "DrawnContrast.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "assistant/WrenMemoryStore.h"
#include "backend/AuthStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacThemeV2.h"
#include "wren/MacWrenScreen.h"
#include "wren/WrenChatList.h"
#include "wren/WrenChatPanel.h"

#include <QDir>
#include <QListView>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Each data row runs init(), one pass through both appearances and cleanup(), so no laid-out reply
// is carried from one row to the next.
class TestWrenReplyLinks : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<AuthStore> auth;
    ScriptedDialogService dialogs;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        auth = std::make_unique<AuthStore>();
    }

    void cleanup()
    {
        // Taken down in the reverse of the order init() builds them in.
        auth.reset();
        f.reset();
    }

    void replyLinksReadAsDrawn_data()
    {
        // Both orders are run because a colour kept from the first appearance shows up only after
        // moving on to the other one.
        QTest::addColumn<ColorScheme>("first");
        QTest::addColumn<ColorScheme>("then");
        QTest::newRow("light then dark") << ColorScheme::light << ColorScheme::dark;
        QTest::newRow("dark then light") << ColorScheme::dark << ColorScheme::light;
    }

    void replyLinksReadAsDrawn()
    {
        QFETCH(ColorScheme, first);
        QFETCH(ColorScheme, then);
        MacWrenScreen screen(
            WrenScreenStores{MacWrenRequestPipeline::Environment{
                                 f->store<TaskStore>(), f->store<InvoiceStore>(),
                                 f->store<ClientStore>(), f->store<ProjectStore>(),
                                 f->store<DocumentStore>(), f->store<PulseStore>(),
                                 f->store<SettingsStore>(), f->store<WrenMemoryStore>()},
                             *auth, f->router(), f->clock()},
            WrenLayerServices{f->store<RecurringInvoiceStore>(), f->preferences(), dialogs});
        ThemeV2::setSchemeOverride(&screen, first);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The reply is all link, so its text is the link's.
        screen.model().pipeline().setMessages(
            {ChatMessage::make(u"Where is the guide?"_s, true, f->clock()),
             ChatMessage::make(u"[Read the setup guide](https://example.com/guide)"_s, false,
                               f->clock())});
        QListView* list = screen.chatPanel()->listView();
        auto* delegate = qobject_cast<WrenChatDelegate*>(list->itemDelegate());
        QVERIFY(delegate);
        const QModelIndex reply = list->model()->index(1, 0);
        // The first pass measures the scheme the screen was opened in. The second switches with
        // the same row already laid out and drawn, so a reply still holding the first scheme's
        // link colour would be read against the new bubble.
        for (const ColorScheme scheme : {first, then}) {
            ThemeV2::setSchemeOverride(&screen, scheme);
            // Lets pending events run before the geometry is read and the screen is grabbed.
            QCoreApplication::processEvents();
            // geometry() answers in the row's own coordinates. Adding the row's visible top left
            // gives the viewport's, and mapTo() below gives the screen's, which the grab uses.
            const QRectF bubble = delegate->geometry(reply, list->viewport()->width())
                                      .bubble.translated(list->visualRect(reply).topLeft());
            const QRect area(list->viewport()->mapTo(&screen, bubble.topLeft().toPoint()),
                             bubble.size().toSize());
            const QImage shot = screen.grab().toImage();
            // Kept for a look by eye.
            const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
            QDir().mkpath(folder);
            // The row "light then dark" leaves wren-reply-link-light-then-dark-first.png and a
            // second image ending in -then.png.
            QVERIFY(shot.save(folder + u"/wren-reply-link-"_s
                              + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')
                              + (scheme == first ? u"-first"_s : u"-then"_s) + u".png"_s));
            // Drawn in by 3 on each side to keep the bubble's edge out of the reading.
            const DrawnContrast::Reading drawn =
                DrawnContrast::read(shot, area.adjusted(3, 3, -3, -3));
            // Equal colours mean no visible text, which is reported here as such and not as a poor
            // ratio.
            QVERIFY2(drawn.ink != drawn.plate, "no text drawn");
            // The first arg() fills %1 and %2, the second %3 with two decimals, so a ratio of
            // 4.318 is reported as 4.32:1.
            QVERIFY2(drawn.ratio >= 4.5,
                     qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                    .arg(drawn.ratio, 0, 'f', 2)));
        }
    }
};

WORKLOOM_TEST_MAIN(TestWrenReplyLinks)
#include "tst_wrenreplylinks.moc"
