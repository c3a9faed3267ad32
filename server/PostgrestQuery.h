#pragma once

#include "Database.h"
#include "Schema.h"
#include "ServerContext.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The PostgREST URL grammar the client speaks, parsed and checked against the whitelisted schema.
enum class FilterOp
{
    Eq,
    Neq,
    Gt,
    Gte,
    Lt,
    Lte,
    Like,
    Ilike,
    In,
    Is
};

struct Filter
{
    QString column;
    FilterOp op = FilterOp::Eq;
    bool negate = false;
    QString value;    // everything after "op.", verbatim
    QStringList list; // for in.(…)
    QString rawText;  // "op.value" for error texts
};

struct OrderTerm
{
    QString column;
    bool descending = false;
    enum class Nulls
    {
        Default,
        First,
        Last
    } nulls = Nulls::Default;
};

struct SelectItem
{
    QString outputName;
    QString column;
};

struct RestQuery
{
    bool star = true;
    QList<SelectItem> select;
    QList<Filter> filters;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    std::optional<QStringList> onConflict;
    std::optional<QStringList> columns;
};

struct Preferences
{
    enum class Return
    {
        Minimal,
        Representation,
        HeadersOnly
    };
    enum class Resolution
    {
        None,
        MergeDuplicates,
        IgnoreDuplicates
    };
    Return returnMode = Return::Minimal;
    Resolution resolution = Resolution::None;
    bool countExact = false;
    bool missingDefault = false;
    QList<QByteArray> applied; // one value of each kind, for Preference-Applied
};

template <typename T>
using Parsed = std::variant<T, PgError>;

Parsed<RestQuery> parseRestQuery(QByteArrayView rawQuery);
Preferences parsePreferences(const QList<QByteArray>& headerValues);

// SQL pieces, built from schema names only; every value becomes a bound parameter.
struct SqlFragment
{
    QString sql;
    QList<SqlValue> binds;
};

struct OutputColumn
{
    OutputColumn(const QString& outputName, int columnIndex)
        : name(outputName)
        , index(columnIndex)
        , key(outputName.toUtf8())
    {}
    QString name;
    int index = 0;  // into Table::columns
    QByteArray key; // the name in UTF-8, made once per request
};

PgError unknownColumnError(const Table& table, const QString& column);
Parsed<QList<OutputColumn>> resolveSelect(const Table& table, const RestQuery& query);
// "<owner scope> AND <filters>"; the caller's id is always the first condition.
Parsed<SqlFragment> buildWhere(const Table& table, const QList<Filter>& filters,
                               const QString& userId);
Parsed<QString> buildOrder(const Table& table, const QList<OrderTerm>& order);
QString quoteIdent(const QString& name);
// The table columns the outputs read, each once, in the order of their first output.
// `known`: a column whose value every row shares (the owner's, which the filter fixes), left
// out of the statement so that SQLite does not read it back; RowJson writes it.
QString columnList(const Table& table, const QList<OutputColumn>& columns, int known = -1);
