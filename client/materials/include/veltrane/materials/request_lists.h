#pragma once
// The lists of the material plans and purchase requests, page by page, and the report of request
// lines. Each opens a request through the stock menu's "材料需用计划" after storing its key as
// the session's pending request (MaterialRequestID).

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/grid/fieldtitles.h"

namespace veltrane::materials {

using dataset::ClientDataSet;

// Runs an action of the program's action list as its menu command does, through the context's opener.
void ExecuteProgramAction(const framework::ModuleContext& context, const QString& action);
// The same handing the window the action opens values of the caller's own (the bill it is to show).
void ExecuteProgramActionWith(const framework::ModuleContext& context, const QString& action, const std::vector<core::RunSet>& handed);

class TFrmPlanList : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmPlanList(const framework::AncestorEnvironment& env);
    // The plan lines' columns, titled, in their order; the grid shows no others. "xh" ("序号") is the
    // line's position on its page (the lines' stored RecNO is not shown).
    static const framework::FieldTitles& ListColumns();
    std::function<void(const QString&)> ExecuteAction = [this](const QString& action) { ExecuteProgramAction(Ctx(), action); };
    void FormCreate() override;
    void CheckQueryInputs() const;
    QString QueryCondition() const;
    void btnQryExClick() override;
    void OpenRequest();
    void BtnInsertClick() override { OpenRequest(); }
    void BtnEditClick() override { OpenRequest(); }
    void BtnDelClick() override { OpenRequest(); }
    void DBGEHMasterDblClick() override { OpenRequest(); }
};

class TFrmStockRequestList : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmStockRequestList(const framework::AncestorEnvironment& env);
    std::function<void(const QString&)> ExecuteAction = [this](const QString& action) { ExecuteProgramAction(Ctx(), action); };
    void FormCreate() override;
    QString QuerySql() const;  // checks the dates first
    void btnQryExClick() override;
    void DBGEHMasterDblClick() override;
    void BtnInsertClick() override { DBGEHMasterDblClick(); }
    void BtnEditClick() override { DBGEHMasterDblClick(); }
    void BtnDelClick() override { DBGEHMasterDblClick(); }
};

class TFrmQryMaterialDetail : public framework::TFrmAncestorExCellRep {
public:
    explicit TFrmQryMaterialDetail(const framework::AncestorEnvironment& env);
    std::function<void(const QString&)> ExecuteAction = [this](const QString& action) { ExecuteProgramAction(Ctx(), action); };
    void FormCreate() override;
    QString QuerySql() const;  // checks the dates first
    void btnQryExClick() override;
    // "查看明细" or a double-click on a record row: the request of the row, opened.
    void ShowRequest(int row);
};

}  // namespace veltrane::materials
