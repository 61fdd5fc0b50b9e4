#pragma once
// TFrmContractInfoList "建设合同列表": the contracts of every company the user may see, page by
// page, with query boxes, four tabs by state ("全部合同", "待审合同", "已审合同", "施工方案"),
// the pending contract (the session's ContractID) following the row, the opening of a listed contract
// through the contract router, a bar of buttons opening the contract windows by type, and audit
// and re-audit of the selected row. One instance; while it is open the contract windows read its
// project box.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <QStringList>

class QTabBar;

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmContractInfoList : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmContractInfoList(const framework::AncestorEnvironment& env);
    ~TFrmContractInfoList() override;

    ClientDataSet Names;  // company names of the box edt2
    int TabIndex = 0;     // tbc1: 0 all, 1 waiting for audit, 2 audited, 3 construction plans
    QString LastSql;      // the text of the last paged query

    // Executes an action of the action list / the contract router (replaceable for tests).
    std::function<void(const QString& action)> ExecuteAction;
    std::function<void(const QString& contractType)> OpenContract;

    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormDestroy() override;
    void btnQryExClick() override;
    void tbc1Change(int tab);
    void DBGEHMasterDblClick() override;
    void BtnInsertClick() override { DBGEHMasterDblClick(); }
    void BtnEditClick() override { DBGEHMasterDblClick(); }
    void BtnDelClick() override { DBGEHMasterDblClick(); }
    void btnProjClick();
    void btnCGComClick();
    void BtnClearQryInfoClick() override;
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void LoadCompanyNames();

    // The query's condition from the boxes, ticks and tab (" where ...").
    QString QueryCondition() const;
    // The data fields of the list, in grid order.
    static QStringList ListFields();
    static QStringList ContractTypes();
    static QStringList Tabs();

private:
    void ContractInfoCalcFields(ClientDataSet& ds);
    void SaveAuditFlag();
    template <typename F>
    void WithAuditEdit(F&& step);
};

class ContractListWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit ContractListWindow(std::unique_ptr<TFrmContractInfoList> form, QWidget* parent = nullptr);
    QTabBar* Tabs() const { return tabs_; }

private:
    QTabBar* tabs_ = nullptr;
};

}  // namespace veltrane::contracts
