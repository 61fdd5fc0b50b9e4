#pragma once
// TfrmCGComName "往来单位信息": the directory of counterparties (base004) and the counterparty
// picker of the whole client. The project list of the current project group (its own rows and
// the rows of base004R) or the whole directory; a category tree; copy; the checks before a row is
// posted; a pick audits an unaudited counterparty. The last list is cached in the session record
// (the session's CGComData) so that further picks open without a server call until the project changes.
// It lives in the framework because every module's counterparty cells and boxes pick through it,
// and the administration module opens it as its directory.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <QStringList>

namespace veltrane::framework {

class TfrmCGComName : public TFrmAncestorEXSingle {
public:
    explicit TfrmCGComName(const AncestorEnvironment& env);

    // The categories of the tree, root first, and the condition each adds.
    static QStringList TreeNodes();
    static QString CategoryCondition(const QString& node);

    // The view: 0 "项目常用单位", 1 "所有往来单位".
    int ViewIndex() const;
    void SetViewIndex(int index);

    // The conditions and statements the window sends (for the current session and boxes).
    QString CreationCondition() const;
    QString QueryCondition() const;
    QString QuerySql() const;
    QString TreeSql(const QString& node) const;
    QString MoveInSql() const;   // onto the project list
    QString MoveOutSql() const;  // off the project list

    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    bool IsSaved() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void BtnROpenClick() override;
    void btnOKClick() override;
    void btnQryExClick() override { BtnQryDataClick(); }
    void BtnQryDataClick();
    void RGDWkClick();
    void TreeView1Click(const QString& node);
    void btnMoveClick();
    void BtnCopyClick();
    void ToolBtnCopyClick();
    void CGComNameBeforePost(dataset::ClientDataSet& ds);

    // Registers the window (the list with the category tree on its left) under "TfrmCGComName".
    static void Register();

private:
    void openCached(const QString& sql);
    void cachePacket();
};

}  // namespace veltrane::framework
