// The master/detail sheet bills: TFrmAncestorExCellMD and TFrmAncestorExCellMDEx.
#include "cell_binder.h"
#include "veltrane/framework/sheetforms/audit_marks.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/packet.h"

#include <cmath>
#include <map>

namespace veltrane::framework {

using core::Abort;
using dataset::DataSetState;

namespace {

bool editing(const ClientDataSet& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

bool hasRecord(const ClientDataSet* ds) { return ds && ds->active() && (!ds->isEmpty() || editing(*ds)); }

bool auditedRecord(const ClientDataSet* ds) {
    if (!hasRecord(ds)) return false;
    Field* f = ds->findField(QStringLiteral("IsAudi"));
    return f && f->asBoolean();
}

// Restores a dataset's after-scroll handler when it goes.
struct ScrollHandlerGuard {
    ClientDataSet& ds;
    ClientDataSet::Event saved;
    explicit ScrollHandlerGuard(ClientDataSet& d) : ds(d), saved(d.afterScroll) { ds.afterScroll = nullptr; }
    ~ScrollHandlerGuard() { ds.afterScroll = saved; }
};

// Applies the dataset's pending changes; a refused row raises its message (nothing is taken).
void applyOrRaise(ClientDataSet& ds) {
    QString message;
    auto previous = ds.onReconcileError;
    ds.onReconcileError = [&message](ClientDataSet&, const dataset::ReconcileError& e) {
        if (message.isEmpty()) message = e.message;
        return dataset::ReconcileAction::Abort;
    };
    int errors = 0;
    try {
        errors = ds.applyUpdates(0);
    } catch (...) {
        ds.onReconcileError = previous;
        throw;
    }
    ds.onReconcileError = previous;
    if (errors > 0 || ds.changeCount() > 0) throw core::Error(message.isEmpty() ? QStringLiteral("-----保存失败-------！") : message);
    ds.mergeChangeLog();
}

}  // namespace

// The pending changes of a dataset as a change packet to send, or none when nothing really changed:
// reading the sheet posts every header and line it touches, and a posted edit whose values are all
// as they were is dropped (merged) instead of being sent and reported as saved.
Delta RealChanges(ClientDataSet& ds) {
    if (!ds.active() || ds.changeCount() == 0) return std::nullopt;
    const QByteArray delta = ds.delta();
    const dataset::DataPacket packet = dataset::DataPacket::read(delta);
    for (const dataset::Change& change : dataset::readChanges(packet)) {
        if (change.kind != dataset::UpdateKind::Modify) return delta;
        for (size_t i = 0; i < packet.fields.size(); ++i)
            if (change.changed(i)) return delta;
    }
    ds.mergeChangeLog();
    return std::nullopt;
}

// ================================================================================================
// TFrmAncestorExCellMD

TFrmAncestorExCellMD::TFrmAncestorExCellMD(const ModuleContext& context) : TFrmAncestorExCellMD(AncestorEnvironment::Of(context)) {}

TFrmAncestorExCellMD::TFrmAncestorExCellMD(const AncestorEnvironment& env) : TFrmAncestorExCell(env) {
    Controls.setVisible(QStringLiteral("btnAudi"), true);
    Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    for (const char* name : {"btnFirst", "btnPir", "btnNext", "btnLast"}) {
        ControlState& t = Controls.add(QString::fromLatin1(name), ControlKind::ToolButton, QStringLiteral("ToolBarCell"));
        const int where = QString::fromLatin1(name) == QLatin1String("btnFirst")  ? 0
                          : QString::fromLatin1(name) == QLatin1String("btnPir")  ? 1
                          : QString::fromLatin1(name) == QLatin1String("btnNext") ? 2
                                                                                  : 3;
        t.caption = where == 0   ? QStringLiteral("首笔")
                    : where == 1 ? QStringLiteral("上一笔")
                    : where == 2 ? QStringLiteral("下一笔")
                                 : QStringLiteral("末笔");
        t.onClick = [this, where] { MoveMaster(where); };
    }
}

void TFrmAncestorExCellMD::FillMasterDefaults() {
    TFrmAncestorExCell::FillMasterDefaults();
    ClientDataSet* main = MainDataSet;
    if (!hasRecord(main)) return;
    core::SessionBackend* backend = Store().Backend();
    if (!backend) return;
    SheetBinder& b = Sheet();
    auto write = [&b](const QString& name, const QString& value) {
        b.SetNamedCell(name, value);
        b.SetNamedRangeCell(name, value);
    };
    // the project's name from the project list: also for a header without a ProjName field of its
    // own (the stock bills' Oper002), whose 项目名称 would otherwise stay empty
    if (Field* projName = main->findField(QStringLiteral("ProjName")); !projName || projName->asString().isEmpty()) {
        ClientDataSet& projects = backend->SysProjName();
        if (projects.active() && projects.locate(QStringLiteral("ProjID"), FieldText(main, QStringLiteral("ProjID"))))
            write(QStringLiteral("M_ProjName"), projects.fieldByName(QStringLiteral("ProjName")).asString());
    }
    ClientDataSet& companies = backend->SysComName();
    if (companies.active() && main->findField(QStringLiteral("ComID")) &&
        companies.locate(QStringLiteral("ComID"), FieldText(main, QStringLiteral("ComID"))))
        write(QStringLiteral("M_ComName"), companies.fieldByName(QStringLiteral("ComName")).asString());
    if (main->findField(QStringLiteral("DeptID")) && companies.active() &&
        companies.locate(QStringLiteral("ComID"), FieldText(main, QStringLiteral("DeptID"))))
        write(QStringLiteral("M_DeptName"), companies.fieldByName(QStringLiteral("ComName")).asString());
}

void TFrmAncestorExCellMD::btnAudiClick() {
    TFrmAncestor::btnAudiClick();
    if (MulAudi > 0) Sheet().SetNamedCell(QStringLiteral("M_Audi_1"), Session().UserName);
}

void TFrmAncestorExCellMD::NAudi6Click(int level) {
    TFrmAncestor::NAudi6Click(level);
    Sheet().SetNamedCell(QStringLiteral("M_Audi_") + QString::number(level), Session().UserName);
}

void TFrmAncestorExCellMD::NRAudi6Click(int level) {
    TFrmAncestor::NRAudi6Click(level);
    Sheet().SetNamedCell(QStringLiteral("M_Audi_") + QString::number(level), QString());
}

void TFrmAncestorExCellMD::TB_UndoClick() {
    AttachKey = FieldText(DSMaster, KeyFieldName);
    TFrmAncestorExCell::TB_UndoClick();
}

bool TFrmAncestorExCellMD::FormCloseQuery() { return ChkFormCloseQuery(); }

// ================================================================================================
// TFrmAncestorExCellMDEx

TFrmAncestorExCellMDEx::TFrmAncestorExCellMDEx(const ModuleContext& context) : TFrmAncestorExCellMDEx(AncestorEnvironment::Of(context)) {}

TFrmAncestorExCellMDEx::TFrmAncestorExCellMDEx(const AncestorEnvironment& env) : TFrmAncestorExCellMD(env) {
    using K = ControlKind;
    ControlSet& c = Controls;
    ControlState& zj = c.add(QStringLiteral("BtnWriteZJ"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("转入资金单"));
    zj.visible = false;
    c.add(QStringLiteral("ChkBoxCopy"), K::Check, QStringLiteral("CellEx"), QStringLiteral("复制表头表尾")).checked = true;
    c.setCaption(QStringLiteral("BtnROpen"), QStringLiteral("取消(&N)"));
    c[QStringLiteral("BtnROpen")].hint = QStringLiteral("取消保存");
    // one "取消" at the bottom of a bill: "取消(&R)", the one the tool bar's "取消" clicks as well
    c.setVisible(QStringLiteral("BtnROpen"), false);
    c.setVisible(QStringLiteral("BtnEdit"), false);
    // the bottom buttons work on whole bills here
    c.setCaption(QStringLiteral("BtnInsert"), QStringLiteral("增加(&A)"));
    c.setCaption(QStringLiteral("BtnDel"), QStringLiteral("删除(&D)"));
    ControlState& red = c.add(QStringLiteral("btnColRow"), K::ToolButton, QStringLiteral("ToolBarCell"), QStringLiteral("红冲"));
    red.hint = QStringLiteral("红冲单据");
    red.onClick = [this] { btnColRowClick(); };
    c.add(QStringLiteral("pmDelDetail"), K::Menu, QString());
    auto item = [&](const char* name, const char* caption, std::function<void()> fn) {
        c.add(QString::fromLatin1(name), K::MenuItem, QStringLiteral("pmDelDetail"), QString::fromUtf8(caption)).onClick = std::move(fn);
    };
    item("N2", "增加行", [this] { N2Click(); });
    item("N3", "插入行", [this] { N3Click(); });
    item("N1", "删除行", [this] { N1Click(); });
    item("mniN13", "复制", [this] { Sheet().btnCopyClick(); });
    item("mniN15", "粘贴", [this] { Sheet().btnPasteClick(); });
    // The lines are keyed by PKID (defined as the sheet's key column when the template binds).
    KeyFieldName = QStringLiteral("PKID");
    SetKeyFieldName(QStringLiteral("PKID"));
    // An audit or re-audit made with the buttons or their level menus is stored at once, after
    // everything the window's own handler marks with it.
    QStringList audits = {QStringLiteral("btnAudi"), QStringLiteral("BtnReAudi")};
    for (int level = 1; level <= 6; ++level) audits << QStringLiteral("NAudi%1").arg(level) << QStringLiteral("NRAudi%1").arg(level);
    for (const QString& name : audits) {
        ControlState& control = c[name];
        if (!control.onClick) continue;
        const bool audit = name.startsWith(QLatin1String("btnAudi")) || name.startsWith(QLatin1String("NAudi"));
        control.onClick = [this, audit, mark = control.onClick] {
            mark();
            StoreAudit(audit);
        };
    }
}

void TFrmAncestorExCellMDEx::StoreAudit(bool audit) {
    ClientDataSet* master = MasterDataSet;
    if (!master || !master->active()) return;
    if (!Sheet().HasChangedRows(true) && !editing(*master) && master->changeCount() == 0) return;
    // the save says what happened to the bill: audited, or open again for changes
    SavedMessage = audit ? QStringLiteral("审核成功！") : QStringLiteral("反审成功！");
    struct Reset {
        QString& text;
        ~Reset() { text.clear(); }
    } reset{SavedMessage};
    BtnApplyClick();
}

void TFrmAncestorExCellMDEx::FormCreate() {
    TFrmAncestorExCellMD::FormCreate();
    BillMode = true;
    Controls.setEnabled(QStringLiteral("BtnWriteZJ"), CanAdd);
    KeyFieldName = QStringLiteral("PKID");
    SetKeyFieldName(QStringLiteral("PKID"));
    SyncBinder();
    SheetBinder& b = Sheet();
    AllowEmptyDetail = b.GetNamedCellText(QStringLiteral("Flg_AllowEmptDetail")) == QStringLiteral("Flg_AllowEmptDetail");
    BillPrefix = QStringLiteral("NO.");
    const QString footer = core::ClientSettings().pageFooter(Caption);
    if (!footer.isEmpty()) b.SetNamedCell(QStringLiteral("Flg_PageFooter"), footer);
    // A bill described by its detail table and link loads its lines itself.
    if (!DetailTableName.isEmpty() && !DetailLinkField.isEmpty() && MasterDataSet && DetailDataSet && MasterDataSet != DetailDataSet) {
        ClientDataSet& master = *MasterDataSet;
        ClientDataSet& detail = *DetailDataSet;
        if (!master.afterScroll)
            master.afterScroll = [this](ClientDataSet& ds) {
                if (!ds.controlsDisabled()) ShowBill();
            };
        if (!master.beforePost) StampOnPost(master);
        if (!detail.beforePost)
            detail.beforePost = [this](ClientDataSet& d) {
                Field* link = d.findField(DetailLinkField);
                if (link && link->asString().isEmpty()) link->setAsString(FieldText(MasterDataSet, KeyFieldName));
                // a line never typed in (red reversal, picks) has no key from its row yet
                Field* key = d.findField(KeyFieldName);
                if (key && key->asString().isEmpty()) key->setAsString(Env.newGuid());
                if (d.findField(QStringLiteral("UpdateTime"))) StampRecord(d);
                else Sheet().CheckRequiredFields(d);
                CheckDetailRecord(d);
            };
    }
}

void TFrmAncestorExCellMDEx::FormShow() {
    TFrmAncestor::FormShow();
    if (MasterDataSet && MasterDataSet->active() && MasterDataSet->isEmpty() && CanAdd) BtnInsertClick();
}

void TFrmAncestorExCellMDEx::DataSetAfterOpen(ClientDataSet& ds) {
    if (!ds.isEmpty()) ds.last();
}

void TFrmAncestorExCellMDEx::CellExChangeCell(int col, int row) {
    Binder& b = *binder_;
    // A typed line's key is a GUID text for the text keys; a sheet keyed by a number (AID) gets its
    // key from the server, and a GUID there would be refused as "not a valid integer" on saving.
    if (b.SheetKeyField.compare(QStringLiteral("PKID"), Qt::CaseInsensitive) != 0 &&
        b.SheetKeyField.compare(QStringLiteral("MachID"), Qt::CaseInsensitive) != 0)
        return;
    if (b.InRecordArea(row) && b.RowKey(row).isEmpty()) b.CellEx().setCellString(1, row, b.ActiveSheet, Env.newGuid());
}

void TFrmAncestorExCellMDEx::ShowBill() {
    if (!MasterDataSet || !DetailDataSet) return;
    ClientDataSet& master = *MasterDataSet;
    ClientDataSet& detail = *DetailDataSet;
    SheetBinder& b = Sheet();
    if (!DetailTableName.isEmpty() && !DetailLinkField.isEmpty()) {
        const QString key = hasRecord(&master) ? FieldText(&master, KeyFieldName) : QString();
        detail.close();
        detail.setCommandText(QStringLiteral("select * from ") + DetailTableName + QStringLiteral(" where ") + DetailLinkField +
                              QStringLiteral("=") + core::QuotedStr(key));
        detail.open();
    }
    b.ForceRowsReadOnly = auditedRecord(&master);
    if (hasRecord(&master) && !master.isEmpty()) b.ShowMasterCells(master);
    if (detail.active()) b.ShowDetailRows(detail, kStateBrowse);
}

void TFrmAncestorExCellMDEx::NewBillNo() {
    const core::TGVar& g = Session();
    const QString number = Env.billNumber(g.ComID, g.GetProjID(), Caption + BillNoSuffix);
    Sheet().SetNamedCell(QStringLiteral("M_BillNo"), BillPrefix + number);
}

void TFrmAncestorExCellMDEx::SavePendingBill() {
    if (!MasterDataSet || !MasterDataSet->active()) return;
    ClientDataSet& master = *MasterDataSet;
    // Without a bill there is nothing pending.
    if (master.isEmpty() && !editing(master)) return;
    // Only what the user changed is pending: a row of the sheet (header or line) he typed into,
    // picked into or ticked. A bill the window showed or started and filled by itself is not saved
    // on his behalf (its required cells would be asked for before he could type anything): a new
    // bill nobody touched is dropped, a stored one is left as it is.
    if (Sheet().HasChangedRows(true)) {
        BtnApplyClick();
        return;
    }
    if (editing(master)) master.cancel();
}

void TFrmAncestorExCellMDEx::BtnInsertClick() {
    SheetBinder& b = Sheet();
    ClientDataSet& master = *MasterDataSet;
    SavePendingBill();
    PrevBillNo = b.GetNamedCellText(QStringLiteral("M_BillNo"));
    // copying the header of the bill shown
    const bool copying = master.active() && !master.isEmpty() && Controls.checked(QStringLiteral("ChkBoxCopy"));
    std::map<QString, QString> header;
    if (copying)
        for (int i = 0; i < master.fieldCount(); ++i) header[master.field(i).fieldName()] = master.field(i).asString();
    // The month of a copied header that is not the current one is asked about now, while the window
    // still shows the bill it showed: the question waits for the user in an event loop of its own,
    // and nothing may find a half-made bill then (the copied header under the old number, no lines,
    // the master inserting). The answer is applied with the header defaults below.
    bool currentPeriod = !copying;
    if (copying) {
        const core::TGVar& g = Session();
        Field* year = master.findField(QStringLiteral("JSYear"));
        Field* month = master.findField(QStringLiteral("JSMonth"));
        if (year && month && year->asInteger() * 100 + month->asInteger() != g.ACYear * 100 + g.ACMonth)
            currentPeriod = Ask(QStringLiteral("年月(") + year->asString() + QLatin1Char('/') + month->asString() +
                                    QStringLiteral(")和当前年月不一致，是否需要调整为一致？"),
                                core::BoxButtons::YesNo, core::BoxIcon::Question) == core::IDYES;
    }
    master.append();
    if (Field* mach = master.findField(QStringLiteral("Machid")))
        mach->setAsString(QString::number(std::abs(master.recordCount() + 1)) + Env.newGuid());
    BindTemplate();
    const QString user = Session().UserName;
    if (copying) {
        for (int i = 0; i < master.fieldCount(); ++i) {
            Field& f = master.field(i);
            const QString name = f.fieldName();
            if (f.role() != dataset::FieldRole::Data || f.readOnly()) continue;
            if (name.compare(KeyFieldName, Qt::CaseInsensitive) == 0 || name.compare(QStringLiteral("IsAudi"), Qt::CaseInsensitive) == 0 ||
                name.compare(QStringLiteral("IsHZ"), Qt::CaseInsensitive) == 0)
                continue;
            // the number is the new bill's own (drawn below): should none be drawn, it stays empty
            // rather than the copied bill's
            if (name.compare(QStringLiteral("BillNO"), Qt::CaseInsensitive) == 0) {
                f.clear();
                continue;
            }
            // a total of the lines starts empty with the new bill's lines
            if (b.LineTotalCells.contains(QStringLiteral("M_") + name, Qt::CaseInsensitive) ||
                LineTotalFields.contains(name, Qt::CaseInsensitive)) {
                f.clear();
                continue;
            }
            const QString text = header[name];
            if (text.isEmpty()) f.clear();
            else f.setAsString(text);
        }
        if (Field* f = master.findField(QStringLiteral("audiflag"))) f->setAsInteger(0);
        if (Field* f = master.findField(QStringLiteral("OperaterID"))) f->setAsString(user);
        if (master.afterScroll) master.afterScroll(master);
        if (MulAudi > 1)
            for (int i = 1; i <= MulAudi; ++i) b.SetNamedCell(QStringLiteral("M_Audi_") + QString::number(i), QString());
    }
    // The header defaults; an error here leaves its cells empty.
    const core::TGVar& g = Session();
    auto quietly = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    auto setCells = [&b](const QString& name, const QVariant& value) {
        b.SetNamedCell(name, value);
        b.SetNamedRangeCell(name, value);
    };
    quietly([&] {
        const QString projId = FieldText(&master, QStringLiteral("ProjID"));
        if (!projId.isEmpty()) {
            b.SetNamedCell(QStringLiteral("M_ProjID"), projId);
            FillMasterDefaults();
        } else {
            setCells(QStringLiteral("M_ProjName"), g.ProjName);
            b.SetNamedCell(QStringLiteral("M_ProjID"), g.GetProjID());
        }
    });
    quietly([&] {
        b.SetNamedCell(QStringLiteral("M_ComID"), g.ComID);
        b.SetNamedCell(QStringLiteral("M_ComName"), g.ComName);
    });
    auto currentMonth = [&] {
        b.SetNamedCell(QStringLiteral("M_JSYear"), g.ACYear);
        b.SetNamedCell(QStringLiteral("M_JSMonth"), g.ACMonth);
        b.SetNamedCell(QStringLiteral("M_JSDate"), Env.now());
    };
    quietly([&] {
        if (currentPeriod) currentMonth();
    });
    quietly([&] { NewBillNo(); });
    quietly([&] { b.SetNamedCell(QStringLiteral("M_OperaterID"), user); });
}

void TFrmAncestorExCellMDEx::SaveSheet() {
    LastSave = SaveResult::Nothing;
    SheetBinder& b = Sheet();
    ClientDataSet& master = *MasterDataSet;
    ClientDataSet& detail = *DetailDataSet;
    // 1. a local copy of the sheet
    b.SaveTempSheet(b.TempCopyName(QString()));
    // 2. the header
    b.CellEx().endEdit();
    b.ReadMasterCells(master);
    ScrollHandlerGuard scroll(master);
    PostHeaderRead(master);
    // 3. the lines, and the header's totals of them
    b.ReadDetailRows(detail);
    detail.checkBrowseMode();
    FillLineTotalFields();
    const Delta masterDelta = RealChanges(master);
    const bool masterChanged = masterDelta.has_value();
    const Delta detailDelta = RealChanges(detail);
    const bool detailChanged = detailDelta.has_value();
    // 4. a bill without lines
    if (!AllowEmptyDetail && detail.recordCount() == 0) {
        WarnMessageBox(QStringLiteral("没有明细数据，请添加完善后保存！"));
        Abort();
    }
    // 5, 6. checks, then header and lines in one call; a failure leaves both change logs and the
    // rows as they are, so the user can save again.
    if (masterChanged || detailChanged) CheckBeforeSave();
    const bool saved = Env.saveMasterDetail(master.providerName(), masterDelta, detail.providerName(), detailDelta);
    if (!masterChanged && !detailChanged) return;
    if (!saved) {
        LastSave = SaveResult::Refused;
        return;
    }
    // 7.
    AfterSave();
    if (masterChanged) {
        master.mergeChangeLog();
        ClientDataSet::Event handler = scroll.saved;
        if (handler) {
            handler(master);
        } else {
            b.ShowMasterCells(master);
            b.ShowDetailRows(detail, kStateBrowse);
        }
    }
    if (detailChanged && detail.active()) detail.mergeChangeLog();
    b.SetRowState(-1, kStateBrowse);
    LastSave = SaveResult::Saved;
}

// A header read back as it is stored, on a bill none of whose rows was changed, is not posted: its
// edit is dropped, so the window's posting rules (defaults, stamps, totals taken from the sheet)
// write nothing for a bill saved untouched. The header cells that only show the sum of the lines
// (LineTotalCells) are stored when lines change, not because the sheet shows a sum that a stored
// bill never held.
void TFrmAncestorExCellMDEx::PostHeaderRead(ClientDataSet& master) {
    SheetBinder& b = Sheet();
    QStringList sums;
    for (const QString& cell : b.LineTotalCells) sums << cell.mid(2);
    if (!b.HasChangedRows(true) && EditedUnchanged(master, sums)) master.cancel();
    else master.checkBrowseMode();
}

void TFrmAncestorExCellMDEx::FillLineTotalFields() {
    if (LineTotalFields.isEmpty() || !MasterDataSet || !DetailDataSet || MasterDataSet == DetailDataSet) return;
    ClientDataSet& master = *MasterDataSet;
    ClientDataSet& detail = *DetailDataSet;
    if (!hasRecord(&master) || !detail.active()) return;
    // lines saved untouched leave the header as it is stored (a bill saved unchanged writes nothing)
    if (!RealChanges(detail).has_value()) return;
    const QString key = DetailLinkField.isEmpty() ? QString() : FieldText(&master, KeyFieldName);
    // The header was read and posted with its checks already: the totals follow the lines the user
    // was let change without its edit check and without reading the header's cells again.
    struct Quiet {
        ClientDataSet& ds;
        ClientDataSet::Event edit, post;
        explicit Quiet(ClientDataSet& d) : ds(d), edit(d.beforeEdit), post(d.beforePost) { ds.beforeEdit = ds.beforePost = nullptr; }
        ~Quiet() {
            ds.beforeEdit = edit;
            ds.beforePost = post;
        }
    } quiet(master);
    for (const QString& name : LineTotalFields) {
        Field* target = master.findField(name);
        if (!target || !detail.findField(name)) continue;
        ClientDataSet lines;
        lines.cloneCursor(detail);
        Field* link = DetailLinkField.isEmpty() ? nullptr : lines.findField(DetailLinkField);
        Field& amount = lines.fieldByName(name);
        double total = 0;
        for (lines.first(); !lines.eof(); lines.next())
            if (!link || link->asString() == key) total += amount.asFloat();
        total = std::round(total * 10000.0) / 10000.0;
        if (!target->isNull() && target->asFloat() == total) continue;
        if (!editing(master)) master.edit();
        target->setAsFloat(total);
    }
    master.checkBrowseMode();
}

void TFrmAncestorExCellMDEx::BtnApplyClick() {
    if (!CanSave) return;
    SyncBinder();
    SaveSheet();
    // Success is reported only for changes the server took.
    if (LastSave == SaveResult::Saved)
        WarnMsgTo(SavedMessage.isEmpty() ? QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！") : SavedMessage);
    else if (LastSave == SaveResult::Refused) WarnMsgTo(QStringLiteral("-----保存失败-------！"));
}

QString TFrmAncestorExCellMDEx::AuditStatusText() const {
    const int flag = GetAuditFlag();
    if (MulAudi <= 0 || flag >= MulAudi) return QString();
    const std::vector<ControlState*> items = const_cast<ControlSet&>(Controls).childrenOf(QStringLiteral("AdvPMAudi"));
    auto caption = [&items](int level) {
        return level >= 1 && level <= static_cast<int>(items.size()) ? items[static_cast<size_t>(level - 1)]->caption : QString();
    };
    QString text = QStringLiteral("多步骤审核，目前进度：");
    for (int level = 1; level <= flag; ++level) text += caption(level) + QStringLiteral("->");
    return text + QStringLiteral("待执行审核流程是：") + caption(flag + 1);
}

void TFrmAncestorExCellMDEx::AfterSave() {
    TFrmAncestorExCellMD::AfterSave();
    ClientDataSet* master = MasterDataSet;
    QString digit = auditedRecord(master) ? QStringLiteral("1") : QStringLiteral("0");
    const QString status = AuditStatusText();
    if (!status.isEmpty()) digit = QStringLiteral("0");
    SendMsgTip(FieldText(master, KeyFieldName), FieldText(master, QStringLiteral("BillNO")), status, digit);
}

void TFrmAncestorExCellMDEx::btnAudiClick() {
    TFrmAncestorExCellMD::btnAudiClick();
    AuditSheet();
}

void TFrmAncestorExCellMDEx::BtnReAudiClick() {
    TFrmAncestor::BtnReAudiClick();
    UnauditSheet();
}

void TFrmAncestorExCellMDEx::AuditSheet() {
    Binder& b = *binder_;
    b.SetNamedCell(QStringLiteral("M_IsAudi"), 1);
    int col = 0, row = 0;
    if (b.LocateName(QStringLiteral("M_IsAudi"), &col, &row)) b.MarkRowChanged(row);
    b.LocateRecordEnd();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (b.RowState(r).isEmpty()) continue;
        if (b.GetColumnCellText(QStringLiteral("N_IsAudi"), r) != QLatin1String("0")) continue;
        b.SetColumnCell(QStringLiteral("N_IsAudi"), 1, 1, r);
        b.MarkRowChanged(r);
        b.SetRangeReadOnly(4, r, b.FieldEndCol, r, true);
    }
}

void TFrmAncestorExCellMDEx::UnauditSheet() {
    Binder& b = *binder_;
    b.SetNamedCell(QStringLiteral("M_IsAudi"), 0);
    int col = 0, row = 0;
    if (b.LocateName(QStringLiteral("M_IsAudi"), &col, &row)) b.MarkRowChanged(row);
    b.LocateRecordEnd();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (b.RowState(r).isEmpty()) continue;
        if (b.GetColumnCellText(QStringLiteral("N_IsAudi"), r) != QLatin1String("1")) continue;
        b.SetColumnCell(QStringLiteral("N_IsAudi"), 0, 1, r);
        b.MarkRowChanged(r);
        b.SetRangeReadOnly(4, r, b.FieldEndCol, r, false);
    }
}

void TFrmAncestorExCellMDEx::AfterDetailRowDelete() {
    SheetBinder& b = Sheet();
    ClientDataSet& master = *MasterDataSet;
    b.CellEx().endEdit();
    b.ReadMasterCells(master);
    master.checkBrowseMode();
    if (RealChanges(master)) applyOrRaise(master);
}

void TFrmAncestorExCellMDEx::BtnROpenClick() {
    if (!DetailDataSet || !DetailDataSet->active()) return;
    DetailDataSet->cancel();
    if (DetailDataSet->changeCount() > 0) DetailDataSet->cancelUpdates();
}

void TFrmAncestorExCellMDEx::BtnRollClick() {
    rollingNewBill_ = MasterDataSet && MasterDataSet->active() && MasterDataSet->state() == DataSetState::Insert;
    TFrmAncestorExCellMD::BtnRollClick();
}

// The datasets have dropped what was not saved; the sheet drops it too: the template is bound
// afresh (no typed row or header cell is left) and shows the bill as stored, or a new empty bill
// where a new one was being typed.
void TFrmAncestorExCellMDEx::AfterCancel() {
    if (DetailDataSet && DetailDataSet != MasterDataSet && DetailDataSet->active()) {
        DetailDataSet->cancel();
        if (DetailDataSet->changeCount() > 0) DetailDataSet->cancelUpdates();
    }
    const bool newBill = rollingNewBill_;
    rollingNewBill_ = false;
    BindTemplate();
    if (newBill && CanAdd) BtnInsertClick();
    else ShowBill();
}

void TFrmAncestorExCellMDEx::ColourBillRows(QRgb color) {
    Binder& b = *binder_;
    const int last = b.CellEx().rowCount(b.ActiveSheet);
    for (int r = 1; r <= last; ++r) b.ColourRow(r, color);
}

void TFrmAncestorExCellMDEx::BtnDelClick() {
    RequireRight(CanDel);
    ClientDataSet& master = *MasterDataSet;
    if (!master.active() || master.isEmpty()) return;
    SheetBinder& b = Sheet();
    ColourBillRows(kRowDeleteColor);
    if (Ask(QStringLiteral("请确定是要删除整个单据，如果只是删除其中一行，请点单据上面的删除行按钮！\r\n删除后将无法恢复,确认要删除吗?"),
            core::BoxButtons::YesNo) != core::IDYES) {
        ColourBillRows(kRowPlainColor);
        Abort();
    }
    b.SaveTempSheet(b.TempCopyName(QStringLiteral("del")));
    const QString key = FieldText(&master, KeyFieldName);
    try {
        master.deleteRecord();
        applyOrRaise(master);
    } catch (...) {
        // The bill stays: its pending delete is undone and it is shown as it was.
        master.cancelUpdates();
        if (!key.isEmpty()) master.locate(KeyFieldName, key);
        ColourBillRows(kRowPlainColor);
        throw;
    }
    ColourBillRows(kRowPlainColor);
    if (master.isEmpty()) BindTemplate();
}

void TFrmAncestorExCellMDEx::MoveMaster(int where) {
    if (!MasterDataSet || !MasterDataSet->active() || MasterDataSet->isEmpty()) return;
    ClientDataSet& master = *MasterDataSet;
    const bool atBegin = master.recNo() <= 1;
    const bool atEnd = master.recNo() >= master.recordCount();
    if ((where == 0 || where == 1) && atBegin) return;
    if ((where == 2 || where == 3) && atEnd) return;
    SavePendingBill();
    const bool audited = auditedRecord(&master);
    Sheet().ForceRowsReadOnly = audited;
    if ((where == 0 || where == 3) && audited) BindTemplate();
    TFrmAncestorExCell::MoveMaster(where);
    if (TFrmAncestor* current = CurrentAncestorForm(); current && current->Owner) {
        current->Owner->show();
        current->Owner->raise();
    }
}

void TFrmAncestorExCellMDEx::TlbtnDelRowClick() {
    SheetBinder& b = Sheet();
    b.SaveTempSheet(b.TempCopyName(QStringLiteral("del")));
    b.CurrentRow = b.CellEx().currentRow();
    b.DeleteDetailRow();
}

void TFrmAncestorExCellMDEx::N1Click() {
    SheetBinder& b = Sheet();
    b.CurrentRow = b.CellEx().currentRow();
    b.DeleteDetailRow();
}

void TFrmAncestorExCellMDEx::N2Click() { Sheet().AddRecordRow(); }

void TFrmAncestorExCellMDEx::N3Click() {
    SheetBinder& b = Sheet();
    b.CurrentRow = b.CellEx().currentRow();
    b.InsertCurrentRow();
}

void TFrmAncestorExCellMDEx::btnColRowClick() {
    ClientDataSet& detail = *DetailDataSet;
    SheetBinder& b = Sheet();
    // 1. the lines of the bill shown, on a cursor of their own
    ClientDataSet lines;
    lines.cloneCursor(detail);
    const QString oldNo = b.GetNamedCellText(QStringLiteral("M_billNO"));
    RefuseRepeatedReversal(QStringLiteral("红字") + oldNo);
    // 2. a new bill
    BtnInsertClick();
    // 3. the lines become new lines with the quantities negated; the reversal of an audited bill
    // is a new bill nobody audited yet, its lines as open as its header
    for (lines.first(); !lines.eof(); lines.next()) {
        lines.edit();
        if (Field* key = lines.findField(KeyFieldName)) key->clear();
        if (Field* pk = lines.findField(QStringLiteral("PKID"))) pk->clear();
        if (Field* total = lines.findField(QStringLiteral("total"))) total->setAsFloat(-total->asFloat());
        ClearAuditMarks(lines, b.AuditFieldNames);
        lines.post();
    }
    // 4, 5.
    b.SetNamedCell(QStringLiteral("M_billNO"), QStringLiteral("红字") + oldNo);
    b.ForceRowsReadOnly = false;
    b.ShowDetailRows(lines, kStateInsert);
}

void TFrmAncestorExCellMDEx::RefuseRepeatedReversal(const QString& redNumber) {
    if (!ReversedBefore(redNumber)) return;
    WarnMessageBox(QStringLiteral("该单据已经红冲，不能重复红冲！"));
    Abort();
}

bool TFrmAncestorExCellMDEx::ReversedBefore(const QString& redNumber) {
    if (!MasterDataSet || !MasterDataSet->active() || !MasterDataSet->findField(QStringLiteral("BillNO"))) return false;
    ClientDataSet bills;
    bills.cloneCursor(*MasterDataSet);
    return bills.locate(QStringLiteral("BillNO"), redNumber) || StoredWithNumber(redNumber);
}

bool TFrmAncestorExCellMDEx::StoredWithNumber(const QString&) { return false; }

void TFrmAncestorExCellMDEx::RefuseStoredReversal(ClientDataSet& master) {
    const QString number = core::TrimmedFieldText(master, "BillNO");
    if (master.state() != dataset::DataSetState::Insert || !number.startsWith(QStringLiteral("红字")) || !StoredWithNumber(number)) return;
    WarnMessageBox(QStringLiteral("该单据已经红冲，不能重复红冲！"));
    Abort();
}

void TFrmAncestorExCellMDEx::FillMaterialNames() {
    Binder& b = *binder_;
    if (!b.InNamedColumn(QStringLiteral("N_MaterialName"))) return;
    b.CurrentRow = b.CellEx().currentRow();
    if (!b.InRecordArea(b.CurrentRow)) return;
    PickWindow* pick = b.OpenPick(QStringLiteral("TFrmPickCtlMaterialPlan"));
    if (!pick || pick->ShowModal() != kPickOk) return;
    ClientDataSet* plans = pick->DataSet();
    int row = b.CurrentRow;
    // children before their parent
    std::function<void(const PickNode&)> walk = [&](const PickNode& node) {
        for (const PickNode& child : node.children) walk(child);
        if (!node.children.empty() || node.imageIndex != 1 || !plans) return;
        if (!plans->locate(QStringLiteral("MaterialID;PlanID"), QVariantList{node.text(1), node.text(9)})) return;
        AfterPickMaterial(row);
        auto text = [&](const char* f) { return plans->fieldByName(QString::fromLatin1(f)).asString(); };
        auto number = [&](const char* f) { return plans->fieldByName(QString::fromLatin1(f)).asFloat(); };
        b.SetColumnCell(QStringLiteral("N_MaterialName"), text("SName"), 0, row);
        b.SetColumnCell(QStringLiteral("N_MaterialID"), text("MaterialID"), 0, row);
        b.SetColumnCell(QStringLiteral("N_ResID"), text("ResID"), 0, row);
        b.WriteBillSupplier(row);
        b.SetColumnCell(QStringLiteral("N_theType"), text("theType"), 0, row);
        b.SetColumnCell(QStringLiteral("N_theUnit"), text("theUnit"), 0, row);
        b.SetColumnCell(QStringLiteral("N_Price"), number("price"), 1, row);
        b.SetColumnCell(QStringLiteral("N_Total"), number("xyl") - number("sjl"), 1, row);
        b.SetColumnCell(QStringLiteral("N_zlbzs"), text("zldj"), 0, row);
        b.SetColumnCell(QStringLiteral("N_PlanID"), text("PlanID"), 0, row);
        b.MarkRowChanged(row);
        b.InsertRecordRow(row + 1);
        ++row;
        b.CellEx().moveToCell(b.CellEx().currentCol(), row);
    };
    for (const PickNode& node : pick->Nodes()) walk(node);
    // a last row left without a row state is removed
    b.LocateRecordEnd();
    if (b.RowState(row).isEmpty() && b.InRecordArea(row) && b.LastRecordRow - b.FieldRow > 1) b.CellEx().deleteRows(row, 1, b.ActiveSheet);
}

}  // namespace veltrane::framework
