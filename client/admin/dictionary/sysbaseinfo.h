#pragma once
// TFrmSysBaseInfo "数据字典": the pick lists of Sys007 by type. The types on the left, the items of
// the chosen type on the right (the window's master list). "增加类别" asks for a type name and
// creates the type with a first item "请输入", numbered from "基础信息"; a cancelled or empty name
// creates nothing. A new item without number is numbered from the sequence named after its type.
// System items, and audited ones without the re-audit right, are neither edited nor deleted.
// After a save the session's dictionary (the shared dataset "dsBase") takes every row of the window.
// Also the sheets' dictionary pick: the chosen item is the master list's current row.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>
#include <optional>

class QWidget;

namespace veltrane::admin {

class TFrmSysBaseInfo : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmSysBaseInfo(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet SysBaseInfo;  // the types
    // The input box "输入类别名称"; nothing when cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& prompt)> AskText;
    // Takes every row of the window after a save (default: rebuilds the shared "dsBase").
    std::function<void(const QByteArray& rows)> RefreshDictionary;

    void FormCreate() override;
    void BtnInsertClick() override;
    void BtnApplyClick() override;
    // The pick: the current item is the chosen one (OK).
    void btnOKClick() override;
    void SysBaseInfoAfterScroll();
    void N1Click();  // "增加类别"
    void SysBaseInfoDetailBeforePost(dataset::ClientDataSet& ds);
    void SysBaseInfoDetailBeforeEdit(dataset::ClientDataSet& ds);
    QString SelectedType() const;
    bool SelectType(const QString& type);
};

// The dictionary's window: the kinds of entries as a tree beside the list.
QWidget* NewSysBaseInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
