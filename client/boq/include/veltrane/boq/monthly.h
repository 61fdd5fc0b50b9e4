#pragma once
// The monthly import window TFrmDRHYQDJJMonthEx ("每月收方导入"): the valuation import window over
// the monthly family (Base530 ...) for the monthly external budget ("5") and the monthly plan
// ("6"), one accounting year and month at a time. Every row it posts carries the year and month
// of its boxes and the window's record type.

#include "veltrane/boq/valuation.h"

namespace veltrane::boq {

class MonthlyImportModel : public ValuationImportModel {
public:
    explicit MonthlyImportModel(const framework::AncestorEnvironment& env);

    void FormCreate() override;
    void Btnbtn1Click() override;  // "查询(&F)"
    void BtnDelClick() override;   // "全删": the month and type only

    // The boxes as whole numbers; an empty box or one that is no whole number (a month outside
    // 1 to 12) is refused with a message, its box focused, and the handler ends.
    int Year();
    int Month();
    // The record type "5" or "6" as a number (no other text reaches SQL).
    int RecordType() const;
    // " where comid=... and Projid=... and iType=<type> and JSYear=<year> and JSMonth=<month>".
    QString PeriodWhere();

protected:
    void wireDataSet(ClientDataSet& ds, int page) override;
    int wholeBox(const QString& box, const QString& label, int low, int high);
};

class TFrmDRHYQDJJMonthEx : public TFrmDRHYQDJJ {
    Q_OBJECT
public:
    explicit TFrmDRHYQDJJMonthEx(const framework::AncestorEnvironment& env, QWidget* parent = nullptr, ValuationHooks hooks = {});
    MonthlyImportModel& Model() { return FormAs<MonthlyImportModel>(); }
};

}  // namespace veltrane::boq
