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

// The text as the checks read it: compatibility forms folded (full-width letters and brackets
// become plain ones), format characters (zero-width spaces and joiners, soft hyphens) dropped,
// and every other kind of square or angle bracket read as "[" and "]", so a near-tag reads as a
// tag.
QString readable(const QString& text)
{
    const QList<uint> points = text.normalized(QString::NormalizationForm_KC).toUcs4();
    QList<uint> out;
    out.reserve(points.size());
    for (const uint point : points) {
        const auto c = char32_t(point);
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Format)
            continue;
        if (category == QChar::Punctuation_Open && c != U'(' && c != U'{')
            out.append(U'[');
        else if (category == QChar::Punctuation_Close && c != U')' && c != U'}')
            out.append(U']');
        else
            out.append(point);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

// readable() in lower case with one kind of apostrophe.
QString folded(const QString& text)
{
    return plain(readable(text).toCaseFolded());
}

// A word of change in any form: a verb with any ending (delete, deletes, deleted, deleting,
// deletion), the irregular past forms, and the verbs that tell of a change only in the past.
const QRegularExpression& changeWords()
{
    static const QRegularExpression re(
        uR"(\b(?:(?:delet|remov|mark|complet|finish|updat|chang|renam|mov|reschedul|schedul|postpon|add|creat|mak|sav|cancel|clos|reopen|archiv|restor|edit|adjust|amend|bump|push|assign|generat|prepar|tick|replac|correct|fix|modif|attach|connect|rais|lower|increas|reduc|shift|set|send|pay|put|eras|drop|trash|wip|purg|undo|duplicat|cop|submit|revers|refund|void|merg|resolv|settl|extend|delay|cross|writ|reset|tidi|tidy|convert|split)(?:[bdfgklmnprtz]?(?:ed|ing|er|ers|ation|ations)|e|es|s|d|ion|ions|al|als|ment|ments|ure|ures|ied|ies|y|ying|ication|ications|ition|itions)?|(?:draft|record|book|bill|list|total|sort|link|log|clear|tag|label|enter|insert|upload|unlink|handl|scrapp|ditch|nuk|kill|bin|not|fil|pric|issu|invoic|charg|titl|ax)(?:[bdgklnprt]?(?:ed|ing)|d)|made|sent|paid|done|do|did|does|doing|gone|wrote|written|took|taken|got rid|cut|struck|kept|undid|undone|redone|redid|remade|resent|repaid|overpaid|prepaid|rewrote|rewritten)\b)"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A record's kind, in any number.
const QRegularExpression& recordKinds()
{
    static const QRegularExpression re(
        uR"(\b(?:tasks?|to-?dos?|reminders?|invoices?|inv|bills?|clients?|customers?|projects?|documents?|docs?|briefs?|proposals?|contracts?|drafts?|notes?|records?|entr(?:y|ies)|items?|lines?|amounts?|totals?|deadlines?|payments?|files?|emails?|events?|meetings?|appointments?|expenses?|receipts?|logs?|jobs?)\b)"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Words in one form for a search of whole words: folded, every other character a blank.
QString wordForm(const QString& text)
{
    QString out = folded(text);
    for (QChar& c : out) {
        if (!c.isLetterOrNumber() && !c.isMark() && !c.isSurrogate())
            c = u' ';
    }
    return u' ' + out.simplified() + u' ';
}

bool holdsKnownName(const QString& foldedText, const Known& known)
{
    const QString words = wordForm(foldedText);
    for (const QString& name : known.names) {
        const QString form = wordForm(name);
        if (form.size() > 2 && words.contains(form))
            return true;
    }
    return false;
}

bool holdsInvoiceNumber(const QString& foldedText, const Known& known)
{
    static const QRegularExpression digits(uR"(\d+)"_s);
    for (QRegularExpressionMatchIterator it = digits.globalMatch(foldedText); it.hasNext();) {
        bool ok = false;
        const qint64 value = it.next().captured(0).toLongLong(&ok);
        if (ok && known.invoiceNumbers.contains(value))
            return true;
    }
    return false;
}

// A word in capitals after a sentence's first, not "I", a month or a day: a name the app may not
// know ("Deleted the one for Bob").
bool holdsProperName(const QStringList& sentences)
{
    static const QRegularExpression capital(uR"((?<=\s)\p{Lu}[\p{L}\p{M}\p{N}]*)"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression common(
        uR"(^(?:I|I'm|I've|I'll|I'd|January|February|March|April|May|June|July|August|September|October|November|December|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)$)"_s);
    for (const QString& sentence : sentences) {
        QString text = sentence.simplified();
        text.replace(u'\u2019', u'\'');
        for (QRegularExpressionMatchIterator it = capital.globalMatch(text); it.hasNext();) {
            if (!common.match(it.next().captured(0)).hasMatch())
                return true;
        }
    }
    return false;
}

// A single plain question, opened by a word that asks ("Shall I delete it?"), holding no second
// clause that could tell of something done.
bool plainQuestion(const QString& sentence)
{
    static const QRegularExpression question(
        uR"(^(?:shall|should|would|do|does|did|can|could|may|might|want|which|what|when|where|who|how|is|are|will|have|has)\b[^,:;\x{2013}\x{2014}"\[\]()]*\?$)"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression lead(uR"(^[^\p{L}\p{N}]+)"_s);
    const QString text = plain(sentence.toCaseFolded()).simplified().remove(lead);
    return question.match(text).hasMatch();
}

// Whether words (wordForm) tell of a change. Every form of a verb of change counts but the bare
// one that asks, offers or instructs ("to delete it", "mark a task done"); the bare form counts
// too after a word that promises it ("I delete", "will delete", "going to delete").
bool tellsOfChange(const QString& words)
{
    static const QRegularExpression bare(
        uR"(^(?:delet|remov|mark|complet|finish|updat|chang|renam|mov|reschedul|schedul|postpon|add|creat|mak|sav|cancel|clos|reopen|archiv|restor|edit|adjust|amend|bump|push|assign|generat|prepar|tick|replac|correct|fix|modif|attach|connect|rais|lower|increas|reduc|shift|send|pay|eras|drop|trash|wip|purg|undo|duplicat|cop|submit|revers|refund|void|merg|resolv|settl|extend|delay|cross|writ|reset|tidi|tidy|convert|split|do)(?:e|y)?$)"_s);
    static const QRegularExpression promise(
        uR"(^(?:will|ll|shall|gonna|now|just|i|we|wren|me|s|then|also|already)$)"_s);
    static const QRegularExpression marked(uR"(^(?:done|paid|sent|complete|completed)$)"_s);
    static const QRegularExpression asks(
        uR"(^(?:to|as|can|could|t|please|should|would|may|might|must|or|and|you)$)"_s);
    const QStringList tokens = words.split(u' ', Qt::SkipEmptyParts);
    const QString joined = tokens.join(u' ');
    bool asking = false; // a bare "mark" that instructs: "done", "paid" after it complete it
    for (QRegularExpressionMatchIterator it = changeWords().globalMatch(joined); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString word = m.captured(0);
        const qsizetype before = QStringView(joined).left(m.capturedStart()).count(u' ');
        const QString previous = before > 0 ? tokens.value(before - 1) : QString();
        const QString earlier = before > 1 ? tokens.value(before - 2) : QString();
        if (bare.match(word).hasMatch()) {
            const bool promised =
                promise.match(previous).hasMatch()
                || (previous == u"to" && (earlier == u"going" || earlier == u"about"));
            // "Update of Call Bob complete.": the bare word ending a sentence tells, unless it
            // is what is asked or offered ("which one to delete").
            const bool last = before + 1 >= tokens.size();
            if (promised || (last && !asks.match(previous).hasMatch()))
                return true;
            asking = asking || word == u"mark";
            continue;
        }
        if (asking && marked.match(word).hasMatch())
            continue;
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
    // \s with Unicode properties takes in the no-break spaces; \p{Sc} every currency's sign.
    static const QRegularExpression re(
        uR"(\p{Sc}\s*\d|\d\s*\p{Sc}|\b(?:gbp|usd|eur|chf|cad|aud|jpy)\s*\d|\d\s*(?:gbp|usd|eur|chf|cad|aud|jpy|pounds?|quid|euros?|dollars?|pence|p)\b)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re.match(readable(text)).hasMatch();
}

bool holdsTagText(const QString& text)
{
    static const QRegularExpression re(uR"(\[\s*/?\s*[A-Za-z]+(?:\s*_\s*[A-Za-z]+)+\s*(?::|\]))"_s,
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re.match(readable(text)).hasMatch();
}

namespace {

// A word of change of any form but a bare "do" ("nothing to do"), which names no action.
bool namesChange(const QString& foldedText)
{
    for (QRegularExpressionMatchIterator it = changeWords().globalMatch(foldedText);
         it.hasNext();) {
        if (it.next().captured(0) != u"do")
            return true;
    }
    return false;
}

} // namespace

bool namesRecordOrAction(const QString& text, const Known& known)
{
    const QString all = folded(text);
    static const QRegularExpression number(uR"(\binv\s*-?\s*\d|#\s*\d)"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    return recordKinds().match(all).hasMatch() || number.match(all).hasMatch() || namesChange(all)
           || holdsTagText(text) || holdsKnownName(all, known) || holdsInvoiceNumber(all, known);
}

bool mayClaimChange(const QString& text, const Known& known)
{
    if (claimsChange(text))
        return true;
    static const QRegularExpression ends(uR"((?<=[.!?;\n])\s*)"_s,
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression quotes(uR"(["\x{201C}\x{201D}\x{201E}\x{00AB}\x{00BB}])"_s);
    static const QRegularExpression standsFor(
        uR"(\b(?:it|its|that|this|these|those|them|they|their|everything|both|each|one|ones|qqnameqq)\b|\d)"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    bool told = false;
    bool named = false;
    QStringList kept;
    for (const QString& sentence : readable(text).split(ends, Qt::SkipEmptyParts)) {
        if (plainQuestion(sentence))
            continue;
        kept.append(sentence);
        // A record's own name is no word of change ("Send deck"), but it names a record.
        QString words = wordForm(sentence);
        for (const QString& name : known.names) {
            const QString form = wordForm(name);
            if (form.size() > 2)
                words.replace(form, u" qqnameqq "_s);
        }
        told = told || tellsOfChange(words);
        named = named || recordKinds().match(words).hasMatch() || standsFor.match(words).hasMatch()
                || quotes.match(sentence).hasMatch();
    }
    return told && (named || holdsProperName(kept));
}

} // namespace MacWrenProse
