// The binder: the pick operations of the cell buttons, the contract lines and the plan and
// budget checks.
#include "binder_internal.h"

#include <QApplication>
#include <QPointer>

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

#include <QRegularExpression>

namespace veltrane::framework {

using namespace detail;

namespace {

// The text of a field of the window's chosen record; empty when the window or field is missing.
QString pv(PickWindow* w, const QString& field, const QString& dataSet = QString()) {
    if (!w) return {};
    ClientDataSet* ds = w->DataSet(dataSet);
    Field* f = ds && ds->active() ? ds->findField(field) : nullptr;
    return f ? f->asString() : w->Value(field).toString();
}

double pn(PickWindow* w, const QString& field) {
    if (!w) return 0;
    ClientDataSet* ds = w->DataSet();
    Field* f = ds && ds->active() ? ds->findField(field) : nullptr;
    return f ? f->asFloat() : w->Value(field).toDouble();
}

bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (text.contains(QString::fromUtf8(p))) return true;
    return false;
}

// Visits the nodes depth first, each node before its children.
template <typename F>
void walk(const std::vector<PickNode>& nodes, F&& fn) {
    for (const PickNode& n : nodes) {
        fn(n);
        walk(n.children, fn);
    }
}

// Releases the window of a pick that frees it afterwards, also on failure.
struct FreeAfter {
    QString cls;
    ~FreeAfter() {
        if (!cls.isEmpty()) pickWindows().Free(cls);
    }
};

}  // namespace

PickWindow* SheetBinder::OpenPick(const QString& className) { return pickWindows().Open(className); }

QString SheetBinder::CurrentNote() const {
    const TCellGA& ga = *PickTarget;
    return ga.getCellNote(ga.currentCol(), ga.currentRow(), ga.currentSheet());
}

bool SheetBinder::InNamedColumn(const QString& name) const {
    const TCellGA& ga = *PickTarget;
    const int col = NameColumn(name);
    if (col <= 0 || ga.currentCol() != col) return false;
    const int row = ga.currentRow();
    return row > FieldRow && row <= LastRecordRow && FieldRow > 0;
}

void SheetBinder::WriteRowCell(const QString& name, int row, const QVariant& value, bool asNumber) {
    PickTarget->WriteCellByMarker(name, row, asNumber ? QVariant(value.toDouble()) : QVariant(value.toString()),
                                  asNumber ? 1 : 0);
}

namespace {
void setCurrentText(TCellGA& ga, const QString& text) { ga.setCellString(ga.currentCol(), ga.currentRow(), ga.currentSheet(), text); }
}  // namespace

// ------------------------------------------------------------------------------------------------
// the chain

void SheetBinder::RunPickChain(QPoint mouse) {
    if (!PickTarget) PickTarget = &CellEx();
    LocateRecordEnd();
    QWidget* view = CellEx().view();
    // Disabling the sheet while the pick runs moves the keyboard focus to the next control of the
    // window; the sheet takes it back afterwards, so that what the user types next reaches the cell
    // the pick wrote into instead of a check box or button of the window.
    QPointer<QWidget> focused = QApplication::focusWidget();
    const bool sheetFocused = view && focused && (focused == view || view->isAncestorOf(focused));
    if (view) view->setEnabled(false);
    auto done = [&] {
        if (view) view->setEnabled(true);
        if (sheetFocused && view->isVisible()) view->setFocus(Qt::OtherFocusReason);
        FillRecordTotals();
        CellEx().redraw();
    };
    try {
        PickDate(mouse);
        PickProject();
        PickRowFacility();
        PickTeam();
        PickContract();
        PickRowContract();
        PickStoreRoom();
        PickCounterparty();
        PickFacility();
        PickRowCounterparty();
        PickPerson();
        PickClerk();
        PickCostID();
        PickRowCostItem();
        PickMaterial();
        PickSubProject();
        PickDictionaryText();
        PickOrganization();
        PickStage();
        PickRowStage();
        PickTaxPrice();
    } catch (...) {
        done();
        throw;
    }
    done();
}

// ------------------------------------------------------------------------------------------------
// master picks

bool SheetBinder::PickDictionaryText() {
    if (!CurrentNote().contains(QStringLiteral("辅助信息"))) return false;
    const QString cls = QStringLiteral("TFrmSysBaseInfo");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    setCurrentText(*PickTarget, pv(w, QStringLiteral("sName"), QStringLiteral("Detail")));
    MarkRowChanged(PickTarget->currentRow());
    return true;
}

bool SheetBinder::PickCounterparty() {
    const QString note = CurrentNote();
    if (!note.contains(QStringLiteral("CGComName")) && !note.contains(QStringLiteral("单位"))) return false;
    const QString cls = QStringLiteral("TfrmCGComName");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    const QString id = pv(w, QStringLiteral("CGComID"));
    setCurrentText(*PickTarget, pv(w, QStringLiteral("CGComName")));
    SetNamedCell(QStringLiteral("M_CGComID"), id);
    core::GVar().CGComID = id;
    CounterpartyID = id;
    SetNamedCell(QStringLiteral("M_tel"), pv(w, QStringLiteral("tel")));
    SetNamedCell(QStringLiteral("M_fax"), pv(w, QStringLiteral("fax")));
    SetNamedCell(QStringLiteral("M_sAddr"), pv(w, QStringLiteral("addr")));
    SetNamedCell(QStringLiteral("M_Artificialperson"), pv(w, QStringLiteral("lxr")));
    SetNamedCell(QStringLiteral("M_Shopcard"), pv(w, QStringLiteral("zch")));
    SetNamedCell(QStringLiteral("M_BankName"), pv(w, QStringLiteral("BankName")));
    SetNamedCell(QStringLiteral("M_BankID"), pv(w, QStringLiteral("BankID")));
    SetNamedCell(QStringLiteral("M_CountNO"), pv(w, QStringLiteral("BankID")));
    MarkRowChanged(PickTarget->currentRow());
    AfterPickCounterparty();
    return true;
}

bool SheetBinder::PickOrganization() {
    const QString note = CurrentNote();
    bool any = false;
    const QString cls = QStringLiteral("TFrmSysComName");
    if (note.compare(QStringLiteral("ComName"), Qt::CaseInsensitive) == 0 || note.contains(QStringLiteral("组织机构"))) {
        FreeAfter free{cls};
        PickWindow* w = OpenPick(cls);
        if (w && w->ShowModal() == kPickOk) {
            setCurrentText(*PickTarget, pv(w, QStringLiteral("ComName")));
            SetNamedCell(QStringLiteral("M_ComID"), pv(w, QStringLiteral("ComID")));
            MarkRowChanged(PickTarget->currentRow());
            any = true;
        }
    }
    if (note.contains(QStringLiteral("部门"))) {
        FreeAfter free{cls};
        PickWindow* w = OpenPick(cls);
        if (w && w->ShowModal() == kPickOk) {
            setCurrentText(*PickTarget, pv(w, QStringLiteral("ComName")));
            SetNamedCell(QStringLiteral("M_DeptID"), pv(w, QStringLiteral("ComID")));
            MarkRowChanged(PickTarget->currentRow());
            any = true;
        }
    }
    return any;
}

bool SheetBinder::PickPerson() {
    if (!containsAny(CurrentNote(), {"Pick_Clerk", "人员", "ProjMgr", "lzy", "ysy", "ny", "zay", "lzfzr"})) return false;
    const QString cls = QStringLiteral("TfrmComClerk");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    setCurrentText(*PickTarget, pv(w, QStringLiteral("ClerkName")));
    SetNamedCell(QStringLiteral("M_SFID"), pv(w, QStringLiteral("SFID")));
    SetNamedCell(QStringLiteral("M_sex"), pv(w, QStringLiteral("sex")));
    SetNamedCell(QStringLiteral("M_tel"), pv(w, QStringLiteral("tel")));
    SetNamedCell(QStringLiteral("M_ADDR"), pv(w, QStringLiteral("ADDR")));
    SetNamedCell(QStringLiteral("M_ProjGroupName"), pv(w, QStringLiteral("DeptName")));
    MarkRowChanged(PickTarget->currentRow());
    return true;
}

QString SheetBinder::ContractFilterPreset() const {
    QString filter = core::GVar().ContractTypeFilter;
    const QString& c = Caption;
    if (c.contains(QStringLiteral("材料入库")) || c.contains(QStringLiteral("直进直出"))) filter = QStringLiteral("材料采购合同");
    if (c.contains(QStringLiteral("周材")) || c.contains(QStringLiteral("材料还租"))) filter = QStringLiteral("材料租赁合同");
    if (c.contains(QStringLiteral("人工")) || c.contains(QStringLiteral("班组")) || c.contains(QStringLiteral("清包")))
        filter = QStringLiteral("劳务分包合同");
    if (c.contains(QStringLiteral("分包"))) filter = QStringLiteral("工程分包合同");
    if (c.contains(QStringLiteral("机械")) || c.contains(QStringLiteral("设备"))) filter = QStringLiteral("设备租赁合同");
    return filter;
}

bool SheetBinder::PickContract() {
    const QString note = CurrentNote();
    const bool main = note.contains(QStringLiteral("主合同"));
    if (!main && !note.contains(QStringLiteral("ContractNO")) && !note.contains(QStringLiteral("合同"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickContract"));
    if (!w) return false;
    struct ClearFilter {
        PickWindow* w;
        ~ClearFilter() { w->SetValue(QStringLiteral("Filter"), QString()); }
    } clear{w};
    w->SetValue(QStringLiteral("Filter"), main ? QStringLiteral("电梯安装合同") : ContractFilterPreset());
    const int result = w->ShowModal();
    if (result == kPickCleared) {
        SetNamedCell(QStringLiteral("M_ContractNO"), QString());
        SetNamedCell(QStringLiteral("M_ContractID"), QString());
        MarkRowChanged(PickTarget->currentRow());
        return true;
    }
    if (result != kPickOk) return false;
    const QString contractId = pv(w, QStringLiteral("ContractID"));
    const QString com = pv(w, QStringLiteral("CGComID"));
    if (main) {
        SetNamedCell(QStringLiteral("M_MasterHTID"), contractId);
        SetNamedCell(QStringLiteral("M_MasterHTName"), pv(w, QStringLiteral("ContractNO")) + QLatin1Char('-') + pv(w, QStringLiteral("ContractName")));
        // The template names the fields to fetch; only a plain list of field names reaches the SQL.
        const QString fields = GetNamedCellText(QStringLiteral("M_FldName")).trimmed();
        static const QRegularExpression list(QStringLiteral("^(\\*|[A-Za-z_][A-Za-z0-9_]*(\\s*,\\s*[A-Za-z_][A-Za-z0-9_]*)*)$"));
        ClientDataSet* detail = w->DataSet(QStringLiteral("ContractDetail"));
        if (!fields.isEmpty() && detail) {
            if (!list.match(fields).hasMatch()) throw core::Error(QStringLiteral("字段列表不正确：") + fields);
            if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
            Server->OpenQuery(*detail, QStringLiteral("select ") + fields + QStringLiteral("   from ") +
                                           QStringLiteral("doc001 where ContractID=") + core::QuotedStr(contractId),
                              QueryMode::Load);
            ShowMasterCells(*detail);
        }
        CounterpartyID = com;
    } else {
        setCurrentText(*PickTarget, pv(w, QStringLiteral("ContractNO")));
        SetNamedCell(QStringLiteral("M_ContractID"), contractId);
        SetNamedCell(QStringLiteral("M_ContractName"), pv(w, QStringLiteral("ContractName")));
        SetNamedCell(QStringLiteral("M_CGComID"), com);
        SetNamedCell(QStringLiteral("M_CGComName"), pv(w, QStringLiteral("CGComName")));
        core::GVar().CGComID = com;
        CounterpartyID = com;
    }
    MarkRowChanged(PickTarget->currentRow());
    AfterPickContract();
    return true;
}

bool SheetBinder::PickCostID() {
    if (!CurrentNote().contains(QStringLiteral("CostID"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmFinanceLogic"));
    if (!w || w->ShowModal() != kPickOk) return false;
    setCurrentText(*PickTarget, pv(w, QStringLiteral("CostID")));
    MarkRowChanged(PickTarget->currentRow());
    return true;
}

bool SheetBinder::PickStoreRoom() {
    const QString note = CurrentNote();
    if (!note.contains(QStringLiteral("StoreRoomName")) && !note.contains(QStringLiteral("库房"))) return false;
    const QString cls = QStringLiteral("TFrmStoreRoomInfo");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    SetNamedCell(QStringLiteral("M_StoreRoomName"), pv(w, QStringLiteral("sName")));
    SetNamedCell(QStringLiteral("M_StoreRoomID"), pv(w, QStringLiteral("sID")));
    return true;
}

bool SheetBinder::PickStage() {
    const QString note = CurrentNote();
    if (!note.contains(QStringLiteral("JDMC")) && !note.contains(QStringLiteral("阶段部位"))) return false;
    const QString cls = QStringLiteral("TFrmJDInfo");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    SetNamedCell(QStringLiteral("M_UseAddr"), pv(w, QStringLiteral("sName")));
    SetNamedCell(QStringLiteral("M_JDMC"), pv(w, QStringLiteral("sName")));
    SetNamedCell(QStringLiteral("M_JDID"), pv(w, QStringLiteral("JDID")));
    return true;
}

bool SheetBinder::PickSubProject() {
    const QString note = CurrentNote();
    if (note != QLatin1String("SubProjName") && note != QStringLiteral("分部分项")) return false;
    const QString cls = core::GVar().IsAZ ? QStringLiteral("TFrmSubProjQYDE") : QStringLiteral("TFrmSubProjQD");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    setCurrentText(*PickTarget, pv(w, QStringLiteral("SubProjName")));
    SetNamedCell(QStringLiteral("M_SubProjID"), pv(w, QStringLiteral("SubProjID")));
    MarkRowChanged(PickTarget->currentRow());
    return true;
}

bool SheetBinder::PickProject() {
    const QString note = CurrentNote();
    if (note != QLatin1String("ProjName") && note != QStringLiteral("工程名称")) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickProj"));
    if (!w || w->ShowModal() != kPickOk) return false;
    SetNamedCell(QStringLiteral("M_ProjID"), pv(w, QStringLiteral("ProjID")));
    OwnComID = pv(w, QStringLiteral("ComID"));
    OwnProjID = pv(w, QStringLiteral("ProjID"));
    setCurrentText(*PickTarget, w->Value(QStringLiteral("PickedProjName")).toString());
    MarkRowChanged(PickTarget->currentRow());
    return true;
}

bool SheetBinder::PickProjectAsCounterparty() {
    if (CurrentNote() != QLatin1String("ProjNameNBDB")) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickProj"));
    if (!w || w->ShowModal() != kPickOk) return false;
    setCurrentText(*PickTarget, pv(w, QStringLiteral("ProjName")));
    SetNamedCell(QStringLiteral("M_CGComID"), pv(w, QStringLiteral("ProjID")));
    MarkRowChanged(PickTarget->currentRow());
    return true;
}

bool SheetBinder::PickFacility() {
    const QString note = CurrentNote();
    if (!note.contains(QStringLiteral("FacilityName")) && !note.contains(QStringLiteral("作业设备"))) return false;
    // the register is made for the pick and freed after it
    FreeAfter free{QStringLiteral("TfrmFacilityInfo")};
    PickWindow* w = OpenPick(QStringLiteral("TfrmFacilityInfo"));
    if (!w || w->ShowModal() != kPickOk) return false;
    SetNamedCell(QStringLiteral("M_FacilityID"), pv(w, QStringLiteral("FacilityID")));
    SetNamedCell(QStringLiteral("M_FacilityName"), pv(w, QStringLiteral("sName")));
    return true;
}

bool SheetBinder::PickDate(QPoint mouse) {
    TCellGA& ga = *PickTarget;
    const int col = ga.currentCol(), row = ga.currentRow(), s = ga.currentSheet();
    if (ga.getCellType(col, row, s) != sheet::kTypeDate) return false;
    const QString cls = QStringLiteral("TFrmPickDate");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    const int width = w->Value(QStringLiteral("Width")).toInt();
    w->SetValue(QStringLiteral("Left"), std::max(0, mouse.x() - width + 20));
    w->SetValue(QStringLiteral("Top"), mouse.y() + 15);
    double v = 0;
    if (cellHoldsNumber(ga, col, row, s, &v) && v > sheet::dateToNumber(1900, 1, 1))
        w->SetValue(QStringLiteral("Date"), numberToDateTime(v).date());
    if (w->ShowModal() != kPickOk) return false;
    const QDate date = w->Value(QStringLiteral("Date")).toDate();
    if (!date.isValid()) return false;
    ga.setCellDouble(col, row, s, sheet::dateToNumber(date.year(), date.month(), date.day()));
    LocateRecordEnd();
    if (!InRecordArea(row)) {
        SetNamedCell(QStringLiteral("M_JSYear"), date.year());
        SetNamedCell(QStringLiteral("M_JSMonth"), date.month());
    }
    MarkRowChanged(row);
    ga.moveToCell(col, row);
    return true;
}

bool SheetBinder::PickTeam() {
    TCellGA& ga = *PickTarget;
    const QString note = CurrentNote();
    if (note.contains(QStringLiteral("公司班组"))) {
        const QString cls = QStringLiteral("TfrmComGroupName");
        FreeAfter free{cls};
        PickWindow* w = OpenPick(cls);
        if (!w || w->ShowModal() != kPickOk) return false;
        setCurrentText(ga, pv(w, QStringLiteral("ProjGroupName")));
        SetNamedCell(QStringLiteral("M_GroupMgr"), pv(w, QStringLiteral("GroupMgr")));
        SetNamedCell(QStringLiteral("M_ProjGroupID"), pv(w, QStringLiteral("ProjGroupID")));
        return true;
    }
    if (InNamedColumn(QStringLiteral("N_ComGroupName"))) {
        const QString cls = QStringLiteral("TfrmComGroupName");
        FreeAfter free{cls};
        PickWindow* w = OpenPick(cls);
        if (!w || w->ShowModal() != kPickOk) return false;
        setCurrentText(ga, pv(w, QStringLiteral("ProjGroupName")));
        if (ga.currentCol() > 1) ga.setCellString(ga.currentCol() - 1, ga.currentRow(), ga.currentSheet(), pv(w, QStringLiteral("ProjGroupID")));
        return true;
    }
    bool act = note.contains(QStringLiteral("分包班组"));
    if (!act) {
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0, s = 0;
        act = ga.findRangeName(QStringLiteral("M_ProjGroupName"), &c1, &r1, &c2, &r2, &s) && ga.currentCol() == c1 &&
              ga.currentRow() == r1;
    }
    if (!act) return false;
    const QString cls = QStringLiteral("TfrmProjGroupName");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    SetNamedCell(QStringLiteral("M_CGComID"), pv(w, QStringLiteral("CGComID")));
    SetNamedCell(QStringLiteral("M_CGcomName"), pv(w, QStringLiteral("CGcomName")));
    SetNamedCell(QStringLiteral("M_ProjGroupName"), pv(w, QStringLiteral("ProjGroupName")));
    SetNamedCell(QStringLiteral("M_GroupMgr"), pv(w, QStringLiteral("GroupMgr")));
    SetNamedCell(QStringLiteral("M_ProjGroupID"), pv(w, QStringLiteral("ProjGroupID")));
    CounterpartyID = pv(w, QStringLiteral("CGComID"));
    TeamID = pv(w, QStringLiteral("ProjGroupID"));
    return true;
}

// ------------------------------------------------------------------------------------------------
// record-row picks

bool SheetBinder::PickRowCounterparty() {
    if (!InNamedColumn(QStringLiteral("N_CGComName"))) return false;
    const QString cls = QStringLiteral("TfrmCGComName");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    w->SetValue(QStringLiteral("ChooseVisible"), true);
    if (w->ShowModal() != kPickOk) return false;
    const int row = PickTarget->currentRow();
    WriteRowCell(QStringLiteral("N_CGComName"), row, pv(w, QStringLiteral("CGComName")));
    WriteRowCell(QStringLiteral("N_CGComID"), row, pv(w, QStringLiteral("CGComID")));
    AfterPickRowCounterparty(row);
    MarkRowChanged(row);
    return true;
}

bool SheetBinder::PickClerk() {
    if (!InNamedColumn(QStringLiteral("N_ClerkName"))) return false;
    const QString cls = QStringLiteral("TfrmComClerk");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    const int row = PickTarget->currentRow();
    WriteRowCell(QStringLiteral("N_ClerkName"), row, pv(w, QStringLiteral("ClerkName")));
    WriteRowCell(QStringLiteral("N_ClerkID"), row, pv(w, QStringLiteral("ClerkID")));
    WriteRowCell(QStringLiteral("N_userID"), row, pv(w, QStringLiteral("ClerkID")));
    MarkRowChanged(row);
    return true;
}

bool SheetBinder::PickRowContract() {
    if (!InNamedColumn(QStringLiteral("N_ContractNO"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickContract"));
    if (!w) return false;
    struct ClearFilter {
        PickWindow* w;
        ~ClearFilter() { w->SetValue(QStringLiteral("Filter"), QString()); }
    } clear{w};
    if (Caption.contains(QStringLiteral("维保"))) w->SetValue(QStringLiteral("Filter"), QStringLiteral("电梯维保合同"));
    const int result = w->ShowModal();
    const int row = PickTarget->currentRow();
    if (result == kPickCleared) {
        WriteRowCell(QStringLiteral("N_ContractNO"), row, QString());
        WriteRowCell(QStringLiteral("N_ContractID"), row, QString());
        MarkRowChanged(row);
        return true;
    }
    if (result != kPickOk) return false;
    for (const char* f : {"ContractNO", "ContractID", "ContractName", "CGComID", "CGComName"})
        WriteRowCell(QStringLiteral("N_") + QLatin1String(f), row, pv(w, QLatin1String(f)));
    MarkRowChanged(row);
    return true;
}

bool SheetBinder::PickRowCostItem() {
    if (!InNamedColumn(QStringLiteral("N_CostName"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmFinanceLogic"));
    if (!w || w->ShowModal() != kPickOk) return false;
    const int row = PickTarget->currentRow();
    WriteRowCell(QStringLiteral("N_CostID"), row, pv(w, QStringLiteral("CostID")));
    setCurrentText(*PickTarget, pv(w, QStringLiteral("CostID")) + pv(w, QStringLiteral("CostName")));
    WriteRowCell(QStringLiteral("N_sLevel"), row, pv(w, QStringLiteral("sLevel")));
    WriteRowCell(QStringLiteral("N_OperLogic"), row, pv(w, QStringLiteral("OperLogic")));
    WriteRowCell(QStringLiteral("N_CtlMoney"), row, pn(w, QStringLiteral("CtlMoney")), true);
    MarkRowChanged(row);
    return true;
}

bool SheetBinder::PickRowFacility() {
    if (!InNamedColumn(QStringLiteral("N_FacilityName"))) return false;
    FreeAfter free{QStringLiteral("TfrmFacilityInfo")};
    PickWindow* w = OpenPick(QStringLiteral("TfrmFacilityInfo"));
    if (!w || w->ShowModal() != kPickOk) return false;
    const int row = PickTarget->currentRow();
    WriteRowCell(QStringLiteral("N_FacilityID"), row, pv(w, QStringLiteral("FacilityID")));
    setCurrentText(*PickTarget, pv(w, QStringLiteral("sName")));
    WriteRowCell(QStringLiteral("N_TheType"), row, pv(w, QStringLiteral("TheType")));
    WriteRowCell(QStringLiteral("N_TheUnit"), row, pv(w, QStringLiteral("TheUnit")));
    MarkRowChanged(row);
    return true;
}

bool SheetBinder::PickRowStage() {
    if (!InNamedColumn(QStringLiteral("N_JDMC"))) return false;
    const QString cls = QStringLiteral("TFrmJDInfo");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    const int row = PickTarget->currentRow();
    WriteRowCell(QStringLiteral("N_JDID"), row, pv(w, QStringLiteral("JDID")));
    WriteRowCell(QStringLiteral("N_JDMC"), row, pv(w, QStringLiteral("sName")));
    MarkRowChanged(row);
    return true;
}

bool SheetBinder::PickTaxPrice() {
    if (!InNamedColumn(QStringLiteral("N_Price"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmCalPrice"));
    if (!w || w->ShowModal() != kPickOk) return false;
    const int row = PickTarget->currentRow();
    WriteRowCell(QStringLiteral("N_Price"), row, w->Value(QStringLiteral("Price")), true);
    WriteRowCell(QStringLiteral("N_Tax"), row, w->Value(QStringLiteral("Tax")), true);
    MarkRowChanged(row);
    return true;
}

bool SheetBinder::PickResourceIntoRow() {
    if (!InNamedColumn(QStringLiteral("N_mlmc"))) return false;
    const QString cls = QStringLiteral("TFrmResInput");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    TCellGA& ga = *PickTarget;
    setCurrentText(ga, pv(w, QStringLiteral("SName")));
    if (ga.currentCol() > 1) ga.setCellString(ga.currentCol() - 1, ga.currentRow(), ga.currentSheet(), pv(w, QStringLiteral("MaterialID")));
    MarkRowChanged(ga.currentRow());
    return true;
}

// ------------------------------------------------------------------------------------------------
// picks of several rows

namespace {

// The rows of a multi-row pick: each written record is marked changed and the next record goes
// into a new row inserted below it; the row left over after the last record is removed again
// when nothing was written into it.
struct RowFiller {
    SheetBinder& b;
    int row;
    bool grow = true;  // insert the next row (a frozen template writes into existing rows only)
    int written = 0;

    bool room() const { return grow || row <= b.LastRecordRow; }
    void next() {
        b.MarkRowChanged(row);
        ++written;
        ++row;
        if (grow) b.InsertRecordRow(row);
    }
    void finish() {
        if (!grow || written == 0) return;
        TCellGA& ga = b.CellEx();
        if (ga.getCellString(2, row, 0).isEmpty()) {
            ga.deleteRows(row, 1, b.ActiveSheet);
            b.LocateRecordEnd();
        }
    }
};

bool ticked(const PickNode& n) { return n.imageIndex == 1; }
bool tickedLeaf(const PickNode& n) { return n.imageIndex == 1 && n.children.empty(); }

}  // namespace

bool SheetBinder::PickMaterial() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    const core::TGVar& g = core::GVar();
    if (g.IsAZ || g.chkclglht) {
        if (PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterial"))) w->SetValue(QStringLiteral("Table"), QStringLiteral("Ctl0011"));
        if (g.TypeCode.isEmpty()) return false;
        if (g.TypeCode.trimmed().toDouble() < 3) return PickCtlMaterialRows();
    }
    return PickDirectoryMaterials();
}

bool SheetBinder::PickCtlMaterialRows() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterial"));
    if (!w || w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!tickedLeaf(n)) return;
        const int r = rows.row;
        const int s = PickTarget->currentSheet();
        if (!n.text(5).isEmpty()) PickTarget->setCellDouble(col + 5, r, s, n.text(5).toDouble());
        if (!n.text(7).isEmpty()) PickTarget->setCellDouble(col + 6, r, s, n.text(7).toDouble());
        if (!ds || !ds->locate(QStringLiteral("MaterialID"), n.text(1))) return;
        PickTarget->setCellString(col, r, s, pv(w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_MaterialID"), r, n.text(1));
        WriteRowCell(QStringLiteral("N_sID"), r, n.text(1));
        WriteRowCell(QStringLiteral("N_ResID"), r, pv(w, QStringLiteral("ResID")));
        WriteRowCell(QStringLiteral("N_theType"), r, pv(w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(w, QStringLiteral("theUnit")));
        WriteRowCell(QStringLiteral("N_CGComID"), r, pv(w, QStringLiteral("ResID")));
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

bool SheetBinder::PickStockMaterial() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterialKCL"));
    if (!w || w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!tickedLeaf(n)) return;
        const int r = rows.row;
        const QString total = n.text(6).trimmed();
        if (!total.isEmpty()) WriteRowCell(QStringLiteral("N_Total"), r, total.toDouble(), true);
        if (!n.text(7).trimmed().isEmpty()) {
            WriteRowCell(QStringLiteral("N_Price"), r, n.text(7).trimmed().toDouble(), true);
            WriteRowCell(QStringLiteral("N_xsdj"), r, n.text(7).trimmed().toDouble(), true);
        }
        if (!ds || !ds->locate(QStringLiteral("MaterialID;ResID"), {n.text(1), n.text(8).trimmed()})) return;
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_MaterialID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_sID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_ResID"), r, pv(w, QStringLiteral("ResID")));
        WriteRowCell(QStringLiteral("N_CGComID"), r, pv(w, QStringLiteral("ResID")));
        WriteRowCell(QStringLiteral("N_theType"), r, pv(w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(w, QStringLiteral("theUnit")));
        WriteRowCell(QStringLiteral("N_sjl"), r, pn(w, QStringLiteral("sjl")), true);
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

bool SheetBinder::PickDirectoryMaterials() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    const QString cls = QStringLiteral("TFrmMaterialInfo");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    w->SetValue(QStringLiteral("TreeVisible"), true);
    w->SetValue(QStringLiteral("GridVisible"), false);
    if (w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    rows.grow = TemplateEditable;
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!ticked(n) || !rows.room()) return;
        if (!ds || !ds->locate(QStringLiteral("MaterialID"), n.text(2))) return;
        const int r = rows.row;
        WriteRowCell(QStringLiteral("N_mlbh"), r, pv(w, QStringLiteral("ParentID")));
        WriteRowCell(QStringLiteral("N_mlmc"), r, pv(w, QStringLiteral("DirName")));
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_MaterialID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_sID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_ResID"), r, pv(w, QStringLiteral("ResID")));
        WriteRowCell(QStringLiteral("N_CGComID"), r, pv(w, QStringLiteral("ResID")));
        WriteRowCell(QStringLiteral("N_theType"), r, pv(w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(w, QStringLiteral("theUnit")));
        WriteRowCell(QStringLiteral("N_Price"), r, pn(w, QStringLiteral("Price")), true);
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

bool SheetBinder::PickResourcesAsSubProj() {
    if (!InNamedColumn(QStringLiteral("N_SubProjName"))) return false;
    const QString cls = QStringLiteral("TFrmMaterialInfo");
    FreeAfter free{cls};
    core::GVar().SetTypeCode(QStringLiteral("1"));
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    w->SetValue(QStringLiteral("TreeVisible"), true);
    w->SetValue(QStringLiteral("GridVisible"), false);
    if (w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    rows.grow = TemplateEditable;
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!ticked(n) || !rows.room()) return;
        if (!ds || !ds->locate(QStringLiteral("MaterialID"), n.text(2))) return;
        const int r = rows.row;
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_subprojid"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_theType"), r, pv(w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(w, QStringLiteral("theUnit")));
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

bool SheetBinder::PickSubProjRows(int exceptRow) {
    if (!InNamedColumn(QStringLiteral("N_SubProjName")) || PickTarget->currentRow() == exceptRow) return false;
    const QString cls = QStringLiteral("TFrmSubProjQD");
    FreeAfter free{cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!ticked(n)) return;
        if (!ds || !ds->locate(QStringLiteral("SubProjID"), n.text(3))) return;
        const int r = rows.row;
        WriteRowCell(QStringLiteral("N_SubProjID"), r, pv(w, QStringLiteral("SubProjID")));
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SubProjName")));
        const QString unit = pv(w, QStringLiteral("TheUnit"));
        if (!unit.trimmed().isEmpty()) WriteRowCell(QStringLiteral("N_TheUnit"), r, unit);
        rows.next();
    });
    rows.finish();
    PickTarget->redraw();
    return rows.written > 0;
}

bool SheetBinder::PickSubProjItems() {
    if (!InNamedColumn(QStringLiteral("N_SubProjName"))) return false;
    const QString cls = QStringLiteral("TFrmSubProjQYDE");
    FreeAfter free{cls};
    const bool existed = pickWindows().Exists(cls);
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    if (!existed) {
        w->SetValue(QStringLiteral("ProjID"), GetNamedCellText(QStringLiteral("M_ProjID")));
        w->Run(QStringLiteral("Query"));
    }
    if (w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!ticked(n)) return;
        if (!ds || !ds->locate(QStringLiteral("SubProjID"), n.text(3))) return;
        const int r = rows.row;
        WriteRowCell(QStringLiteral("N_SubProjID"), r, pv(w, QStringLiteral("SubProjID")));
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SubProjName")));
        const QString unit = pv(w, QStringLiteral("TheUnit"));
        if (!unit.trimmed().isEmpty()) WriteRowCell(QStringLiteral("N_TheUnit"), r, unit);
        WriteRowCell(QStringLiteral("N_Price"), r, pn(w, QStringLiteral("ysj")), true);
        WriteRowCell(QStringLiteral("N_rgdj"), r, pn(w, QStringLiteral("rgdj")), true);
        WriteRowCell(QStringLiteral("N_cldj"), r, pn(w, QStringLiteral("cldj")), true);
        WriteRowCell(QStringLiteral("N_declj"), r, pn(w, QStringLiteral("declj")), true);
        WriteRowCell(QStringLiteral("N_jxdj"), r, pn(w, QStringLiteral("jxdj")), true);
        WriteRowCell(QStringLiteral("N_gcl"), r, pn(w, QStringLiteral("ysl")), true);
        WriteRowCell(QStringLiteral("N_kzl"), r, pn(w, QStringLiteral("ysl")), true);
        WriteRowCell(QStringLiteral("N_ljwcl"), r, pn(w, QStringLiteral("wcl")), true);
        WriteRowCell(QStringLiteral("N_OldMachid"), r, pv(w, QStringLiteral("MachID")));
        rows.next();
    });
    rows.finish();
    PickTarget->redraw();
    return rows.written > 0;
}

bool SheetBinder::PickPlanMaterial() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterialPlan"));
    if (!w || w->ShowModal() != kPickOk) return false;
    TCellGA& ga = *PickTarget;
    const int col = ga.currentCol();
    int row = ga.currentRow();
    const int s = ga.currentSheet();
    ga.setCellString(col, row, s, pv(w, QStringLiteral("SName")));
    ga.setCellDouble(col + 5, row, s, pn(w, QStringLiteral("kzl")));
    ga.setCellDouble(col + 6, row, s, pn(w, QStringLiteral("cgxj")));
    WriteRowCell(QStringLiteral("N_MaterialID"), row, pv(w, QStringLiteral("MaterialID")));
    WriteRowCell(QStringLiteral("N_sID"), row, pv(w, QStringLiteral("MaterialID")));
    WriteRowCell(QStringLiteral("N_ResID"), row, pv(w, QStringLiteral("ResID")));
    WriteRowCell(QStringLiteral("N_theType"), row, pv(w, QStringLiteral("theType")));
    WriteRowCell(QStringLiteral("N_theUnit"), row, pv(w, QStringLiteral("theUnit")));
    WriteRowCell(QStringLiteral("N_CGComID"), row, pv(w, QStringLiteral("ResID")));
    AfterPickMaterial(row);
    MarkRowChanged(row);
    return true;
}

void SheetBinder::LoadContractLines() {
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickContract"));
    if (!w) return;
    ClientDataSet* lines = w->DataSet(QStringLiteral("ContractDetail"));
    if (!lines) return;
    if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
    Server->OpenQuery(*lines,
                      QStringLiteral("select sID,sName,TheType,TheUnit,Price,Total from Doc0011 where  ContractID=") +
                          core::QuotedStr(pv(w, QStringLiteral("ContractID"))),
                      QueryMode::Retry);
    if (!lines->isEmpty()) ShowDetailRows(*lines, kStateInsert);
}

// ------------------------------------------------------------------------------------------------
// plan and budget checks

namespace {

QString ftext(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    return f ? f->asString() : QString();
}

double fnum(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    return f ? f->asFloat() : 0;
}

double oldNum(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    return f ? f->oldValue().toDouble() : 0;
}

bool changed(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    if (!f) return false;
    const QVariant old = f->oldValue();
    const QVariant now = f->value();
    if (old.isNull() != now.isNull()) return true;
    return old.toString() != now.toString();
}

}  // namespace

void SheetBinder::CheckAgainstPlan(QWidget* handle, ClientDataSet& line) {
    PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterialPlan"));
    if (!w) return;
    w->SetValue(QStringLiteral("Page"), QStringLiteral("1"));
    w->Run(QStringLiteral("QueryPlanPage"), ftext(line, QStringLiteral("MaterialID")));
    ClientDataSet* plan = w->DataSet();
    const QString who = QStringLiteral("[") + ftext(line, QStringLiteral("sName")) + QStringLiteral("  ") +
                        ftext(line, QStringLiteral("TheType")) + QStringLiteral("] ");
    auto refuseQuantity = [&] {
        core::WarnMsgTo(handle, who + QStringLiteral("数量超出剩余计划量!请检查!"));
        core::Abort();
    };
    auto refusePrice = [&] {
        core::WarnMsgTo(handle, who + QStringLiteral("价格大于计划价!请检查!"));
        core::Abort();
    };
    const bool inserting = line.state() == dataset::DataSetState::Insert;
    const bool editing = line.state() == dataset::DataSetState::Edit;
    const double total = fnum(line, QStringLiteral("Total"));
    const bool found = plan && plan->active() &&
                       plan->locate(QStringLiteral("MaterialID;planid"),
                                    {ftext(line, QStringLiteral("MaterialID")), ftext(line, QStringLiteral("planid"))});
    if (found) {
        const double xyl = fnum(*plan, QStringLiteral("xyl"));
        const double sjl = fnum(*plan, QStringLiteral("sjl"));
        if (inserting && sjl + total - xyl > 0.001) refuseQuantity();
        if (editing && changed(line, QStringLiteral("Total")) && total - ((xyl - sjl) + oldNum(line, QStringLiteral("Total"))) > 10)
            refuseQuantity();
        if (editing && changed(line, QStringLiteral("MaterialID")) && total - (xyl - sjl) > 0.001) refuseQuantity();
        if (!core::GVar().chkkzj) {
            const double planPrice = fnum(*plan, QStringLiteral("Price"));
            const double price = fnum(line, QStringLiteral("Price"));
            if (planPrice != 0 && (inserting || editing) && price > planPrice) refusePrice();
        }
    } else {
        if (total > oldNum(line, QStringLiteral("Total")) || changed(line, QStringLiteral("planid")) ||
            changed(line, QStringLiteral("price")))
            refuseQuantity();
    }
}

void SheetBinder::CheckAgainstBudget(QWidget* handle, ClientDataSet& line) {
    PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterial"));
    if (!w) return;
    w->SetValue(QStringLiteral("Code"), QString());
    w->Run(QStringLiteral("Query"));
    ClientDataSet* list = w->DataSet();
    const QString name = ftext(line, QStringLiteral("sName"));
    const QString id = ftext(line, QStringLiteral("sID"));
    const QString type = ftext(line, QStringLiteral("TheType"));
    if (!list || !list->active() || !list->locate(QStringLiteral("MaterialID"), id)) {
        core::WarnMsgTo(handle, QStringLiteral("[") + name + QStringLiteral("(") + id + QStringLiteral(")") + type +
                                    QStringLiteral("] 未在计划之中!请检查(数据") +
                                    QString::number(list && list->active() ? list->recordCount() : 0) + QStringLiteral("条!"));
        core::Abort();
    }
    const double kzl = fnum(*list, QStringLiteral("kzl"));
    if (fnum(line, QStringLiteral("Total")) > kzl && kzl > 0) {
        core::WarnMsgTo(handle, QStringLiteral("[") + name + QStringLiteral("(") + id + QStringLiteral(")  ") + type +
                                    QStringLiteral("] 数量超出预算控制量") + core::FloatToStrDefault(kzl) +
                                    QStringLiteral("!请检查!"));
        core::Abort();
    }
    if (!core::GVar().chkkzj) {
        const double cgxj = fnum(*list, QStringLiteral("cgxj"));
        if (fnum(line, QStringLiteral("Price")) > cgxj) {
            core::WarnMsgTo(handle, QStringLiteral("[") + name + QStringLiteral("  ") + type +
                                        QStringLiteral("] 价格大于预算控制价(") + core::FloatToStrDefault(cgxj) +
                                        QStringLiteral(")!请检查!"));
            core::Abort();
        }
    }
}

}  // namespace veltrane::framework
