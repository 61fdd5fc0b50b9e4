#pragma once
// Writing the action list's rows (actiontable.h) as the list reads, and adding them to the list.
// Each part of the client registers its own rows: core's own in actiontable.cpp, each module's
// from its register.cpp, beside its window classes:
//
//   using namespace veltrane::core::actionrows;
//   core::RegisterActions(Rows({
//       A("actMaterialIn", "Material", "材料入库").branch(B().run({MN, CF("CL材料入库单.cll")}).modal("TFrmStockInInfo")),
//   }));
//
// The values are the system's own and are used exactly as they stand, spaces included.

#include "veltrane/core/mainwindow/actiontable.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace veltrane::core {

// Adds a part's rows to the action list, each in its category's place of the list. An action has
// one owner: a name already in the list (core's or another part's), or twice in the rows, is
// refused with std::logic_error and none of the rows is added.
void RegisterActions(std::vector<ActionDef> rows);

namespace actionrows {

inline RunSet Run(RunField f, const char* v) { return RunSet{f, QString::fromUtf8(v), false}; }
inline RunSet TT(const char* v) { return Run(RunField::TheType, v); }
inline RunSet CF(const char* v) { return Run(RunField::CellFileName, v); }
inline RunSet MT(const char* v) { return Run(RunField::MasterTableName, v); }
inline RunSet DT(const char* v) { return Run(RunField::DetailTableName, v); }
inline RunSet SQ(const char* v) { return Run(RunField::SqlVar, v); }
inline RunSet V1(const char* v) { return Run(RunField::Val1, v); }
inline RunSet V2(const char* v) { return Run(RunField::Val2, v); }
inline RunSet V3(const char* v) { return Run(RunField::Val3, v); }
inline RunSet TN(const char* v) { return Run(RunField::TitleName, v); }
// ModuleName := the caption of the action that runs the handler.
inline const RunSet MN{RunField::ModuleName, QString(), true};

inline SessionSet Ses(SessionField f, const char* v) { return SessionSet{f, QString::fromUtf8(v)}; }
inline SessionSet CK(const char* v) { return Ses(SessionField::CostKind, v); }
inline SessionSet TC(const char* v) { return Ses(SessionField::TypeCode, v); }
inline SessionSet ACType(const char* v) { return Ses(SessionField::ACType, v); }
inline SessionSet ContractTypeFilter(const char* v) { return Ses(SessionField::ContractTypeFilter, v); }
inline SessionSet ClearMaterialCaches() { return SessionSet{SessionField::MaterialCaches, QString()}; }

// Builds one branch of a handler.
class B {
public:
    B& when(BranchWhen w) {
        b_.when = w;
        return *this;
    }
    B& resetFirst() {
        b_.resetFirst = true;
        return *this;
    }
    B& run(std::initializer_list<RunSet> sets) {
        b_.run.assign(sets);
        return *this;
    }
    B& session(std::initializer_list<SessionSet> sets) {
        b_.session.assign(sets);
        return *this;
    }
    B& modal(const char* cls) { return open(OpenMode::Modal, cls); }
    B& child(const char* cls) { return open(OpenMode::Child, cls); }
    B& plainTabbed(const char* cls, std::initializer_list<int> hidden, int tab) {
        b_.hiddenTabs.assign(hidden);
        b_.tabWhen = TabWhen::Always;
        b_.tab = tab;
        return open(OpenMode::PlainTabbed, cls);
    }
    B& endProgress() {
        b_.endProgress = true;
        return *this;
    }
    B& tab(int n) {
        b_.tabWhen = TabWhen::Always;
        b_.tab = n;
        return *this;
    }
    B& tabIfOpen(int n) {
        b_.tabWhen = TabWhen::IfAlreadyOpen;
        b_.tab = n;
        return *this;
    }
    // The open window of the class goes and a fresh one opens on the action's run descriptor (one
    // window class showing different tables for different actions).
    B& reopen() {
        b_.reopen = true;
        return *this;
    }
    B& click(const char* button) {
        b_.clickButton = QString::fromUtf8(button);
        return *this;
    }
    B& clearTheTypeAfterClose() {
        b_.clearTheTypeAfter = true;
        return *this;
    }
    HandlerBranch take() { return std::move(b_); }

private:
    B& open(OpenMode m, const char* cls) {
        b_.open = m;
        b_.windowClass = QString::fromUtf8(cls);
        return *this;
    }
    HandlerBranch b_;
};

// Builds one action row. A row without a handler call gets its own handler name.
class A {
public:
    A(const char* name, const char* category, const char* caption) {
        d_.name = QString::fromUtf8(name);
        d_.category = QString::fromUtf8(category);
        d_.caption = QString::fromUtf8(caption);
        d_.kind = HandlerKind::Table;
        d_.handler = d_.name + QStringLiteral("Execute");
    }
    A& hidden() {
        d_.visible = false;
        return *this;
    }
    A& disabled() {
        d_.enabled = false;
        return *this;
    }
    A& noHandler() {
        d_.kind = HandlerKind::None;
        d_.handler.clear();
        return *this;
    }
    A& emptyHandler() {
        d_.kind = HandlerKind::Empty;
        return *this;
    }
    A& handler(const char* h) {
        d_.handler = QString::fromUtf8(h);
        return *this;
    }
    A& hint(const char* text) {
        d_.hint = QString::fromUtf8(text);
        return *this;
    }
    A& tag(int t) {
        d_.tag = t;
        return *this;
    }
    A& image(int index) {
        d_.imageIndex = index;
        return *this;
    }
    A& branch(B& b) {
        d_.branches.push_back(b.take());
        return *this;
    }
    A& branch(B&& b) { return branch(b); }
    A& own(OwnLogic o) {
        d_.kind = HandlerKind::Own;
        d_.own = o;
        return *this;
    }
    A& directory(const char* dirClass, const char* theType) {
        own(OwnLogic::Directory);
        d_.dirClass = QString::fromUtf8(dirClass);
        d_.dirType = QString::fromUtf8(theType);
        return *this;
    }
    const ActionDef& def() const { return d_; }
    ActionDef take() { return std::move(d_); }

private:
    ActionDef d_;
};

// The rows of a list of builders, in their order.
inline std::vector<ActionDef> Rows(std::initializer_list<A> rows) {
    std::vector<ActionDef> out;
    out.reserve(rows.size());
    for (const A& a : rows) out.push_back(a.def());
    return out;
}

}  // namespace actionrows
}  // namespace veltrane::core
