#pragma once
// The receivables and payables ledgers:
// - TFrmCGComARAPDetail "应收应付明细": the business lines of the counterparties (GetCGComARAPTotal
//   type 3); a double-click opens the line's bill through the bill router;
// - TFrmQryCGComARAPDetail: its modal copy the two summaries drill down into;
// - TFrmCGComARAPTotal "应收应付总帐": one row per counterparty (SPService.GetCGComARAPTotal with
//   the category's iType), with the merge of same-named counterparties and the change of a
//   counterparty (data level 9 and up);
// - TFrmCGComARAPMonthTotal "应收应付月报": one row per counterparty and month
//   (SPService.GetCGComARAPDetail).

#include "veltrane/framework/server/server.h"
#include "settle/settle_reports.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>
#include <memory>

namespace veltrane::contracts {

class TFrmCGComARAPDetail : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmCGComARAPDetail(const framework::AncestorEnvironment& env);
    QString LastSql;  // the last query sent
    void FormCreate() override;
    void btnQryExClick() override { btn1Click(); }
    void btn1Click();
    QString QuerySql() const;  // checks the dates first
    void BtnLookDetailClick();
    void DBGEHMasterDblClick() override { BtnLookDetailClick(); }
    void btnCGComClick();
    void btnProjClick();
    // The counterparty, range and year/month the summaries hand over.
    void SetQuery(const QString& cgComName, bool range, const QString& begin, const QString& end);
    void SetYearMonth(int year, int month);
};

class TFrmQryCGComARAPDetail : public TFrmCGComARAPDetail {
public:
    explicit TFrmQryCGComARAPDetail(const framework::AncestorEnvironment& env);
    // Created once by the summary, before its window shows it.
    void FormCreate() override;
    void FormShow() override {}
    bool Created = false;
};

// The two summaries: the ancestor's query panel with the category box and chkProj.
class ArapSummary : public SettlementReport {
public:
    ArapSummary(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile);
    // Shows the drill-down copy modally (tests replace it).
    std::function<void(std::unique_ptr<TFrmQryCGComARAPDetail>)> ShowDetail;
    framework::ArapArgs Args() const;
    QString QuerySql() const override { return QString(); }
    void btnQryExClick() override;
    virtual QByteArray Query(const framework::ArapArgs& args) const = 0;
    void CellExMouseDClick(int col, int row) override { BtnLookDetailClick(row); }
    // The drill-down of a sheet row.
    void BtnLookDetailClick(int row);
    void BtnLookDetailClick() { BtnLookDetailClick(Sheet().CellEx().currentRow()); }
    virtual void FillDetail(TFrmQryCGComARAPDetail& detail) const;
    // The CdsMaster row of a sheet row, located; false when none.
    bool LocateRow(int row);

protected:
    bool yearMonthTicked() const;
};

class TFrmCGComARAPTotal : public ArapSummary {
public:
    explicit TFrmCGComARAPTotal(const framework::AncestorEnvironment& env);
    QByteArray Query(const framework::ArapArgs& args) const override;
    int CategoryType() const;
    void BtnROpenClick() override;   // "同名单位合并(&N)"
    void BtnInsertClick() override;  // "变更往来单位(&B)"
    // The counterparty pick of the change (tests replace it): false when nothing was picked.
    std::function<bool(QString* id, QString* name)> PickTarget;
};

class TFrmCGComARAPMonthTotal : public ArapSummary {
public:
    explicit TFrmCGComARAPMonthTotal(const framework::AncestorEnvironment& env);
    QByteArray Query(const framework::ArapArgs& args) const override;
    void FillDetail(TFrmQryCGComARAPDetail& detail) const override;
};

}  // namespace veltrane::contracts
