#pragma once
// The finance bill lists, twins paging through the bills of the current project and its
// sub-projects (one page per call) and opening a chosen bill:
// - TFrmCWList "收付单据列表": the receipt and payment vouchers (VIEW_Fina001), opening the voucher;
// - TFrmFinaExpenseList "费用列表": the other expenses and invoices (VIEW_Oper004List), opening the
//   expense bill window ("发票信息" for an invoice row).
// "审核" audits every bill of the project and its sub-projects in one statement text, whatever the
// query shows. Box texts reach SQL only through QuotedStr; page boxes take whole numbers only.

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

namespace veltrane::contracts {

using dataset::ClientDataSet;

class FinanceBillList : public framework::TFrmAncestorEXRep {
public:
    struct Kind {
        QString caption, title, view;
        QString openAction;                               // the action whose handler opens a bill
        QString auditHead, auditLines;                    // the tables of the bulk audit
        bool dateSort = false;                            // "日期排序" orders the query
        std::vector<std::pair<QString, QString>> titles;  // the grid's column titles (field, title)
    };
    FinanceBillList(const framework::AncestorEnvironment& env, Kind kind);

    const Kind Config;
    QString LastSql;

    // Runs an action's handler with the action as its sender, handing the window the handler opens
    // values of the list's own (replaceable for tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> CallHandlerWith;
    // Executes an action when it is enabled, handing the window it opens the same (replaceable for tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> ExecuteAction;

    void FormCreate() override;
    void btnQryExClick() override;
    void btnAudiClick() override;
    void DBGEHMasterDblClick() override;
    // The query's condition from the boxes ("日期不正确,请检查!" for a bad date when the range is ticked).
    QString Condition() const;
    // The statements of the bulk audit, one text.
    QString AuditSql() const;
    // What an opening from the list hands the bill window: the current row's bill (MachID), none
    // without rows. The session record is not written: a bill window opened later from elsewhere
    // is not held to the last row of the list.
    std::vector<core::RunSet> CurrentBill() const;
    // Opens the current row's bill.
    virtual void OpenRow() = 0;

protected:
    void CalcFields(ClientDataSet& ds);
};

class TFrmCWList : public FinanceBillList {
public:
    explicit TFrmCWList(const framework::AncestorEnvironment& env);
    void OpenRow() override;
    void BtnEditClick() override;
    void BtnDelClick() override;
};

class TFrmFinaExpenseList : public FinanceBillList {
public:
    explicit TFrmFinaExpenseList(const framework::AncestorEnvironment& env);
    void OpenRow() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnDelClick() override;
};

// The list window: the page boxes accept whole numbers only.
class FinanceBillListWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit FinanceBillListWindow(std::unique_ptr<FinanceBillList> form, QWidget* parent = nullptr);
};

}  // namespace veltrane::contracts
