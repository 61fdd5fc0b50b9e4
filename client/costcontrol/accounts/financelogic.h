#pragma once
// TfrmFinanceLogic ("成本科目"): the project's cost accounts (Fina002), a three-level coded tree per
// account class (the seven tabs), edited in a tree with an input panel, and the pick source of the
// accounts: only a leaf can be picked (CostID, CostName, sLevel, OperLogic, CtlMoney of the
// current record of Fina002). Template mode ("编辑模板") edits the defaults in Fina002def;
// "同步科目" copies the group's accounts into a unit work through the server procedure
// SyncFina002 (one statement, copied in one transaction on the server).

#include "accounts/codedtree.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <QStringList>

namespace veltrane::costcontrol {

using dataset::ClientDataSet;

class TfrmFinanceLogic : public framework::TfrmAncestorEX {
public:
    explicit TfrmFinanceLogic(const framework::AncestorEnvironment& env);

    ClientDataSet Fina002;  // "DSP_FinanceLogic" on RODSBase
    CodedTree Tree{Fina002, QStringLiteral("CostID"), QStringLiteral("ParentID")};

    static QStringList TabCaptions();       // the seven account classes
    static QStringList OperLogicChoices();  // the calculation bases
    int ActiveTab = 0;
    bool TabsVisible = true;
    bool TemplateMode = false;    // the check box "模板"
    QString BidTotal, DrawTotal;  // the hidden totals "中标合计:" and "图算合计:"
    // The tree's footers: the sums of zbje, tsje and kzje (level-1 rows not counted twice).
    double FooterBid = 0, FooterDrawn = 0, FooterControl = 0;
    bool PickMode() const;  // a pick source (TheType of the descriptor not "99")

    // The where clause of a tab (after " where ..."), and the whole statement.
    QString TabCondition(int tab) const;
    QString TabSql(int tab) const;
    // Changing the tab: pending edits posted; refused ("请先保存数据！") with unsaved changes.
    void TabChanging(int tab);
    void LoadTab(int tab);

    void FormCreate() override;
    void DataSetAfterOpen(ClientDataSet& ds) override;
    void DataSetBeforeEdit(ClientDataSet& ds) override;
    void DataSetBeforeDelete(ClientDataSet& ds) override;
    void BeforePost(ClientDataSet& ds);

    void BtnInsertClick() override;
    void BtnEditClick() override;
    void ToolBtnAddChildClick();
    void ToolBtnAddChildExClick();
    void btnAudiClick() override;
    void BtnApplyClick() override;
    void BtnROpenClick() override;
    void btnMBClick();
    // "同步科目".
    void BtnDownLoadClick() override;
    QString SyncSql() const;
    // The pick: OK only on a leaf.
    bool CurrentIsLeaf() const;
    void btnOKClick() override;
    void TreeDblClick();

    // The window moves the tree's focus to a record (the new node's place).
    std::function<void()> TreeChanged;

private:
    void installFieldRules();
    void insertRecord(const QString& parent, bool child);
};

}  // namespace veltrane::costcontrol
