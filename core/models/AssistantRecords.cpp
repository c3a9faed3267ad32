/*
 * Words the sentence the chat shows for a created record, codes that record as JSON, and makes and
 * trims chat messages. confirmation() chooses its text by kind and leans on the file's helpers for
 * the amount, the document word and the closing full stop. Decoding and encoding an artifact share
 * one field list, so both use the same keys.
 */
#include "models/AssistantRecords.h"

#include "models/Clock.h"
#include "models/JsonFields.h"
#include "models/NumberFormat.h"
#include "models/Uuid.h"

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

constexpr QStringView dash = u" \u2014 ";

QString invoiceAmountText(double amount, const QLocale& locale)
{
    // 1200.0 counts as whole and passes 0 as the first digit count, while 12.5 passes 2. A NaN or
    // infinite amount is not whole either.
    const bool whole = std::isfinite(amount) && std::trunc(amount) == amount;
    const QString text = NumberFormat::formatDecimal(amount, locale, whole ? 0 : 2, 2, true);
    if (!text.isEmpty())
        return text;
    return QString::asprintf("%.2f", amount);
}

QString documentTypeWord(const std::optional<QString>& documentType)
{
    // The test ignores case, so "Proposal" gives "proposal". A missing or unlisted type falls back
    // to the general word.
    if (documentType) {
        const QString lower = documentType->toLower();
        if (lower == u"brief" || lower == u"proposal" || lower == u"contract")
            return lower;
    }
    return u"document"_s;
}

// A name that ends its own sentence ("Marlow Bakery Co.") takes no second full stop.
QString sentenceEnd(const QString& name)
{
    return name.endsWith(u'.') || name.endsWith(u'\u2026') ? QString() : u"."_s;
}

} // namespace

QString WrenMessageArtifact::confirmation(const QString& currencySymbol,
                                          const QLocale& locale) const
{
    if (kind == Kind::task) {
        // The fallback stands in for a missing title; a title that is present but empty is used as
        // it is.
        const QString name = title.value_or(u"Untitled task"_s);
        return u"Task ready"_s + dash + name + sentenceEnd(name)
               + u" Open it to review the details.";
    }
    if (kind == Kind::document) {
        const QString name = title.value_or(u"Untitled"_s);
        return u"Draft "_s + documentTypeWord(documentType) + u" ready" + dash + name
               + sentenceEnd(name) + u" Open it to add the details you want.";
    }
    return u"Draft ready"_s + dash + currencySymbol + invoiceAmountText(amount, locale) + u" for "
           + clientName + sentenceEnd(clientName)
           + u" Review it before you download or mark it as sent.";
}

constexpr JsonFields::List wrenMessageArtifactFields{
    field(u"kind", &WrenMessageArtifact::kind),
    field(u"id", &WrenMessageArtifact::id),
    field(u"clientName", &WrenMessageArtifact::clientName),
    field(u"amount", &WrenMessageArtifact::amount),
    field(u"description", &WrenMessageArtifact::description),
    field(u"title", &WrenMessageArtifact::title),
    field(u"documentType", &WrenMessageArtifact::documentType),
};

WrenMessageArtifact WrenMessageArtifact::decode(JsonReader& in)
{
    return JsonFields::decode<wrenMessageArtifactFields>(in);
}

void WrenMessageArtifact::encode(JsonWriter& out) const
{
    JsonFields::encode<wrenMessageArtifactFields>(out, *this);
}

QString ChatMessage::withoutAccount() const
{
    // endsWith() also accepts an empty account, so without the first test the loop below would
    // strip trailing white space from a message that has no account.
    if (account.isEmpty() || !content.endsWith(account))
        return content;
    QString words = content.chopped(account.size());
    // Drops the gap that set the account apart: "Done.\n\nAdded 1 task" with the account "Added 1
    // task" gives "Done.".
    while (!words.isEmpty() && words.back().isSpace())
        words.chop(1);
    return words;
}

ChatMessage ChatMessage::make(const QString& content, bool isUser, const Clock& clock,
                              std::optional<WrenMessageArtifact> artifact,
                              std::optional<QByteArray> imageData,
                              std::optional<QString> attachmentName)
{
    // The values follow the order of the members, not of the parameters: the artifact comes after
    // the image and the attachment name. A new message has no suggestion and an empty account, so
    // a caller sets those afterwards.
    return ChatMessage{Uuid::random(),
                       content,
                       isUser,
                       clock.now(),
                       std::move(imageData),
                       std::move(attachmentName),
                       std::move(artifact),
                       std::nullopt,
                       QString()};
}
