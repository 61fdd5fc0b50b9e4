#pragma once
// The hire of turnover materials on the material bill records (Oper002 / Oper0021, kinds 4-7):
// - TFrmMaterialTenancy "周材租赁": hire bills from a lessor (catalogue pick, hire start checked
//   against the bill's period);
// - TFrmMaterialReturnTenancy "周材还租" / "周材月结": return bills (type 5) or monthly settlement
//   bills (type 6), the materials picked from what the lessor has on hire, the on-hire check before
//   a save and the panel "重新月结" that runs the monthly settlement on the server;
// - TFrmMaterialMonthTenancy "周材月结统计": read-only settlement bills with every hire, return and
//   settlement line of the lessor's month;
// - TFrmMaterialTX "周材摊销": amortisation bills, checked against the store and the issues.
// The rules without a window (the settlement period, the on-hire check) are free functions.

#include "veltrane/materials/bill_records.h"
#include "veltrane/materials/stock_bills.h"

#include <map>
#include <vector>

namespace veltrane::materials {

// ------------------------------------------------------------------------------------------------
// rules

// The dates a monthly settlement of year/month covers, as the panel shows them: with ACBegin 1
// the calendar month ("2009-2-1" .. "2009-02-28"), else from the previous month's ACBegin to this
// month's ACEnd ("2008-12-26" .. "2009-1-25"), without leading zeros.
struct HirePeriod {
    QString begin, end;
};
HirePeriod HirePeriodDates(int year, int month, int acBegin, int acEnd);
// One month back (-1) or forward (+1), across the year.
void ShiftHireMonth(int& year, int& month, int delta);

// A line of a return or settlement bill as the on-hire check sees it.
struct HireLine {
    QString key;  // PKID
    QString materialId, sName, theType;
    double total = 0, lossTotal = 0;
};
// The stored quantities of the bill's lines by PKID (Total + LossTotal).
using StoredHireLines = std::map<QString, double>;
// The quantities on hire by material (lower-case id).
using OnHireQuantities = std::map<QString, double>;
// The refusal of the on-hire check ("" when the lines pass): the lines of one material are summed,
// each counting Total + LossTotal, a stored line only its increase over the stored quantity.
QString OnHireRefusal(const std::vector<HireLine>& lines, const StoredHireLines& stored, const OnHireQuantities& onHire);
// A quantity as a plain decimal number ("12.5", "30").
QString PlainNumber(double v);

// "select MaterialID,sum(SycTotal) as kcl from oper0021 ..." of the bill's project, lessor and month.
QString OnHireSql(const QString& projId, const QString& lessor, int monthNumber);
// The issued quantity of a material to the project (and the team) for a negative amortisation.
QString IssuedQuantitySql(const QString& comId, const QString& projId, const QString& materialId, const QString& teamId);
// "Exec MaterialZLJZ ..." / "Exec JXZLJZ ...".
QString SettlementSql(const QString& procedure, const QString& comId, const QString& projId, const QString& year, const QString& month,
                      const QString& begin, const QString& end, int mode);

// ------------------------------------------------------------------------------------------------
// the settlement panel ("重新月结"), shared by the material and the equipment return windows

struct SettlementPanel {
    // Year and month boxes, the two dates and the mode box of the panel pnlcxyj.
    void Install(framework::ControlSet& controls, const QString& parent, bool modes);
    // The dates of the month in the boxes by the session's accounting days; Shift moves the month.
    void FillDates(framework::ControlSet& controls, const core::TGVar& session) const;
    void Shift(framework::ControlSet& controls, int delta, const core::TGVar& session) const;
    void Show(framework::ControlSet& controls, bool on) const;
    bool Shown(const framework::ControlSet& controls) const;
    void SetMonth(framework::ControlSet& controls, int year, int month) const;
    // "执行": year and month required ("请先输入年、月再进行结转！"), the question about `subject`
    // (any answer but Yes hides the panel), the dates checked, then `run` with the year, month,
    // dates and mode; "月结成功！" and the panel hidden. False when nothing ran.
    bool Run(framework::TFrmAncestor& window, const QString& subject,
             const std::function<void(const QString& year, const QString& month, const QString& begin, const QString& end, int mode)>& run)
        const;
};
// After a settlement run of a settlement window: the list read again, the bill of the year, month
// and lessor located (else the first of the year and month).
void LocateSettlement(MaterialBill& bill, const QString& year, const QString& month, const QString& lessor);

// ------------------------------------------------------------------------------------------------
// windows

class TFrmMaterialTenancy : public MaterialBill {
public:
    explicit TFrmMaterialTenancy(const framework::AncestorEnvironment& env);
    bool PickMaterial() override;
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;

protected:
    void BillDefaults(ClientDataSet& ds) override;
    QString NewBillJSType() const override { return QStringLiteral("合同范围内"); }
};

class TFrmMaterialReturnTenancy : public MaterialBill {
public:
    explicit TFrmMaterialReturnTenancy(const framework::AncestorEnvironment& env);
    bool Settlement() const { return OperType == kOperHireMonth; }
    QString ListWhere() const override;
    QString LinesWhere(const QString& machId, const QString& projId) const override;
    void FormCreate() override;
    void BtnInsertClick() override;
    bool PickMaterial() override;
    void CheckBeforeSave() override;
    void AfterSave() override;
    void AfterPickCounterparty() override;
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;
    void MaterialOperAfterScrollEx();
    // "重新月结", "<", ">", "执行".
    void AdvGlowButton1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void BtnRunClick();
    // The lessor the pick lists (the current bill's, or the one picked into the master cells).
    QString FormCGComID;
    SettlementPanel Panel;

protected:
    void BillDefaults(ClientDataSet& ds) override;
    QString NewBillJSType() const override { return QString(); }
};

class TFrmMaterialMonthTenancy : public MaterialBill {
public:
    explicit TFrmMaterialMonthTenancy(const framework::AncestorEnvironment& env);
    QString ListWhere() const override;
    void FormCreate() override;
    void MaterialOperDetailBeforePost(ClientDataSet&) override {}
    // The settlement bill's master cells and the month's lines of its lessor, read-only.
    void ShowMonth();
    QString MonthLinesWhere() const;
    CloseAction FormClose() override { return CloseAction::Free; }
    bool FormCloseQuery() override { return true; }

protected:
    void BillDefaults(ClientDataSet&) override {}
    QString NewBillJSType() const override { return QString(); }
};

class TFrmMaterialTX : public MaterialBill {
public:
    explicit TFrmMaterialTX(const framework::AncestorEnvironment& env);
    bool PickMaterial() override;
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;

protected:
    void BillDefaults(ClientDataSet& ds) override;
    QString NewBillJSType() const override { return QStringLiteral("周材摊销"); }
};

}  // namespace veltrane::materials
