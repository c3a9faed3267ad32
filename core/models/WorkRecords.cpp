#include "WorkRecords.h"

#include "JsonCoding.h"

Client Client::decode(JsonReader& in)
{
    Client c;
    c.id = in.uuid(u"id");
    c.name = in.string(u"name");
    c.contactName = in.string(u"contactName");
    c.email = in.string(u"email");
    c.address = in.string(u"address");
    c.website = in.string(u"website");
    c.notes = in.string(u"notes");
    c.updatedAt = in.optionalDate(u"updatedAt");
    return c;
}

void Client::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"name", name);
    out.setString(u"contactName", contactName);
    out.setString(u"email", email);
    out.setString(u"address", address);
    out.setString(u"website", website);
    out.setString(u"notes", notes);
    out.setDate(u"updatedAt", updatedAt);
}
