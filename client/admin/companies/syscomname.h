#pragma once
// TFrmSysComName "组织机构": the organisation tree of base001 (the group, its companies and their
// branches) beside a grid; maintenance window (record type "99") and the company picker. A new
// company without an id (or "0") is numbered under its parent: parent id + the next number of
// "组织机构" + parent id (two digits) + "C". Rights are always those of "组织机构".

#include "veltrane/framework/ancestors/grid_forms.h"

class QWidget;

namespace veltrane::admin {

class TFrmSysComName : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmSysComName(const framework::AncestorEnvironment& env);

    void FormCreate() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void btnAddexClick();
    void btnOKClick() override;
    void SysComNameBeforePost(dataset::ClientDataSet& ds);

    QString CompaniesWhere() const;
};

// The companies' window: the company tree beside the panels.
QWidget* NewSysComNameWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
