#pragma once
// Read-only access to the small databases other programs hand over: the valuation reader's
// exchange file (SQLite) and Access files (Jet 3 and Jet 4, through mdbtools' libmdb). The format
// is told by the file's first bytes, never by its name.
//
// A table is read whole into memory: its column names as stored and its rows as typed values
// (integers as qlonglong, other numbers as double, texts as QString in UTF-8, dates as
// QDateTime; an empty number or date is a null QVariant). Column names match in any letter case.
// Jet 3 files store no code page: their texts are read as CP936.
//
// Every failure raises AccessError with a message the user can be shown.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace veltrane::access {

enum class Format { SQLite, Jet3, Jet4 };

class AccessError : public std::runtime_error {
public:
    explicit AccessError(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct Table {
    QString name;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;

    // The column's index in any letter case; -1 when the table has no such column.
    int column(const QString& name) const;
    int rowCount() const { return static_cast<int>(rows.size()); }
    // A cell by column name; a null QVariant when the column is missing.
    QVariant value(int row, const QString& column) const;
    QString text(int row, const QString& column) const;
    // Orders the rows by a column (numbers by value, texts by their text, nulls first); rows
    // with equal values keep their order.
    void sortBy(const QString& column);
};

// The format of bytes that begin a file; nothing when they are neither SQLite nor Jet.
std::optional<Format> FormatOf(const QByteArray& head);

class Database {
public:
    // Opens the file read-only; raises AccessError when it cannot be read or is of no known format.
    static Database open(const QString& path);
    // The same over bytes held in memory (the fuzz target reads this way); `name` goes into messages.
    static Database fromData(const QByteArray& data, const QString& name = QString());
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;

    Format format() const;
    // The user tables in stored order (system tables left out).
    QStringList tableNames() const;
    // The table's name as stored, matched in any letter case; empty when missing.
    QString findTable(const QString& name) const;
    bool hasTable(const QString& name) const { return !findTable(name).isEmpty(); }
    // Every row of the table; raises AccessError when the table is missing or unreadable.
    Table read(const QString& table) const;

    struct Impl;

private:
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltrane::access
