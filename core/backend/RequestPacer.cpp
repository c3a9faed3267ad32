#include "backend/RequestPacer.h"

#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkRequest>
#include <QUrl>

#include <deque>
#include <map>

using namespace Qt::StringLiterals;

namespace RequestPacer {

namespace {

// The rows a write changes, as the offline queue keys them, whatever path the base address
// starts with; a write that names no row is kept in order with writes of the same address.
// Reads wait for no row.
QStringList rowsOf(const QString& path, const QString& query, const QByteArray& method,
                   const std::optional<QByteArray>& body)
{
    if (method == "GET" || method == "HEAD")
        return {};
    const qsizetype api = path.indexOf(u"/rest/v1/");
    if (api < 0)
        return {path + u'?' + query};
    QString relative = path.mid(api + 9);
    if (!query.isEmpty())
        relative += u'?' + query;
    return SyncOutbox::rowKeysOf(
        SyncOutbox::Op{QString::fromLatin1(method), relative, body, std::nullopt, 0});
}

QByteArray currentAuthorization()
{
    const std::optional<QString> token = SupabaseManager::accessToken();
    if (!token || token->isEmpty())
        return {};
    return "Bearer " + token->toUtf8();
}

std::optional<QUuid> userOf(const QByteArray& authorization)
{
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(authorization.mid(7));
    const std::optional<SupabaseManager::TokenUser> user = SupabaseManager::userFromJWT(token);
    if (!user)
        return std::nullopt;
    return user->id;
}

} // namespace

struct Line
{
    // A row's waiting writes, oldest first, and how many requests out now write it.
    struct Row
    {
        std::deque<Turn*> claims;
        int busy = 0;
    };

    // Waiting requests by age; `ready` holds those no row of which is written by a request out
    // now or claimed by an older waiting one.
    std::map<quint64, Turn*> waiting;
    std::map<quint64, Turn*> ready;
    QHash<QString, Row> rows;
    quint64 nextSerial = 0;
    int inFlight = 0;
    bool pumping = false;
    bool sweepPosted = false;
    bool pumpPosted = false;
    // The next sweep answers every request of an ended session, whatever it waits for.
    bool sweepAll = false;

    static Line& shared()
    {
        // Never destroyed: a request's frame may end after the statics have gone.
        static auto* line = new Line;
        return *line;
    }

    bool isReady(const Turn& turn) const
    {
        for (const QString& row : turn.m_rows) {
            const auto it = rows.constFind(row);
            if (it == rows.cend() || it->busy > 0 || it->claims.empty()
                || it->claims.front() != &turn)
                return false;
        }
        return true;
    }

    void recheck(Turn* turn)
    {
        if (isReady(*turn))
            ready.emplace(turn->m_serial, turn);
    }

    void join(Turn& turn)
    {
        turn.m_serial = ++nextSerial;
        waiting.emplace(turn.m_serial, &turn);
        for (const QString& row : std::as_const(turn.m_rows))
            rows[row].claims.push_back(&turn);
        recheck(&turn);
    }

    // The turn leaves the line, to go or answered without going: the rows it claimed pass to
    // the next waiting write of each, unless it now writes them itself.
    void leave(Turn& turn, bool going)
    {
        waiting.erase(turn.m_serial);
        ready.erase(turn.m_serial);
        QList<Turn*> next;
        for (const QString& row : std::as_const(turn.m_rows)) {
            const auto it = rows.find(row);
            if (it == rows.end())
                continue;
            std::deque<Turn*>& claims = it->claims;
            if (!claims.empty() && claims.front() == &turn)
                claims.pop_front();
            else
                std::erase(claims, &turn);
            if (going)
                ++it->busy;
            else if (it->busy == 0 && !claims.empty())
                next.append(claims.front());
            if (it->busy == 0 && claims.empty())
                rows.erase(it);
        }
        for (Turn* waiter : std::as_const(next))
            recheck(waiter);
    }

    // Out at once, past the line.
    void goAtOnce(Turn& turn)
    {
        turn.m_state = Turn::State::going;
        ++inFlight;
        for (const QString& row : std::as_const(turn.m_rows))
            ++rows[row].busy;
    }

    void release(const Turn& turn)
    {
        --inFlight;
        QList<Turn*> next;
        for (const QString& row : turn.m_rows) {
            const auto it = rows.find(row);
            if (it == rows.end() || --it->busy > 0)
                continue;
            if (it->claims.empty())
                rows.erase(it);
            else
                next.append(it->claims.front());
        }
        for (Turn* waiter : std::as_const(next))
            recheck(waiter);
    }

    // Whether the turn may still go now that `authorization` is the session's; sets the
    // renewed header when the same user's token changed.
    static bool stillItsSession(Turn& turn, const QByteArray& authorization)
    {
        turn.m_renewed.reset();
        if (turn.m_authorization.isEmpty() || turn.m_authorization == authorization)
            return true;
        if (authorization.isEmpty())
            return false;
        const std::optional<QUuid> made = userOf(turn.m_authorization);
        if (!made || made != userOf(authorization))
            return false;
        turn.m_renewed = authorization;
        return true;
    }

    // Verdicts of one pass by the session a request was made under, while the current one
    // stays the same: a renewal would otherwise read two tokens for each of thousands.
    struct Verdicts
    {
        QByteArray current;
        QHash<QByteArray, bool> known;

        bool mayGo(Turn& turn, const QByteArray& authorization)
        {
            if (authorization != current) {
                current = authorization;
                known.clear();
            }
            const auto it = known.constFind(turn.m_authorization);
            if (it == known.cend())
                return *known.insert(turn.m_authorization, stillItsSession(turn, authorization));
            turn.m_renewed.reset();
            if (*it && !turn.m_authorization.isEmpty() && turn.m_authorization != authorization)
                turn.m_renewed = authorization;
            return *it;
        }
    };

    static void resume(Turn& turn)
    {
        // A turn decided before its request awaited it finds the decision at once.
        if (std::coroutine_handle<> handle = std::exchange(turn.m_handle, nullptr))
            handle.resume();
    }

    // A request that ended leaves its caller to take its reply first (a failed write is
    // queued) before the next write of its rows is decided, so the queue keeps their order.
    void postPump()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (pumpPosted || !app)
            return;
        pumpPosted = true;
        QMetaObject::invokeMethod(
            app,
            [] {
                Line& line = shared();
                line.pumpPosted = false;
                line.pump();
            },
            Qt::QueuedConnection);
    }

    // Starts what may start, oldest first; a write waits only for the earlier writes of its
    // own rows. One whose session ended is answered once those are done (`answerOnly`: only
    // that). A resumed request may ask for another before this returns: it joins the line and
    // is seen by the same pass.
    void pump(bool answerOnly = false)
    {
        if (pumping)
            return;
        pumping = true;
        Verdicts verdicts;
        quint64 after = 0;
        for (auto it = ready.upper_bound(after); it != ready.end(); it = ready.upper_bound(after)) {
            Turn& turn = *it->second;
            // Read at each step: a resumed caller may have changed the session.
            if (!verdicts.mayGo(turn, currentAuthorization())) {
                leave(turn, false);
                turn.m_state = Turn::State::refused;
            } else if (answerOnly) {
                after = turn.m_serial;
                continue;
            } else if (inFlight >= maxInFlight) {
                break;
            } else {
                leave(turn, true);
                turn.m_state = Turn::State::going;
                ++inFlight;
            }
            resume(turn);
        }
        pumping = false;
    }

    // Answers every waiting request made under a session that is no longer the current one.
    void sweep()
    {
        sweepPosted = false;
        if (std::exchange(sweepAll, false)) {
            const bool outer = std::exchange(pumping, true);
            Verdicts verdicts;
            quint64 after = 0;
            for (auto it = waiting.upper_bound(after); it != waiting.end();
                 it = waiting.upper_bound(after)) {
                Turn& turn = *it->second;
                after = turn.m_serial;
                if (verdicts.mayGo(turn, currentAuthorization()))
                    continue;
                leave(turn, false);
                turn.m_state = Turn::State::refused;
                resume(turn);
            }
            pumping = outer;
        }
        pump(true);
        pump();
    }
};

Turn::Turn(const QNetworkRequest& request, const QByteArray& method,
           const std::optional<QByteArray>& body)
    : m_authorization(request.rawHeader("Authorization"))
{
    const QUrl url = request.url();
    m_rows = rowsOf(url.path(), url.query(QUrl::FullyEncoded), method, body);
    join(request.priority() == QNetworkRequest::HighPriority);
}

Turn::Turn(const QString& address, const QByteArray& method, const std::optional<QByteArray>& body,
           const QByteArray& authorization)
    : m_authorization(authorization)
{
    const qsizetype mark = address.indexOf(u'?');
    m_rows = mark < 0 ? rowsOf(address, QString(), method, body)
                      : rowsOf(address.left(mark), address.mid(mark + 1), method, body);
    join(false);
}

void Turn::join(bool atOnce)
{
    // A batch naming a row twice claims it once.
    m_rows.removeDuplicates();
    Line& line = Line::shared();
    if (atOnce) {
        line.goAtOnce(*this);
        return;
    }
    line.join(*this);
    if (line.inFlight < maxInFlight)
        line.pump();
}

Turn::~Turn()
{
    Line& line = Line::shared();
    switch (m_state) {
    case State::waiting:
        line.leave(*this, false);
        line.postPump();
        break;
    case State::going:
        line.release(*this);
        line.postPump();
        break;
    case State::refused:
        break;
    }
}

void sessionChanged()
{
    Line& line = Line::shared();
    QCoreApplication* app = QCoreApplication::instance();
    if (line.waiting.empty() || line.sweepPosted || !app)
        return;
    line.sweepPosted = true;
    QMetaObject::invokeMethod(
        app, [] { Line::shared().sweep(); }, Qt::QueuedConnection);
}

void discardWaiting()
{
    Line& line = Line::shared();
    if (!line.waiting.empty())
        line.sweepAll = true;
    sessionChanged();
}

int inFlight()
{
    return Line::shared().inFlight;
}

int waiting()
{
    return int(Line::shared().waiting.size());
}

} // namespace RequestPacer
