#pragma once
// The staff register (base006) and the client's staff picker: one rules class in three variants
// that differ only by the rows of the variant table (default category, extra list condition,
// team pick, labels, grid columns):
// - TfrmComClerk "公司职员" (actComClerk);
// - TfrmComClerkInfo "项目员工" (ACreateFormfrmComClerkInfo): the team picked into the panel;
// - TfrmComClerkGroup "班组劳务工人" (actGroupClerk, and the team window's "添加人员"): external
//   workers of the project group; ">>" picks the labour team.
//
// The grid shows the list dataset ComClerkInfo; the input panel edits one record in CdsMaster.
// A person is numbered by his card number, else by the company's "员工编号" sequence; numbers are
// unique among records not deleted. Reading an identity card fills the panel record (or the
// registered person with that card number, who keeps his staff number, so that attendance, wage
// and membership rows kept under it stay his). Photos go through photos.h.

#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/idcard/idcard.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veltrane::admin {

enum class ClerkKind { Company, Project, Group };

struct ClerkVariant {
    ClerkKind kind;
    const char* className;
    const char* caption;          // design caption: the rights object
    const char* defaultCategory;  // "职工" / "外用工"
    bool groupCondition;          // list only external workers of the project group
    const char* deptLabel;        // label of the department box
    const char* uploadCaption;    // the certificates tool button
    bool importVisible;           // "导入用户表"
    bool projectRowVisible;       // the assigned-project row of the panel
    QStringList gridColumns;
};
const ClerkVariant& ClerkVariantOf(ClerkKind kind);

// A labour team chosen in the project-team window.
struct TeamChoice {
    QString projGroupID, projGroupName, cgComID;
};

// ClerkID of a record being posted: the typed one, else the card number, else the next number
// of the sequence (asked only when needed).
QString ResolveClerkID(const QString& typed, const QString& sfid, const std::function<QString()>& next);

class TfrmComClerk : public framework::TFrmAncestorEXSingle {
public:
    explicit TfrmComClerk(const framework::AncestorEnvironment& env, ClerkKind kind = ClerkKind::Company);
    ~TfrmComClerk() override;

    const ClerkVariant& Variant;
    dataset::ClientDataSet ComClerkInfo;  // the list ("DSP_PickData" on RODSBase)

    // ---- what the window does outside itself (defaults act on the client; tests replace them)
    // The team chosen in the project-team window; keepAlive: the shared instance stays.
    std::function<std::optional<TeamChoice>(bool keepAlive)> PickTeam;
    // The current team of a live project-team window (nothing when none lives).
    std::function<std::optional<TeamChoice>()> LiveTeam;
    // The identity-card reader of the configuration ("Client.ini" [IdCard] FixtureFolder /
    // Library); none when neither is set.
    std::function<std::unique_ptr<idcard::IdCardReader>()> MakeCardReader;
    // The trade chosen in the resource catalogue's shared directory (class "777"): its
    // MaterialID and SName, or nothing when cancelled.
    std::function<std::optional<std::pair<QString, QString>>()> PickTrade;
    std::function<QString()> ChoosePictureFile;
    std::function<void()> Beep;
    // The staff import wizard ("导入人员"): on OK `rows` gets its result.
    std::function<bool(const std::function<void(dataset::ClientDataSet& rows)>& rows)> ShowImportWizard;
    // The certificates of a person.
    std::function<void(const QString& clerkId, const QString& clerkName)> ShowCertificates;

    // ---- SQL
    QString ListSql() const;          // the list without the query conditions
    QString QueryConditions() const;  // the query panel's conditions, in order
    QString MoveSql() const;          // "移出项目" / "移入项目" for the current person
    bool ProjectScope() const;

    // ---- handlers
    void FormCreate() override;
    void FormDestroy() override;
    bool IsSaved() override;
    void btnQryExClick() override;
    void RGDWkClick();
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void BtnDelClick() override;
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void BtnROpenClick() override {}
    void btnOKClick() override;
    void btnUnApplyClick() override;  // "导入用户表"
    void btnSFZClick();
    void Button1Click();      // "加入照片"
    void ToolBtnCopyClick();  // "删除照片"
    void btn1Click();         // ">>": the project (the team in TfrmComClerkGroup)
    void btnGZLBClick();      // the trade
    void btnMoveClick();
    void btnBZClick();               // "归入班组"
    void BtnPickGroupClick();        // TfrmComClerkInfo: department or team
    void BtnUploadClick() override;  // "证书"
    void ComClerkInfoBeforePost(dataset::ClientDataSet& ds);
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);

    // The card read into the panel (what the read's end does on success).
    void ApplyCard(const idcard::CardData& card, const QString& photoFile);
    // A picture file into the panel record's photo.
    void LoadPhoto(const QString& fileName);
    // The rows of the import wizard's result appended, posted and applied.
    void ImportRows(dataset::ClientDataSet& rows);
    // The card read in progress (nullptr when none).
    idcard::CardReadSession* CardSession() const { return cardSession_.get(); }
    QString RememberedClerkID() const { return remembered_; }

private:
    void reloadList();
    void openPanelByAid();
    void applyList();
    void fillTeam(dataset::ClientDataSet& ds, const TeamChoice& t, bool setProjGroupName);
    void setCurrentPhoto(const QByteArray& bitmap);
    void runInWindow(const std::function<void()>& fn);
    QString lastSql_;
    QString remembered_;
    bool syncing_ = false;
    std::unique_ptr<idcard::IdCardReader> cardReader_;
    std::unique_ptr<idcard::CardReadSession> cardSession_;
};

// The face data a new photo clears.
const QStringList& FaceFields();

// The staff register's window of a variant: the list with the person's photo in the panel.
QWidget* NewClerkWindow(const framework::AncestorEnvironment& env, ClerkKind kind, QWidget* parent);

}  // namespace veltrane::admin
