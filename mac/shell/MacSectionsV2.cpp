/*
 * Turns a section name or a composer kind into the widget that shows it, and frames that widget as
 * a full page with a way back or as a titled card. The page and card constructors call the two
 * factories with themselves as parent, so the framed widget is destroyed with its frame. Models
 * made for one screen are handed to that screen. Back buttons and composer signals go to
 * CommandCenterModel, which holds the open section and composer. The factories answer a name they
 * don't know with null, and both frames still build around that.
 */
#include "shell/MacSectionsV2.h"

#include "backend/SyncOutbox.h"
#include "bank/MacReconcileInbox.h"
#include "composers/MacClientComposer.h"
#include "composers/MacEventComposer.h"
#include "composers/MacExpenseComposer.h"
#include "composers/MacInvoiceComposer.h"
#include "composers/MacTaskComposer.h"
#include "money/MacMoneyV2.h"
#include "sections/CalendarModel.h"
#include "sections/ClientsModel.h"
#include "sections/MacCalendarV2.h"
#include "sections/MacClientsV2.h"
#include "settings/MacSettingsScreen.h"
#include "settings/MacUpdateChecker.h"
#include "shell/BankStatementSource.h"
#include "shell/CommandCenterModel.h"
#include "shell/ShellStores.h"
#include "shell/ShellWidgets.h"
#include "shell/TimeSectionHost.h"
#include "shell/WindowPlatform.h"
#include "stores/MoneyAuditLog.h"
#include "stores/ReceiptManager.h"
#include "studio/MacStudioScreen.h"
#include "studio/StudioLibraryModel.h"
#include "tasks/MacTasksV2.h"
#include "ui/DialogService.h"
#include "ui/LineEditTheme.h"
#include "ui/MacNavRouter.h"
#include "ui/PaintEffects.h"
#include "ui/SturdyButton.h"
#include "wren/MacWrenScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct SectionEntry
{
    QStringView name;
    const char16_t* component;
    const char16_t* host;
};

// The screens each section shows, by the component that draws it.
constexpr SectionEntry sectionTable[] = {
    {MacSection::tasks, u"MacTasksV2", u"tasksScreenHost"},
    {MacSection::time, u"MacTimeV2", u"timeScreenHost"},
    {MacSection::clients, u"MacClientsV2", u"clientsScreenHost"},
    {MacSection::calendar, u"MacCalendarV2", u"calendarScreenHost"},
    {MacSection::wren, u"MacWrenScreen", u"wrenScreenHost"},
    {MacSection::settings, u"MacSettingsScreen", u"settingsScreenHost"},
};

} // namespace

// Builds a new screen on every call and caches nothing, so whatever a screen keeps only in itself
// is gone once its page is destroyed. The result belongs to parent. Callers must be ready for
// null.
QWidget* MacSectionsV2::makeSectionScreen(const QString& name, ShellStores& stores,
                                          CommandCenterModel& commandCenter, QWidget* parent)
{
    if (name == MacSection::studio) {
        // The screen takes the model by reference, so the model has to exist first and starts
        // without a parent.
        auto* model = new StudioLibraryModel(stores.documentStore, stores.router,
                                             stores.preferences, stores.clock);
        // The callback holds commandCenter by reference, so commandCenter must outlive this
        // screen. Requesting no section is the same way home that the page's own Back button uses.
        auto* screen = new MacStudioScreen(
            *model, StudioEditorStores{stores.clientStore, stores.projectStore}, stores.dialogs,
            [&commandCenter] { commandCenter.requestSection(std::nullopt); }, parent);
        // Gives the model its owner. Qt deletes children in the base QObject destructor, after the
        // screen's own destructor has run, so the model is still there while the screen tears
        // itself down. Without this line the model would leak each time the section is opened.
        model->setParent(screen);
        screen->setObjectName(u"studioScreenHost"_s);
        return screen;
    }
    if (name == MacSection::tasks) {
        auto* screen = new MacTasksV2(stores.taskStore(), stores.clientStore, stores.projectStore,
                                      stores.router, stores.clock, stores.dialogs, parent);
        screen->setObjectName(u"tasksScreenHost"_s);
        return screen;
    }
    if (name == MacSection::time)
        return new TimeSectionHost(stores, parent);
    if (name == MacSection::money) {
        // The bank feed stands behind the section's statement lines, and its inbox is the
        // Reconcile page.
        auto* statements = new BankStatementSource(stores.bankFeedStore, stores.invoiceStore);
        auto* inboxModel =
            new ReconcileInboxModel(stores.bankFeedStore, stores.invoiceStore, stores.expenseStore,
                                    stores.settingsStore, stores.authStore, stores.clock);
        auto* inbox = new MacReconcileInbox(*inboxModel, stores.dialogs);
        // Ownership here runs in a chain: the model goes with the inbox widget that shows it, not
        // with the Money screen directly.
        inboxModel->setParent(inbox);
        auto* screen = new MacMoneyV2(
            MoneySectionServices{
                MoneyStores{stores.invoiceStore, stores.clientStore, stores.expenseStore,
                            stores.settingsStore, stores.recurringStore, stores.router,
                            MoneyAuditLog::shared(), stores.preferences, stores.clock},
                stores.projectStore, stores.stripeConnect, stores.dialogs,
                ReceiptManager::defaultFolder(), statements},
            inbox, parent);
        // The source could not be given this parent earlier, as the screen is built from it. From
        // here on it is deleted with the screen.
        statements->setParent(screen);
        screen->setObjectName(u"moneyScreenHost"_s);
        return screen;
    }
    if (name == MacSection::clients) {
        auto* model = new ClientsModel(stores.clientStore, stores.invoiceStore, stores.taskStore(),
                                       stores.documentStore, stores.settingsStore, stores.router,
                                       stores.clock);
        auto* screen = new MacClientsV2(*model, stores.dialogs, stores.clock, parent);
        model->setParent(screen);
        return screen;
    }
    if (name == MacSection::calendar) {
        auto* model = new CalendarModel(stores.calendarEventStore, stores.taskStore(),
                                        stores.invoiceStore, stores.router, stores.clock);
        auto* screen = new MacCalendarV2(*model, stores.dialogs, parent);
        model->setParent(screen);
        return screen;
    }
    if (name == MacSection::wren) {
        const WrenScreenStores wrenStores{
            MacWrenRequestPipeline::Environment{stores.taskStore(), stores.invoiceStore,
                                                stores.clientStore, stores.projectStore,
                                                stores.documentStore, stores.pulseStore,
                                                stores.settingsStore, stores.wrenMemoryStore},
            stores.authStore, stores.router, stores.clock};
        return new MacWrenScreen(
            wrenStores,
            WrenLayerServices{stores.recurringStore, stores.preferences, stores.dialogs}, parent);
    }
    if (name == MacSection::settings) {
        // The account settings address comes from the bundle's info, so it is changed there and
        // not in this code.
        const QString url =
            MacUpdateChecker::Bundle::main().info.value(u"WKLAccountSettingsURL"_s).toString();
        // These services are filled by position: a field added to or moved in
        // SettingsScreenServices has to be matched here, and the bare {} holds the place before
        // the outbox.
        auto* screen = new MacSettingsScreen(SettingsScreenServices{stores.settingsStore,
                                                                    stores.authStore,
                                                                    stores.preferences,
                                                                    stores.accountDeletion(),
                                                                    stores.updateChecker,
                                                                    stores.dialogs,
                                                                    QUrl(url),
                                                                    {},
                                                                    &SyncOutbox::shared()},
                                             parent);
        screen->setObjectName(u"settingsScreenHost"_s);
        return screen;
    }
    for (const SectionEntry& entry : sectionTable) {
        if (name == entry.name)
            return screenHost(QString::fromUtf16(entry.host), QString::fromUtf16(entry.component),
                              parent);
    }
    // The dashboard has no branch above, so it ends here too, like any unknown name.
    // MacSectionPage then shows its back bar over an empty area.
    return nullptr;
}

// Builds the form for one kind and wires its two ways out to the model: done clears the composer
// kind, while cancelRequested goes through closeComposer. A new kind needs both connections, or
// its form could not take the card down. Returns null for a kind not listed.
QWidget* MacSectionsV2::makeComposer(const QString& kind, ShellStores& stores,
                                     CommandCenterModel& model, QWidget* parent)
{
    // This form calls the model itself for both create and cancel, so it needs no connections
    // here.
    if (kind == MacComposer::document)
        return new DocQuickComposer(model, parent);
    if (kind == MacComposer::task) {
        auto* composer =
            new MacTaskComposer(stores.taskStore(), stores.clientStore, stores.projectStore,
                                stores.router, stores.clock, QTimeZone::systemTimeZone(), parent);
        // The model is the context object as well as the captured reference, so Qt drops the
        // connection when either the form or the model is destroyed, and the lambda can't run on a
        // dead model.
        QObject::connect(composer, &MacTaskComposer::done, &model,
                         [&model] { model.setComposerKind(std::nullopt); });
        QObject::connect(composer, &MacTaskComposer::cancelRequested, &model,
                         &CommandCenterModel::closeComposer);
        return composer;
    }
    if (kind == MacComposer::invoice) {
        auto* composer = new MacInvoiceComposer(
            InvoiceComposerStores{stores.invoiceStore, stores.clientStore, stores.projectStore,
                                  stores.settingsStore, stores.recurringStore, stores.router,
                                  stores.clock},
            std::nullopt, QTimeZone::systemTimeZone(), parent);
        QObject::connect(composer, &MacInvoiceComposer::done, &model,
                         [&model] { model.setComposerKind(std::nullopt); });
        QObject::connect(composer, &MacInvoiceComposer::cancelRequested, &model,
                         &CommandCenterModel::closeComposer);
        return composer;
    }
    if (kind == MacComposer::client) {
        auto* composer =
            new MacClientComposer(stores.clientStore, stores.router, stores.clock, parent);
        // The Clients section behind the card shows the client just made (else its detail
        // would stay on another client, and its Edit edit that one).
        QObject::connect(composer, &MacClientComposer::created, &model,
                         [&model, &stores](const QUuid& id) {
                             // The id is posted only while Clients is the open section. A client
                             // made over another section leaves the router's pending client alone.
                             if (model.activeSection() == MacSection::clients)
                                 stores.router.setPendingClientId(id);
                         });
        QObject::connect(composer, &MacClientComposer::done, &model,
                         [&model] { model.setComposerKind(std::nullopt); });
        QObject::connect(composer, &MacClientComposer::cancelRequested, &model,
                         &CommandCenterModel::closeComposer);
        return composer;
    }
    if (kind == MacComposer::event) {
        auto* composer =
            new MacEventComposer(stores.calendarEventStore, stores.clientStore, stores.router,
                                 stores.clock, QTimeZone::systemTimeZone(), parent);
        QObject::connect(composer, &MacEventComposer::done, &model,
                         [&model] { model.setComposerKind(std::nullopt); });
        QObject::connect(composer, &MacEventComposer::cancelRequested, &model,
                         &CommandCenterModel::closeComposer);
        return composer;
    }
    if (kind == MacComposer::expense) {
        auto* composer = new MacExpenseComposer(
            ExpenseComposerServices{stores.expenseStore, stores.settingsStore, stores.router,
                                    MoneyAuditLog::shared(), stores.dialogs, stores.clock,
                                    ReceiptManager::defaultFolder()},
            std::nullopt, QTimeZone::systemTimeZone(), QLocale(), parent);
        QObject::connect(composer, &MacExpenseComposer::done, &model,
                         [&model] { model.setComposerKind(std::nullopt); });
        QObject::connect(composer, &MacExpenseComposer::cancelRequested, &model,
                         &CommandCenterModel::closeComposer);
        return composer;
    }
    // MacComposerCard skips a null form and shows just its header.
    return nullptr;
}

// Whether the bar is wanted is known only after the screen is made, but the bar must be created
// first for the Tab order. So bar and rule are always built, then either laid out or deleted.
MacSectionPage::MacSectionPage(const QString& name, ShellStores& stores, CommandCenterModel& model,
                               QWidget* parent)
    : QWidget(parent)
    , m_name(name)
{
    setObjectName(u"sectionPage"_s);
    setAccessibleName(name);
    // The page paints every pixel of its own: the window's backdrop under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar is made before the screen, so Tab reaches it first, as it is drawn.
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    constexpr int margin = 36;
    // The left margin is left to the platform, which is given the design's 36; the right one is
    // always 36, as are both sides of the rule below.
    row->setContentsMargins(WindowPlatform::topBarLeading(margin), 18, margin, 16);
    row->setSpacing(16);
    auto* back = new SturdyButton(u"← Back"_s, u"esc"_s, false, bar);
    // The button is its own context, so deleting the bar further down also ends this connection.
    connect(back, &QAbstractButton::clicked, back,
            [&model] { model.requestSection(std::nullopt); });
    back->setObjectName(u"backButton"_s);
    row->addWidget(back);
    row->addStretch(1);
    auto* rule = new QWidget(this);
    auto* ruleRow = new QHBoxLayout(rule);
    ruleRow->setContentsMargins(margin, 0, margin, 0);
    ruleRow->addWidget(new Hairline(rule));
    m_screen = MacSectionsV2::makeSectionScreen(name, stores, model, this);
    // Studio's own header takes the user back once its screen lands; until then, and for
    // every other section, the page has the bar. A stand-in host names its component.
    const bool standIn = !m_screen || m_screen->property("component").isValid();
    // For Studio with a screen that has no "component" property, standIn is false and so is the
    // result: no bar. For Tasks the name alone makes it true. For a null screen standIn is true,
    // and its null test runs first so that property() is never called on null.
    m_hasBackBar = name != MacSection::studio || standIn;
    if (m_hasBackBar) {
        column->addWidget(bar);
        column->addWidget(rule);
    } else {
        // Both are children of the page but in no layout. Left alive, they would appear at the
        // page's top left corner, over the screen. Deleting the bar takes its row and Back button
        // along.
        delete bar;
        delete rule;
    }
    // The stretch of 1 gives the screen all the height below the bar. With no screen, an empty
    // stretch takes that height and keeps the bar at the top.
    if (m_screen)
        column->addWidget(m_screen, 1);
    else
        column->addStretch(1);
}

MacSectionPage::~MacSectionPage() = default;

// Paints the full rect. The page is marked opaque, so Qt clears nothing beforehand and a pixel
// skipped here could show old content.
void MacSectionPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ThemeV2::paintSurface(p, rect(), this);
}

// The kind is both the key for makeComposer and the end of the visible title, so changing a kind's
// string also changes what the user reads and what a screen reader announces.
MacComposerCard::MacComposerCard(const QString& kind, ShellStores& stores,
                                 CommandCenterModel& model, QWidget* parent)
    : QWidget(parent)
    , m_title(u"New "_s + kind)
{
    setObjectName(u"composerCard"_s);
    setAccessibleName(m_title);
    // With margins of 26 on each side, 580 leaves 528 for the form.
    setFixedWidth(580);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    QLabel* title = themedLabel(m_title, 15, QFont::Bold, ThemeV2::text1(), this);
    title->setObjectName(u"composerTitleLabel"_s);
    header->addWidget(title);
    header->addStretch(1);
    // Only a hint: the key itself is handled by the window's Escape shortcut, through
    // ContentView::handleEscape.
    header->addWidget(new KeyBadge(u"esc"_s, this));
    column->addLayout(header);
    m_composer = MacSectionsV2::makeComposer(kind, stores, model, this);
    if (m_composer)
        column->addWidget(m_composer);
    // The height follows the size hint, so the card is as tall as its form needs and a surrounding
    // layout doesn't stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MacComposerCard::~MacComposerCard() = default;

void MacComposerCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 0.5 pen, which keeps the whole outline inside the widget. At a width
    // of 580 the box runs from 0.25 to 579.75, and the stroke covers 0 to 0.5 and 579.5 to 580.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath card;
    card.addRoundedRect(box, 16, 16);
    // The fill comes before the outline, as it would otherwise cover the inner half of the line.
    // The corners outside the path stay unpainted and show what lies behind the card.
    p.fillPath(card, ThemeV2::card().resolved(this));
    p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
    p.drawPath(card);
}

// The title lives in the model, not in this form: the field starts from the model's text and
// writes each edit back, so cancel and create need no arguments.
DocQuickComposer::DocQuickComposer(CommandCenterModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_title(new QLineEdit(this))
{
    setObjectName(u"docQuickComposer"_s);
    // Inside the card this limit isn't reached, since only 528 is available there.
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title->setObjectName(u"docTitleLineEdit"_s);
    m_title->setPlaceholderText(u"Document title — or leave blank, Wren names it"_s);
    // Reads the placeholder back, so it must stay after the line that sets it.
    m_title->setAccessibleName(m_title->placeholderText());
    m_title->setFrame(false);
    m_title->setFont(ThemeV2::font(17, QFont::Medium));
    m_title->setText(model.docTitle());
    ThemeV2::bindLineEdit(m_title);
    ThemeV2::underlineFramelessField(m_title);
    column->addWidget(m_title);
    column->addSpacing(20);
    column->addWidget(new Hairline(this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 20, 0, 0);
    row->setSpacing(12);
    row->addWidget(
        themedLabel(u"Press ↩ to open the editor"_s, 11, QFont::Normal, ThemeV2::text3(), this));
    row->addStretch(1);
    auto* cancel = new SturdyButton(u"Cancel"_s, std::nullopt, false, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_model.cancelDocComposer(); });
    cancel->setObjectName(u"cancelButton"_s);
    auto* create = new SturdyButton(u"Create & Write"_s, u"↩"_s, true, this);
    connect(create, &QAbstractButton::clicked, this, [this] { m_model.createDoc(); });
    create->setObjectName(u"createButton"_s);
    row->addWidget(cancel);
    row->addWidget(create);
    column->addLayout(row);

    // textEdited reports the user's edits but not setText, so filling the field from the model
    // doesn't echo back. Text set from code later would not reach the model either.
    connect(m_title, &QLineEdit::textEdited, &m_model, &CommandCenterModel::setDocTitle);
    // Return does the same as the Create button. Each edit has already been passed on by then, so
    // createDoc finds the current title in the model.
    connect(m_title, &QLineEdit::returnPressed, &m_model, &CommandCenterModel::createDoc);
}

DocQuickComposer::~DocQuickComposer() = default;

// Runs on every show, so the title field asks for the focus again if the form is hidden and shown
// once more.
void DocQuickComposer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The zero timer waits until control is back in the event loop, so this request comes after
    // any focus change made while the form is being shown. With the field as context, the call is
    // dropped if the field is destroyed first.
    QTimer::singleShot(0, m_title, [title = m_title] { title->setFocus(Qt::OtherFocusReason); });
}
