#include "veltrane/framework/query/selectsql.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace veltrane::framework {
namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$'; }

// Calls `visit(i)` for every position of the text that lies outside quotes, brackets, comments and
// parentheses; visit returns true to stop.
template <typename Visit>
void scanTopLevel(const QString& s, Visit visit) {
    const qsizetype n = s.size();
    int depth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++i;
            while (i < n) {
                if (s[i] == q) {
                    if (i + 1 < n && s[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            continue;
        }
        if (c == u'[') {
            while (i < n && s[i] != u']') ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            int nest = 1;
            i += 2;
            while (i < n && nest > 0) {
                if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
                    ++nest;
                    i += 2;
                } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
                    --nest;
                    i += 2;
                } else {
                    ++i;
                }
            }
            --i;
            continue;
        }
        if (c == u'(') {
            ++depth;
            continue;
        }
        if (c == u')') {
            if (depth > 0) --depth;
            continue;
        }
        if (depth == 0 && visit(i)) return;
    }
}

// The words of a keyword: "ORDER BY" -> ORDER, BY.
int matchKeywordAt(const QString& s, qsizetype i, const QStringList& words) {
    if (i > 0 && isWordChar(s[i - 1])) return -1;
    qsizetype p = i;
    for (int w = 0; w < words.size(); ++w) {
        if (w > 0) {
            const qsizetype start = p;
            while (p < s.size() && s[p].isSpace()) ++p;
            if (p == start) return -1;
        }
        const QString& word = words[w];
        if (p + word.size() > s.size()) return -1;
        if (QStringView(s).mid(p, word.size()).compare(word, Qt::CaseInsensitive) != 0) return -1;
        p += word.size();
    }
    if (p < s.size() && isWordChar(s[p])) return -1;
    return static_cast<int>(p - i);
}

// An item of an ORDER BY list: where it stands in the order part, its expression (without ASC or
// DESC) and whether it sorts descending.
struct OrderItem {
    qsizetype begin = 0, end = 0;  // the item, blanks around it excluded
    qsizetype exprEnd = 0;         // end of its expression
    bool descending = false;
};

std::vector<OrderItem> orderItems(const QString& order) {
    // skip "ORDER BY"
    qsizetype start = 0;
    const int len = matchKeywordAt(order, 0, {QStringLiteral("ORDER"), QStringLiteral("BY")});
    if (len > 0) start = len;
    std::vector<qsizetype> commas;
    scanTopLevel(order, [&](qsizetype i) {
        if (i >= start && order[i] == u',') commas.push_back(i);
        return false;
    });
    std::vector<OrderItem> items;
    qsizetype from = start;
    commas.push_back(order.size());
    for (qsizetype to : commas) {
        OrderItem it;
        qsizetype b = from, e = to;
        while (b < e && order[b].isSpace()) ++b;
        while (e > b && order[e - 1].isSpace()) --e;
        it.begin = b;
        it.end = e;
        it.exprEnd = e;
        // a trailing ASC or DESC word
        qsizetype w = e;
        while (w > b && isWordChar(order[w - 1])) --w;
        const QStringView last = QStringView(order).mid(w, e - w);
        if (w > b && order[w - 1].isSpace() &&
            (last.compare(u"DESC", Qt::CaseInsensitive) == 0 || last.compare(u"ASC", Qt::CaseInsensitive) == 0)) {
            it.descending = last.compare(u"DESC", Qt::CaseInsensitive) == 0;
            qsizetype x = w;
            while (x > b && order[x - 1].isSpace()) --x;
            it.exprEnd = x;
        }
        items.push_back(it);
        from = to + 1;
    }
    return items;
}

}  // namespace

int FindTopLevelKeyword(const QString& sql, const QString& keyword) {
    const QStringList words = keyword.split(u' ', Qt::SkipEmptyParts);
    int found = -1;
    scanTopLevel(sql, [&](qsizetype i) {
        if (matchKeywordAt(sql, i, words) > 0) {
            found = static_cast<int>(i);
            return true;
        }
        return false;
    });
    return found;
}

SelectParts SplitSelectSql(const QString& sql) {
    SelectParts parts;
    // the tail begins with whichever of GROUP BY and ORDER BY comes first
    const int order = FindTopLevelKeyword(sql, QStringLiteral("ORDER BY"));
    const int group = FindTopLevelKeyword(sql, QStringLiteral("GROUP BY"));
    int tailStart = order < 0 ? group : group < 0 ? order : std::min(order, group);
    if (tailStart >= 0) {
        tailStart = tailStart > 0 ? tailStart - 1 : 0;  // the tail keeps the character before the keyword
        parts.tail = sql.mid(tailStart);
    } else {
        tailStart = static_cast<int>(sql.size());
    }
    int where = FindTopLevelKeyword(sql, QStringLiteral("WHERE"));
    if (where >= 0 && where < tailStart) {
        parts.where = sql.mid(where, tailStart - where);
        parts.head = sql.left(where);
    } else {
        parts.head = sql.left(tailStart);
    }
    return parts;
}

std::optional<QString> SortSelectSql(const QString& sqlIn, const QString& keyIn, int tag) {
    QString s = sqlIn;
    QString order;
    const int at = FindTopLevelKeyword(s, QStringLiteral("ORDER BY"));
    if (at >= 0) {
        order = s.mid(at).trimmed();
        int cut = at;
        if (cut > 0 && s[cut - 1].isSpace()) --cut;
        s = s.left(cut);
    }
    if (tag == SortRemove) return s;
    if (tag != SortAscending && tag != SortDescending) return std::nullopt;
    const QString key = keyIn.toUpper();

    if (order.isEmpty()) {
        order = tag == SortDescending ? QStringLiteral(" Order By ") + key + QStringLiteral(" DESC") : QStringLiteral(" ORDER BY ") + key;
        return s + u' ' + order;
    }

    const std::vector<OrderItem> items = orderItems(order);
    const OrderItem* found = nullptr;
    for (const OrderItem& it : items) {
        if (QStringView(order).mid(it.begin, it.exprEnd - it.begin).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            found = &it;
            break;
        }
    }
    if (tag == SortDescending) {
        if (!found) {
            order += u',' + key + QStringLiteral(" DESC");
        } else if (found->descending) {
            return std::nullopt;
        } else {
            order = order.left(found->exprEnd) + QStringLiteral(" DESC") + order.mid(found->end);
        }
    } else {
        if (!found) {
            order += u',' + key;
        } else if (!found->descending) {
            return std::nullopt;
        } else {
            order = order.left(found->exprEnd) + order.mid(found->end);
        }
    }
    return s + u' ' + order;
}

}  // namespace veltrane::framework
