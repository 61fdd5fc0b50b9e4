#pragma once
// TFrmBGDList "变更单据列表": the variation and visa bills of the current project (table "BG00" +
// the run descriptor's TheType), one page per call, each named by its kind; a double click runs
// the variation action of the row's kind. Box texts reach SQL only through QuotedStr.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

namespace veltrane::costcontrol {

// The kind name of an OperType ("" for other kinds).
QString VariationKindName(int operType);
// The action that opens a bill of that OperType ("" when none; kind 3 only from table BG002).
QString VariationAction(int operType, const QString& theType);
// The running number of a row: (page - 1) x page size + the record number.
int VariationRecNo(int page, int pageSize, int recNo);

class TFrmBGDList : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmBGDList(const framework::AncestorEnvironment& env);

    QString TheType;  // the window's copy of the run descriptor
    QString Table;    // "BG00" + TheType
    QString LastSql;
    // Runs an action as the menu does (the core's unless replaced by tests).
    std::function<void(const QString& action)> RunAction;

    void FormCreate() override;
    void btnQryExClick() override;
    void DBGEHMasterDblClick() override;
    void BtnInsertClick() override {}
    void BtnEditClick() override {}
    void BtnDelClick() override {}
    // The SELECT text of the boxes.
    QString QuerySql() const;
};

}  // namespace veltrane::costcontrol
