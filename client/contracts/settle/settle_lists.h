#pragma once
// The lists of the settlement bills, read-only, opening a bill on a double-click:
// - TFrmProjPayMentList "方单列表": the labour-team bills of the current project, read in one call,
//   with four tabs (measurement, labour settlement, auxiliary and turnover materials, machinery bills)
//   that rewrite the view, detail table and condition; "全部审核" audits the bills of a date range;
// - TFrmFBDList "分包单据列表": the subcontract bills, one page per call.
// Box texts reach SQL only through QuotedStr.

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

class QTabBar;

namespace veltrane::contracts {

using dataset::ClientDataSet;

class SettlementList : public framework::TFrmAncestorEXRep {
public:
    explicit SettlementList(const framework::AncestorEnvironment& env);

    // Runs an action's handler with the action as its sender, handing the window it opens the
    // bill it is to show (replaceable for tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> CallHandler;

    void FormDestroy() override;
    void BtnInsertClick() override {}
    void BtnEditClick() override {}
    void BtnDelClick() override {}
    void DBGEHMasterDblClick() override;
    // The conditions of the boxes, the date range and the ordering (steps 3 to 5).
    QString BoxConditions() const;
    // The bill kind of a row's OperType.
    virtual QString KindText(int operType) const = 0;
    // The action that opens a bill of that OperType ("" when none).
    virtual QString ActionOf(int operType) const = 0;

protected:
    // Both page boxes hold positive numbers (the defaults otherwise).
    void NormalisePageBoxes(const QString& defaultSize);
    void CalcFields(ClientDataSet& ds);
};

class TFrmProjPayMentList : public SettlementList {
public:
    explicit TFrmProjPayMentList(const framework::AncestorEnvironment& env);

    QString View, DetailTable, ExtraCondition;  // the window's descriptor copy
    int TabIndex = 0;
    QString LastSql;

    void FormCreate() override;
    void btnQryExClick() override;
    void TBCListChange(int tab);
    void btnAudiAllClick();
    // The four statements of "全部审核" as one text (after the date check).
    QString AudiAllSql(const QString& begin, const QString& end) const;
    QString KindText(int operType) const override;
    QString ActionOf(int operType) const override;
    static QStringList Tabs();
};

class TFrmFBDList : public SettlementList {
public:
    explicit TFrmFBDList(const framework::AncestorEnvironment& env);

    QString LastSql;

    void FormCreate() override;
    void btnQryExClick() override;
    QString KindText(int operType) const override;
    QString ActionOf(int operType) const override;
};

// The list windows: the labour list gets its tab bar "TBCList"; both page boxes take numbers only.
class SettlementListWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit SettlementListWindow(std::unique_ptr<SettlementList> form, QWidget* parent = nullptr);
    QTabBar* Tabs() const { return tabs_; }

private:
    QTabBar* tabs_ = nullptr;
};

}  // namespace veltrane::contracts
