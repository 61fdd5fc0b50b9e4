/*
 * Filters and sorts a dataset by rewriting its SELECT text and opening it again. A named condition
 * set keeps the WHERE part the dataset came with and a condition per field; applying it splits the
 * current text, joins both with AND and records the WHERE it wrote. That record lets a later call
 * tell its own WHERE from one set elsewhere, which then becomes the new base. The sets live in one
 * program-wide list, so callers using the same set name share conditions.
 */
#include "veltrane/framework/query/conditions.h"

#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/field.h"
#include "veltrane/os/gbk.h"

#include <algorithm>

namespace veltrane::framework {

using dataset::ClientDataSet;
using dataset::DataType;
using dataset::Field;

// Cuts by size in GBK without splitting a character: "a中b" cut to 2 bytes gives "a", since 中 would
// bring it to 3. Surrogate pairs are measured and kept as one unit.
QString CutToBytes(const QString& text, int bytes) {
    if (os::toGbk(text).size() <= bytes) return text;
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype step = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, step);
        const int len = static_cast<int>(os::toGbk(ch).size());
        if (used + len > bytes) break;
        out += ch;
        used += len;
        i += step;
    }
    return out;
}

// The pointer is borrowed: the list keeps ownership, and remove or clear makes it invalid.
TCLS_STAT* ConditionSets::find(const QString& name) const {
    for (const auto& s : sets_)
        if (s->CondName == name) return s.get();
    return nullptr;
}

// The set lives on the heap behind its unique_ptr, so the returned reference survives later growth
// of the list.
TCLS_STAT& ConditionSets::add(std::unique_ptr<TCLS_STAT> set) {
    sets_.push_back(std::move(set));
    return *sets_.back();
}

void ConditionSets::remove(TCLS_STAT* set) {
    sets_.erase(std::remove_if(sets_.begin(), sets_.end(), [&](const auto& s) { return s.get() == set; }), sets_.end());
}

void ConditionSets::clear() { sets_.clear(); }

ConditionSets& GridConditionSets() {
    static ConditionSets sets;
    return sets;
}

TCLSField_STAT* FindFieldConds(const TCLS_STAT& set, const QString& fieldName) {
    for (const auto& f : set.FieldConds)
        if (f->FldName == fieldName) return f.get();
    return nullptr;
}

QString DataKindOf(const Field& field) {
    if (dataset::isTextType(field.dataType())) return QStringLiteral("C");
    if (dataset::isDateType(field.dataType())) return QStringLiteral("D");
    return QStringLiteral("N");
}

QString FieldKindOf(const Field& field) {
    if (field.isLookup()) {
        ClientDataSet* source = field.lookupDataSet();
        const int rows = source && source->active() ? source->recordCount() : 0;
        // An open lookup source with 49 rows gives X and one with 50 gives Y. A missing or closed
        // source counts as 0 rows and so gives X.
        return rows >= 50 ? QStringLiteral("Y") : QStringLiteral("X");
    }
    return DataKindOf(field);
}

QString CombineConditions(const TCLS_STAT& set) {
    QStringList parts;
    for (const auto& f : set.FieldConds)
        if (!f->FldWhere.isEmpty()) parts << u'(' + f->FldWhere + u')';
    return parts.join(QStringLiteral(" AND "));
}

QString JoinLineConditions(const TCLSField_STAT& entry) {
    QString all;
    for (const Ttj_Record& line : entry.FldLines) all += line.LineSql;
    // Drops the leading conjunction of the first line: " and a=1" becomes " a=1". Without lines
    // the result is empty, and CombineConditions then skips the field.
    return all.mid(4);
}

QString ConditionSelectText(const SelectParts& parts, const QString& baseWhere, const QString& combined) {
    const QString& h = parts.head;
    const QString& t = parts.tail;
    // baseWhere already carries its own WHERE keyword, so the word is added just in the case
    // below, where there is no base.
    if (!baseWhere.isEmpty() && !combined.isEmpty()) return h + u' ' + baseWhere + QStringLiteral(" and ") + combined + u' ' + t;
    if (!combined.isEmpty()) return h + QStringLiteral(" Where ") + combined + u' ' + t;
    if (!baseWhere.isEmpty()) return h + u' ' + baseWhere + u' ' + t;
    return h + u' ' + t;
}

QString WithdrawAllSelectText(const SelectParts& parts, const QString& baseWhere) {
    if (!baseWhere.isEmpty()) return parts.head + u' ' + baseWhere + u' ' + parts.tail;
    return parts.head + parts.tail;
}

void ReopenWithSql(ClientDataSet& ds, const QString& sql) {
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

namespace {

// Renews the base of a set whose dataset came with a WHERE part the set did not write.
void renewBase(TCLS_STAT& set, const SelectParts& parts) {
    // A WHERE equal to AppliedWhere is the set's own output; taking that as the base would add the
    // same conditions a second time.
    if (set.applied && parts.where != set.AppliedWhere) set.BaseWhere = parts.where;
}

TCLS_STAT& findOrCreateSet(ClientDataSet& ds, const QString& setName) {
    if (TCLS_STAT* s = GridConditionSets().find(setName)) return *s;
    auto set = std::make_unique<TCLS_STAT>();
    set->CondName = setName;
    set->BaseWhere = SplitSelectSql(ds.commandText()).where;
    return GridConditionSets().add(std::move(set));
}

// Gives the dataset the set's conditions over its current SELECT text.
void applySet(ClientDataSet& ds, TCLS_STAT& set) {
    const SelectParts parts = SplitSelectSql(ds.commandText());
    renewBase(set, parts);
    const QString sql = ConditionSelectText(parts, set.BaseWhere, CombineConditions(set));
    // The finished text is split again so that AppliedWhere has the form SplitSelectSql gives,
    // which is what renewBase compares. It is recorded before the reopen, so if that fails, the
    // text left in the dataset is still known as the set's own.
    set.AppliedWhere = SplitSelectSql(sql).where;
    set.applied = true;
    ReopenWithSql(ds, sql);
}

}  // namespace

void ApplyGridCondition(ClientDataSet& ds, const QString& setName, int tag, const QString& fieldName, const ConditionEditor& editor) {
    TCLS_STAT* set = GridConditionSets().find(setName);
    if (tag == ConditionWithdrawAll) {
        if (!set) return;
        const SelectParts parts = SplitSelectSql(ds.commandText());
        renewBase(*set, parts);
        // The text must be built before remove, which destroys the set and its BaseWhere.
        const QString sql = WithdrawAllSelectText(parts, set->BaseWhere);
        GridConditionSets().remove(set);
        ReopenWithSql(ds, sql);
        return;
    }
    Field* field = ds.findField(fieldName);
    // A calculated field has no column in the SELECT to set a condition on.
    if (!field || field->isCalculated()) return;
    if (tag == ConditionWithdrawColumn) {
        if (!set) return;
        auto& conds = set->FieldConds;
        auto it = std::find_if(conds.begin(), conds.end(), [&](const auto& f) { return f->FldName == fieldName; });
        if (it == conds.end()) return;
        conds.erase(it);
        applySet(ds, *set);
        return;
    }
    if (tag != ConditionDefine) return;
    TCLS_STAT& s = findOrCreateSet(ds, setName);
    TCLSField_STAT* entry = FindFieldConds(s, fieldName);
    if (!entry) {
        auto e = std::make_unique<TCLSField_STAT>();
        e->FldName = CutToBytes(field->fieldName(), 60);
        e->FldLabel = CutToBytes(field->displayLabel(), 60);
        e->FldKind = FieldKindOf(*field);
        s.FieldConds.push_back(std::move(e));
        entry = s.FieldConds.back().get();
    }
    // If the editor is cancelled, a newly added entry stays with an empty FldWhere, which
    // CombineConditions leaves out.
    if (!editor || !editor(*entry, ds)) return;
    entry->FldWhere = JoinLineConditions(*entry);
    try {
        applySet(ds, s);
    } catch (const dataset::AbortException&) {
        throw;
    } catch (const std::exception&) {
        throw SysErr(QStringLiteral("条件错误！"));
    }
}

void ApplyDictionaryValue(ClientDataSet& ds, const QString& setName, const Field& field, const QString& value) {
    TCLS_STAT& s = findOrCreateSet(ds, setName);
    TCLSField_STAT* entry = FindFieldConds(s, field.fieldName());
    if (entry) {
        // The chosen value replaces the field's earlier lines; conditions on other fields stay.
        entry->FldLines.clear();
    } else {
        auto e = std::make_unique<TCLSField_STAT>();
        e->FldName = CutToBytes(field.fieldName(), 60);
        e->FldLabel = CutToBytes(field.displayLabel(), 60);
        e->FldKind = QStringLiteral("C");
        s.FieldConds.push_back(std::move(e));
        entry = s.FieldConds.back().get();
    }
    entry->FldWhere = field.fieldName() + u'=' + core::QuotedStr(value);
    Ttj_Record line;
    line.LineYesNo = QStringLiteral("是");
    line.LineOperator = QStringLiteral("等于");
    line.LineConj = QStringLiteral("并且");
    // The line's value is cut to 60 bytes, while FldWhere above uses the full value.
    line.LineValue = CutToBytes(value, 60);
    line.LineFldName = entry->FldName;
    line.LineFldLabel = entry->FldLabel;
    // The prefix is what JoinLineConditions strips if the field is edited later.
    line.LineSql = QStringLiteral(" and ") + entry->FldWhere;
    entry->FldLines.push_back(line);
    applySet(ds, s);
}

void SortDataSet(ClientDataSet& ds, const Field& field, int tag) {
    if (tag == SortRemove) {
        ReopenWithSql(ds, *SortSelectSql(ds.commandText(), QString(), SortRemove));
        return;
    }
    if (field.isCalculated()) return;
    // A lookup field shows a value from another dataset, so the sort uses its key field, which the
    // SELECT does have.
    QString key = field.isLookup() ? field.keyFields() : field.fieldName();
    const std::optional<QString> sql = SortSelectSql(ds.commandText(), key, tag);
    if (!sql) return;
    ReopenWithSql(ds, *sql);
}

}  // namespace veltrane::framework
