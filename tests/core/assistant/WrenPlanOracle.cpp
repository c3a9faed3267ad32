/*
 * Works out which record, if any, the text of an action means, and whether it was named exactly.
 * meant() finds the kind of record the action targets, splits the plan's records of that kind into
 * live and deleted ones and asks meantAmong() about each group; that hands the text to byName()
 * or, for invoices, to invoice(). Names are compared in a normal form, and newRule picks between
 * two sets of rules, so it has to be passed on through every step. No record is changed.
 */
#include "WrenPlanOracle.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using WrenService::WrenAction;

namespace WrenPlanOracle {

namespace {

// Makes "Draft [v2]" and "Draft (v2)" equal, and likewise "Pay A|B" and "Pay A/B".
QString inert(QString text)
{
    return text.replace(u'[', u'(').replace(u']', u')').replace(u'|', u'/');
}

// Case folded, composed, format characters dropped, white space runs as one space, trimmed.
QString folded(const QString& text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    QString out;
    bool gap = false;
    // Goes by code points and not QChars, so a character stored as a surrogate pair is judged
    // whole.
    for (const char32_t c : composed.toUcs4()) {
        // Skipped without touching gap, so a zero-width space between two blanks does not split
        // the run.
        if (QChar::category(c) == QChar::Other_Format)
            continue;
        if (QChar::isSpace(c)) {
            // Blanks are only noted here and written before the next kept character, so leading
            // and trailing ones vanish: "  Pay   VAT " gives "pay vat".
            gap = !out.isEmpty();
            continue;
        }
        if (gap)
            out += u' ';
        gap = false;
        out += QString::fromUcs4(&c, 1);
    }
    // Composed again because dropping a format character can bring a letter and its accent
    // together.
    return out.normalized(QString::NormalizationForm_C);
}

// Splits letters from their accents, drops the accents and composes the rest: "café" gives "cafe".
QString withoutMarks(const QString& formed)
{
    QString out;
    for (const char32_t c : formed.normalized(QString::NormalizationForm_D).toUcs4()) {
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            out += QString::fromUcs4(&c, 1);
    }
    return out.normalized(QString::NormalizationForm_C);
}

// Marks count, so a word does not end between a letter and its combining accent.
bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

} // namespace

QString form(const QString& text)
{
    return folded(inert(text));
}

// Both arguments must already be in the same form, as the search itself is exact. "art" is not
// held by "party plan", because a p stands before it, but "tech" is held by "inv-tech".
bool holdsWords(const QString& name, const QString& text)
{
    // An empty text would be found in every name.
    if (text.isEmpty())
        return false;
    // Goes on after a place that fails, since a later one may be a whole word, as for "art" in
    // "party art".
    for (qsizetype at = name.indexOf(text); at >= 0; at = name.indexOf(text, at + 1)) {
        const qsizetype end = at + text.size();
        // An edge fails only where word characters meet on both sides of it, so "#9" is held by
        // "studio#9".
        const bool startsWord = at == 0 || !wordChar(name.at(at - 1)) || !wordChar(text.front());
        const bool endsWord =
            end == name.size() || !wordChar(name.at(end)) || !wordChar(text.back());
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

namespace {

using Kind = Record::Kind;

// The old form knew no inert forms.
QString oldForm(const QString& text)
{
    return folded(text);
}

Meaning of(const QList<const Record*>& matches)
{
    if (matches.isEmpty())
        return {};
    // Several matches carry no id, so no caller can take the first one as the answer.
    if (matches.size() > 1)
        return {Meaning::Found::several, {}};
    return {Meaning::Found::one, matches.first()->id};
}

// The text's key: a text in quotes is the name inside them unless a record is called so.
QString keyOf(const QString& text, const QList<const Record*>& records, bool newRule)
{
    const QString key = newRule ? form(text) : oldForm(text);
    // Asks for two characters, so that a lone quotation mark is not taken for a pair.
    if (key.size() >= 2 && key.front() == u'"' && key.back() == u'"') {
        for (const Record* r : records) {
            if ((newRule ? form(r->name) : oldForm(r->name)) == key)
                return key;
        }
        // Blanks just inside the quotes survived the folding and go here. A pair with nothing in
        // it gives an empty key, for which byName() finds nothing.
        return key.mid(1, key.size() - 2).trimmed();
    }
    return key;
}

// Steps: equal forms in all; else (new rule) equal without marks in all; else containment in
// the narrowed records, unless only equal names count.
Meaning byName(const QString& text, const QList<const Record*>& all,
               const QList<const Record*>& narrowed, bool newRule, bool equalOnly = false)
{
    const QString key = keyOf(text, all, newRule);
    // Under the old rule an empty key would be contained in every name.
    if (key.isEmpty())
        return {};
    const auto nameForm = [newRule](const Record* r) {
        return newRule ? form(r->name) : oldForm(r->name);
    };
    QList<const Record*> equal;
    // Searches all and not narrowed: a completed task with exactly this name is found for
    // CompleteTask, even beside an open task that only contains the text.
    for (const Record* r : all) {
        if (nameForm(r) == key)
            equal.append(r);
    }
    // Says how the text matched, not that it met one record: several equal names are exact too.
    const auto exactly = [](Meaning m) {
        m.exact = true;
        return m;
    };
    if (!equal.isEmpty())
        return exactly(of(equal));
    // Reached only if no name is equal with its accents, so with Cafe Nord and Café Nord both
    // present "cafe nord" means the first alone.
    if (newRule) {
        const QString bare = withoutMarks(key);
        for (const Record* r : all) {
            if (withoutMarks(nameForm(r)) == bare)
                equal.append(r);
        }
        if (!equal.isEmpty())
            return exactly(of(equal));
    }
    if (equalOnly)
        return {};
    // Digits alone are a number, and a number is a whole name or nothing: "9" is not part of
    // "Studio #9".
    static const QRegularExpression digitsOnly(u"^[0-9]+$"_s);
    if (newRule && digitsOnly.match(key).hasMatch())
        return {};
    QList<const Record*> holding;
    // The old rule takes any part of a name, so "art" finds "Party plan"; the new one needs whole
    // words.
    for (const Record* r : narrowed) {
        const QString name = nameForm(r);
        if (newRule ? holdsWords(name, key) : name.contains(key))
            holding.append(r);
    }
    return of(holding);
}

// "#", "invoice", "INV-", "INV" and "no." and blanks in any order, then digits only.
std::optional<std::optional<qint64>> spelledNumber(const QString& text)
{
    static const QRegularExpression spelled(uR"(^(?:\s|#|invoice|inv-|inv|no\.)*(\d+)$)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = spelled.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = m.captured(1).toLongLong(&ok);
    // The outer optional says whether the text spells a number, the inner one whether it fits in
    // qint64. "INV-003" gives 3, "12#" gives no outer value, and a number too large gives an empty
    // inner one.
    return ok ? std::optional<qint64>(value) : std::optional<qint64>();
}

Meaning invoice(const QString& text, const QList<const Record*>& invoices, bool newRule)
{
    // A spelled number is settled here and never tried as a name. Two invoices with the same
    // number give several, and a number too large matches none.
    if (const auto number = spelledNumber(text)) {
        QList<const Record*> found;
        for (const Record* r : invoices) {
            if (*number && r->number == **number)
                found.append(r);
        }
        Meaning m = of(found);
        // Set even if nothing was found, which is why meant() tests found as well.
        m.exact = true;
        return m;
    }
    // Number and name must both agree, so "INV-12 (Acme Studio)" does not pick an invoice 12 under
    // another name. The name part is greedy and may hold parentheses of its own.
    static const QRegularExpression label(uR"(^\s*INV-(\d+) \((.*)\)\s*$)"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = label.match(text); m.hasMatch()) {
        QList<const Record*> found;
        for (const Record* r : invoices) {
            if (r->number == m.captured(1).toLongLong()
                && (newRule ? form(r->name) : oldForm(r->name))
                       == (newRule ? form(m.captured(2)) : oldForm(m.captured(2))))
                found.append(r);
        }
        // With no such pair, the whole text is still tried as a name below.
        if (!found.isEmpty()) {
            Meaning byLabel = of(found);
            byLabel.exact = true;
            return byLabel;
        }
    }
    return byName(text, invoices, invoices, newRule);
}

} // namespace

// Keep in step with meantAmong(): a kind listed here without a branch there finds nothing. For
// kinds that reach the default, meant() answers none without looking at the plan.
std::optional<Kind> targetKind(const WrenAction& action)
{
    using K = WrenAction::Kind;
    switch (action.kind()) {
    case K::completeTask:
    case K::uncompleteTask:
    case K::updateTask:
    case K::deleteTask:
    case K::linkTaskToClient:
        return Kind::task;
    case K::updateDocument:
    case K::deleteDocument:
        return Kind::document;
    case K::markInvoicePaid:
    case K::markInvoiceSent:
    case K::updateInvoice:
    case K::deleteInvoice:
        return Kind::invoice;
    case K::updateClient:
    case K::deleteClient:
        return Kind::client;
    case K::updateProject:
    case K::deleteProject:
        return Kind::project;
    default:
        return std::nullopt;
    }
}

namespace {

Meaning meantAmong(const WrenAction& action, const QList<const Record*>& all, bool newRule);

} // namespace

Meaning meant(const WrenAction& action, const QList<Record>& plan, bool newRule)
{
    const std::optional<Kind> kind = targetKind(action);
    if (!kind)
        return {};
    QList<const Record*> live;
    QList<const Record*> gone;
    for (const Record& r : plan) {
        if (r.kind == *kind)
            (r.deletedHere ? gone : live).append(&r);
    }
    // The live records first; a deleted one only when it is named more closely, or alone.
    const Meaning now = meantAmong(action, live, newRule);
    // An exact live match settles it, even when it is several records.
    if (now.exact && now.found != Meaning::Found::none)
        return now;
    const Meaning then = meantAmong(action, gone, newRule);
    if (then.found == Meaning::Found::none)
        return now;
    // With "Pay VAT" deleted and "Pay VAT Q2" live, "pay vat" means the deleted one, whose name is
    // equal and not just longer. If both are merely contained, the live result stands.
    if ((then.exact && !(now.exact && now.found != Meaning::Found::none))
        || now.found == Meaning::Found::none)
        return then;
    return now;
}

namespace {

Meaning meantAmong(const WrenAction& action, const QList<const Record*>& all, bool newRule)
{
    // This list limits only the containment step of byName(); equal names are still sought in all.
    const auto tasksIn = [&all](bool completed) {
        QList<const Record*> out;
        for (const Record* r : all) {
            if (r->completed == completed)
                out.append(r);
        }
        return out;
    };
    using A = WrenAction;
    // For completing and updating, part of a name counts among open tasks only, and for
    // UncompleteTask among completed ones; deleting and linking search both.
    if (const auto* a = action.as<A::CompleteTask>())
        return byName(a->titleFragment, all, tasksIn(false), newRule);
    if (const auto* a = action.as<A::UpdateTask>())
        return byName(a->titleFragment, all, tasksIn(false), newRule);
    if (const auto* a = action.as<A::UncompleteTask>())
        return byName(a->titleFragment, all, tasksIn(true), newRule);
    if (const auto* a = action.as<A::DeleteTask>())
        return byName(a->titleFragment, all, all, newRule);
    if (const auto* a = action.as<A::LinkTaskToClient>())
        return byName(a->taskTitleFragment, all, all, newRule);
    if (const auto* a = action.as<A::UpdateDocument>())
        return byName(a->titleFragment, all, all, newRule);
    if (const auto* a = action.as<A::DeleteDocument>())
        return byName(a->titleFragment, all, all, newRule);
    if (const auto* a = action.as<A::UpdateClient>())
        return byName(a->nameOrId, all, all, newRule);
    if (const auto* a = action.as<A::DeleteClient>())
        return byName(a->name, all, all, newRule);
    if (const auto* a = action.as<A::DeleteProject>())
        return byName(a->name, all, all, newRule);
    // A rename takes the project named exactly.
    if (const auto* a = action.as<A::UpdateProject>())
        return byName(a->oldName, all, all, newRule, true);
    // The four invoice actions share one lookup, which tries number, then label, then name.
    if (const auto* a = action.as<A::MarkInvoicePaid>())
        return invoice(a->identifier, all, newRule);
    if (const auto* a = action.as<A::MarkInvoiceSent>())
        return invoice(a->identifier, all, newRule);
    if (const auto* a = action.as<A::UpdateInvoice>())
        return invoice(a->identifier, all, newRule);
    if (const auto* a = action.as<A::DeleteInvoice>())
        return invoice(a->identifier, all, newRule);
    return {};
}

} // namespace

} // namespace WrenPlanOracle
