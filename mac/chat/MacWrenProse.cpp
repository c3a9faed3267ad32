#include "chat/MacWrenProse.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace MacWrenProse {

namespace {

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

// A sentence that asks: in the interrogative, opened by a word that asks, and ending in a
// question mark; or a request to say something, the form a question for the user also takes.
bool asks(const QString& sentence)
{
    static const QRegularExpression question(
        uR"(^(?:shall|should|would|do|does|did|can|could|may|might|want|which|what|when|where|who|whom|whose|why|how|is|are|was|were|will|have|has|had)\b[^:;\x{2013}\x{2014}"\[\]()]*\?$)"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression request(
        uR"(^(?:tell me|let me know)\b[^:;\x{2013}\x{2014}\[\]()]*[.?!]?$)"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    QString text = sentence.toCaseFolded().simplified();
    text.replace(u'\u2019', u'\'').replace(u'\u2018', u'\'');
    return question.match(text).hasMatch() || request.match(text).hasMatch();
}

} // namespace

bool holdsTagText(const QString& text)
{
    static const QRegularExpression re(uR"(\[\s*/?\s*[A-Za-z]+(?:\s*_\s*[A-Za-z]+)+\s*(?::|\]))"_s,
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re.match(readable(text)).hasMatch();
}

QString questions(const QString& text)
{
    // Sentence by sentence, as written; a line break ends one too.
    static const QRegularExpression ends(uR"((?<=[.!?])\s+|\s*\n\s*)"_s,
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList asked;
    for (const QString& piece : readable(text).split(ends, Qt::SkipEmptyParts)) {
        const QString sentence = piece.simplified();
        if (!sentence.isEmpty() && asks(sentence))
            asked.append(sentence);
    }
    return asked.join(u' ');
}

} // namespace MacWrenProse
