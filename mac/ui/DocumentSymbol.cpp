/*
 * Maps each document type to the name of the symbol that stands for it, as a plain lookup with no
 * state.
 */
#include "ui/DocumentSymbol.h"

using namespace Qt::StringLiterals;

namespace DocumentSymbol {

QString of(StudioDocument::DocumentType type)
{
    using T = StudioDocument::DocumentType;
    switch (type) {
    case T::brief:
        return u"doc.text"_s;
    case T::doc:
        return u"doc.plaintext"_s;
    case T::proposal:
        return u"doc.badge.plus"_s;
    case T::quote:
        return u"dollarsign.square"_s;
    case T::contract:
        return u"signature"_s;
    case T::sessionNotes:
        return u"list.bullet.clipboard"_s;
    case T::clientBrief:
        return u"person.text.rectangle"_s;
    case T::invoiceCover:
        return u"envelope.open"_s;
    case T::internalNote:
        return u"note.text"_s;
    }
    // Reached only by a value that matches no case above; it gets the same symbol as brief.
    return u"doc.text"_s;
}

} // namespace DocumentSymbol
