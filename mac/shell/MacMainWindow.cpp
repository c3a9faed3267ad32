#include "shell/MacMainWindow.h"

#include "ui/DialogService.h"

#include "backend/WritesInFlight.h"
#include "shell/AccountHandlers.h"
#include "shell/ShellStores.h"
#include "tasks/TimeText.h"
#include "ui/FocusScroll.h"
#include "ui/MacNavRouter.h"
#include "ui/OneLineText.h"
#include "ui/SheetLayer.h"
#include "ui/UnsavedWork.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace {

// A menu closed with Escape would leave the menu bar holding the keyboard (Alt navigation),
// swallowing the next Escape meant for the window. Menus here keep their mnemonics but
// hand the keyboard straight back, as on the desktop the design comes from.
class MenuBarStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

MacWindowCommands::MacWindowCommands(QMainWindow& window, ContentView& content,
                                     MacNavRouter& router)
    : QObject(&window)
    , m_window(window)
{
    QPointer<MacNavRouter> nav(&router);
    struct Item
    {
        QString title;
        QStringView name;
        QKeySequence keys;
    };
    QMenuBar* bar = window.menuBar();
    auto* barStyle = new MenuBarStyle(QStyleFactory::create(QApplication::style()->name()));
    barStyle->setParent(bar);
    bar->setStyle(barStyle);
    m_file = bar->addMenu(u"&File"_s);
    const QList<Item> composers{
        {u"New Task"_s, MacComposer::task, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {u"New Invoice"_s, MacComposer::invoice, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {u"New Expense"_s, MacComposer::expense, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {u"New Client"_s, MacComposer::client, {}},
        {u"New Event"_s, MacComposer::event, {}},
        {u"New Document"_s, MacComposer::document, {}},
    };
    for (const Item& item : composers) {
        QAction* action = m_file->addAction(item.title);
        action->setShortcut(item.keys);
        const QString name = item.name.toString();
        connect(action, &QAction::triggered, this, [nav, name] {
            if (nav)
                nav->openComposer(name);
        });
    }
    m_file->addSeparator();
    QAction* quit = m_file->addAction(u"Quit Workloom"_s);
    quit->setShortcut(quitShortcut());
    connect(quit, &QAction::triggered, &window, &QWidget::close);
    // A sheet keeps every other key of the window to itself.
    ModalLayer::letThrough(quitShortcut());

    m_go = bar->addMenu(u"&Go"_s);
    const QList<QStringView> sections{
        MacSection::dashboard, MacSection::tasks,    MacSection::studio, MacSection::money,
        MacSection::clients,   MacSection::calendar, MacSection::wren,   MacSection::time};
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const QString name = sections.at(i).toString();
        QAction* action = m_go->addAction(name);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i))));
        connect(action, &QAction::triggered, this, [nav, name] {
            if (nav)
                nav->openSection(name);
        });
    }
    for (QMenu* menu : {m_file, m_go}) {
        for (QAction* action : menu->actions()) {
            // Plain titles: an "&" in them would make a mnemonic.
            action->setShortcutContext(Qt::WindowShortcut);
        }
    }

    QPointer<ContentView> root(&content);
    m_palette = new QShortcut(paletteShortcut(), &window, [root] {
        if (root)
            root->toggleCommandPalette();
    });
    m_palette->setContext(Qt::WindowShortcut);
    m_timer = new QShortcut(TimeText::timerShortcut(), &window, [nav] {
        if (nav)
            nav->openTimer();
    });
    m_timer->setContext(Qt::WindowShortcut);
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window, [root] {
        if (root)
            root->handleEscape();
    });
    m_escape->setContext(Qt::WindowShortcut);
    // F10 opens the first menu with its first command chosen, as the mnemonics do.
    QPointer<QMenuBar> menus(bar);
    QPointer<QMenu> first(m_file);
    m_menus = new QShortcut(QKeySequence(Qt::Key_F10), &window, [menus, first] {
        if (!menus || !first)
            return;
        menus->setActiveAction(first->menuAction());
        if (first->isVisible() && !first->actions().isEmpty())
            first->setActiveAction(first->actions().constFirst());
    });
    m_menus->setContext(Qt::WindowShortcut);
    qApp->installEventFilter(this);
}

MacWindowCommands::~MacWindowCommands()
{
    qApp->removeEventFilter(this);
}

QAction* MacWindowCommands::action(const QString& title) const
{
    for (QMenu* menu : {m_file, m_go}) {
        for (QAction* a : menu->actions()) {
            if (a->text() == title)
                return a;
        }
    }
    return nullptr;
}

bool MacWindowCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A line edit claims Ctrl+K (delete to end of line) before shortcuts are looked at; in this
    // window the palette keeps it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == &m_window && !ModalLayer::holding(&m_window)
            && QKeySequence(key->keyCombination()) == paletteShortcut()) {
            key->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

MacMainWindow::MacMainWindow(AppContext context, QWidget* parent)
    : QMainWindow(parent)
{
    FocusScroll::followFocus();
    OneLineText::enforce();
    MacNavRouter& router = context.router;
    m_content = new ContentView(std::move(context), this);
    setCentralWidget(m_content);
    m_commands = new MacWindowCommands(*this, *m_content, router);
    QPointer<ContentView> root(m_content);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [root](Qt::ApplicationState state) {
                if (root && state == Qt::ApplicationActive)
                    root->handlers().handleActivation();
            });
    // The store tells this once: its changes are kept in memory but not written.
    connect(&m_content->stores().calendarEventStore, &CalendarEventStore::savesSkippedForLowSpace,
            this, [this] {
                m_content->stores().dialogs.message(
                    this, MessageKind::warning, u"Calendar changes aren't being saved"_s,
                    u"Your disk is nearly full, so Workloom can't save calendar changes. They are "
                    "kept while Workloom stays open and will be saved with your next calendar "
                    "change once there is space."_s);
            });
}

MacMainWindow::~MacMainWindow() = default;

void MacMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_content->onScreen();
}

void MacMainWindow::closeEvent(QCloseEvent* event)
{
    if (m_leaving || !UnsavedWorkGuard::holds(this)) {
        // A write still waiting for its reply would end with the process unqueued: the queue
        // keeps it for the next start.
        WritesInFlight::queueAll();
        QMainWindow::closeEvent(event);
        return;
    }
    // Quitting waits for the answer; Discard closes again, this time for good.
    event->ignore();
    UnsavedWorkGuard::confirmLeave(this, m_content->stores().dialogs, this, [this] {
        m_leaving = true;
        close();
    });
}
