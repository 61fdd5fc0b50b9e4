#pragma once
// TFrmProjUnitInfo "建设项目" (record type "99") and "单位工程信息" ("98"): the companies, their
// construction projects and unit works as a tree; the company page (read-only) and the project
// page of the clicked node. New projects start as a copy of the shown one without its identity
// fields; ids are the parent's id + the next number of "机构编号" + parent + "G" (projects) or "P"
// (unit works). Soft delete of a project with its unit works, entering a project, search, audit,
// the end-project lock with its day code, initialisation, the project's parameters, export.
//
// Passwords: only a typed password is enciphered on posting (a copied one is already stored
// enciphered). The end-project key is the setting "Client.ini" [Trans] EndProjKey, with the
// program's default; it is never logged.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <QDate>

#include <functional>
#include <optional>

class QWidget;

namespace veltrane::admin {

class TFrmProjUnitInfo : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmProjUnitInfo(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CDSTree;     // companies, projects, unit works (GetQryData 99 / 98)
    dataset::ClientDataSet SysComName;  // the companies of the company page (the range's, then those clicked)
    dataset::ClientDataSet Regions;     // sys008
    dataset::ClientDataSet Dictionary;  // Sys007
    dataset::ClientDataSet QryDEK;      // the quota libraries: the project's library by name

    // What the window does outside itself (the defaults act on the session and the screen).
    std::function<void(const QString& comId, const QString& projId)> EnterProject;
    std::function<void(const QString& comId, const QString& projId)> ShowProjectSettings;
    std::function<std::optional<QString>(const QString& title, const QString& prompt)> AskText;
    std::function<void(const QString& path)> OpenFile;
    std::function<QDate()> Today;

    // 0 the company page, 1 the project page.
    int Page() const { return page_; }
    // The kind of the clicked node: 9 company, 0 project, 1 unit work (-1 none).
    int NodeKind() const;

    // The end-project code of a project for a day and a key.
    static QString EndProjectCode(const QDate& day, const QString& projId, const QString& key);
    static QString EndProjectKey();
    // The state a project takes from its dates (at `now`); `current` when no date has passed.
    static QString StateFromDates(const QDateTime& finish, const QDateTime& suspend, const QDateTime& accept, const QDateTime& now,
                                  const QString& current);

    void FormCreate() override;
    void FormShow() override;
    void dxDBTreeList1Click();
    void BtnInsertClick() override;
    void BtnAddChildClick();
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void BtnRollClick() override;
    void BtnDelClick() override;
    void btnOKClick() override;
    void btnLookClick();
    void ChkBZKClick();
    void btnLockClick();
    void btnAudiClick() override;
    void BtnDownLoadClick() override;
    void mniN1ywszClick();
    void btnExcelClick();
    void DBComboBoxSChange();
    void SysProjNameBeforePost(dataset::ClientDataSet& ds);
    void DataSetBeforeEdit(dataset::ClientDataSet&) override {}
    void AfterCancel() override;
    void RefreshData() override {}

    // The file the last export wrote.
    QString ExportedFile;
    // Expanded state of the tree (ChkBZK), read by the window.
    bool TreeExpanded = true;

private:
    void showPage(int page);
    void showProject(const QString& sql, bool unitWork);
    // The company page with the company's row, or empty when the server gives none.
    void showCompany(const QString& comId);
    void newRecord(bool unitWork, const QString& parent);
    void reloadTree();
    QString treeText(const char* field) const;
    bool passwordTyped_ = false;
    bool copying_ = false;
    int page_ = 0;
};

// The projects' window: the project tree beside the panels; "展开项目" expands or collapses it.
QWidget* NewProjUnitInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
