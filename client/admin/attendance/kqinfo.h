#pragma once
// TFrmClerkKQinfo "日常考勤" (actKQinfo): the punch records of the current company and project,
// page by page from the server, a panel to enter or edit one punch with its photo, soft delete,
// the audit that marks the day present ("√") in the person's monthly attendance row (base0066,
// created when missing; the revoke keeps the mark), "统计" that marks the empty days of the listed
// punches, the spreadsheet import of punches (TFrmDRkqsj) that skips consecutive repeats of one
// card in one minute, and attachments.

#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/import/drsjanc.h"

#include <functional>
#include <utility>
#include <vector>

namespace veltrane::admin {

// The import wizard of punches: the framework's wizard with seven choices and the date-time
// fields kqrq ("考勤日期") and kqsj ("考勤时间").
struct KQImportChoice {
    const char* item;  // "pmi" + wizard field
    const char* caption;
    const char* punchField;
};
const std::vector<KQImportChoice>& KQImportChoices();

class TFrmDRkqsj : public framework::TFrmDRSJAnc {
public:
    explicit TFrmDRkqsj(const framework::ModuleContext& context, QWidget* parent = nullptr);
};

class TFrmClerkKQinfo : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmClerkKQinfo(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet ComClerkInfo;  // the page of punches ("DSP_PickData" on RODSBase)
    dataset::ClientDataSet dsBase0066;    // monthly attendance rows ("DSP_CostPlanDetail" on RODSOper)
    std::function<QString()> ChoosePictureFile;
    // Shows the import wizard; on OK calls `rows` with its rows and answers true.
    std::function<bool(const std::function<void(dataset::ClientDataSet& rows)>& rows)> ShowImportWizard;
    QString ViewedFile;  // the file "查看全图" wrote last

    QString ListSql() const;
    QString QuerySql() const;  // the list with the query boxes' conditions, ordered by jsdate
    int PageSize() const;      // the boxes, checked as numbers
    int PageNumber() const;

    void FormCreate() override;
    void FormShow() override;
    bool IsSaved() override;
    void btnQryExClick() override;
    void BtnPirPageClick();
    void BtnNextPageClick();
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void BtnSaveClick() override;
    void BtnDelClick() override;
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void btnPrintClick() override;         // "统计"
    void BtnClearQryInfoClick() override;  // "导入"
    void BtnPickGroupClick();
    void BtnUploadClick() override;
    void Button1Click();  // "加入照片"
    void Button2Click();  // "删除照片"
    void btnCKClick();    // "查看全图"
    void LoadPicture(const QString& fileName);
    // The import's rows (wizard fields) appended as punches, consecutive repeats skipped.
    void ImportRows(dataset::ClientDataSet& rows);
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);
    void ComClerkInfoBeforePost(dataset::ClientDataSet& ds);

private:
    void applyList();
    void loadPanel();
    void punchFields(dataset::ClientDataSet& ds);
    void openMonth(const QString& condition);
    void markDay(const QDateTime& when, bool onlyEmpty, const QString& clerkId, const QString& clerkName, const QString& sfid);
    bool syncing_ = false;
};

}  // namespace veltrane::admin
