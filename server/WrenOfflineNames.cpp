/*
 * Brings names and invoice numbers written in different ways to one form, so that a plain
 * comparison can match them. The two invoice readers start from the result of form(), which is why
 * they look for lower-case prefixes and single spaces only. A label is cut at its bracket, and its
 * front part is read just as a bare number is.
 */
#include "WrenOfflineNames.h"

#include <QChar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace WrenOfflineNames {

namespace {

bool isWhite(char32_t c)
{
    if (c == U'\t' || (c >= U'\n' && c <= U'\r') || c == 0x85)
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

} // namespace

QString form(QStringView name)
{
    QString out;
    out.reserve(name.size());
    bool space = false;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype start = i;
        char32_t c = name[i++].unicode();
        if (QChar::isHighSurrogate(c) && i < name.size() && name[i].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), name[i++].unicode());
        if (QChar::category(c) == QChar::Other_Format)
            continue;
        if (isWhite(c)) {
            // A blank is only noted here and written before the next kept character, so runs
            // collapse and neither end gets one.
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += name.mid(start, i - start);
    }
    // Case folding can leave a text decomposed, so it is composed again afterwards.
    return out.normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

Number invoiceNumber(QStringView text)
{
    const QString key = form(text);
    QStringView rest = key;
    while (true) {
        if (rest.startsWith(u'#') || rest.startsWith(u' '))
            rest = rest.mid(1);
        else if (rest.startsWith(u"inv-"))
            rest = rest.mid(4);
        else if (rest.startsWith(u"no."))
            rest = rest.mid(3);
        else
            break;
    }
    Number number;
    if (rest.isEmpty()
        || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return number;
    number.spelled = true;
    // Zeros go before the length is judged: "0012" becomes "12", and "000" keeps one "0".
    while (rest.size() > 1 && rest.front() == u'0')
        rest = rest.mid(1);
    // Eighteen digits fit a qint64; a longer number stays spelled but has no value.
    if (rest.size() <= 18)
        number.value = rest.toLongLong();
    return number;
}

std::optional<Label> invoiceLabel(QStringView text)
{
    const QString key = form(text);
    const qsizetype open = key.indexOf(u" ("_s);
    if (open < 0 || !key.endsWith(u')'))
        return std::nullopt;
    const Number number = invoiceNumber(QStringView(key).left(open));
    if (!number.spelled)
        return std::nullopt;
    // "inv-112 (bolt ltd)" has 18 characters with " (" at 7, so 8 are taken from 9: "bolt ltd".
    return Label{number, key.sliced(open + 2, key.size() - open - 3)};
}

} // namespace WrenOfflineNames
