#include "backend/RequestPacer.h"

#include "backend/SupabaseManager.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSet>
#include <QUrl>

#include <deque>

using namespace Qt::StringLiterals;

namespace RequestPacer {

namespace {

// The rows a write changes, by table and id: its "id=eq." filter, or the ids of the rows an
// insert's body holds; a write that names no row is kept in order with writes of the same
// address.
QStringList rowsOf(QString path, const QString& query, const QByteArray& method,
                   const std::optional<QByteArray>& body)
{
    if (method == "GET" || method == "HEAD")
        return {};
    // The same row whatever path the base address starts with.
    if (const qsizetype api = path.indexOf(u"/rest/v1/"); api > 0)
        path.remove(0, api);
    for (const QStringView part : QStringView(query).split(u'&')) {
        if (part.startsWith(u"id=eq."))
            return {path + u'/' + part.mid(6).toString().toLower()};
    }
    if (method == "POST" && body && (body->startsWith('{') || body->startsWith('['))) {
        const QJsonDocument doc = QJsonDocument::fromJson(*body);
        QJsonArray rows = doc.array();
        if (doc.isObject())
            rows.append(doc.object());
        QStringList keys;
        for (const QJsonValue& row : std::as_const(rows)) {
            const QString id = row.toObject().value(u"id").toString();
            if (id.isEmpty())
                return {path + u'?' + query};
            keys.append(path + u'/' + id.toLower());
        }
        if (!keys.isEmpty())
            return keys;
    }
    return {path + u'?' + query};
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
    std::deque<Turn*> waiting;
    int inFlight = 0;
    // Rows written by the requests out now.
    QHash<QString, int> busy;
    bool pumping = false;
    bool sweepPosted = false;

    static Line& shared()
    {
        // Never destroyed: a request's frame may end after the statics have gone.
        static auto* line = new Line;
        return *line;
    }

    bool rowsFree(const Turn& turn) const
    {
        for (const QString& row : turn.m_rows) {
            if (busy.contains(row))
                return false;
        }
        return true;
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

    void go(Turn& turn)
    {
        turn.m_state = Turn::State::going;
        ++inFlight;
        for (const QString& row : std::as_const(turn.m_rows))
            ++busy[row];
    }

    void release(const Turn& turn)
    {
        --inFlight;
        for (const QString& row : turn.m_rows) {
            auto it = busy.find(row);
            if (it != busy.end() && --*it == 0)
                busy.erase(it);
        }
    }

    static void resume(Turn& turn)
    {
        // A turn decided before its request awaited it finds the decision at once.
        if (std::coroutine_handle<> handle = std::exchange(turn.m_handle, nullptr))
            handle.resume();
    }

    // Starts what may start, oldest first. A resumed request may ask for another before this
    // returns: it joins the line and is seen by the same loop.
    void pump()
    {
        if (pumping)
            return;
        pumping = true;
        const QByteArray authorization = currentAuthorization();
        while (!waiting.empty()) {
            Turn& head = *waiting.front();
            if (!stillItsSession(head, authorization)) {
                waiting.pop_front();
                head.m_state = Turn::State::refused;
                resume(head);
                continue;
            }
            // The head waits for its rows, and the rest wait behind it: the order stays.
            if (inFlight >= maxInFlight || !rowsFree(head))
                break;
            waiting.pop_front();
            go(head);
            resume(head);
        }
        pumping = false;
    }

    // Answers every waiting request made under a session that is no longer the current one.
    void sweep()
    {
        sweepPosted = false;
        const QByteArray authorization = currentAuthorization();
        QList<Turn*> refused;
        QHash<QByteArray, bool> verdicts;
        for (auto it = waiting.begin(); it != waiting.end();) {
            Turn& turn = **it;
            auto known = verdicts.find(turn.m_authorization);
            if (known == verdicts.end())
                known = verdicts.insert(turn.m_authorization, stillItsSession(turn, authorization));
            if (*known) {
                ++it;
                continue;
            }
            turn.m_state = Turn::State::refused;
            refused.append(&turn);
            it = waiting.erase(it);
        }
        const bool outer = std::exchange(pumping, true);
        for (Turn* turn : std::as_const(refused))
            resume(*turn);
        pumping = outer;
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
    Line& line = Line::shared();
    if (atOnce) {
        line.go(*this);
        return;
    }
    line.waiting.push_back(this);
    line.pump();
}

Turn::~Turn()
{
    Line& line = Line::shared();
    switch (m_state) {
    case State::waiting:
        std::erase(line.waiting, this);
        break;
    case State::going:
        line.release(*this);
        line.pump();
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

int inFlight()
{
    return Line::shared().inFlight;
}

int waiting()
{
    return int(Line::shared().waiting.size());
}

} // namespace RequestPacer
