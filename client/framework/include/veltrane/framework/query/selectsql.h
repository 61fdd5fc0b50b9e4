#pragma once
// Rewriting the SELECT text of a grid's dataset: where its WHERE part and its ORDER BY / GROUP BY
// tail begin, and how a sort on one column changes the ORDER BY.
//
// Keywords are found only where they belong to the outermost statement: never inside a quoted
// value ('...'), a quoted or bracketed name, a comment or parentheses (a nested select), and only
// as whole words (a column named NoWhereFlag holds no WHERE).

#include <QString>
#include <optional>

namespace veltrane::framework {

struct SelectParts {
    QString head;   // the text before WHERE (with its trailing blank)
    QString where;  // from the word WHERE up to the tail; empty without WHERE
    QString tail;   // from the character before ORDER BY (else GROUP BY) to the end; empty without
};

// Splits a SELECT text into head, where part and tail; head + where + tail is the text again.
SelectParts SplitSelectSql(const QString& sql);

// Position of the first outermost occurrence of the keyword (one word, or words separated by
// blanks such as "ORDER BY"), case ignored; -1 when none.
int FindTopLevelKeyword(const QString& sql, const QString& keyword);

// Sorting actions of the grid menu.
enum SortTag { SortAscending = 0, SortDescending = 1, SortRemove = 2 };

// The SELECT text after sorting by `key` (a field name) with the action. std::nullopt when the
// text stays as it is and the dataset is not to be reopened (the column is already sorted that
// way). SortRemove always gives a text (the dataset is reopened even when it had no ORDER BY).
// Columns of the ORDER BY are matched as whole items ("PROJID" is not "ID").
std::optional<QString> SortSelectSql(const QString& sql, const QString& key, int tag);

}  // namespace veltrane::framework
