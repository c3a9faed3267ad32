#pragma once

#include "models/JsonCoding.h"

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

// A record's members listed once, each with its key: decode() reads them and encode() writes
// them in the order of the list, so a list in the order the record was written keeps its
// text unchanged. A member's type picks its coding, through the JsonReader and JsonWriter
// calls a hand-written codec would make:
//     QString, bool, double (a number), qint64, int (whole numbers; an int must fit), QUuid,
//     Date (in the date form of the reader or writer), QByteArray (Base64), QStringList,
//     an enumeration with EnumTraits (its raw text), QList<R> and R for a record type R.
// A std::optional member may be absent or null and is left out when it holds nothing; any
// other member must be present, unless it is listed with defaulted().
//
//     constexpr JsonFields::List projectFields{
//         JsonFields::field(u"id", &Project::id),
//         JsonFields::field(u"name", &Project::name),
//     };
//     Project Project::decode(JsonReader& in) { return JsonFields::decode<projectFields>(in); }
//     void Project::encode(JsonWriter& out) const
//     {
//         JsonFields::encode<projectFields>(out, *this);
//     }
//
// The list lives beside the two codec functions in the record's source file, so a header
// that declares a record need not include the coding layer.

namespace JsonFields {

template <typename R, typename M, bool Defaulted>
struct Field
{
    using Record = R;
    using Member = M;
    static constexpr bool isDefaulted = Defaulted;
    QStringView key;
    M R::*member;
};

template <typename R, typename M>
constexpr Field<R, M, false> field(QStringView key, M R::*member)
{
    return {key, member};
}

// A key older texts lack: absent or null leaves the member as a new record has it, while a
// value of the wrong kind still fails.
template <typename R, typename M>
constexpr Field<R, M, true> defaulted(QStringView key, M R::*member)
{
    return {key, member};
}

namespace Detail {

template <std::size_t I, typename F>
struct Slot
{
    F field;
};

template <typename Indices, typename... Fs>
struct Slots;

template <std::size_t... I, typename... Fs>
struct Slots<std::index_sequence<I...>, Fs...> : Slot<I, Fs>...
{
    constexpr explicit Slots(Fs... fields)
        : Slot<I, Fs>{fields}...
    {}
};

template <std::size_t I, typename F>
constexpr const F& slotAt(const Slot<I, F>& slot)
{
    return slot.field;
}

} // namespace Detail

// The fields of one record, in order. Not a std::tuple: its constructors cost more to compile
// than the codecs made from it.
template <typename F, typename... Fs>
struct List : Detail::Slots<std::index_sequence_for<F, Fs...>, F, Fs...>
{
    using Record = typename F::Record;
    static constexpr std::size_t size = 1 + sizeof...(Fs);

    constexpr List(F first, Fs... rest)
        : Detail::Slots<std::index_sequence_for<F, Fs...>, F, Fs...>(first, rest...)
    {}
};

namespace Detail {

template <typename V>
struct IsOptional : std::false_type
{
};
template <typename V>
struct IsOptional<std::optional<V>> : std::true_type
{
};

template <typename V>
struct IsList : std::false_type
{
};
template <typename V>
struct IsList<QList<V>> : std::true_type
{
};

template <typename V>
V readRequired(JsonReader& in, QStringView key)
{
    if constexpr (std::is_same_v<V, QString>)
        return in.string(key);
    else if constexpr (std::is_same_v<V, bool>)
        return in.boolean(key);
    else if constexpr (std::is_same_v<V, double>)
        return in.number(key);
    else if constexpr (std::is_same_v<V, qint64>)
        return in.integer(key);
    else if constexpr (std::is_same_v<V, int>)
        return in.int32(key);
    else if constexpr (std::is_same_v<V, QUuid>)
        return in.uuid(key);
    else if constexpr (std::is_same_v<V, Date>)
        return in.date(key);
    else if constexpr (std::is_same_v<V, QByteArray>)
        return in.bytes(key);
    else if constexpr (std::is_same_v<V, QStringList>)
        return in.stringArray(key);
    else if constexpr (IsList<V>::value)
        return in.array<typename V::value_type>(key);
    else if constexpr (std::is_enum_v<V>)
        return in.enumeration<V>(key);
    else
        return in.object<V>(key);
}

template <typename V>
std::optional<V> readOptional(JsonReader& in, QStringView key)
{
    if constexpr (std::is_same_v<V, QString>)
        return in.optionalString(key);
    else if constexpr (std::is_same_v<V, bool>)
        return in.optionalBoolean(key);
    else if constexpr (std::is_same_v<V, double>)
        return in.optionalNumber(key);
    else if constexpr (std::is_same_v<V, qint64>)
        return in.optionalInteger(key);
    else if constexpr (std::is_same_v<V, int>)
        return in.optionalInt32(key);
    else if constexpr (std::is_same_v<V, QUuid>)
        return in.optionalUuid(key);
    else if constexpr (std::is_same_v<V, Date>)
        return in.optionalDate(key);
    else if constexpr (std::is_same_v<V, QByteArray>)
        return in.optionalBytes(key);
    else if constexpr (std::is_same_v<V, QStringList>)
        return in.optionalStringArray(key);
    else if constexpr (IsList<V>::value)
        return in.optionalArray<typename V::value_type>(key);
    else if constexpr (std::is_enum_v<V>)
        return in.optionalEnumeration<V>(key);
    else
        return in.optionalObject<V>(key);
}

template <typename V>
void writeValue(JsonWriter& out, QStringView key, const V& value)
{
    if constexpr (std::is_same_v<V, QString>)
        out.setString(key, value);
    else if constexpr (std::is_same_v<V, bool>)
        out.setBoolean(key, value);
    else if constexpr (std::is_same_v<V, double>)
        out.setNumber(key, value);
    else if constexpr (std::is_same_v<V, qint64> || std::is_same_v<V, int>)
        out.setInteger(key, qint64{value});
    else if constexpr (std::is_same_v<V, QUuid>)
        out.setUuid(key, value);
    else if constexpr (std::is_same_v<V, Date>)
        out.setDate(key, value);
    else if constexpr (std::is_same_v<V, QByteArray>)
        out.setBytes(key, value);
    else if constexpr (std::is_same_v<V, QStringList>)
        out.setStringArray(key, value);
    else if constexpr (IsList<V>::value)
        out.setArray(key, value);
    else if constexpr (std::is_enum_v<V>)
        out.setEnumeration(key, value);
    else
        out.setObject(key, value);
}

template <const auto& Fields>
using RecordOf = typename std::remove_cvref_t<decltype(Fields)>::Record;

// The key and member of field I are constants here, so the calls are those a hand-written
// codec would make, with no list read at run time.
template <const auto& Fields, std::size_t I>
void read(JsonReader& in, RecordOf<Fields>& record)
{
    constexpr const auto& field = slotAt<I>(Fields);
    using F = std::remove_cvref_t<decltype(field)>;
    using M = typename F::Member;
    constexpr QStringView key = field.key;
    M& member = record.*field.member;
    if constexpr (IsOptional<M>::value) {
        member = readOptional<typename M::value_type>(in, key);
    } else if constexpr (F::isDefaulted) {
        if (std::optional<M> value = readOptional<M>(in, key))
            member = std::move(*value);
    } else {
        member = readRequired<M>(in, key);
    }
}

template <const auto& Fields, std::size_t I>
void write(JsonWriter& out, const RecordOf<Fields>& record)
{
    constexpr const auto& field = slotAt<I>(Fields);
    using M = typename std::remove_cvref_t<decltype(field)>::Member;
    constexpr QStringView key = field.key;
    const M& member = record.*field.member;
    if constexpr (IsOptional<M>::value) {
        if (member)
            writeValue(out, key, *member);
    } else {
        writeValue(out, key, member);
    }
}

template <const auto& Fields, std::size_t... I>
void readAll(JsonReader& in, RecordOf<Fields>& record, std::index_sequence<I...>)
{
    (read<Fields, I>(in, record), ...);
}

template <const auto& Fields, std::size_t... I>
void writeAll(JsonWriter& out, const RecordOf<Fields>& record, std::index_sequence<I...>)
{
    (write<Fields, I>(out, record), ...);
}

template <const auto& Fields>
constexpr auto indices = std::make_index_sequence<std::remove_cvref_t<decltype(Fields)>::size>();

} // namespace Detail

using Detail::RecordOf;

// A record with each listed member read; the reader keeps the first failure, as a
// hand-written decode's reads do. The list is a template argument, so each record gets its own
// copy of the reads, inlined, with the keys and members as constants.
template <const auto& Fields>
RecordOf<Fields> decode(JsonReader& in)
{
    RecordOf<Fields> record;
    Detail::readAll<Fields>(in, record, Detail::indices<Fields>);
    return record;
}

template <const auto& Fields>
void encode(JsonWriter& out, const RecordOf<Fields>& record)
{
    Detail::writeAll<Fields>(out, record, Detail::indices<Fields>);
}

} // namespace JsonFields
