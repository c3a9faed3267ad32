#include "WrenOfflineRecords.h"

#include "Database.h"
#include "WrenOfflineNames.h"
#include "WrenOfflineText.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace WrenOfflineRecords {

namespace {

constexpr qsizetype namedAtMost = 5;
// Enough for any freelancer's records; a reply never waits on an unbounded read.
constexpr int rowsAtMost = 100'000;

// Words that say which record by its order, age, state, day or time, or that only point at it.
constexpr QLatin1StringView describingWords[] = {
    // order
    "first"_L1, "last"_L1, "next"_L1, "previous"_L1, "prior"_L1, "latest"_L1, "earliest"_L1,
    "newest"_L1, "oldest"_L1, "recent"_L1, "final"_L1, "second"_L1, "third"_L1, "fourth"_L1,
    "fifth"_L1, "sixth"_L1, "seventh"_L1, "eighth"_L1, "ninth"_L1, "tenth"_L1, "top"_L1,
    "bottom"_L1, "following"_L1, "former"_L1, "latter"_L1,
    // age
    "new"_L1, "newer"_L1, "old"_L1, "older"_L1, "fresh"_L1,
    // state
    "other"_L1, "another"_L1, "wrong"_L1, "duplicate"_L1, "duplicated"_L1, "same"_L1,
    "completed"_L1, "complete"_L1, "done"_L1, "finished"_L1, "unfinished"_L1, "incomplete"_L1,
    "overdue"_L1, "late"_L1, "open"_L1, "pending"_L1, "outstanding"_L1, "remaining"_L1, "unpaid"_L1,
    "paid"_L1, "draft"_L1, "sent"_L1, "current"_L1, "active"_L1, "upcoming"_L1, "due"_L1,
    "cancelled"_L1, "canceled"_L1,
    // pointing
    "my"_L1, "the"_L1, "a"_L1, "an"_L1, "your"_L1, "our"_L1, "their"_L1, "this"_L1, "that"_L1,
    "these"_L1, "those"_L1, "all"_L1, "every"_L1, "each"_L1, "any"_L1, "some"_L1, "one"_L1,
    "ones"_L1, "it"_L1, "very"_L1, "most"_L1, "just"_L1, "only"_L1, "and"_L1, "or"_L1, "of"_L1,
    "on"_L1, "at"_L1, "in"_L1, "for"_L1, "from"_L1, "by"_L1, "to"_L1,
    // days and times
    "today"_L1, "tonight"_L1, "tomorrow"_L1, "yesterday"_L1, "morning"_L1, "afternoon"_L1,
    "evening"_L1, "night"_L1, "noon"_L1, "midnight"_L1, "day"_L1, "week"_L1, "weekend"_L1,
    "month"_L1, "year"_L1, "daily"_L1, "weekly"_L1, "monthly"_L1, "am"_L1, "pm"_L1, "monday"_L1,
    "tuesday"_L1, "wednesday"_L1, "thursday"_L1, "friday"_L1, "saturday"_L1, "sunday"_L1,
    "january"_L1, "february"_L1, "march"_L1, "april"_L1, "may"_L1, "june"_L1, "july"_L1,
    "august"_L1, "september"_L1, "october"_L1, "november"_L1, "december"_L1,
    // the kinds themselves
    "calendar"_L1, "task"_L1, "event"_L1, "invoice"_L1, "project"_L1, "reminder"_L1, "item"_L1,
    // numbers in words
    "two"_L1, "three"_L1, "four"_L1, "five"_L1, "six"_L1, "seven"_L1, "eight"_L1, "nine"_L1,
    "ten"_L1, "eleven"_L1, "twelve"_L1};

// A word that is a number, an ordinal, a time or a short date: "3", "3rd", "3pm", "10:30", "4/5".
bool isNumberish(QStringView word)
{
    static const QRegularExpression pattern(
        u"^#?(?:\\d+(?:st|nd|rd|th)?|\\d{1,2}(?:[:.]\\d{2})?(?:am|pm)|\\d{1,2}[:/.]\\d{1,2})$"_s);
    return pattern.match(word.toString()).hasMatch();
}

bool describes(QStringView word, Kind kind)
{
    if (word.endsWith(u"'s") || word.endsWith(u"\u2019s"))
        word.chop(2);
    while (!word.isEmpty() && !word.front().isLetterOrNumber() && word.front() != u'#')
        word = word.sliced(1);
    while (!word.isEmpty() && !word.back().isLetterOrNumber())
        word.chop(1);
    if (word.isEmpty())
        return true;
    // An invoice is named by its number.
    if (kind != Kind::Invoice && isNumberish(word))
        return true;
    return std::any_of(
        std::begin(describingWords), std::end(describingWords),
        [word](QLatin1StringView known) { return word.compare(known, Qt::CaseInsensitive) == 0; });
}

// Which of these rows the text could mean, by the app's rule: names compared in one form; an
// invoice's number, or its label "INV-112 (Bolt Ltd)", names it alone; else the equal names (a
// done task too: "Pay VAT" done is not "Pay VAT Q2"), else every open one that contains the text.
QList<qsizetype> matches(const QList<Record>& records, Kind kind, const QString& text)
{
    using namespace WrenOfflineNames;
    const QString key = form(text);
    if (key.isEmpty())
        return {};
    QList<qsizetype> found;
    const auto collect = [&](auto&& accepts) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (accepts(records.at(i)))
                found.append(i);
        }
    };
    if (kind == Kind::Invoice) {
        // A number names that invoice alone: "12" is never invoice 112.
        if (const Number number = invoiceNumber(text); number.spelled) {
            collect([&](const Record& r) { return number.value && r.number == *number.value; });
            return found;
        }
        if (const std::optional<Label> label = invoiceLabel(text)) {
            collect([&](const Record& r) {
                return label->number.value && r.number == *label->number.value
                       && form(r.title) == label->client;
            });
            if (!found.isEmpty())
                return found;
        }
    }
    collect([&](const Record& r) { return form(r.title) == key; });
    if (found.isEmpty())
        collect([&](const Record& r) { return !r.done && form(r.title).contains(key); });
    return found;
}

QString invoiceLabel(qint64 number)
{
    return u"INV-"_s + QString::number(number).rightJustified(3, u'0');
}

// What the reader quotes back, a stored title or the user's words, stays text: the app reads a
// tag anywhere in a reply, so none may form in what is quoted.
QString echoed(const QString& text)
{
    return WrenOfflineText::tagField(text);
}

QString label(const Record& record, Kind kind)
{
    if (kind != Kind::Invoice)
        return u'"' + echoed(record.title) + u'"';
    if (record.title.trimmed().isEmpty())
        return invoiceLabel(record.number);
    return invoiceLabel(record.number) + u" ("_s + echoed(record.title) + u')';
}

QString noun(Kind kind)
{
    switch (kind) {
    case Kind::OpenTask:
    case Kind::AnyTask:
        return u"task"_s;
    case Kind::Project:
        return u"project"_s;
    case Kind::Invoice:
        return u"invoice"_s;
    case Kind::Client:
        return u"client"_s;
    }
    return {};
}

QString describedQuestion(Kind kind)
{
    switch (kind) {
    case Kind::OpenTask:
    case Kind::AnyTask:
        return u"Which task do you mean? Tell me its title."_s;
    case Kind::Project:
        return u"Which project do you mean? Tell me its name."_s;
    case Kind::Invoice:
        return u"Which invoice do you mean? Tell me its number or the client's name."_s;
    case Kind::Client:
        break;
    }
    return {};
}

QString notFound(Kind kind, const QString& text)
{
    const QString name = echoed(text);
    switch (kind) {
    case Kind::OpenTask:
        return u"I couldn't find an open task called \""_s + name + u"\"."_s;
    case Kind::AnyTask:
        return u"I couldn't find a task called \""_s + name + u"\"."_s;
    case Kind::Project:
        return u"I couldn't find a project called \""_s + name + u"\"."_s;
    case Kind::Invoice:
        return u"I couldn't find an invoice matching \""_s + name + u"\"."_s;
    case Kind::Client:
        break;
    }
    return {};
}

// "A, B or C"; "A, B, C, D and E" when more matched than are named.
QString listed(const QStringList& names, const QString& last)
{
    if (names.size() == 1)
        return names.front();
    return names.first(names.size() - 1).join(u", "_s) + last + names.back();
}

QString whichOne(Kind kind, const QList<Record>& records, QList<qsizetype> found,
                 const QString& name)
{
    std::sort(found.begin(), found.end(), [&](qsizetype a, qsizetype b) {
        const Record& left = records.at(a);
        const Record& right = records.at(b);
        if (kind == Kind::Invoice)
            return left.number < right.number;
        return left.title.compare(right.title, Qt::CaseInsensitive) < 0;
    });
    QStringList names;
    for (qsizetype i = 0; i < found.size() && i < namedAtMost; ++i)
        names.append(label(records.at(found.at(i)), kind));
    if (found.size() <= namedAtMost)
        return u"Which "_s + noun(kind) + u" do you mean: "_s + listed(names, u" or "_s) + u'?';
    return u"Which "_s + noun(kind) + u" do you mean? "_s + QString::number(found.size()) + u' '
           + noun(kind) + u"s match \""_s + echoed(name) + u"\", among them "_s
           + listed(names, u" and "_s) + u'.';
}

} // namespace

Source::Source(Database* db, QString userId)
    : m_db(db)
    , m_userId(std::move(userId))
{}

QList<Record> Source::records(Kind kind) const
{
    if (!m_db || m_userId.isEmpty())
        return {};
    QString sql;
    switch (kind) {
    case Kind::OpenTask:
        sql = u"SELECT title, is_completed FROM tasks WHERE user_id = ? AND deleted_at IS NULL "
              u"LIMIT ?"_s;
        break;
    case Kind::AnyTask:
        sql = u"SELECT title FROM tasks WHERE user_id = ? AND deleted_at IS NULL LIMIT ?"_s;
        break;
    case Kind::Project:
        sql = u"SELECT name FROM projects WHERE user_id = ? AND deleted_at IS NULL LIMIT ?"_s;
        break;
    case Kind::Invoice:
        sql = u"SELECT client_name, invoice_number, status FROM invoices WHERE user_id = ? "
              u"AND deleted_at IS NULL LIMIT ?"_s;
        break;
    case Kind::Client:
        sql = u"SELECT name FROM clients WHERE user_id = ? AND deleted_at IS NULL LIMIT ?"_s;
        break;
    }
    Statement statement = m_db->prepare(sql);
    if (!statement.isValid())
        return {};
    statement.bind(1, m_userId);
    statement.bind(2, qint64(rowsAtMost));
    QList<Record> records;
    while (statement.step() == SQLITE_ROW) {
        Record record;
        record.title = statement.text(0);
        if (kind == Kind::OpenTask)
            record.done = statement.integer(1) != 0;
        if (kind == Kind::Invoice) {
            record.number = statement.integer(1);
            record.paid = statement.text(2).compare(u"paid"_s, Qt::CaseInsensitive) == 0;
        }
        records.append(record);
    }
    return records;
}

bool isDescription(const QString& name, Kind kind)
{
    const QList<QStringView> words = QStringView(name).split(u' ', Qt::SkipEmptyParts);
    return std::all_of(words.cbegin(), words.cend(),
                       [kind](QStringView word) { return describes(word, kind); });
}

Pick pick(const Source& source, Kind kind, const QString& name, bool markingPaid)
{
    if (isDescription(name, kind))
        return {std::nullopt, describedQuestion(kind)};
    const QList<Record> records = source.records(kind);
    const QList<qsizetype> found = matches(records, kind, name);
    if (found.isEmpty())
        return {std::nullopt, notFound(kind, name)};
    if (found.size() > 1)
        return {std::nullopt, whichOne(kind, records, found, name)};
    const Record& record = records.at(found.front());
    // The tag carries the user's own words, not this record's title: the app's records can be
    // ahead of these rows, and the app decides which record the words mean.
    const QString identifier = name.trimmed();
    // The tag's text must still find this one record here: words the tag cannot carry as they
    // are ("A | B") might find another.
    const QList<qsizetype> again = matches(records, kind, WrenOfflineText::tagField(identifier));
    if (again != found) {
        QList<qsizetype> both = again;
        if (!both.contains(found.front()))
            both.append(found.front());
        return {std::nullopt,
                both.size() > 1 ? whichOne(kind, records, both, name) : notFound(kind, name)};
    }
    if (markingPaid && record.paid)
        return {std::nullopt, invoiceLabel(record.number) + u" is already paid."_s};
    if (record.done)
        return {std::nullopt, label(record, kind) + u" is already done."_s};
    return {identifier, {}};
}

std::optional<QString> existingClient(const Source& source, const QString& name)
{
    const QString key = WrenOfflineNames::form(name);
    for (const Record& record : source.records(Kind::Client)) {
        if (WrenOfflineNames::form(record.title) == key)
            return record.title;
    }
    return std::nullopt;
}

} // namespace WrenOfflineRecords
