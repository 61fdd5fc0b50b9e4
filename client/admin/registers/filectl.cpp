/*
 * Lists the document records of one register in a spreadsheet template and moves the file
 * belonging to a record to and from storage. The action's run descriptor supplies the table, codes
 * and filter, which val reads back, so one class serves many registers. Queries, folder clicks and
 * uploads end in btnQryExClick, which reloads CdsMaster with QuerySql and redraws through
 * showRows. Sheet rows and records are tied by MachID: LocateRow makes the clicked row the current
 * record, on which upload and download then work. CdsMasterBeforePost completes a record before it
 * is stored.
 */
#include "filectl.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/columnorder.h"
#include <QBoxLayout>
#include <QHeaderView>
#include <QTreeView>

#include "common/rules_common.h"
#include "common/windows.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QFileInfo>

namespace veltrane::admin {

using framework::kStateBrowse;

// With folders set, as TFrmadvFileCtl does, the register also has a folder tree: queries are
// narrowed to the chosen folder and new records are filed in it. Without it the sheet has master
// cells for the current record instead.
TFrmFileCtl::TFrmFileCtl(const framework::AncestorEnvironment& env, bool folders)
    : framework::TFrmAncestorExCellRow(env), folders_(folders) {
    SetRunVars(RunDescriptor());
    // The descriptor holds its texts as GBK bytes, so they are converted before use; taken as they
    // are, the Chinese titles and template names would be garbled.
    Caption = os::fromGbk(RunDescriptor().CaptionName);
    if (Caption.isEmpty()) Caption = QStringLiteral("文件保存");
    SetTemplateFile(os::fromGbk(RunDescriptor().CellFileName));
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    // The ancestor's three dataset roles all point to the same dataset, so its general code works
    // on CdsMaster whichever of them it uses.
    DSMaster = MasterDataSet = MainDataSet = &CdsMaster;
    CdsMaster.setProviderName(QStringLiteral("DSP_FileCtl"));
    Folders.setProviderName(QStringLiteral("DSP_PickData"));
    Files = FileTransfers::clientDefaults(Ctx());
    framework::ControlSet& c = Controls;
    c.setVisible(QStringLiteral("pnlQuery"), true);
    for (const char* name : {"edtProjName", "btnProj", "chk3", "medtBegin", "medtEnd", "btnQryEx"})
        c.setVisible(QString::fromLatin1(name), true);
    c.add(QStringLiteral("EdtBHName"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("编号名称"));
    c.setCaption(QStringLiteral("btnQryEx"), QStringLiteral("查询"));
    AddFileMenu(
        c, [this] { mniN16upexClick(); }, [this] { mniN16downClick(); });
}

// The argument is a pointer to a member, so one function reads whichever text of the descriptor
// the caller names. Without a descriptor the result is empty, which callers can't tell from an
// empty setting.
QString TFrmFileCtl::val(const QByteArray services::TRunVarStruct::*field) const {
    const auto& rv = Sheet().OwnRunVars;
    return rv ? os::fromGbk((*rv).*field) : QString();
}

// The company and project are fixed to 'def', so the tree is the same whatever project the session
// is in. isnull makes a row without an IsDir value count as no folder.
QString TFrmFileCtl::FoldersSql() const {
    return QStringLiteral("select * from base008 where ComID='def'  and projid='def' and isnull(IsDir,0)<>0 and TheClass=") +
           QuotedStr(val(&services::TRunVarStruct::Val2));
}

QString TFrmFileCtl::QuerySql() const {
    QString where = QStringLiteral(" where ") + Session().GetComFilter();
    // The prefix match brings in sub-folders because their codes begin with the parent's: folder
    // 0102 also finds 010203. While no folder is chosen the pattern is just '%', so the folder
    // doesn't narrow the list.
    if (folders_)
        where += QStringLiteral(" and zllb like ") + QuotedStr(CurrentFolder + QLatin1Char('%')) + QStringLiteral(" and costid=") +
                 QuotedStr(val(&services::TRunVarStruct::Val1));
    // An empty TheType means a read-only register: records marked as deleted stay in the list,
    // FormCreate disables editing and BtnApplyClick does nothing. The three places have to keep to
    // the same test.
    if (!val(&services::TRunVarStruct::TheType).isEmpty()) where += QStringLiteral(" and isnull(isdelete,0)<>1");
    const QString proj = Controls.text(QStringLiteral("edtProjID")).isEmpty() ? Controls.text(QStringLiteral("edtProjName"))
                                                                              : Controls.text(QStringLiteral("edtProjID"));
    // Matched as a prefix, since the id of a unit work begins with the id of its project: choosing
    // the project also lists the records of its unit works.
    if (!proj.isEmpty()) where += QStringLiteral(" and projid like ") + QuotedStr(proj + QLatin1Char('%'));
    const QString text = Controls.text(QStringLiteral("EdtBHName"));
    if (!text.isEmpty())
        where += QStringLiteral(" and (billno like ") + QuotedLike(text) + QStringLiteral(" or sName like  ") + QuotedLike(text) +
                 QStringLiteral(")");
    // A last day of 30 April becomes "before 1 May", so a record changed at 23:59 on the 30th
    // still counts. An end text that is no valid yyyy-MM-dd date goes into the condition
    // unchanged.
    if (Controls[QStringLiteral("chk3")].checked) {
        // the end day is taken whole: before the next day
        const QDate end = QDate::fromString(Controls.text(QStringLiteral("medtEnd")), QStringLiteral("yyyy-MM-dd"));
        where += QStringLiteral(" and UpdateTime>=") + QuotedStr(Controls.text(QStringLiteral("medtBegin"))) +
                 QStringLiteral(" and UpdateTime<") +
                 QuotedStr(end.isValid() ? end.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))
                                         : Controls.text(QStringLiteral("medtEnd")));
    }
    // SqlVar is added as raw SQL behind the conditions, so it has to bring its own leading "and"
    // and a trailing blank before "order by".
    return QStringLiteral("select * from ") + val(&services::TRunVarStruct::MasterTableName) + where +
           val(&services::TRunVarStruct::SqlVar) + QStringLiteral("order by xh");
}

void TFrmFileCtl::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    UseConnection(Folders, QStringLiteral("RODSBase"));
    TFrmAncestorExCellRow::FormCreate();
    if (val(&services::TRunVarStruct::TheType).isEmpty()) DisableEditing();
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
    if (!CanAudit) {
        // the audit column is not shown to users without the audit right
        const int col = Sheet().NameColumn(QStringLiteral("N_IsAudi"));
        // A template without this column gives no positive number, and then there is nothing to
        // hide.
        if (col > 0) Sheet().CellEx().model().setColsHidden(col, col, Sheet().ActiveSheet, true);
    }
    // The handler catches everything itself because an exception must not leave a slot through
    // Qt's signal delivery. SilentAbort ends the action without a message; anything else goes to
    // the common handler.
    QObject::connect(&Sheet().CellEx(), &sheet::TCellGA::OnButtonCellClicked, &Sheet().CellEx(), [this](int col, int row) {
        try {
            CellExButtonCellClicked(col, row);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    if (folders_) {
        Ctx().Server().openSql(Folders, FoldersSql());
        // the folder the list starts in is the first one, as the tree shows it
        if (!Folders.isEmpty()) CurrentFolder = Folders.fieldByName(QStringLiteral("MaterialID")).asString();
    }
    // Comes last because QuerySql needs the starting folder chosen above; run earlier, the first
    // list would not be narrowed to it.
    btnQryExClick();
}

void TFrmFileCtl::showRows() {
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, kStateBrowse);
    // A plain register shows the current record in the master cells. CdsMasterBeforePost reads
    // these cells back for a new record.
    if (!folders_ && !CdsMaster.isEmpty()) b.ShowMasterCells(CdsMaster);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    const int auditCol = b.NameColumn(QStringLiteral("N_IsAudi"));
    if (auditCol <= 0) return;
    b.LocateRecordEnd();
    // Records start below the row of field names. The test of FieldRow keeps the loop from running
    // when the template has no such row.
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        // The flag is compared as cell text, so both forms a bit field may show are accepted: "1",
        // and "True" in any case.
        const QString flag = b.GetColumnCellText(QStringLiteral("N_IsAudi"), r);
        if (flag != QLatin1String("1") && flag.compare(QLatin1String("True"), Qt::CaseInsensitive) != 0) continue;
        for (int c = 4; c <= b.FieldEndCol; ++c)
            b.CellEx().model().changeStyle(c, r, b.ActiveSheet, [](sheet::CellStyle& s) { s.backColor = kAuditedTint; });
    }
}

// Reading again replaces the rows and loses the position, so a caller that wants to stay on a
// record has to locate it afterwards, as the upload does.
void TFrmFileCtl::btnQryExClick() {
    Ctx().Server().openSql(CdsMaster, QuerySql());
    showRows();
}

void TFrmFileCtl::FolderClick(const QString& materialId) {
    CurrentFolder = materialId;
    btnQryExClick();
}

// Moves the dataset to the record of a sheet row. A row without a key, such as a heading or blank
// row, gives false and leaves the current record as it was.
bool TFrmFileCtl::LocateRow(int sheetRow) {
    const QString key = Sheet().RowKey(sheetRow);
    return !key.isEmpty() && CdsMaster.locate(QStringLiteral("MachID"), key);
}

void TFrmFileCtl::mniN16upexClick() {
    // MachID is part of the stored file's name, so a record without one can't take a file.
    if (!CdsMaster.active() || CdsMaster.isEmpty() || CdsMaster.fieldByName(QStringLiteral("MachID")).asString().isEmpty()) return;
    const QString picked = Files.pickFile ? Files.pickFile() : QString();
    if (picked.isEmpty()) return;
    const QFileInfo info(picked);
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Kept in a variable because the stored name needs it now and the record has to be found by it
    // again after the list is reloaded.
    const QString key = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    // The file goes up before the record is changed: if the upload throws, the record still
    // describes its previous file.
    UploadStaged(Files, picked, StoredFileName(key, ext));
    CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("fileext")).setAsString(ext);
    CdsMaster.fieldByName(QStringLiteral("filename")).setAsString(info.fileName());
    CdsMaster.post();
    CdsMaster.applyUpdates(0);
    btnQryExClick();
    CdsMaster.locate(QStringLiteral("MachID"), key);
}

void TFrmFileCtl::mniN16downClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    QString ext = CdsMaster.fieldByName(QStringLiteral("fileext")).asString();
    // A record without an extension is looked up in storage as a .doc file.
    if (ext.isEmpty()) ext = QStringLiteral(".doc");
    DownloadRecordFile(Files, CdsMaster.fieldByName(QStringLiteral("filename")).asString(),
                       StoredFileName(CdsMaster.fieldByName(QStringLiteral("MachID")).asString(), ext),
                       [this](const QString& text) { WarnMessageBox(text); });
}

void TFrmFileCtl::CellExButtonCellClicked(int col, int row) {
    // The button actions work on the current record, not on the clicked row, so the record has to
    // be located first.
    if (!LocateRow(row)) return;
    framework::SheetBinder& b = Sheet();
    if (col == b.NameColumn(QStringLiteral("N_fileuplod"))) {
        mniN16upexClick();
    } else if (col == b.NameColumn(QStringLiteral("N_filedownload"))) {
        mniN16downClick();
    } else if (col == b.NameColumn(QStringLiteral("N_filelistbtn"))) {
        // The key is set and passed on before the ancestor's handler runs, so that it works with
        // this record. The qualified call takes the ancestor's version even if a derived class
        // overrides it.
        AttachKey = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
        SyncBinder();
        TFrmAncestorExCellRow::TB_UndoClick();
    }
}

void TFrmFileCtl::CdsMasterBeforePost(ClientDataSet& ds) {
    if (!folders_ && ds.state() == DataSetState::Insert) Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    const QDate today = (Env.now ? Env.now() : core::Now()).date();
    // Fills a field just when the table has it and it is blank, so values entered by the user
    // survive, and tables lacking one of these columns can use the same code.
    auto fillEmpty = [&ds](const char* name, const QString& value) {
        if (Field* f = ds.findField(QString::fromLatin1(name)); f && f->asString().trimmed().isEmpty()) f->setAsString(value);
    };
    fillEmpty("jsdate", today.toString(QStringLiteral("yyyy-MM-dd")));
    fillEmpty("jsyear", QString::number(today.year()));
    fillEmpty("jsmonth", QString::number(today.month()));
    const QString code = val(&services::TRunVarStruct::Val1);
    fillEmpty("JStype", code + val(&services::TRunVarStruct::TheType));
    fillEmpty("MachID", Env.newGuid ? Env.newGuid() : QString());
    if (folders_) fillEmpty("zllb", CurrentFolder);
    // Unlike the defaults above, this overwrites: the query finds records by their category code,
    // so a record posted here takes this register's code whatever it held.
    ds.fieldByName(QStringLiteral("CostID")).setAsString(code);
    // The post isn't refused. The user gets a warning, the flag is cleared and the rest of the
    // record is stored.
    if (Field* audit = ds.findField(QStringLiteral("IsAudi")); audit && audit->asBoolean() && !CanAudit) {
        WarnMessageBox(QStringLiteral("没有审核权限！审核无效！"));
        audit->setAsBoolean(false);
    }
    StampRecord(ds);
}

void TFrmFileCtl::BtnApplyClick() {
    if (!val(&services::TRunVarStruct::TheType).isEmpty()) TFrmAncestorExCellRow::BtnApplyClick();
}

QWidget* NewFileCtlWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    return WithSheetMenu(new framework::SheetFormWindow(std::make_unique<TFrmFileCtl>(env), parent), QStringLiteral("PopupMenu1"));
}

QWidget* NewAdvFileCtlWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmadvFileCtl>(env);
    // Taken before the window becomes the owner of the rules; after the move the unique_ptr is
    // empty. The pointer is good for as long as the window keeps its rules.
    TFrmadvFileCtl* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    WithSheetMenu(w, QStringLiteral("PopupMenu1"));
    // the document folders by name, code and parent
    auto* tree = new QTreeView(w);
    tree->setObjectName(QStringLiteral("TreeFolders"));
    tree->setMaximumHeight(180);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* model = new dataset::DataSetTreeModel(&r->Folders, QStringLiteral("MaterialID"), QStringLiteral("ParentID"), tree);
    tree->setModel(model);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // the folders by name, code and parent, the current one chosen, whenever they are read again
    auto refit = [tree, model, r] {
        framework::ShowTreeColumns(tree, model,
                                   {{QStringLiteral("SName"), QStringLiteral("名称")},
                                    {QStringLiteral("MaterialID"), QStringLiteral("编号")},
                                    {QStringLiteral("ParentID"), QStringLiteral("上级")}});
        tree->expandAll();
        if (r->Folders.active() && r->Folders.currentRow() >= 0) tree->setCurrentIndex(model->indexOfRow(r->Folders.currentRow()));
    };
    // Called once by hand for folders that were read before the signal below was connected.
    refit();
    // A model reset makes the tree view drop its expanded nodes and current index, so both are set
    // up again each time.
    QObject::connect(model, &QAbstractItemModel::modelReset, tree, refit);
    QObject::connect(tree, &QTreeView::clicked, w, [w, r, model](const QModelIndex& at) {
        const int row = model->rowOfIndex(at);
        if (row < 0) return;
        w->Run([r, row] {
            // Model rows count from 0 and record numbers from 1, so row 0 is record 1. The record
            // is moved first because the folder code is read from the current one.
            r->Folders.setRecNo(row + 1);
            r->FolderClick(r->Folders.fieldByName(QStringLiteral("MaterialID")).asString());
        });
    });
    if (auto* box = qobject_cast<QBoxLayout*>(w->layout())) box->insertWidget(1, tree);
    return w;
}

}  // namespace veltrane::admin
