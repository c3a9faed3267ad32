/*
 * Finds saved project names in a message by comparing lists of folded words, not raw substrings.
 * evidenceTokens prepares both sides, and commandExplicitlyNames looks for the project's words in
 * a row, with an accepted word before them and an accepted word or the end of the message after.
 * The two lookups run that test over the saved names: one gives up on a tie, the other narrows it
 * by spelling.
 */
#include "assistant/MacWrenProjectGrounding.h"

#include "assistant/TextFolding.h"
#include "models/Graphemes.h"
#include "names/WrenNameForm.h"

#include <QHash>
#include <QLocale>
#include <QSet>

using namespace Qt::StringLiterals;

namespace MacWrenProjectGrounding {

namespace {

// Words that may directly follow a project name in the message.
const QSet<QString>& trailingClauseWords()
{
    // Compared with tokens from evidenceTokens, so an entry has to be one lower-case word without
    // accents or punctuation to match at all.
    static const QSet<QString> words{
        u"and"_s,     u"amount"_s, u"amounting"_s, u"at"_s,    u"by"_s,    u"dated"_s,
        u"due"_s,     u"for"_s,    u"invoice"_s,   u"net"_s,   u"notes"_s, u"on"_s,
        u"payable"_s, u"please"_s, u"reference"_s, u"terms"_s, u"with"_s,  u"worth"_s,
    };
    return words;
}

struct Candidate
{
    QString key;
    QString name;
    QStringList tokens;
};

} // namespace

QStringList evidenceTokens(const QString& text)
{
    static const QLocale britishEnglish(QLocale::English, QLocale::UnitedKingdom);
    const QString folded = TextFolding::fold(
        text, {.caseInsensitive = true, .diacriticInsensitive = true, .widthInsensitive = true});
    // Width is folded first, so a full-width ampersand is already "&" here. The blanks around
    // "and" keep it a word of its own: "R&D" becomes "r and d".
    const QString lowered = britishEnglish.toLower(folded).replace(u'&', u" and "_s);

    QString words;
    words.reserve(lowered.size());
    TextFolding::forEachCodePoint(lowered, [&](char32_t c, qsizetype start, qsizetype end) {
        if (Graphemes::isLetterMarkOrNumber(c))
            words += QStringView(lowered).mid(start, end - start);
        else
            words += u' ';
    });
    return TextFolding::splitOnWhitespace(words);
}

bool commandExplicitlyNames(const QStringList& projectTokens, const QStringList& messageTokens)
{
    const qsizetype n = projectTokens.size();
    const qsizetype a = messageTokens.size();
    // Without this, a project with no words would match after an "under" that ends the message.
    if (n < 1 || a < n)
        return false;
    const auto at = [&messageTokens](qsizetype i) -> QStringView {
        return messageTokens.at(i);
    };

    // A name at the very start has nothing to frame it, so c begins at 1.
    for (qsizetype c = 1; c <= a - n; ++c) {
        bool equal = true;
        for (qsizetype k = 0; k < n && equal; ++k)
            equal = messageTokens.at(c + k) == projectTokens.at(k);
        if (!equal)
            continue;

        // The first word after the name. In "bill 50 against the web site for design" the name
        // "web site" sits at c = 4, so end is 6 and "for" lets it pass; "against the web site
        // redesign" fails, as the name may go on.
        qsizetype end = c + n;
        const QStringView before = at(c - 1);
        bool framed = before == u"against" || before == u"project" || before == u"under";
        if (!framed && c >= 2 && before == u"the") {
            const QStringView twoBefore = at(c - 2);
            if (twoBefore == u"against" || twoBefore == u"under") {
                framed = true;
            } else if (twoBefore == u"for" && end < a && at(end) == u"project") {
                // "for the X project": the word "project" belongs to the phrase.
                framed = true;
                // With "for the acme project due friday", end moves from 3 to 4, so "due" is
                // tested instead of "project", which is no trailing word.
                ++end;
            }
        }
        if (!framed)
            continue;
        if (end == a || trailingClauseWords().contains(messageTokens.at(end)))
            return true;
    }
    return false;
}

std::optional<QString> explicitlyNamedSavedProject(const QString& message,
                                                   const QStringList& savedProjectNames)
{
    const QStringList messageTokens = evidenceTokens(message);
    if (messageTokens.isEmpty())
        return std::nullopt;

    QList<Candidate> candidates;
    QHash<QString, int> namesPerKey;
    for (const QString& saved : savedProjectNames) {
        const QString name = TextFolding::trimWhitespaceAndNewlines(saved);
        const QStringList tokens = evidenceTokens(name);
        if (tokens.isEmpty())
            continue;
        Candidate candidate{tokens.join(u' '), name, tokens};
        // Counted over the full list before matching starts, so the first of two twins is barred
        // as well as the second.
        ++namesPerKey[candidate.key];
        candidates.append(std::move(candidate));
    }

    std::optional<QString> found;
    for (const Candidate& candidate : candidates) {
        // Names that share their words cannot be told apart by any message.
        if (namesPerKey.value(candidate.key) > 1)
            continue;
        if (!commandExplicitlyNames(candidate.tokens, messageTokens))
            continue;
        // Two names fit, as in "under acme for project beta", and choosing one would be a guess.
        if (found)
            return std::nullopt;
        found = candidate.name;
    }
    return found;
}

QList<qsizetype> namedSavedProjects(const QString& message, const QStringList& savedProjectNames)
{
    const QStringList messageTokens = evidenceTokens(message);
    QList<qsizetype> framed;
    if (messageTokens.isEmpty())
        return framed;
    for (qsizetype i = 0; i < savedProjectNames.size(); ++i) {
        if (commandExplicitlyNames(evidenceTokens(savedProjectNames.at(i)), messageTokens))
            framed.append(i);
    }
    if (framed.size() < 2)
        return framed;
    // "under the cafe" means "Cafe" beside "Café", as the rule of names reads it.
    const QString said = WrenNameForm::of(message);
    QList<qsizetype> asWritten;
    for (const qsizetype i : std::as_const(framed)) {
        if (WrenNameForm::containsWords(said, WrenNameForm::of(savedProjectNames.at(i))))
            asWritten.append(i);
    }
    // When no framed name stands as written, spelling settles nothing and the whole tie is
    // returned.
    return asWritten.isEmpty() ? framed : asWritten;
}

} // namespace MacWrenProjectGrounding
