/*
 * Turns a PostgREST-style query string and preference headers into plain structures, then into SQL
 * pieces for one table. parseRestQuery decodes and checks syntax and sizes without knowing the
 * table; resolveSelect, columnList, buildWhere and buildOrder take its results, together with a
 * Table, and look the columns up there. In the conditions built here, request values travel as
 * bound parameters and column names are taken from the Table, not from the request text. Failures
 * are returned as a PgError inside Parsed, so a caller must test for one before using the result.
 */
#include "PostgrestQuery.h"

#include "ValueCodec.h"

using namespace Qt::StringLiterals;

namespace {

// Past these, SQLite's own limits (expression depth, result columns, bound values) would fail
// the statement; PostgreSQL has no such limits for the sizes the app sends.
constexpr qsizetype kMaxFilters = 500;
// Counted over all `in` lists of a request together, not per list, because their values end up
// bound to the same statement.
constexpr qsizetype kMaxListItems = 10000;
constexpr qsizetype kMaxOrderTerms = 500;
// Output columns of one select, repeats, aliases and each "*" counted: about four times the
// widest table (27 columns), so a select list cannot multiply a large column into a reply many
// times its size.
constexpr qsizetype kMaxOutputColumns = 100;

PgError tooLarge(const QString& what, qsizetype limit, qsizetype given)
{
    return PgError{400, u"PGRST100"_s, u"The query has too many "_s + what,
                   QString(u"At most "_s + QString::number(limit)
                           + u" are allowed; the request has " + QString::number(given) + u'.'),
                   QJsonValue::Null};
}

PgError parseError(const QString& what, const QString& text)
{
    return PgError{400, u"PGRST100"_s, u"failed to parse "_s + what + u" (" + text + u')',
                   QJsonValue::Null, QJsonValue::Null};
}

// Letters and digits are Unicode ones and a digit may come first. What counts is that quotes,
// dots, spaces, colons and commas fail, since the parsers below use those as separators. Passing
// this test does not mean that the column exists; that is checked once the table is known.
bool isIdentifier(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    return true;
}

// Splits "a,b" honouring double quotes with backslash escapes, as PostgREST does inside in.(…).
std::optional<QStringList> splitList(QStringView inner)
{
    QStringList out;
    QString current;
    bool quoted = false;
    // Remembers that the item was quoted after the closing quote has been passed: such an item
    // keeps its outer spaces, and `""` counts as an item although its text is empty.
    bool wasQuoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (quoted) {
            // The character after a backslash is taken literally, so `"a\"b"` yields a"b and an
            // escaped quote does not end the item.
            if (c == u'\\' && i + 1 < inner.size()) {
                current.append(inner.at(++i));
            } else if (c == u'"') {
                quoted = false;
            } else {
                current.append(c);
            }
        } else if (c == u'"' && current.isEmpty()) {
            quoted = true;
            wasQuoted = true;
        } else if (c == u',') {
            out << (wasQuoted ? current : current.trimmed());
            current.clear();
            wasQuoted = false;
        } else {
            current.append(c);
        }
    }
    // A quote left open makes the whole list malformed rather than ending it silently.
    if (quoted)
        return std::nullopt;
    // Tells an empty list from an empty last item: nothing between the parentheses gives no items,
    // while `a,` gives "a" and an empty string.
    if (!current.isEmpty() || wasQuoted || !out.isEmpty())
        out << (wasQuoted ? current : current.trimmed());
    return out;
}

// Reads `[not.]operator.value`. Only the first dot after the optional `not.` ends the operator, so
// `eq.1.5` compares with "1.5", and `not.in.(1,2)` gives negate, In and the list 1, 2. The value
// stays text here, because converting it needs the column's type, which buildWhere has.
Parsed<Filter> parseFilter(const QString& column, const QString& text)
{
    Filter f;
    f.column = column;
    f.rawText = text;
    QStringView rest = text;
    if (rest.startsWith(u"not.")) {
        f.negate = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf(u'.');
    // Refuses both a missing dot (-1) and an empty operator (0).
    if (dot <= 0)
        return parseError(u"filter"_s, text);
    const QStringView op = rest.left(dot);
    f.value = rest.mid(dot + 1).toString();
    static const QList<std::pair<QStringView, FilterOp>> ops = {
        {u"eq", FilterOp::Eq},     {u"neq", FilterOp::Neq},     {u"gt", FilterOp::Gt},
        {u"gte", FilterOp::Gte},   {u"lt", FilterOp::Lt},       {u"lte", FilterOp::Lte},
        {u"like", FilterOp::Like}, {u"ilike", FilterOp::Ilike}, {u"in", FilterOp::In},
        {u"is", FilterOp::Is}};
    bool found = false;
    for (const auto& [name, value] : ops) {
        if (op == name) {
            f.op = value;
            found = true;
        }
    }
    if (!found)
        return parseError(u"filter"_s, text);
    if (f.op == FilterOp::In) {
        // As the first and last characters must differ, the value has at least two characters, and
        // the length passed to mid below cannot be negative.
        if (!f.value.startsWith(u'(') || !f.value.endsWith(u')'))
            return parseError(u"filter"_s, text);
        const auto list = splitList(QStringView(f.value).mid(1, f.value.size() - 2));
        if (!list)
            return parseError(u"filter"_s, text);
        f.list = *list;
    } else if (f.op == FilterOp::Is) {
        // Stored in lower case, because buildWhere compares it with lower-case words and treats
        // what is left over as true or false.
        const QString v = f.value.toLower();
        if (v != u"null" && v != u"not_null" && v != u"true" && v != u"false" && v != u"unknown")
            return parseError(u"filter"_s, text);
        f.value = v;
    }
    return f;
}

// Reads a list of `column`, `alias:column` or `*`; `total:amount` outputs column amount under the
// name total. One bad item, an empty one included, fails the whole parameter, and the error quotes
// the full text.
Parsed<QList<SelectItem>> parseSelect(const QString& text)
{
    QList<SelectItem> items;
    const QStringList parts = text.split(u',');
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        SelectItem item;
        const qsizetype colon = part.indexOf(u':');
        // A double colon is not an alias mark. `a::text` therefore stays whole as the column name
        // and is refused by the identifier check.
        if (colon >= 0 && part.mid(colon + 1, 1) != u":") {
            item.outputName = part.left(colon).trimmed();
            item.column = part.mid(colon + 1).trimmed();
        } else {
            item.column = part;
            item.outputName = part;
        }
        // Kept unexpanded, since the table's columns are not known yet; resolveSelect replaces it.
        // A `*` with an alias falls through to the identifier check and fails.
        if (item.column == u"*" && item.outputName == u"*") {
            items << item;
            continue;
        }
        if (!isIdentifier(item.column) || !isIdentifier(item.outputName))
            return parseError(u"select parameter"_s, text);
        items << item;
    }
    return items;
}

// Reads terms of the form `column[.asc|.desc][.nullsfirst|.nullslast]`. The direction counts only
// directly after the column, so `due.desc.nullslast` and `due.nullsfirst` pass but
// `due.nullsfirst.desc` is an error. Without a word on nulls, term.nulls keeps its initial value
// and buildOrder picks the placement from the direction.
Parsed<QList<OrderTerm>> parseOrder(const QString& text)
{
    QList<OrderTerm> terms;
    for (const QString& raw : text.split(u',')) {
        const QStringList bits = raw.trimmed().split(u'.');
        OrderTerm term;
        term.column = bits.value(0);
        if (!isIdentifier(term.column) || bits.size() > 3)
            return parseError(u"order"_s, text);
        for (int i = 1; i < bits.size(); ++i) {
            const QString& b = bits.at(i);
            if (b == u"asc" && i == 1)
                term.descending = false;
            else if (b == u"desc" && i == 1)
                term.descending = true;
            else if (b == u"nullsfirst")
                term.nulls = OrderTerm::Nulls::First;
            else if (b == u"nullslast")
                term.nulls = OrderTerm::Nulls::Last;
            else
                return parseError(u"order"_s, text);
        }
        terms << term;
    }
    return terms;
}

// Takes bare names only and returns nullopt at the first bad one, leaving the caller to name the
// parameter in the error.
std::optional<QStringList> parseNameList(const QString& text)
{
    QStringList out;
    for (const QString& raw : text.split(u',')) {
        const QString name = raw.trimmed();
        if (!isIdentifier(name))
            return std::nullopt;
        out << name;
    }
    return out;
}

// The `columns` list: names separated by commas, each bare or in double quotes, as the hosted
// client quotes every name it sends. Quoted names are checked against the table later.
std::optional<QStringList> parseColumnList(const QString& text)
{
    // Walks by position instead of splitting at commas, because a comma inside quotes belongs to
    // the name. For `"a","b"` the first pass ends with i at the comma, the second with i at the
    // end, which returns both names.
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && text.at(i) == u' ')
            ++i;
        QString name;
        if (i < n && text.at(i) == u'"') {
            // The name runs to the next double quote; there is no escape for a quote inside it.
            const qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0)
                return std::nullopt;
            name = text.mid(i + 1, close - i - 1);
            i = close + 1;
            while (i < n && text.at(i) == u' ')
                ++i;
            if (name.isEmpty())
                return std::nullopt;
        } else {
            const qsizetype comma = text.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            name = text.mid(i, end - i).trimmed();
            i = end;
            if (!isIdentifier(name))
                return std::nullopt;
        }
        out << name;
        if (i == n)
            return out;
        // Only a comma may follow a name, so `"a"x` is refused. Another name must come after the
        // comma: with a trailing one the next pass reads an empty bare name and fails.
        if (text.at(i) != u',')
            return std::nullopt;
        ++i;
    }
}

} // namespace

// Handles the parameters in the order sent and stops at the first error. A repeated select, order,
// limit, offset, on_conflict or columns replaces the earlier one, whereas filters add up, so
// `age=gte.18&age=lt.65` gives a range. An empty query string returns a default RestQuery.
Parsed<RestQuery> parseRestQuery(QByteArrayView rawQuery)
{
    RestQuery q;
    if (rawQuery.isEmpty())
        return q;
    // Splitting comes before decoding, so an encoded `&` or `=` inside a value does not cut it.
    // The loop keeps the split list alive, which the views in pair point into.
    for (QByteArrayView pair : QByteArray(rawQuery.toByteArray()).split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first `=` separates key from value; later ones stay in the value. A pair
        // without one gets a null value.
        const qsizetype eq = pair.indexOf('=');
        const QString key = percentDecode(eq < 0 ? pair : pair.first(eq), true);
        const QString value = eq < 0 ? QString() : percentDecode(pair.sliced(eq + 1), true);
        if (key == u"select") {
            auto items = parseSelect(value);
            if (auto* e = std::get_if<PgError>(&items))
                return *e;
            q.select = std::get<QList<SelectItem>>(items);
            // Worked out afresh from this list, so that a repeated select leaves nothing behind
            // from the earlier one.
            q.star = false;
            for (const SelectItem& item : std::as_const(q.select)) {
                if (item.column == u"*")
                    q.star = true;
            }
        } else if (key == u"order") {
            auto terms = parseOrder(value);
            if (auto* e = std::get_if<PgError>(&terms))
                return *e;
            q.order = std::get<QList<OrderTerm>>(terms);
        } else if (key == u"limit" || key == u"offset") {
            bool ok = false;
            // Text that is not a whole number, a number too large for 64 bits and a negative one
            // are all refused, so a stored limit or offset is zero or more.
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0)
                return parseError(key + u" parameter", value);
            (key == u"limit" ? q.limit : q.offset) = n;
        } else if (key == u"on_conflict") {
            const auto names = parseNameList(value);
            if (!names)
                return parseError(key + u" parameter", value);
            q.onConflict = *names;
        } else if (key == u"columns") {
            auto names = parseColumnList(value);
            if (!names)
                return parseError(key + u" parameter", value);
            // A set of names, as PostgREST reads it: a name listed again adds nothing, and a
            // merge would otherwise set the column once per mention, past SQLite's term limit.
            names->removeDuplicates();
            q.columns = *names;
        } else if (key == u"and" || key == u"or") {
            return parseError(u"logic tree"_s, value); // not part of what the app sends
        } else if (key == u"apikey") {
            continue; // the key may travel as a parameter; it is checked by the gateway
        } else {
            // A key that none of the branches above knows is taken as a column name. Whether the
            // table has that column is settled in buildWhere.
            if (!isIdentifier(key))
                return parseError(u"filter"_s, key + u'=' + value);
            auto filter = parseFilter(key, value);
            if (auto* e = std::get_if<PgError>(&filter))
                return *e;
            q.filters << std::get<Filter>(filter);
        }
    }
    // The sizes are checked after the loop because they are totals: two lists of 6000 values would
    // each pass alone, but their 12000 together exceed the 10000 allowed.
    qsizetype listItems = 0;
    for (const Filter& f : std::as_const(q.filters))
        listItems += f.list.size();
    if (q.filters.size() > kMaxFilters)
        return tooLarge(u"filters"_s, kMaxFilters, q.filters.size());
    if (listItems > kMaxListItems)
        return tooLarge(u"list values"_s, kMaxListItems, listItems);
    if (q.order.size() > kMaxOrderTerms)
        return tooLarge(u"order terms"_s, kMaxOrderTerms, q.order.size());
    // Each item is at least one output column, so the output limit is the one that binds.
    if (q.select.size() > kMaxOutputColumns)
        return tooLarge(u"select columns"_s, kMaxOutputColumns, q.select.size());
    return q;
}

// Reads the preferences from all header values as one sequence, each value possibly holding
// several separated by commas. With `return=minimal, return=representation` the first holds, so
// the second changes nothing and is not listed in applied.
Preferences parsePreferences(const QList<QByteArray>& headerValues)
{
    Preferences p;
    // As PostgREST: the first value of each kind holds, and only that one is named applied.
    QByteArray resolution, missing, returnMode, count;
    auto take = [](QByteArray* kind, const QByteArray& item) {
        if (kind->isEmpty())
            *kind = item;
    };
    for (const QByteArray& header : headerValues) {
        for (const QByteArray& raw : header.split(',')) {
            const QByteArray item = raw.trimmed();
            if (item == "return=minimal" || item == "return=representation"
                || item == "return=headers-only") {
                take(&returnMode, item);
            } else if (item == "resolution=merge-duplicates"
                       || item == "resolution=ignore-duplicates") {
                take(&resolution, item);
            } else if (item == "count=exact" || item == "count=planned"
                       || item == "count=estimated") {
                take(&count, item);
            } else if (item == "missing=default" || item == "missing=null") {
                take(&missing, item);
            }
            // unknown preferences are ignored (lenient handling)
        }
    }
    // `return=minimal` needs no branch: it leaves returnMode at its default but is still reported
    // as applied.
    if (returnMode == "return=representation")
        p.returnMode = Preferences::Return::Representation;
    else if (returnMode == "return=headers-only")
        p.returnMode = Preferences::Return::HeadersOnly;
    if (resolution == "resolution=merge-duplicates")
        p.resolution = Preferences::Resolution::MergeDuplicates;
    else if (resolution == "resolution=ignore-duplicates")
        p.resolution = Preferences::Resolution::IgnoreDuplicates;
    // Planned and estimated set countExact as well; applied still names the kind that was sent.
    p.countExact = !count.isEmpty();
    p.missingDefault = missing == "missing=default";
    // applied follows this fixed order, not the order in the headers.
    for (const QByteArray& applied : {resolution, missing, returnMode, count}) {
        if (!applied.isEmpty())
            p.applied << applied;
    }
    return p;
}

// Wraps the name as it is, without doubling quotes inside it, so callers must pass a name that
// holds no double quote, such as a column name from the Table.
QString quoteIdent(const QString& name)
{
    return u'"' + name + u'"';
}

PgError unknownColumnError(const Table& table, const QString& column)
{
    return PgError{400, u"42703"_s, u"column "_s + table.name + u'.' + column + u" does not exist",
                   QJsonValue::Null, QJsonValue::Null};
}

// Pairs each output name with the index of its table column, in the order selected; without a
// select, all columns come in table order. A column may appear several times under different
// names. The size is checked again after expansion because parseRestQuery counts `*` as one item:
// on a table of 27 columns three of them give 81 outputs and pass, four give 108 and are refused.
Parsed<QList<OutputColumn>> resolveSelect(const Table& table, const RestQuery& query)
{
    QList<OutputColumn> out;
    if (query.select.isEmpty()) {
        for (int i = 0; i < table.columns.size(); ++i)
            out << OutputColumn{table.columns.at(i).name, i};
        return out;
    }
    for (const SelectItem& item : query.select) {
        if (item.column == u"*") {
            for (int i = 0; i < table.columns.size(); ++i)
                out << OutputColumn{table.columns.at(i).name, i};
            continue;
        }
        const int index = table.indexOf(item.column);
        if (index < 0)
            return unknownColumnError(table, item.column);
        out << OutputColumn{item.outputName, index};
    }
    if (out.size() > kMaxOutputColumns) // "*" repeated expands to every column each time
        return tooLarge(u"select columns"_s, kMaxOutputColumns, out.size());
    return out;
}

// Leaves out the column whose index is known; a negative value leaves out none. The result can be
// shorter than columns, so its positions do not match the outputs one to one: outputs with indexes
// 2, 0, 2 and known 0 list column 2 alone. Callers have to map values back by column index.
QString columnList(const Table& table, const QList<OutputColumn>& columns, int known)
{
    // Each table column once, in the order of its first output: SQLite holds a copy of a value
    // for every result column, so a column the select repeats would be held as often.
    QStringList names;
    QList<int> listed;
    for (const OutputColumn& c : columns) {
        if (c.index == known || listed.contains(c.index))
            continue;
        listed << c.index;
        names << quoteIdent(table.columns.at(c.index).name);
    }
    // A select of the known column alone still needs a result column, one per row.
    return names.isEmpty() && known >= 0 ? u"1"_s : names.join(u", ");
}

// Builds the condition text and its bound values side by side; each `?` must get its value in the
// same order, or values shift to the wrong column. For user U, `age=gte.18` and `name=not.eq.Bob`
// give `"user_id" = ? AND "age" >= ? AND NOT ("name" = ?)` with U, 18, Bob. The user test comes
// first and the filters are joined to it by AND, so a filter can only narrow that user's rows.
Parsed<SqlFragment> buildWhere(const Table& table, const QList<Filter>& filters,
                               const QString& userId)
{
    SqlFragment out;
    out.sql = u"\"user_id\" = ?"_s;
    out.binds << userId;
    for (const Filter& f : filters) {
        const Column* column = table.column(f.column);
        if (!column)
            return unknownColumnError(table, f.column);
        const QString ident = quoteIdent(column->name);
        // Converts the text according to the column's type, so that the comparison is made with a
        // value of that type; text that does not convert ends the build with the codec's own error
        // code and message.
        auto bindValue = [&](const QString& text, SqlValue* value) -> std::optional<PgError> {
            const ValueCodec::Outcome o = ValueCodec::fromText(*column, text);
            if (!o.ok)
                return PgError{400, o.sqlState, o.message, QJsonValue::Null, QJsonValue::Null};
            *value = o.value;
            return std::nullopt;
        };
        // Answers in the shape PostgreSQL uses when a type lacks an operator. It is returned
        // before the filter adds any SQL.
        auto noOperator = [&](const QString& op) {
            return PgError{
                404, u"42883"_s,
                u"operator does not exist: "_s + Schema::typeName(column->type) + u' ' + op
                    + u" unknown",
                QJsonValue::Null,
                u"No operator matches the given name and argument types. You might need to add explicit type casts."_s};
        };
        QString condition;
        switch (f.op) {
        case FilterOp::Eq:
        case FilterOp::Neq:
        case FilterOp::Gt:
        case FilterOp::Gte:
        case FilterOp::Lt:
        case FilterOp::Lte: {
            static const char* const sqlOps[] = {"=", "<>", ">", ">=", "<", "<="};
            // Indexed by the distance from Eq, so the enum must declare these six in a row in the
            // order of this array: Gte lies 3 after Eq and gives ">=".
            const char* op = sqlOps[int(f.op) - int(FilterOp::Eq)];
            if (column->type == ColumnType::Jsonb)
                return noOperator(QString::fromLatin1(op));
            SqlValue v;
            if (auto e = bindValue(f.value, &v))
                return *e;
            condition = ident + u' ' + QString::fromLatin1(op) + u" ?";
            out.binds << v;
            break;
        }
        case FilterOp::Like:
        case FilterOp::Ilike: {
            if (column->type != ColumnType::Text)
                return noOperator(f.op == FilterOp::Like ? u"~~"_s : u"~~*"_s);
            QString pattern = f.value;
            // PostgREST writes the wildcard as `*`, so `jo*` becomes `jo%`. A `%` or `_` sent by
            // the client stays a wildcard unless a backslash precedes it, which is what the ESCAPE
            // clause is for.
            pattern.replace(u'*', u'%');
            condition = f.op == FilterOp::Like
                            ? QString(ident + u" LIKE ? ESCAPE '\\'")
                            : QString(u"lower("_s + ident + u") LIKE lower(?) ESCAPE '\\'");
            out.binds << pattern;
            break;
        }
        case FilterOp::In: {
            if (column->type == ColumnType::Jsonb)
                return noOperator(u"="_s);
            // An empty list matches no row. The constant also works negated: `NOT (0)` is true, so
            // `not.in.()` keeps all of the user's rows.
            if (f.list.isEmpty()) {
                condition = u"0"_s;
                break;
            }
            QStringList marks;
            // Each item is converted and bound on its own, and one that does not fit the column's
            // type fails the request instead of being skipped.
            for (const QString& item : f.list) {
                SqlValue v;
                if (auto e = bindValue(item, &v))
                    return *e;
                out.binds << v;
                marks << u"?"_s;
            }
            condition = ident + u" IN (" + marks.join(u", ") + u')';
            break;
        }
        case FilterOp::Is:
            if (f.value == u"null" || f.value == u"unknown") {
                condition = ident + u" IS NULL";
            } else if (f.value == u"not_null") {
                condition = ident + u" IS NOT NULL";
            } else {
                if (column->type != ColumnType::Bool)
                    return PgError{400, u"42804"_s,
                                   u"argument of IS "_s + f.value.toUpper()
                                       + u" must be type boolean, not type "
                                       + Schema::typeName(column->type),
                                   QJsonValue::Null, QJsonValue::Null};
                // `IS` gives true or false even for a null, where `=` would give null. A negated
                // filter thus keeps null rows: `not.is.true` returns those that are false or null.
                condition = ident + (f.value == u"true" ? u" IS 1" : u" IS 0");
            }
            break;
        }
        // The parentheses make NOT cover the whole condition. With a comparison such as `=`, a
        // null column still yields null under NOT, so those rows are left out, as in PostgreSQL.
        out.sql += u" AND "_s + (f.negate ? u"NOT (" + condition + u')' : condition);
    }
    return out;
}

// Returns the terms alone, without the ORDER BY keyword, and an empty string when there are none,
// so the caller must leave the clause out in that case.
Parsed<QString> buildOrder(const Table& table, const QList<OrderTerm>& order)
{
    QStringList terms;
    for (const OrderTerm& term : order) {
        const Column* column = table.column(term.column);
        if (!column)
            return unknownColumnError(table, term.column);
        // PostgreSQL's default: nulls last ascending, first descending.
        bool nullsFirst = term.descending;
        if (term.nulls == OrderTerm::Nulls::First)
            nullsFirst = true;
        else if (term.nulls == OrderTerm::Nulls::Last)
            nullsFirst = false;
        // The placement of nulls is spelled out each time because SQLite sorts nulls as the
        // smallest values, the reverse of PostgreSQL's default. `due.desc` becomes `"due" DESC
        // NULLS FIRST`.
        terms << quoteIdent(column->name) + (term.descending ? u" DESC" : u" ASC")
                     + (nullsFirst ? u" NULLS FIRST" : u" NULLS LAST");
    }
    return terms.join(u", ");
}
