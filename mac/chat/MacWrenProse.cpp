#include "chat/MacWrenProse.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace MacWrenProse {

namespace {

// Lower case, one kind of apostrophe and dash.
QString plain(const QString& text)
{
    QString out = text.toLower();
    out.replace(u'\u2019', u'\'').replace(u'\u2018', u'\'').replace(u'\u2014', u'-');
    out.replace(u'\u2013', u'-');
    return out;
}

// Words that tell of a change, as stems ("delet" for delete, deleted, deleting).
constexpr QStringView verbStems =
    u"delet|remov|mark|complet|finish|updat|chang|renam|mov|reschedul|add|creat|made|mak|set|"
    u"sent|send|link|schedul|cancel|draft|logg|log|record|sav|reopen|clos|archiv|paid|pay|edit|"
    u"adjust|amend|bump|push|book|put|assign|wrot|writ|generat|prepar|tick|clear|replac|correct|"
    u"fix|modif|attach|connect|issu|invoic|bill|tidi|tidy|sort|rais|lower|increas|reduc|shift";

// Past forms that open a report ("Added for Friday."); not those a list opens with ("Paid
// invoices: ...").
constexpr QStringView openers =
    u"deleted|removed|marked|completed|finished|updated|changed|renamed|moved|rescheduled|added|"
    u"created|made|linked|scheduled|cancell?ed|drafted|logged|recorded|saved|reopened|archived|"
    u"edited|adjusted|amended|bumped|pushed|booked|assigned|generated|prepared|ticked|cleared|"
    u"replaced|corrected|fixed|modified|attached|connected|issued|invoiced|billed|tidied|sorted|"
    u"raised|lowered|increased|reduced|shifted";

// The openers and more, which tell of a change after "has" or "is" ("is now paid").
constexpr QStringView moreParticiples =
    u"set|sent|closed|paid|put|written|done|ready|gone|taken care of|handled|noted down|in place|"
    u"on (?:it|the list)";

const QRegularExpression& firstPerson()
{
    static const QRegularExpression re(
        uR"((?:\b(?:i|we)(?:'ve|'ll|'m|'re)?|\blet me|\blet's)(?:\s+(?:have|has|had|will|shall|am|are|just|now|also|already|then|gone|went|going|gonna|to|ahead|and|successfully|quickly|finally|all|both|go|get|got|re-?))*\s+(?:)"_s
        + verbStems.toString() + uR"()\w*)"_s);
    return re;
}

// "has been moved", "is now marked"; "is already done" tells of no change.
const QRegularExpression& passive()
{
    static const QRegularExpression re(
        uR"(\b(?:has|have|had|is|are|'s|'re|got|get|gets|will be)\s+(?:(?:now|just|also|all|been|successfully|officially|both)\s+)*(?:)"_s
        + openers.toString() + u'|' + moreParticiples.toString() + uR"()\b)"_s);
    return re;
}

const QRegularExpression& nowFigure()
{
    static const QRegularExpression re(
        uR"(\b(?:is|are|'s|'re)\s+now\b|\bnow\s+(?:totals?|reads?|shows?|says?|has|have|due|costs?|comes? to|stands? at|sits? at|at|on|for|set|marked|called|named|titled|open|closed|complete|done|paid))"_s);
    return re;
}

const QRegularExpression& opening()
{
    static const QRegularExpression re(
        uR"(^(?:(?:ok(?:ay)?|sure|great|right|alright|all right|perfect|no problem|done|yes|yep|and|also|then)[\s,!:-]+)*(?:)"_s
        + openers.toString() + uR"()\b)"_s);
    return re;
}

const QRegularExpression& doneWords()
{
    static const QRegularExpression re(
        uR"(^(?:(?:ok(?:ay)?|sure|great|right|alright|perfect|and)[\s,!:-]+)*(?:all )?(?:done|set|sorted|finished|complete|gone|handled|ready|there you (?:go|are)|here you (?:go|are)|consider it done|that's (?:done|sorted|handled)|it's (?:done|sorted)|you're all set|you are all set|job done)\b)"_s);
    return re;
}

// "Your invoice is ready", "it's done"; not "mark a task done", which asks.
const QRegularExpression& readyWords()
{
    static const QRegularExpression re(
        uR"(\b(?:task|draft|invoice|document|doc|proposal|brief|contract|client|project|it|that|everything|all)\s*(?:\s+is|\s+are|'s|'re)\s+(?:now\s+|all\s+)?(?:ready|done|sorted|gone|complete)\b)"_s);
    return re;
}

// A report's opening word in capitals where no full stop came before it ("… for you Marked it
// as done.").
bool capitalOpener(const QString& text)
{
    static const QStringList words = [] {
        QStringList out = openers.toString().split(u'|');
        out << u"cancelled"_s << u"canceled"_s << u"done"_s << u"gone"_s;
        return out;
    }();
    // Also where two pieces ran together with no space ("for youMarked").
    static const QRegularExpression capital(uR"((?<!\p{Lu})\p{Lu}\p{Ll}+\b)"_s);
    for (QRegularExpressionMatchIterator it = capital.globalMatch(text); it.hasNext();) {
        if (words.contains(it.next().captured(0).toLower()))
            return true;
    }
    return false;
}

} // namespace

bool claimsChange(const QString& text)
{
    if (capitalOpener(text))
        return true;
    const QString all = plain(text);
    if (all.contains(u'\u2705') || all.contains(u'\u2714') || all.contains(u'\u2713')
        || all.contains(u'\u2611'))
        return true;
    // Sentence by sentence: a question asks, it claims nothing.
    static const QRegularExpression ends(uR"((?<=[.!?\n;"()])\s*)"_s);
    static const QRegularExpression lead(uR"(^[^\p{L}\p{N}']+)"_s);
    for (const QString& piece : all.split(ends, Qt::SkipEmptyParts)) {
        const QString sentence = piece.simplified().remove(lead);
        if (sentence.isEmpty() || sentence.endsWith(u'?'))
            continue;
        if (firstPerson().match(sentence).hasMatch() || passive().match(sentence).hasMatch()
            || nowFigure().match(sentence).hasMatch() || opening().match(sentence).hasMatch()
            || doneWords().match(sentence).hasMatch() || readyWords().match(sentence).hasMatch())
            return true;
    }
    return false;
}

bool holdsFigure(const QString& text)
{
    static const QRegularExpression re(
        uR"([£$€¥]\s*\d|\d\s*(?:gbp|usd|eur|pounds?|quid|euros?|dollars?)\b)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

bool holdsTagText(const QString& text)
{
    static const QRegularExpression re(uR"(\[\s*/?\s*[A-Za-z]+(?:\s*_\s*[A-Za-z]+)+\s*(?::|\]))"_s);
    return re.match(text).hasMatch();
}

} // namespace MacWrenProse
