#include "targets/totalctl.h"

#include "common/opensql.h"
#include "common/sheet_helpers.h"
#include "targets/target_rules.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/os/gbk.h"

namespace veltrane::costcontrol {

using core::QuotedStr;
using dataset::Field;

TFrmTotalCtlTarget::TFrmTotalCtlTarget(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRow(env) {
    SetUpSheet(*this, CdsMaster, QStringLiteral("总成本指标"), QStringLiteral("FrmTotalCtlTarget"), QString());
    Controls.setVisible(QStringLiteral("btnQryEx"), true);
    Controls.setVisible(QStringLiteral("BtnDel"), false);
    Controls.setCaption(QStringLiteral("BtnClearQryInfo"), QStringLiteral("成本科目"));
    // "序号": the record's number, one more on the cost expense sheet (type "2")
    framework::NumberRows(CdsMaster, QStringLiteral("RecNO"), framework::RowNumbering::RecordType2,
                          [this] { return framework::RowNumberArgs{TheType()}; });
    // "合计": an account line whose child accounts stand on the sheet already holds their sum
    Sheet().CountsInTotals = [this](int row) { return !HoldsGroupOf(LineCode(row), LineCodes()); };
    // The account lines form a tree by their codes: an amount typed into a line becomes part of its
    // parent accounts' amounts, so that "合计" is the sum of the first-level lines too.
    Sheet().LineParentRow = [this](int row) { return ParentLineRow(row); };
    Controls[QStringLiteral("BtnClearQryInfo")].onClick = [this] {
        if (RunAction) RunAction(QStringLiteral("CostringFinanceLogic"));
    };
    // "查看导入" and its menu of the valuation windows and the cost sheets
    Controls.setCaption(QStringLiteral("BtnLookDetail"), QStringLiteral("查看导入"));
    // (the cost sheets in the submenu "成本控制分表")
    Controls.add(QStringLiteral("pmLookDetail"), framework::ControlKind::Menu, QString());
    for (const auto& [path, action] : LookDetailActions()) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        const QString menu = slash < 0 ? QStringLiteral("pmLookDetail") : QStringLiteral("pmCostSheets");
        if (slash >= 0 && !Controls.has(menu))
            Controls.add(menu, framework::ControlKind::Menu, QStringLiteral("pmLookDetail"), path.left(slash));
        framework::ControlState& item = Controls.add(QStringLiteral("mni") + action, framework::ControlKind::MenuItem, menu,
                                                     path.mid(slash + 1));
        item.onClick = [this, action = action] {
            if (RunAction) RunAction(action);
        };
    }
    RunAction = [this](const QString& action) { Ctx().Opener().run(action); };
}

const std::vector<std::pair<QString, QString>>& TFrmTotalCtlTarget::LookDetailActions() {
    static const std::vector<std::pair<QString, QString>> actions = {
        {QStringLiteral("中标清单"), QStringLiteral("Actdrhyqdjj")},
        {QStringLiteral("图算清单"), QStringLiteral("Actdrhyts")},
        {QStringLiteral("成本控制分表/人工费指标"), QStringLiteral("ActWorkCtlTarget")},
        {QStringLiteral("成本控制分表/材料费指标"), QStringLiteral("ActMaterialCtlTarget")},
        {QStringLiteral("成本控制分表/机械费指标"), QStringLiteral("ActFacilityCtlTarget")},
        {QStringLiteral("成本控制分表/分包费指标"), QStringLiteral("ActSubCBCtlTarget")},
        {QStringLiteral("成本控制分表/其它直接费"), QStringLiteral("Actizjfzb")},
        {QStringLiteral("成本控制分表/间接费指标"), QStringLiteral("ActJJFCtl")},
        {QStringLiteral("成本控制分表/财务费指标"), QStringLiteral("Accwfzb")},
        {QStringLiteral("成本控制分表/辅材费指标"), QStringLiteral("ActQTCL")},
        {QStringLiteral("成本控制分表/周转材指标"), QStringLiteral("ActZZCCtlTarget")},
        {QStringLiteral("成本控制分表/措施费指标"), QStringLiteral("ActiCSFCtl")},
    };
    return actions;
}

QString TFrmTotalCtlTarget::TheType() const { return Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->TheType) : QString(); }
QString TFrmTotalCtlTarget::SqlVar() const { return Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->SqlVar) : QString(); }

QString TFrmTotalCtlTarget::SubtotalLevel(const QString& theType) {
    if (theType == QLatin1String("4") || theType == QLatin1String("7")) return QStringLiteral("二级");
    if (theType == QLatin1String("3") || theType == QLatin1String("6")) return QStringLiteral("一级");
    return {};
}

QString TFrmTotalCtlTarget::QuerySql() const {
    return TableWhereSql(QStringLiteral("Fina002"), QStringLiteral(" where ComID=") + QuotedStr(GetComID()) +
                                                        QStringLiteral(" and ProjID=") + QuotedStr(GetProjID()) + SqlVar());
}

void TFrmTotalCtlTarget::FormCreate() {
    Connect(*this, CdsMaster, "RODSBase", "DSP_FinanceLogic");
    TFrmAncestorExCellRow::FormCreate();
    OwnComID = GetComID();
    OwnProjID = GetProjID();
    CdsMaster.beforePost = [this](dataset::ClientDataSet& ds) { BeforePost(ds); };
    if (!CanAudit) {
        framework::SheetBinder& b = Sheet();
        for (const char* n : {"N_IsAudi", "N_IsAudi1", "N_IsAudi2"})
            if (const int col = b.NameColumn(QString::fromLatin1(n)); col > 0) b.CellEx().hideCols(col, col);
    }
    btnQryExClick();
}

void TFrmTotalCtlTarget::btnQryExClick() {
    const QString type = TheType();
    if (type == QLatin1String("99")) {
        Ctx().Server().exec(QStringLiteral("exec UpdateCost ") + QuotedStr(GetComID()) + QStringLiteral(", ") + QuotedStr(GetProjID()) +
                            QStringLiteral(",'', '','', 0"));
        DisableEditing();
        CanSave = false;
        SyncBinder();
    }
    OpenSql(CdsMaster, QuerySql());
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    writeTotals();
    const QString level = SubtotalLevel(type);
    if (!level.isEmpty()) WriteSubtotals(level);
}

void TFrmTotalCtlTarget::writeTotals() {
    const QString type = TheType();
    const bool revenue = type == QLatin1String("1") || type == QLatin1String("99");
    if (!revenue && type != QLatin1String("2")) return;
    Controls.setVisible(QStringLiteral("BtnLookDetail"), true);
    double tssr = 0, subSum = 0, ctl = 0, sje = 0;
    const Field* code = CdsMaster.findField(QStringLiteral("CostID"));
    auto value = [&](int r, const char* f) {
        const Field* field = CdsMaster.findField(QString::fromLatin1(f));
        return field ? CdsMaster.valueAt(r, field->index()).toDouble() : 0.0;
    };
    for (int r = 0; code && r < CdsMaster.rowsShown(); ++r) {
        const QString c = CdsMaster.textAt(r, code->index());
        if (c != QLatin1String("001") && c != QLatin1String("002") && c != QLatin1String("003")) continue;
        tssr += value(r, "tssr");
        subSum += value(r, "SubSum");
        ctl += value(r, "CtlMoney");
        sje += value(r, "sje");
    }
    auto cents = [](double v) { return QString::number(v, 'f', 2).toDouble(); };
    framework::SheetBinder& b = Sheet();
    if (revenue) {
        b.SetNamedCellAs(QStringLiteral("zjgcfy2"), cents(tssr), 1);
        b.SetNamedCellAs(QStringLiteral("zjgcfy1"), cents(subSum), 1);
        b.SetNamedCellAs(QStringLiteral("zjgcfy3"), cents(ctl), 1);
        b.SetNamedCellAs(QStringLiteral("zjgcfy4"), cents(sje), 1);
    } else {
        b.SetNamedCellAs(QStringLiteral("zjgcfy"), cents(ctl), 1);
    }
}

int TFrmTotalCtlTarget::WriteSubtotals(const QString& level) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    const int levelCol = b.NameColumn(QStringLiteral("N_sLevel"));
    const int moneyCol = b.NameColumn(QStringLiteral("N_CtlMoney"));
    if (levelCol <= 0 || moneyCol <= 0 || b.FieldRow <= 0) return 0;
    sheet::TCellGA& ga = b.CellEx();
    const int s = b.ActiveSheet;
    // the last record row that holds a record
    int last = b.FieldRow;
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && !b.RowState(r).isEmpty(); ++r) last = r;
    std::vector<int> levelRows;
    for (int r = b.FieldRow + 1; r <= last; ++r)
        if (ga.getCellString(levelCol, r, s) == level) levelRows.push_back(r);
    const std::vector<SubtotalGroup> groups = SubtotalGroups(levelRows, last, moneyCol, ga.model().sheetLabel(s));
    for (const SubtotalGroup& g : groups) {
        ga.model().groupRows(g.firstRow, g.lastRow, s);
        ga.setFormula(moneyCol, g.levelRow, s, g.formula);
        ga.setCellInput(moneyCol, g.levelRow, s, sheet::kInputReadOnly);
    }
    ga.recalculate(s);
    return static_cast<int>(groups.size());
}

QString TFrmTotalCtlTarget::LineCode(int row) const {
    const framework::SheetBinder& b = Sheet();
    return b.RowState(row).isEmpty() ? QString() : b.GetColumnCellText(QStringLiteral("N_CostID"), row);
}

int TFrmTotalCtlTarget::ParentLineRow(int row) const {
    const framework::SheetBinder& b = Sheet();
    const QString code = LineCode(row);
    if (code.trimmed().isEmpty()) return 0;
    QStringList codes;
    std::vector<int> rows;
    for (int r = b.FieldRow + 1; b.FieldRow > 0 && r <= b.LastRecordRow; ++r)
        if (const QString c = LineCode(r); !c.isEmpty()) {
            codes << c;
            rows.push_back(r);
        }
    const int parent = ParentLineOf(code, codes);
    return parent < 0 ? 0 : rows[static_cast<size_t>(parent)];
}

QStringList TFrmTotalCtlTarget::LineCodes() const {
    const framework::SheetBinder& b = Sheet();
    QStringList codes;
    for (int r = b.FieldRow + 1; b.FieldRow > 0 && r <= b.LastRecordRow; ++r)
        if (const QString code = LineCode(r); !code.isEmpty()) codes << code;
    return codes;
}

void TFrmTotalCtlTarget::BeforePost(dataset::ClientDataSet& ds) {
    FillComProjFields(ds);
    RequireFieldAs(ds.fieldByName(QStringLiteral("CostID")), QStringLiteral("科目编号"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("CostName")), QStringLiteral("科目名称"));
    StampRecord(ds);
}

void TFrmTotalCtlTarget::AfterSave() {
    TFrmAncestorExCellRow::AfterSave();
    const QString edit = Controls.text(QStringLiteral("edtProjID")).trimmed();
    Ctx().Server().setCtlTargetDetail(GetComID(), edit.isEmpty() ? GetProjID() : edit);
    // the master cells and the subtotals again
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    writeTotals();
    const QString level = SubtotalLevel(TheType());
    if (!level.isEmpty()) WriteSubtotals(level);
}

void TFrmTotalCtlTarget::SetSheetAudited(bool audited) {
    TFrmAncestorExCellRow::SetSheetAudited(audited);
    if (!audited) return;
    Ctx().Server().exec(QStringLiteral("exec audiData ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                        QLatin1Char(',') + QuotedStr(Caption) + QLatin1Char(',') + QuotedStr(GetProjID()) + QStringLiteral(",1,") +
                        QString::number(TheType().toInt()));
    btnQryExClick();
}

void TFrmTotalCtlTarget::btnAudiClick() {
    TFrmAncestorExCellRow::btnAudiClick();
    storeAudit(QStringLiteral("审核成功！"));
}

void TFrmTotalCtlTarget::BtnReAudiClick() {
    TFrmAncestorExCellRow::BtnReAudiClick();
    storeAudit(QStringLiteral("反审成功！"));
}

void TFrmTotalCtlTarget::storeAudit(const QString& said) {
    framework::SheetBinder& b = Sheet();
    if (!CanSave || !b.HasChangedRows(false)) return;
    if (b.ShowByName) b.ReadDetailRows(CdsMaster);
    else b.BtnSaveClick();
    if (!ApplyNow(*this, CdsMaster)) return;
    AfterSave();
    btnQryExClick();
    WarnMsgTo(said);
}

void TFrmTotalCtlTarget::TB_UndoClick() {
    AttachKey = GetProjID() + QStringLiteral("-cbzb-") + TheType();
    TFrmAncestorExCellRow::TB_UndoClick();
}

void TFrmTotalCtlTarget::ProjectClicked(const QString& comId, const QString& projId, const QString& projName) {
    if (!SwitchProject(*this, comId, projId, projName)) return;
    ProgressScope progress(Env);
    btnQryExClick();
}

}  // namespace veltrane::costcontrol
