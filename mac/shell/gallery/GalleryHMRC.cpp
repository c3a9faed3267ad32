/*
 * Gives the HMRC views something real to show by answering their calls from fixed JSON, picked by
 * the request's path. The constructor takes one connection through the token exchange, a NINO, the
 * business list, a 2025 calculation and a connection test, and leaves a second one as it was
 * created. Panes are then built from that pair, so the light and the dark pane show the same two
 * connections. The constructor has to finish first, since the cards show what it fetched.
 */
#include "GalleryHMRC.h"

#include "backend/KeychainHelper.h"
#include "hmrc/HMRCConnection.h"
#include "hmrc/MacHMRCCards.h"
#include "hmrc/MacHMRCConnectRow.h"
#include "hmrc/MacMTDSubmissionPreview.h"
#include "models/Clock.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// HMRC's sandbox answers, by path, so the views show real states.
class CannedTransport final : public HMRCTransport
{
public:
    // Nothing is awaited here, so the reply is ready as soon as the call is made. It is always a
    // success at this level; an HTTP failure is told by the status inside the reply.
    QCoro::Task<HMRCCallResult> call(QJsonObject request) override
    {
        co_return HMRCCallResult::success(answer(request));
    }

private:
    // The first matching test wins, so the broad one on "/self-assessment/" comes last: a path
    // with that segment that ends in "/trigger/in-year" must get a calculation id, not the list.
    static QJsonObject answer(const QJsonObject& request)
    {
        const QString action = request.value(u"action").toString();
        // Any other action gets a token pair, bare, without the status and data wrapper that the
        // replies below carry.
        if (action != u"request")
            return {{u"access_token"_s, u"gallery"_s}, {u"refresh_token"_s, u"gallery"_s}};
        const QString path = request.value(u"path").toString();
        const auto reply = [](int status, const QJsonObject& data) {
            return QJsonObject{{u"status"_s, status}, {u"data"_s, data}};
        };
        if (path.endsWith(u"/hello/user"))
            return reply(200, {{u"message"_s, u"Hello User"_s}});
        if (path.endsWith(u"/list"))
            return reply(200, {{u"listOfBusinesses"_s,
                                QJsonArray{QJsonObject{{u"typeOfBusiness"_s, u"self-employment"_s},
                                                       {u"businessId"_s, u"XAIS12345678901"_s}}}}});
        if (path.contains(u"/business/details/"))
            return reply(200, {{u"accountingType"_s, u"CASH"_s},
                               {u"quarterlyTypeChoice"_s,
                                QJsonObject{{u"quarterlyPeriodType"_s, u"standard"_s}}}});
        // The id given out here is the path ending the next test looks for, so a calculation
        // triggered and then fetched by its id finds its figures.
        if (path.endsWith(u"/trigger/in-year"))
            return reply(202, {{u"calculationId"_s, u"gallery-calculation"_s}});
        if (path.endsWith(u"/gallery-calculation"))
            return reply(200, {{u"metadata"_s, QJsonObject{{u"periodTo"_s, u"2026-01-05"_s}}},
                               {u"totalIncomeReceived"_s, 38400.0},
                               {u"totalTaxableIncome"_s, 25830.0},
                               {u"totalIncomeTaxAndNicsDue"_s, 6716.4}});
        // Two empty entries: the list has a length but no details.
        if (path.contains(u"/self-assessment/"))
            return reply(200, {{u"calculations"_s, QJsonArray{QJsonObject(), QJsonObject()}}});
        // A path that no test knows gets an ordinary 404 reply, not a failed call.
        return reply(404, {{u"code"_s, u"MATCHING_RESOURCE_NOT_FOUND"_s}});
    }
};

class NoSignInWindow final : public HMRCSignInWindow
{
public:
    // Returns false and drops the completion uncalled, so no sign-in page opens from the gallery.
    bool start(const QUrl&, const QString&, Completion) override { return false; }
};

MTDPeriodicUpdate sampleUpdate()
{
    MTDPeriodicUpdate update;
    // 6 April to 5 October covers two quarters, not one, in line with the period numbered 2 that
    // the preview button passes.
    update.periodDates = {u"2025-04-06"_s, u"2025-10-05"_s};
    update.periodIncome = {18250, 120};
    // These four expenses come to 1,744.60; the fields not set here keep their defaults.
    update.periodExpenses.carVanTravelExpenses = 412.6;
    update.periodExpenses.adminCosts = 96;
    update.periodExpenses.professionalFees = 1200;
    update.periodExpenses.financeCharges = 36;
    return update;
}

} // namespace

struct GalleryHMRC::World
{
    // Declared ahead of the connections because members are destroyed in reverse order: both
    // connections go while the transport they were given still exists.
    CannedTransport transport;
    NoSignInWindow window;
    std::unique_ptr<HMRCConnection> signedOut;
    std::unique_ptr<HMRCConnection> connected;
};

GalleryHMRC::GalleryHMRC()
    : m_world(std::make_unique<World>())
{
    // A service of the gallery's own, so the app's HMRC items are never read or written.
    KeychainHelper::setServiceNameForTesting(u"app.workloom.gallery"_s);
    World& w = *m_world;
    w.signedOut = std::make_unique<HMRCConnection>(HMRCConnection::Settings(), w.transport,
                                                   [] { return QJsonObject(); });
    w.connected = std::make_unique<HMRCConnection>(HMRCConnection::Settings(), w.transport,
                                                   [] { return QJsonObject(); });
    HMRCConnection& c = *w.connected;
    // Each waitFor holds the constructor until its task has ended, so the steps run strictly in
    // this order. An application object must exist by now, as the wait runs an event loop.
    QCoro::waitFor(c.exchange(u"gallery"_s, c.connectionGeneration()));
    c.setNino(u"QQ123456C"_s);
    QCoro::waitFor(c.fetchBusinesses());
    // The same year as the two cards in buildPane; change them together.
    QCoro::waitFor(c.refreshCalculation(2025));
    QCoro::waitFor(c.testConnection());
}

// Defined here because World is complete only in this file, and the unique_ptr needs that to
// delete it.
GalleryHMRC::~GalleryHMRC()
{
    if (m_world->connected)
        m_world->connected->disconnect();
}

QWidget* GalleryHMRC::buildPane(ColorScheme scheme, QWidget* parent)
{
    World& w = *m_world;
    auto* pane = new QWidget(parent);
    ThemeV2::setSchemeOverride(pane, scheme);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(14);
    column->addWidget(
        new MacHMRCConnectRow(*w.signedOut, w.window, Clock::system(), u"gallery"_s, pane));
    column->addWidget(
        new MacHMRCConnectRow(*w.connected, w.window, Clock::system(), u"gallery"_s, pane));
    column->addWidget(new MacHMRCCalculationCard(2025, *w.connected, pane));
    column->addWidget(new MacFinalDeclarationCard(2025, *w.connected, pane));
    auto* preview = new SturdyButton(u"Preview quarterly update"_s, std::nullopt, false, pane);
    // The lambda refers to the World on the heap, not to a local of this function, so a click long
    // after buildPane has returned still finds it while this GalleryHMRC lives.
    QObject::connect(preview, &QAbstractButton::clicked, pane, [pane, scheme, &w] {
        const MTDPeriod period{2,
                               Date::fromUnixSeconds(1751756400),
                               Date::fromUnixSeconds(1759618800),
                               Date::fromUnixSeconds(1762473600),
                               {},
                               {}};
        auto* sheet = new MacMTDSubmissionPreview(period, sampleUpdate(), u"£"_s, *w.connected,
                                                  Clock::system(), pane->window());
        // The sheet's parent is the window, not the pane, so it is given the pane's scheme itself.
        ThemeV2::setSchemeOverride(sheet, scheme);
        // Each click makes a new sheet; without this, closed ones would pile up until the window
        // goes.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        SheetLayer::open(sheet);
    });
    column->addWidget(preview, 0, Qt::AlignLeft);
    column->addStretch(1);
    return pane;
}
