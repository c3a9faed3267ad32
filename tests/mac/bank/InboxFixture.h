// What the reconcile inbox tests share: a signed-in user on the local backend, the bank,
// invoice and expense stores under the inbox's model, statements to import, and ways to read
// the list, its menus and its accessibility tree as a user and a screen reader meet them.
#pragma once

#include "ScreenAudit.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "backend/AuthStore.h"
#include "backend/SupabaseManager.h"
#include "bank/BankText.h"
#include "bank/MacReconcileInbox.h"
#include "models/Uuid.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SturdyButton.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace InboxTest {

inline Invoice inboxInvoice(int number, QList<double> amounts, Invoice::InvoiceStatus status,
                            double day)
{
    Invoice invoice;
    invoice.id = Uuid::random();
    invoice.invoiceNumber = number;
    invoice.clientName = u"Client %1"_s.arg(number);
    invoice.status = status;
    invoice.date = Date(day * 86400.0);
    for (double amount : amounts)
        invoice.lineItems.append({Uuid::random(), u"Work"_s, amount});
    return invoice;
}

inline const QString statementText = u"Date,Counter Party,Reference,Amount (GBP)\n"
                                     u"03/03/2026,Uber,UBER TRIP,-12.40\n"
                                     u"04/03/2026,Northgate Studio,INV 007,800.00\n"
                                     u"05/03/2026,,BANK INTEREST,1.20\n"
                                     u"06/03/2026,Tesco,GROCERIES,-30.00\n"
                                     u"07/03/2026,Figma,FIGMA MONTHLY,-12.00\n"_s;

// The open menu's entries as a list laid in the window, or null while a menu shows as a popup
// window of its own.
inline QListWidget* menuInWindow(QWidget* window)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(top) && top->isVisible())
            return nullptr;
    }
    // A list closed a moment ago may still wait for its deletion, hidden.
    for (QListWidget* list : window->findChildren<QListWidget*>(u"menuLayerList"_s)) {
        if (list->isVisible() && list->window() == window)
            return list;
    }
    return nullptr;
}

inline QStringList entriesOf(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A statement of count lines, newest first as the list shows them: line i is money out to
// Uber (a travel guess) when i % 3 is 0, to "Shop i" (no guess) when 1, money in from
// "Client i" when 2; Client 2 pays £30.
inline QString longStatement(int count)
{
    QString csv = u"Date,Counter Party,Reference,Amount (GBP)\n"_s;
    for (int i = 0; i < count; ++i) {
        const QString date = u"%1/%2/2026"_s.arg(28 - i % 28, 2, 10, QChar(u'0'))
                                 .arg(4 - i / 28, 2, 10, QChar(u'0'));
        if (i % 3 == 0)
            csv += u"%1,Uber,UBER TRIP %2,-%3.00\n"_s.arg(date).arg(i).arg(i + 1);
        else if (i % 3 == 1)
            csv += u"%1,Shop %2,CARD %2,-%3.00\n"_s.arg(date).arg(i).arg(i + 1);
        else
            csv += u"%1,Client %2,PAYMENT %2,%3.00\n"_s.arg(date).arg(i).arg(i * 15);
    }
    return csv;
}

inline void collectFocused(QAccessibleInterface* iface, QList<QAccessibleInterface*>& out,
                           int depth)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    if (iface->role() == QAccessible::Button && iface->state().focused)
        out << iface;
    for (int i = 0; i < iface->childCount(); ++i)
        collectFocused(iface->child(i), out, depth + 1);
}

// The buttons the accessibility tree under root calls focused, found as a screen reader
// walks it.
inline QList<QAccessibleInterface*> focusedNodes(QWidget* root)
{
    QList<QAccessibleInterface*> out;
    collectFocused(QAccessible::queryAccessibleInterface(root), out, 0);
    return out;
}

inline QStringList focusedActions(QWidget* root)
{
    QStringList names;
    for (QAccessibleInterface* iface : focusedNodes(root))
        names << iface->text(QAccessible::Name);
    return names;
}

// A part of a row, in the window's coordinates.
inline QRect partInWindow(QListView* list, InboxListModel* rows, int row,
                          InboxRowGeometry::Part part)
{
    const InboxRowGeometry g =
        InboxRowGeometry::of(rows->recordAt(row), QRectF(list->visualRect(rows->index(row))));
    const QRectF area = part == InboxRowGeometry::Part::action    ? g.action
                        : part == InboxRowGeometry::Part::chevron ? g.chevron
                        : part == InboxRowGeometry::Part::ignore  ? g.ignore
                                                                  : g.undo;
    const QRect rect = area.toAlignedRect();
    return {list->viewport()->mapTo(list->window(), rect.topLeft()), rect.size()};
}

// The open menu's layer, in the window's coordinates.
inline QRect layerInWindow(QListWidget* shown)
{
    QWidget* layer = shown->parentWidget();
    return {layer->mapTo(layer->window(), QPoint()), layer->size()};
}

// A menu lies under the action, or above it when the window has no room below, and starts or
// ends where the action does.
inline bool besideAction(const QRect& menu, const QRect& action)
{
    const bool under = menu.top() >= action.bottom() && menu.top() <= action.bottom() + 8;
    const bool above = menu.bottom() <= action.top() && menu.bottom() >= action.top() - 8;
    return (under || above) && (menu.left() == action.left() || menu.right() == action.right());
}

// How wide the layer is when it is as wide as its widest entry.
inline int widestEntryLayer(const QListWidget* shown)
{
    int widest = 0;
    const QFontMetrics metrics(ThemeV2::font(13));
    for (int i = 0; i < shown->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(shown->item(i)->text()) + 20
                                      + (shown->item(i)->icon().isNull() ? 0 : 20));
    return widest + 2 * 4;
}

} // namespace InboxTest

class InboxFixture
{
protected:
    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<BankFeedStore> feed;
    std::unique_ptr<ReconcileInboxModel> model;
    ScriptedDialogService dialogs;
    QTemporaryDir files;

    void signIn()
    {
        QVERIFY(f->startBackend());
        QCoro::waitFor(auth->handleOAuthTokens(f->user()->accessToken, f->user()->refreshToken));
        QVERIFY(auth->currentUserId());
        f->store<InvoiceStore>().setUserId(auth->currentUserId());
        f->store<ExpenseStore>().setUserId(auth->currentUserId());
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }

    // An invoice on the server, then in the local store through its sync.
    Invoice serverInvoice(int number, double amount, const QString& status)
    {
        const QString id = Uuid::toLowerText(Uuid::random());
        QJsonObject row{
            {u"id"_s, id},
            {u"user_id"_s, f->user()->userId},
            {u"invoice_number"_s, number},
            {u"client_name"_s, u"Northgate Studio"_s},
            {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, Uuid::toLowerText(Uuid::random())},
                                                     {u"description"_s, u"Design"_s},
                                                     {u"amount"_s, amount}}}},
            {u"status"_s, status},
            {u"date"_s, u"2026-02-20T10:00:00Z"_s},
            {u"payment_terms"_s, u"Net 30"_s},
            {u"updated_at"_s, u"2026-02-20T10:00:00Z"_s}};
        if (status == u"Paid"_s)
            row.insert(u"paid_at"_s, u"2026-02-25T15:30:00Z"_s);
        const TestReply reply =
            testRequest("POST", f->server().url() + u"/rest/v1/invoices"_s,
                        QJsonDocument(row).toJson(QJsonDocument::Compact),
                        {{"apikey", f->server().anonKey().toUtf8()},
                         {"Authorization", "Bearer " + f->user()->accessToken.toUtf8()},
                         {"Content-Type", "application/json"}});
        if (reply.status != 201)
            return {};
        QCoro::waitFor(f->store<InvoiceStore>().syncFromSupabase());
        for (const Invoice& invoice : f->store<InvoiceStore>().invoices()) {
            if (invoice.id == QUuid::fromString(id))
                return invoice;
        }
        return {};
    }

    std::optional<BankTransaction> line(const QString& description)
    {
        for (const BankTransaction& t : feed->transactions()) {
            if (t.descriptionText == description)
                return t;
        }
        return std::nullopt;
    }

    void importStatement()
    {
        QCoro::waitFor(model->appear());
        QCoro::waitFor(
            model->importFile(writeFile(u"statement.csv"_s, InboxTest::statementText.toUtf8())));
        QCOMPARE(feed->errorMessage(), std::nullopt);
        QCOMPARE(feed->transactions().size(), 5);
    }

    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }

    void setUp()
    {
        f = std::make_unique<SectionFixture>();
        auth = std::make_unique<AuthStore>();
        feed = std::make_unique<BankFeedStore>(f->clock());
        model = std::make_unique<ReconcileInboxModel>(*feed, f->store<InvoiceStore>(),
                                                      f->store<ExpenseStore>(),
                                                      f->store<SettingsStore>(), *auth, f->clock());
        dialogs.clear();
    }

    void tearDown()
    {
        model.reset();
        feed.reset();
        auth.reset();
        SupabaseManager::setAccessToken(std::nullopt);
        f.reset();
    }

    void importLongStatement(int count)
    {
        QCoro::waitFor(model->appear());
        QCoro::waitFor(
            model->importFile(writeFile(u"long.csv"_s, InboxTest::longStatement(count).toUtf8())));
        QCOMPARE(feed->pendingCount(), count);
    }
};
