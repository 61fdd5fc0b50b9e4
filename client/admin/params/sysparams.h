#pragma once
// TFrmSysParams "系统参数设置": the system parameters (Sys090) of a company and project group,
// driven by one table (name, page, control, values, default, session field) that loads the
// boxes, stores the rows and names what the session reads. The pages are chosen in the tree on
// the left; the last page lists every row of the group.
//
// Saving checks everything first (data level, accounting period, number and time boxes, the
// resource library), then sends the rows, and only then changes the session: a refused save
// leaves menus and session as they were.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

class QWidget;

namespace veltrane::admin {

// One parameter of the window.
struct SysParamDef {
    enum class Kind { Switch, Choice, Number, Time };
    const char* name;  // sName
    const char* page;  // page caption
    Kind kind;
    const char* caption;  // control caption
    const char* items;    // Choice: captions "a|b|c"
    const char* values;   // Choice: stored values "0|1|9"
    const char* def;      // shown when the row is absent ("" none)
    bool hidden = false;
};
const std::vector<SysParamDef>& SysParamTable();
QStringList SysParamPages();
// The control of a parameter ("chk" + name, "rg" + name, "edt" + name).
QString SysParamControl(const SysParamDef& d);

// The accounting period rule: first and last day of the month.
bool PeriodAccepted(int first, int last);
// A time box's text as the session reads it (H:mm or H:mm:ss).
bool TimeTextAccepted(const QString& text);

class TFrmSysParams : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmSysParams(const framework::AncestorEnvironment& env);

    QString ComID;     // the company whose rows are edited
    QString GroupKey;  // their ProjID
    // Replaces company and group before the window is shown ("项目设置" of the project window).
    void SetKeys(const QString& comId, const QString& groupKey);

    // After a save: the session reloads its parameters (default: reopen TDM's parameters and read
    // them again); tests replace it.
    std::function<void()> ReloadSession;
    // The process-wide input method (default: Client.ini [ImeName] ImeName).
    std::function<void(const QString& name)> SetImeName;

    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;
    void btnCloseClick();
    void ShowPage(const QString& page);
    QString CurrentPage() const { return page_; }
    void ChkBYDJQClick();
    void ChkBYMJQClick();
    void ChkMaterialPlanClick();
    void ChkOnlyZjhClick();
    void chkIsAZNotClick();
    void ComboBox1Change();
    void SysParamsBeforePost(dataset::ClientDataSet& ds);
    bool IsSaved() override { return true; }
    // Not a window of rights: the data level guards the save.
    void DataSetBeforeEdit(dataset::ClientDataSet&) override {}
    void DataSetBeforeInsert(dataset::ClientDataSet&) override {}

    // Box helpers of the table.
    QString LoadText(const QString& name) const;
    void StoreText(const QString& name, const QString& value);

private:
    void loadBoxes();
    QString rowsSql() const;
    void checkBeforeSave();
    QString boxValue(const SysParamDef& d) const;
    QString page_;
};

// The system parameters' window: the parameter pages as a tree beside the panels.
QWidget* NewSysParamsWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
