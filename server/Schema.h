#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The whitelisted REST schema: only these tables and columns ever appear in SQL text.
class Database;

enum class ColumnType
{
    Uuid,
    Text,
    Bool,
    Int,
    Float,
    Timestamptz,
    Jsonb
};

enum class ColumnDefault
{
    None,       // NULL
    RandomUuid, // gen_random_uuid()
    AuthUid,    // auth.uid()
    Now,        // now()
    EmptyText,  // ''
    False,      // false
    One,        // 1
    Pending,    // 'pending'
};

struct Column
{
    QString name;
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    ColumnDefault defaultValue = ColumnDefault::None;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    QList<QStringList> uniqueKeys; // besides the primary key

    int indexOf(QStringView column) const;
    const Column* column(QStringView columnName) const;
    // The unique key (primary or other) made of exactly these columns, in any order.
    bool hasUniqueKey(const QStringList& columns) const;
    int userIdIndex() const { return indexOf(u"user_id"); }
};

namespace Schema {
const QList<Table>& tables();
const Table* find(QStringView name);
// DDL for every table, the auth and storage tables included.
QStringList createStatements();
// Brings a data folder made by an earlier version up to the current tables.
bool migrate(Database& db);
QString typeName(ColumnType type); // PostgreSQL's name, for error texts
} // namespace Schema
