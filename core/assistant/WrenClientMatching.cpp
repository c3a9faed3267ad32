/*
 * Turns loose text into saved clients and task actions. Client lookups build a list of saved
 * names, let WrenNameForm compare them with the text, and give a client only when exactly one
 * fits, so an ambiguous name yields nothing rather than a guess. The task fallback reads the
 * user's own request with a pattern, splits off a closing weekday and has nextWeekday turn it into
 * a date through the calendar. Nothing here keeps state between calls or changes a record; callers
 * get copies or an absent value.
 */
#include "assistant/WrenClientMatching.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "names/WrenNameForm.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace MacWrenActionRunner {

namespace {

// Two or more hits count as no answer, just as none does. The client is copied out, so the result
// does not depend on the list the pointers refer to.
std::optional<Client> single(const QList<const Client*>& found)
{
    if (found.size() != 1)
        return std::nullopt;
    return *found.first();
}

} // namespace

QList<Client> clientsNamed(const QString& name, const QList<Client>& clients)
{
    // Built in step with clients, one name for each entry, so an index from match is also an index
    // into clients.
    QStringList names;
    for (const Client& client : clients)
        names.append(client.name);
    QList<Client> named;
    for (const qsizetype i : WrenNameForm::match(names, name).indices)
        named.append(clients.at(i));
    return named;
}

std::optional<Client> matchingClient(const QString& name, const QList<Client>& clients)
{
    const QList<Client> named = clientsNamed(name, clients);
    if (named.size() != 1)
        return std::nullopt;
    return named.first();
}

std::optional<WrenService::WrenAction::LongerClient>
longestSavedClient(const QList<WrenService::WrenAction::LongerClient>& readings,
                   const QList<Client>& clients)
{
    QStringList names;
    for (const Client& client : clients)
        names.append(client.name);
    // Readings come shortest first, so walking from the back tries the longest first. Only the two
    // equal steps count: any other kind of match leaves the shorter reading in place.
    for (auto reading = readings.crbegin(); reading != readings.crend(); ++reading) {
        const WrenNameForm::Step step = WrenNameForm::match(names, reading->client).step;
        if (step == WrenNameForm::Step::equal || step == WrenNameForm::Step::equalWithoutMarks)
            return *reading;
    }
    return std::nullopt;
}

std::optional<Client> explicitlyNamedClient(const QString& message, const QList<Client>& clients)
{
    // The rule of names, read within the message: the clients whose names it holds as they
    // are; else, when none, those it holds once accents are off both ("cafe nord" is
    // "Café Nord").
    const QString said = WrenNameForm::of(message);
    const QString saidBare = WrenNameForm::withoutMarks(said);
    QList<const Client*> named;
    QList<const Client*> namedBare;
    for (const Client& client : clients) {
        const QString form = WrenNameForm::of(client.name);
        // "Art" is not named by "Party plan": the name must stand as whole words.
        if (WrenNameForm::containsWords(said, form))
            named.append(&client);
        else if (WrenNameForm::containsWords(saidBare, WrenNameForm::withoutMarks(form)))
            namedBare.append(&client);
    }
    // Unaccented hits count only when no name matched as written; two names matched as written
    // give nothing.
    return single(named.isEmpty() ? namedBare : named);
}

std::optional<WrenService::WrenAction>
fallbackTaskAction(const QString& sourceText, const QString& reply, const WrenCalendar& calendar)
{
    // Without this phrase in the reply no task is made, whatever the user asked.
    if (!reply.contains(u"added to your tasks", Qt::CaseInsensitive))
        return std::nullopt;

    // (*ANY) gives "." and "$" ICU's line terminators: "." stops at any of them and "$" also
    // matches before one that ends the text.
    static const QRegularExpression request(
        u"(*ANY)^\\s*(?:add|create)\\s+(?:a\\s+)?task\\s+(?:to|for)\\s+(.+?)\\s*$"_s,
        QRegularExpression::CaseInsensitiveOption);
    if (!request.isValid())
        return std::nullopt;
    const QRegularExpressionMatch m = request.match(sourceText);
    if (!m.hasMatch())
        return std::nullopt;

    QString title = TextFolding::trimWhitespaceAndNewlines(m.capturedView(1));
    std::optional<Date> date;
    const QString lowerTitle = title.toLower();
    for (const QString& weekday : calendar.weekdayNames()) {
        // The leading space keeps a title that is only "Friday" whole and undated.
        const QString suffix = u' ' + weekday.toLower();
        if (!lowerTitle.endsWith(suffix))
            continue;
        // Counted in graphemes because lowercasing can change a string's length in code units.
        // "call Sam on Friday" loses " friday", then " on", leaving "call Sam".
        title = TextFolding::chopGraphemes(title, TextFolding::graphemeCount(suffix));
        // The day goes with the word that led to it: "the team meeting on Friday".
        for (const QString& lead :
             {u" on"_s, u" by"_s, u" for"_s, u" due"_s, u" this"_s, u" next"_s}) {
            if (title.endsWith(lead, Qt::CaseInsensitive)) {
                title.chop(lead.size());
                break;
            }
        }
        date = nextWeekday(weekday, calendar);
        break;
    }
    if (title.isEmpty())
        return std::nullopt;
    return WrenService::WrenAction{
        WrenService::WrenAction::CreateTask{title, date, std::nullopt, std::nullopt}};
}

std::optional<Date> nextWeekday(const QString& name, const WrenCalendar& calendar)
{
    const QStringList names = calendar.weekdayNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const int target = static_cast<int>(i) + 1;
        const QDate today = calendar.today();
        // Both numbers run from 1 for Sunday. From Wednesday (4) to Monday (2) is -2, so 5 days
        // ahead; today's own weekday gives 0, so a full week.
        int ahead = target - WrenCalendar::weekdayNumber(today);
        if (ahead <= 0)
            ahead += 7;
        return calendar.startOfDay(today.addDays(ahead));
    }
    return std::nullopt;
}

} // namespace MacWrenActionRunner
