#pragma once
// The punch lists of the current company and project:
// - TFrmComClerkKQ "考勤信息" (actKQ, run by name): every punch with the person's staff columns
//   (View_hr009KQ), and one punch with both photos in the detail panel ("显示");
// - TFrmComClerkKQTJ "考勤统计" (actKQTJ): one row per person and day with the first and the last
//   punch and the hours between (the server's GetKQInfo); "生成报表(&G)" turns the list into the
//   day marks of the monthly attendance rows (base0066), judged with the session's sbjsTime and
//   xbksTime on the server's clock.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <QDateTime>

#include <functional>

namespace veltrane::admin {

// The query boxes both windows share: the two dates, the two times, "起始日期时间" and "编号姓名".
class KQRangeList : public framework::TFrmAncestorEXRep {
public:
    KQRangeList(const framework::AncestorEnvironment& env, const QString& caption, const QString& title, const char* time1,
                const char* time2);
    void FormCreate() override;
    // The range's two texts "yyyy-MM-dd h:mm:ss"; both empty when "起始日期时间" is not ticked.
    // A time box that holds no time raises the warning and aborts.
    std::pair<QString, QString> RangeTexts() const;
    QString NameText() const;

protected:
    const char* time1_;
    const char* time2_;
};

class TFrmComClerkKQ : public KQRangeList {
public:
    explicit TFrmComClerkKQ(const framework::AncestorEnvironment& env);
    dataset::ClientDataSet CdsDetail;  // one punch of View_hr009KQ with both photos

    QString ListSql() const;
    QString QuerySql() const;
    void FormCreate() override;
    void btnQryExClick() override;
    void btn2Click();  // "显示": the detail panel shown or hidden
    void LoadDetail();
};

class TFrmComClerkKQTJ : public KQRangeList {
public:
    explicit TFrmComClerkKQTJ(const framework::AncestorEnvironment& env);
    dataset::ClientDataSet dsBase0066;  // the month's attendance rows ("DSP_CostPlanDetail")

    QString QuerySql() const;
    void FormCreate() override;
    void btnQryExClick() override;
    void btnCLPickClick();                 // ".." beside 班组
    void BtnClearQryInfoClick() override;  // "生成报表(&G)"
    // Rows the generation left out because they lie outside the month of the first row.
    int SkippedRows = 0;
};

}  // namespace veltrane::admin
