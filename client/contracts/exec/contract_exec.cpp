/*
 * Fills a view-only sheet with the bill lines booked against the current contract. Each handled
 * scroll in the contract dataset picks a query by contract type, adds the contract number, reopens
 * the line dataset and redraws the rows. Creation assigns the connections first, opens the
 * contracts with controls disabled and then runs the scroll step itself, because the handler
 * ignores scrolls during such an open.
 */
#include "contract_exec.h"

#include "common/contract_common.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

namespace veltrane::contracts {

using core::QuotedStr;
using framework::SheetBinder;

namespace {
// Ends in a comma, so each branch of LineQuery must continue the select list. The columns are read
// through alias a, which every branch gives to its bill header table.
const char* const kHead = "select a.BillNO,a.CGComID,a.CGComName,a.machid,a.jsyear,a.jsmonth,a.jsDate,a.comid,a.projid,";
}

// Every branch gives its columns the same names, from sType to sIndex, whatever the source table
// calls them, so one template and one calculated field serve all types. Every text also ends
// inside its where clause, which lets LinesSql append a further "and".
QString TFrmContractExec::LineQuery(const QString& type) {
    const QString head = QString::fromLatin1(kHead);
    if (type == QStringLiteral("材料采购合同"))
        return head + QStringLiteral(
                          "'收料(直)' as sType,b.TotalMoney ,b.MaterialID,b.sName,b.TheType,b.TheUnit,b.Price,b.Total,'0021' as sIndex "
                          "from Oper002 a,Oper0021 b where (a.OperType=2 or a.OperType=0)  and a.opertype=b.opertype and "
                          "a.ComID=b.ComID and a.ProjID=b.ProjID and a.MachID=b.MachID  ");
    if (type == QStringLiteral("劳务分包合同"))
        return head + QStringLiteral(
                          "'劳务费用' as sType,b.TotalMoney ,b.MaterialID,b.sName,'' as TheType,b.TheUnit,b.Price,b.Total, '001' as sIndex "
                          "from Oper001 a,Oper0011 b where a.ComID=b.ComID and a.ProjID=b.ProjID and a.MachID=b.MachID  ");
    // Reads the same two tables as the purchase branch, told apart by OperType (5 here, 2 or 0
    // there). The join on opertype keeps lines of another kind from matching a header with the
    // same MachID.
    if (type == QStringLiteral("材料租赁合同"))
        return head + QStringLiteral(
                          "'周转材' as sType,b.TotalMoney ,b.MaterialID,b.sName,b.TheType,b.TheUnit,b.Price,b.Total,b.BeginTime,"
                          "b.EndTime,'003' as sIndex from Oper002 a,Oper0021 b where a.OperType=5 and a.opertype=b.opertype and "
                          "a.ComID=b.ComID and a.ProjID=b.ProjID and a.MachID=b.MachID  ");
    if (type == QStringLiteral("设备租赁合同"))
        return head + QStringLiteral(
                          "'设备租赁' as sType,b.TotalMoney ,b.FacilityID as MaterialID,b.sName,b.TheType,b.TheUnit,b.Price,b.Total,"
                          "b.BeginTime,b.EndTime, '004' as sIndex from Oper003 a,Oper0031 b where a.ComID=b.ComID and "
                          "a.ProjID=b.ProjID and a.MachID=b.MachID  ");
    // Expense lines supply no type, unit, price or quantity here, so blanks and zeros stand in to
    // keep the column set equal. Written as 0.1-0.1, the zero has a decimal type instead of an
    // integer one.
    if (type == QStringLiteral("工程分包合同"))
        return head + QStringLiteral(
                          "'其它费用' as sType,b.TotalMoney,b.CostID as MaterialID,b.sName,'' as TheType,'' as TheUnit,0.1-0.1 as "
                          "Price,0.1-0.1 as Total, '005' as sIndex from Oper004 a,Oper0041 b where a.ComID=b.ComID and "
                          "a.ProjID=b.ProjID and a.MachID=b.MachID  ");
    return QString();
}

// For a labour contract numbered HT-1 the result is the labour query followed by " and
// a.ContractNO='HT-1' order by ...". A type without a query gives "", which the scroll step takes
// as a sign to open nothing.
QString TFrmContractExec::LinesSql(const QString& type, const QString& contractNo) {
    const QString query = LineQuery(type);
    if (query.isEmpty()) return QString();
    return query + QStringLiteral(" and a.ContractNO=") + QuotedStr(contractNo) + QStringLiteral(" order by a.ComID,a.ProjID,a.CGComID");
}

TFrmContractExec::TFrmContractExec(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMD(env) {
    Caption = QStringLiteral("合同执行");
    ContractInfo.setName(QStringLiteral("ContractInfo"));
    ContractInfo.setProviderName(QStringLiteral("DSP_QryContractInfo"));
    ContractInfo.setPacketRecords(10);
    ReportInfo.setName(QStringLiteral("ReportInfo"));
    ReportInfo.setProviderName(QStringLiteral("DSP_FactCost"));
    ReportInfo.addCalculatedField(QStringLiteral("GGXHDW"), dataset::DataType::String, 100);
    ReportInfo.onCalcFields = [](ClientDataSet& ds) {
        const QString type = ds.fieldByName(QStringLiteral("theType")).asString();
        const QString unit = ds.fieldByName(QStringLiteral("theUnit")).asString();
        // Type "A20" with unit "t" shows as "A20(t)". With an empty type, as the labour query
        // returns, the unit stands alone as "t".
        ds.fieldByName(QStringLiteral("GGXHDW")).setAsString(type.isEmpty() ? unit : type + QLatin1Char('(') + unit + QLatin1Char(')'));
    };
    DSMaster = MasterDataSet = &ContractInfo;
    MainDataSet = DetailDataSet = &ReportInfo;
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("HT合同执行情况表.cll"));
    Sheet().ShowByName = true;
    for (const char* name : {"BtnInsert", "BtnEdit", "BtnDel", "BtnSave", "BtnApply", "BtnRoll", "BtnROpen", "btnAudi", "BtnReAudi"})
        if (Controls.has(QString::fromLatin1(name))) Controls.setVisible(QString::fromLatin1(name), false);
}

void TFrmContractExec::FormCreate() {
    UseConnection(ContractInfo, QStringLiteral("RODSC"));
    UseConnection(ReportInfo, QStringLiteral("RODSRep"));
    // OpenQuietly opens with controls disabled, so this test keeps the open itself from loading
    // lines for a record that is merely passed.
    ContractInfo.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled()) dsContractInfoAfterScroll();
    };
    TFrmAncestorExCellMD::FormCreate();
    Caption = QStringLiteral("合同执行");
    SetKeyFieldName(QStringLiteral("Machid"));
    Sheet().ShowByName = true;
    // A view: the sheet's cell events are off.
    sheet::TCellGA* ga = &Sheet().CellEx();
    // These calls remove the connections that exist now and have the sheet as their context
    // object. They therefore have to follow the ancestor's FormCreate; a handler connected later
    // would stay active.
    QObject::disconnect(ga, &sheet::TCellGA::OnChangeCell, ga, nullptr);
    QObject::disconnect(ga, &sheet::TCellGA::OnCheckCellChanged, ga, nullptr);
    QObject::disconnect(ga, &sheet::TCellGA::OnDropCellSelected, ga, nullptr);
    QObject::disconnect(ga, &sheet::TCellGA::OnKeyDown, ga, nullptr);
    QObject::disconnect(ga, &sheet::TCellGA::OnSelChanged, ga, nullptr);
    QObject::disconnect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, nullptr);
    SyncBinder();
    const core::TGVar& g = Session();
    // The project condition is a prefix match: prefix 01 lists the contracts of project 01 and
    // also those of 0102. A ContractID in the session narrows the list further to that contract.
    QString sql = QStringLiteral("select * from Doc001 ") + QStringLiteral(" where comid=") + QuotedStr(GetComID()) +
                  QStringLiteral(" and ProjID like ") + QuotedStr(g.GetProjPrefix() + QLatin1Char('%'));
    if (!g.ContractID.isEmpty()) sql += QStringLiteral(" and ContractID=") + QuotedStr(g.ContractID) + QLatin1Char(' ');
    OpenQuietly(ContractInfo, sql);
    ContractInfo.first();
    dsContractInfoAfterScroll();
}

void TFrmContractExec::dsContractInfoAfterScroll() {
    SheetBinder& b = Sheet();
    if (!ContractInfo.active() || ContractInfo.isEmpty()) return;
    b.ShowMasterCells(ContractInfo);
    const QString sql = LinesSql(core::CurrentFieldText(ContractInfo, QStringLiteral("ContractType")),
                                 core::CurrentFieldText(ContractInfo, QStringLiteral("ContractNO")));
    if (sql.isEmpty()) return;
    ProgressScope progress(Env);
    OpenQuietly(ReportInfo, sql);
    // Set before the rows are drawn, so that ShowDetailRows already works with the lock. The audit
    // column is handled separately afterwards.
    b.ForceRowsReadOnly = true;
    b.ShowDetailRows(ReportInfo, framework::kStateBrowse);
    // The audit column stays open to auditors.
    const int col = b.NameColumn(QStringLiteral("N_IsAudi"));
    b.LocateRecordEnd();
    // The record end is located anew first because the number of lines differs between contracts.
    // With the field row at 5 and the last record row at 8, rows 6 to 8 are set; with no lines, or
    // no N_IsAudi column in the template, nothing is.
    if (col > 0 && b.LastRecordRow > b.FieldRow) b.SetRangeReadOnly(col, b.FieldRow + 1, col, b.LastRecordRow, !CanAudit);
}

}  // namespace veltrane::contracts
