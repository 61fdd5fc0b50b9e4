#pragma once
// Documents about persons of the staff register, each with a picture: one configurable rules
// class, three windows that differ only by their row of the variant table (table, list condition,
// search, providers, new-record fields, person pick, audit side effect, batch entry, attachment
// key, report name):
// - TFrmComClerkzs "人员证书信息": the certificates of one person (base006zs), opened by the staff
//   register's "证书" for its current person;
// - TFrmClerkAQPXJD "安全交底" (actaqjd): the safety briefings of the current project (base006px);
//   auditing one ticks the person's "是否安全交底", revoking it clears that flag only when no other
//   audited briefing of the person remains; rows can be entered in the grid ("批量录入");
// - TFrmClerkWZinfo "违章信息" (actwzjl): the violations of the current project (base006wz).
// Deleting is soft; pictures go through photos.h at their own size.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace veltrane::admin {

enum class DocKind { Certificates, Briefings, Violations };
enum class AttachMode { None, ProjectGroup, Record };

struct DocInput {
    const char* control;
    const char* caption;
    const char* field;
    framework::ControlKind kind;
};

struct DocVariant {
    DocKind kind;
    const char* className;
    const char* caption;
    const char* title;
    const char* table;
    const char* listColumns;
    const char* searchA;  // the two searched columns
    const char* searchB;
    const char* listConnection;
    const char* panelProvider;
    const char* panelConnection;
    bool personPick;
    bool ticksStaffFlag;  // audit sets base006.isaq
    bool batchEntry;
    AttachMode attach;
    const char* reportName;
    std::vector<DocInput> inputs;
    QStringList gridColumns;
};
const DocVariant& DocVariantOf(DocKind kind);

class TFrmClerkDocs : public framework::TFrmAncestorEXSingle {
public:
    TFrmClerkDocs(const framework::AncestorEnvironment& env, DocKind kind);

    const DocVariant& Variant;
    dataset::ClientDataSet ComClerkInfo;  // the list

    // The person of the certificates window (set by its opener before showing).
    QString clerkid, clerkname;
    std::function<QString()> ChoosePictureFile;

    QString ListSql() const;
    QString SearchCondition() const;
    // The statements the audit and its revoke send for a person (briefings only).
    static QString AuditFlagSql(const QString& clerkId);
    static QString RevokeFlagSql(const QString& clerkId);

    void FormCreate() override;
    void FormShow() override;
    bool IsSaved() override;
    void btnQryExClick() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void BtnDelClick() override;
    void BtnSaveClick() override;
    void BtnROpenClick() override {}
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void btnOKClick() override;
    void BtnUploadClick() override;
    void BtnPickGroupClick();
    void Button1Click();  // "加入照片"
    void Button2Click();  // "删除照片"
    void btnCKClick();    // "查看全图"
    void btnEtClick();    // "批量录入"
    void dbnvgr1Click();  // the grid navigator's post
    void LoadPicture(const QString& fileName);
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);
    void ComClerkInfoBeforePost(dataset::ClientDataSet& ds);
    // The file "查看全图" wrote last.
    QString ViewedFile;

private:
    void openList(const QString& sql);
    void loadPanel();
    void audit(bool on);
    void applyList();
    bool syncing_ = false;
};

// The window of a kind of documents about the persons: the list with the document's picture.
QWidget* NewClerkDocsWindow(const framework::AncestorEnvironment& env, DocKind kind, QWidget* parent);

}  // namespace veltrane::admin
