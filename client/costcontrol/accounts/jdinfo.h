#pragma once
// TFrmJDInfo ("阶段节点"): the stage and part nodes of a project (base011), a coded tree with 3
// characters a level, edited in a grid and a tree with an input panel; a project tree switches
// between the unit works. As a pick source the chosen node is the current record of CdsMaster
// (JDID, sName).

#include "accounts/codedtree.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/grid_forms.h"

namespace veltrane::costcontrol {

class TFrmJDInfo : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmJDInfo(const framework::AncestorEnvironment& env);

    CodedTree Tree{CdsMaster, QStringLiteral("JDID"), QStringLiteral("ParentID")};

    void FormCreate() override;
    void CdsBeforePost(dataset::ClientDataSet& ds) override;
    void BtnInsertClick() override;
    void btnAddChildClick();
    void btnOKClick() override;
    // A project of the project tree clicked: the window's company and project become its own.
    void ProjectClicked(const QString& comId, const QString& projId, const QString& projName);
    QString NodesSql() const;

    std::function<void()> TreeChanged;

private:
    void insertUnder(const QString& parent, const QString& name, bool child);
};

}  // namespace veltrane::costcontrol
