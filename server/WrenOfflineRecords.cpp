/*
 * Sorts the words given for a record into those that can go on as its name, those that go on with
 * a note, and those answered with a question. pick() and pickExact() both turn away a task's bare
 * count or time first; pick() then tests word by word whether the text merely describes. The
 * result is built from the words alone, with no look at any record. In a Pick, an absent note and
 * an empty one mean different things, so the two must not be swapped.
 */
#include "WrenOfflineRecords.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace WrenOfflineRecords {

namespace {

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
    // Anchored at both ends, so the whole word has to fit: "3rd" does, "3d" does not.
    static const QRegularExpression pattern(
        u"^#?(?:\\d+(?:st|nd|rd|th)?|\\d{1,2}(?:[:.]\\d{2})?(?:am|pm)|\\d{1,2}[:/.]\\d{1,2})$"_s);
    return pattern.match(word.toString()).hasMatch();
}

// A word that only says when or how many: "3", "#3", "10:30", "3pm", "4/5", "tomorrow", "friday".
bool isCountOrTime(QStringView word)
{
    // Ordinals are left out here, unlike in isNumberish(): a task called "3rd" is still passed on
    // with a note, while "3" gets the question.
    static const QRegularExpression pattern(
        u"^(?:#?\\d+|\\d{1,2}(?:[:.]\\d{2})?(?:am|pm)|\\d{1,2}[:/.]\\d{1,2}|today|tonight|tomorrow|"
        u"yesterday|monday|tuesday|wednesday|thursday|friday|saturday|sunday)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(word.toString()).hasMatch();
}

// Judges one word after taking off a possessive and the punctuation around it: "today's" is tested
// as "today" and "(new)" as "new".
bool describes(QStringView word, Kind kind)
{
    if (word.endsWith(u"'s") || word.endsWith(u"\u2019s"))
        word.chop(2);
    // A leading "#" is kept, since isNumberish() reads it as part of "#3".
    while (!word.isEmpty() && !word.front().isLetterOrNumber() && word.front() != u'#')
        word = word.sliced(1);
    while (!word.isEmpty() && !word.back().isLetterOrNumber())
        word.chop(1);
    // Pure punctuation, such as a lone dash, names nothing, so it must not turn a description into
    // a name.
    if (word.isEmpty())
        return true;
    // An invoice is named by its number.
    if (kind != Kind::Invoice && isNumberish(word))
        return true;
    return std::any_of(
        std::begin(describingWords), std::end(describingWords),
        [word](QLatin1StringView known) { return word.compare(known, Qt::CaseInsensitive) == 0; });
}

QString describedQuestion(Kind kind)
{
    switch (kind) {
    case Kind::Task:
        return u"Which task do you mean? Tell me its title."_s;
    case Kind::Project:
        return u"Which project do you mean? Tell me its name."_s;
    case Kind::Invoice:
        return u"Which invoice do you mean? Tell me its number or the client's name."_s;
    }
    // Reached only by a value outside the three kinds, as each of them returns above.
    return {};
}

} // namespace

// An empty name gives false here but true in isDescription(), where no word is left to object.
bool isCountOrTimeOnly(const QString& name)
{
    const QList<QStringView> words = QStringView(name).split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && std::all_of(words.cbegin(), words.cend(), isCountOrTime);
}

Pick pickExact(Kind kind, const QString& name)
{
    if (kind == Kind::Task && isCountOrTimeOnly(name))
        return {std::nullopt, std::nullopt, describedQuestion(kind)};
    // The note is present but empty, which limits the words to an exact name. With std::nullopt in
    // its place they would go on as an ordinary name.
    return {name.trimmed(), QString(), {}};
}

// One word outside the list is enough to make a name: "last task" describes, "last website" does
// not.
bool isDescription(const QString& name, Kind kind)
{
    const QList<QStringView> words = QStringView(name).split(u' ', Qt::SkipEmptyParts);
    return std::all_of(words.cbegin(), words.cend(),
                       [kind](QStringView word) { return describes(word, kind); });
}

// For a task, "Call Acme" goes on without a note and "the new task" with an empty one. With a
// closing "please" taken off, "Call Acme please" is the identifier and "Call Acme" the note.
Pick pick(Kind kind, const QString& name, const std::optional<QString>& spoken)
{
    // This comes before the description test, which a bare "3" would pass too, so that a task gets
    // the question. A project called "3" goes on with an empty note.
    if (kind == Kind::Task && isCountOrTimeOnly(name))
        return {std::nullopt, std::nullopt, describedQuestion(kind)};
    const bool described = isDescription(name, kind);
    // An invoice is named by its number or its client, which no describing word is.
    if (kind == Kind::Invoice)
        return described ? Pick{std::nullopt, std::nullopt, describedQuestion(kind)}
                         : Pick{name.trimmed(), std::nullopt, {}};
    // The user's own words: the app, which holds every record, decides which one they mean.
    const QString otherwise = described ? QString() : name.trimmed();
    // Tested before the plain described case, so that the longer wording is tried as the exact
    // name and the shorter one is kept as the note. An invoice never gets here, so its spoken form
    // is not used.
    if (spoken && spoken->trimmed() != name.trimmed())
        return {spoken->trimmed(), otherwise, {}};
    if (described)
        return {name.trimmed(), otherwise, {}};
    return {name.trimmed(), std::nullopt, {}};
}

} // namespace WrenOfflineRecords
