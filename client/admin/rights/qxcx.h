#pragma once
// TFrmQXCX "权限查询": the users of the companies with their groups, one row per group, on the sheet
// "Rep权限查询.cll" (read-only record rows N_comid, N_comname, N_UserID, N_UserName, N_RoleName); a
// user's company, login and name show only on the first of the user's rows.

#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::admin {

class TFrmQXCX : public framework::TFrmAncestorExCellRep {
public:
    explicit TFrmQXCX(const framework::AncestorEnvironment& env);

    void FormCreate() override;
    void btnQryExClick() override;
    QString QuerySql() const;
    // Empties comname, UserID and UserName of every row whose user is the previous row's.
    static void BlankRepeatedUsers(dataset::ClientDataSet& ds);
};

}  // namespace veltrane::admin
