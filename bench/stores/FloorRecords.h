/*
 * Fills one flat struct per object of a parsed simdjson array, steered by a constexpr table in
 * each struct that pairs a JSON key with a pointer to member. build finds the table entry for each
 * key it meets and hands it to assign, which picks the conversion from whichever pointer that
 * entry has set. PlainOf leads from a model type to its struct, for callers templated on the
 * model. The parser behind the root element must stay alive, and not parse again, until build
 * returns; the finished records no longer depend on it.
 */
#pragma once

// The parse + build floor of a store load: the text parsed with simdjson, each object turned
// into a plain struct with every string as a QString and numbers and booleans as they are, and
// nothing else (no ids parsed, no dates, no checks). The keys are matched in the order they
// were written, falling back to a scan, as the cheapest reading that still looks at each key.
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QString>

#include <simdjson.h>

#include <array>
#include <string_view>
#include <vector>

namespace FloorRecords {

// One table row: a key and the member it fills. Exactly one of the three pointers is set, and
// assign relies on that, since it takes the flag branch whenever text and number are both null.
template <typename S>
struct Field
{
    std::string_view key;
    QString S::*text = nullptr;
    double S::*number = nullptr;
    bool S::*flag = nullptr;
};

// S is deduced from the member pointer, so naming a double or bool member here fails to compile
// instead of making a row of the wrong kind.
template <typename S>
constexpr Field<S> text(std::string_view key, QString S::*m)
{
    return {key, m, nullptr, nullptr};
}
template <typename S>
constexpr Field<S> number(std::string_view key, double S::*m)
{
    return {key, nullptr, m, nullptr};
}
template <typename S>
constexpr Field<S> flag(std::string_view key, bool S::*m)
{
    return {key, nullptr, nullptr, m};
}

struct PlainClient
{
    QString id, name, contactName, email, address, website, notes;
    double updatedAt = 0;
    // Row order is the key order build expects; another order still gives the same record, only
    // with more scanning. The length is written by hand: a larger number than there are rows would
    // leave trailing rows with no pointer set, which assign must not be given.
    static constexpr std::array<Field<PlainClient>, 8> fields{
        text("id", &PlainClient::id),
        text("name", &PlainClient::name),
        text("contactName", &PlainClient::contactName),
        text("email", &PlainClient::email),
        text("address", &PlainClient::address),
        text("website", &PlainClient::website),
        text("notes", &PlainClient::notes),
        number("updatedAt", &PlainClient::updatedAt),
    };
};

struct PlainTask
{
    QString id, title, description, clientId, clientName, project;
    // A key that is absent or null leaves its 0 here, so a task without completedAt reads the same
    // as one with completedAt 0.
    double dueDate = 0, dueTime = 0, completedAt = 0, updatedAt = 0;
    bool isCompleted = false, createdByWren = false;
    // The rows mix strings, numbers and flags as the keys are expected in the text, not as the
    // members are declared above.
    static constexpr std::array<Field<PlainTask>, 12> fields{
        text("id", &PlainTask::id),
        text("title", &PlainTask::title),
        text("description", &PlainTask::description),
        number("dueDate", &PlainTask::dueDate),
        number("dueTime", &PlainTask::dueTime),
        flag("isCompleted", &PlainTask::isCompleted),
        number("completedAt", &PlainTask::completedAt),
        text("clientId", &PlainTask::clientId),
        text("clientName", &PlainTask::clientName),
        text("project", &PlainTask::project),
        flag("createdByWren", &PlainTask::createdByWren),
        number("updatedAt", &PlainTask::updatedAt),
    };
};

struct PlainProject
{
    QString id, name;
    double updatedAt = 0;
    static constexpr std::array<Field<PlainProject>, 3> fields{
        text("id", &PlainProject::id),
        text("name", &PlainProject::name),
        number("updatedAt", &PlainProject::updatedAt),
    };
};

struct PlainEvent
{
    QString id, title, notes, clientId, clientName, project, recurrence;
    double date = 0, time = 0, createdAt = 0, updatedAt = 0;
    static constexpr std::array<Field<PlainEvent>, 11> fields{
        text("id", &PlainEvent::id),
        text("title", &PlainEvent::title),
        text("notes", &PlainEvent::notes),
        number("date", &PlainEvent::date),
        number("time", &PlainEvent::time),
        text("clientId", &PlainEvent::clientId),
        text("clientName", &PlainEvent::clientName),
        text("project", &PlainEvent::project),
        text("recurrence", &PlainEvent::recurrence),
        number("createdAt", &PlainEvent::createdAt),
        number("updatedAt", &PlainEvent::updatedAt),
    };
};

struct PlainEntry
{
    QString id, description, clientId, clientName, projectId, projectName, taskId, taskTitle;
    double duration = 0, date = 0, startTime = 0, endTime = 0, hourlyRate = 0, updatedAt = 0;
    bool isBillable = false, isRunning = false;
    // The longest table: a key out of turn is looked for from row 0, so updatedAt, in row 15, then
    // takes 16 comparisons.
    static constexpr std::array<Field<PlainEntry>, 16> fields{
        text("id", &PlainEntry::id),
        text("description", &PlainEntry::description),
        number("duration", &PlainEntry::duration),
        number("date", &PlainEntry::date),
        number("startTime", &PlainEntry::startTime),
        number("endTime", &PlainEntry::endTime),
        text("clientId", &PlainEntry::clientId),
        text("clientName", &PlainEntry::clientName),
        text("projectId", &PlainEntry::projectId),
        text("projectName", &PlainEntry::projectName),
        text("taskId", &PlainEntry::taskId),
        text("taskTitle", &PlainEntry::taskTitle),
        number("hourlyRate", &PlainEntry::hourlyRate),
        flag("isBillable", &PlainEntry::isBillable),
        flag("isRunning", &PlainEntry::isRunning),
        number("updatedAt", &PlainEntry::updatedAt),
    };
};

// Attachments are an array of records; the bench's documents have none, so they are left out.
struct PlainDocument
{
    QString id, title, content, preview, type, project, projectId, clientId, clientName, invoiceId,
        structuredData;
    double createdAt = 0, updatedAt = 0;
    bool createdByWren = false;
    static constexpr std::array<Field<PlainDocument>, 14> fields{
        text("id", &PlainDocument::id),
        text("title", &PlainDocument::title),
        text("content", &PlainDocument::content),
        text("preview", &PlainDocument::preview),
        number("createdAt", &PlainDocument::createdAt),
        number("updatedAt", &PlainDocument::updatedAt),
        text("type", &PlainDocument::type),
        text("project", &PlainDocument::project),
        text("projectId", &PlainDocument::projectId),
        text("clientId", &PlainDocument::clientId),
        text("clientName", &PlainDocument::clientName),
        text("invoiceId", &PlainDocument::invoiceId),
        flag("createdByWren", &PlainDocument::createdByWren),
        text("structuredData", &PlainDocument::structuredData),
    };
};

// Declared but not defined, so a model type without a specialisation below stops the build at
// PlainOf<T>::type. A new store type in the benchmark needs its struct and its mapping here.
template <typename T>
struct PlainOf;
template <>
struct PlainOf<Client>
{
    using type = PlainClient;
};
template <>
struct PlainOf<FreelanceTask>
{
    using type = PlainTask;
};
template <>
struct PlainOf<Project>
{
    using type = PlainProject;
};
template <>
struct PlainOf<CalendarEventItem>
{
    using type = PlainEvent;
};
template <>
struct PlainOf<TimeEntry>
{
    using type = PlainEntry;
};
template <>
struct PlainOf<StudioDocument>
{
    using type = PlainDocument;
};

template <typename S>
void assign(S& record, const Field<S>& field, simdjson::dom::element value)
{
    // A value of another type than the row asks for, null included, is passed over without an
    // error and the member keeps what it had.
    if (field.text) {
        std::string_view s;
        // fromUtf8 makes its own UTF-16 copy, so the record outlives the parser's string buffer.
        // The explicit size keeps text after an embedded NUL.
        if (value.get_string().get(s) == simdjson::SUCCESS)
            record.*field.text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    } else if (field.number) {
        double d = 0;
        // get_double also accepts JSON integers, so 5 and 5.0 both arrive as 5.0.
        if (value.get_double().get(d) == simdjson::SUCCESS)
            record.*field.number = d;
    } else {
        bool b = false;
        if (value.get_bool().get(b) == simdjson::SUCCESS)
            record.*field.flag = b;
    }
}

// Each element of the array as a plain struct; false when the text is not an array of objects.
template <typename S>
bool build(simdjson::dom::element root, std::vector<S>& out)
{
    simdjson::dom::array array;
    if (root.get_array().get(array) != simdjson::SUCCESS)
        return false;
    // Cleared only once the root is known to be an array: a root of another type leaves out as it
    // was, while a failure at a later element leaves the records built so far.
    out.clear();
    // Avoids moving records as the vector grows. It is only a hint, as simdjson's stored count
    // stops at 0xFFFFFF; emplace_back still grows past it.
    out.reserve(array.size());
    constexpr auto& fields = S::fields;
    for (simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS)
            return false;
        S& record = out.emplace_back();
        // The row expected for the next key. If a task has id, title, dueDate, next is 2
        // (description) when dueDate comes; the scan finds row 3 and next becomes 4, so dueTime
        // matches at once.
        std::size_t next = 0;
        for (const simdjson::dom::key_value_pair member : object) {
            // fields.size() stands for "not found". The bound is tested first because next equals
            // fields.size() after the last row has matched.
            std::size_t at =
                next < fields.size() && fields[next].key == member.key ? next : fields.size();
            for (std::size_t i = 0; at == fields.size() && i < fields.size(); ++i) {
                if (fields[i].key == member.key)
                    at = i;
            }
            // An unknown key leaves next alone, so the known key after it can still match at the
            // first try.
            if (at == fields.size())
                continue;
            assign(record, fields[at], member.value);
            // A repeated key is found again by the scan, and its later value overwrites the
            // earlier one if the type fits.
            next = at + 1;
        }
    }
    return true;
}

} // namespace FloorRecords
