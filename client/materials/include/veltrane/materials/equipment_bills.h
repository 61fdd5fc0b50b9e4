#pragma once
// The equipment register and the equipment bills (Oper003 / Oper0031):
// - TfrmFacilityInfo "设备信息": the register of machines, temporary facilities and tools of the
//   project group (base009); also the pick source of the sheets' equipment cells;
// - TFrmFacilityTenancy "机械临设租赁" (kind 0), TFrmFacilityReturnTenancy "机械临设还租" (1) /
//   "机械临设月结" (3, with the settlement panel running JXZLJZ), TFrmFacilityStock "机械临设摊销"
//   (2, purchase and amortisation). They are material bills on the equipment tables.

#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/materials/hire_bills.h"

namespace veltrane::materials {

// The number a register row entered as "0" gets: the parent's number followed by the next number
// of "设备编号" + the parent's number, without a parent "NO." + the next number of "设备编号".
QString FacilityNumber(const QString& parentId, const std::function<QString(const QString& kind)>& nextNumber);
// The duplicate check of a register number over the project group (every project whose id begins
// with the group prefix), without the stored row itself.
QString FacilityDuplicateSql(const QString& groupPrefix, const QString& facilityId, const QString& aid);
// The list of the register: the project filter and, with a search text, number or name.
QString FacilityListWhere(const QString& projFilter, const QString& search);

class TfrmFacilityInfo : public framework::TFrmAncestorEXSingle {
public:
    explicit TfrmFacilityInfo(const framework::AncestorEnvironment& env);
    void FormCreate() override;
    void btnQryExClick() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnROpenClick() override;
    void CdsBeforePost(ClientDataSet& ds) override;
    // "选择(&W)" (and a double click) as the pick of the sheets: the current row is the answer.
    void btnOKClick() override;
    // "增加下级", "继续追加", ".." of the number (a catalogue resource), ".." of the counterparty.
    void ToolBtnAddChildClick();
    void ToolBtnAddChildExClick();
    void btnPickClick();
    void btn1Click();
    QString ChildParent;  // the parent of "继续追加"
};

// The common part of the equipment bills.
class EquipmentBill : public MaterialBill {
public:
    EquipmentBill(const framework::AncestorEnvironment& env, int operType, const QString& caption, const QString& defaultForm);
    bool PickMaterial() override;
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;

protected:
    QString NewBillJSType() const override { return QString(); }
    void BillDefaults(ClientDataSet& ds) override;
    // The bill's number when BillNO is empty.
    virtual void NumberBill(ClientDataSet& ds);
    // A new bill shows the number of the window's scheme.
    void NewBillNo() override;
    virtual QString NextBillNo();
    // The line's own checks after the common copy.
    virtual void PostLine(ClientDataSet& ds) = 0;
};

class TFrmFacilityTenancy : public EquipmentBill {
public:
    explicit TFrmFacilityTenancy(const framework::AncestorEnvironment& env);

protected:
    void PostLine(ClientDataSet& ds) override;
};

class TFrmFacilityReturnTenancy : public EquipmentBill {
public:
    explicit TFrmFacilityReturnTenancy(const framework::AncestorEnvironment& env);
    bool Settlement() const { return OperType == 3; }
    void FormCreate() override;
    void AfterPickCounterparty() override;
    // The equipment still on hire from the lessor into the sheet as new rows (GetQryData 3013).
    void AddEquipmentOnHire(const QString& lessor);
    QString OnHireSql(const QString& lessor) const;
    // "重新月结", "<", ">", "执行".
    void BtnWriteZJClick();
    void BtnRunClick();
    SettlementPanel Panel;

protected:
    QString NextBillNo() override;
    void PostLine(ClientDataSet& ds) override;
};

class TFrmFacilityStock : public EquipmentBill {
public:
    explicit TFrmFacilityStock(const framework::AncestorEnvironment& env);

protected:
    QString NextBillNo() override;
    void PostLine(ClientDataSet& ds) override;
};

}  // namespace veltrane::materials
