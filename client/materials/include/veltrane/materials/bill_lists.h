#pragma once
// The lists of the material and equipment bills, page by page with a tab per kind: each opens the
// chosen bill in its bill window through that kind's action after storing the bill's key as the
// session's pending bill; the material list audits the bills of a date window at once.

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

class QTabBar;

namespace veltrane::materials {

// The kind's name of a list row ("材料入库" ...; the equipment list's own names).
QString MaterialListType(int operType);
QString FacilityListType(int operType);
// The action opening a bill of the kind (0 with itype 9 "零星采购"); empty for none.
QString MaterialListAction(int operType, int itype);
QString FacilityListAction(int operType);
// The row number of a list row: (page − 1) × page size + its place in the page.
inline int ListRecNo(int page, int pageSize, int position) { return (page - 1) * pageSize + position; }

// A paged grid list with a tab per kind.
class TabbedBillList : public framework::TFrmAncestorEXRep {
public:
    explicit TabbedBillList(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {}
    virtual QStringList TabCaptions() const = 0;
    virtual void TabChange(int tab) = 0;
    int TabIndex = 0;
    // Executes a bill's action, handing its window the bill (replaceable for tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> ExecuteAction;
    // The query text (checks the dates first).
    virtual QString QuerySql() const = 0;
    void btnQryExClick() override;
    virtual void OpenBill() = 0;
    void DBGEHMasterDblClick() override { OpenBill(); }
    void BtnInsertClick() override { OpenBill(); }
    void BtnEditClick() override { OpenBill(); }
    void BtnDelClick() override { OpenBill(); }

protected:
    void DeclareCommon(bool groups);
    void AddCalculatedFields(bool material);
};

class TFrmMaterialList : public TabbedBillList {
public:
    explicit TFrmMaterialList(const framework::AncestorEnvironment& env);
    QStringList TabCaptions() const override;
    void FormCreate() override;
    void TabChange(int tab) override;
    QString QuerySql() const override;
    void OpenBill() override;
    // "全部审核": the bills of the date window with their lines (one call).
    void AuditAll();
};

class TFrmFacilityTenancyList : public TabbedBillList {
public:
    explicit TFrmFacilityTenancyList(const framework::AncestorEnvironment& env);
    QStringList TabCaptions() const override;
    void FormCreate() override;
    void TabChange(int tab) override;
    QString QuerySql() const override;
    void OpenBill() override;
};

// The Qt window of the lists: the list window with the tab bar at the bottom.
class TabbedListWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit TabbedListWindow(std::unique_ptr<TabbedBillList> form, QWidget* parent = nullptr);
    TabbedBillList& Rules() { return FormAs<TabbedBillList>(); }
    QTabBar* Tabs() const { return tabs_; }

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    QTabBar* tabs_ = nullptr;
};

// The list window with its grid's leading columns (calculated ones, which come last in the rows) first.
framework::AncestorWindow* RowNumbersFirst(framework::AncestorWindow* w, const QStringList& leading);
void RegisterBillListWindows();

}  // namespace veltrane::materials
