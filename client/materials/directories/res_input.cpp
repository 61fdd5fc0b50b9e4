/*
 * Edits the directories of materials, which are rows of base008 marked by IsDir, within one
 * library given by LibComID and LibProjID. FormCreate settles the library and points Dir either at
 * the data set of an open catalogue or at the form's own; the other methods work through Dir, so
 * it has to run first. SetLibrary may then change the library before FormShow builds its query
 * from it. Saved rows go through DirectoryBeforePost, which completes and checks them. Changing a
 * code and importing the template run SQL on the table directly and therefore refresh the data
 * afterwards.
 */
#include "veltrane/materials/res_input.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/materials/material_info.h"
#include "veltrane/materials/materials_common.h"
#include "veltrane/os/gbk.h"

namespace veltrane::materials {

using core::Abort;
using core::QuotedStr;
using dataset::DataSetState;
using framework::ControlKind;
using framework::ControlState;

namespace {

// The editor that Current() returns: set at the end of FormCreate, and null again after that form
// is destroyed.
TFrmResInput* g_editor = nullptr;

// A code drawn this many times without finding a free one is a fault of the numbering.
constexpr int kMaxCodeDraws = 1000;

bool hasRow(const ClientDataSet* ds) { return HasCurrentRow(ds); }

// The level column's text: "1", "2", "3" ... (Total holds the level of a directory).
QString levelText(const ClientDataSet* ds) {
    // The value is rounded, so 2.0 gives "2". Without a row, or with a null level, the text is
    // empty, and DirectoryCodeLengthError then checks nothing.
    if (!hasRow(ds)) return QString();
    Field& f = ds->fieldByName(QStringLiteral("Total"));
    return f.isNull() ? QString() : QString::number(qRound(f.asFloat()));
}

const char* const kResourceInputs[] = {"DBCmbPHBH", "DBCmbUnit", "lblUnitHint", "DBChkIsUse", "DBCmbIsMajor"};

}  // namespace

// An empty result means the length is accepted. At level "2" the code "001002" has 6 characters
// and passes, while "00102" has 5 and is refused. Blanks at the ends are not counted, and levels
// other than 1 to 3 have no rule.
QString DirectoryCodeLengthError(const QString& level, const QString& code) {
    const int n = static_cast<int>(code.trimmed().size());
    if (level == QLatin1String("3") && n != 9) return QStringLiteral("三级编号长度必须为9位！");
    if (level == QLatin1String("2") && n != 6) return QStringLiteral("二级编号长度必须为6位！");
    if (level == QLatin1String("1") && n != 3) return QStringLiteral("一级编号长度必须为3位！");
    return QString();
}

TFrmResInput::TFrmResInput(const framework::AncestorEnvironment& env) : TfrmAncestorEX(env) {
    Caption = QStringLiteral("人材机目录");
    FormName = QStringLiteral("FrmResInput");
    MaterialInfoDir.setName(QStringLiteral("MaterialInfoDir"));
    MaterialInfoDir.setProviderName(QStringLiteral("DSP_MaterialDir"));
    declareLayout();
}

TFrmResInput::~TFrmResInput() {
    // Compared first, so that destroying an older form does not clear the entry of a newer one.
    if (g_editor == this) g_editor = nullptr;
}

TFrmResInput* TFrmResInput::Current() { return g_editor; }

void TFrmResInput::declareLayout() {
    using K = ControlKind;
    framework::ControlSet& c = Controls;
    c.setVisible(QStringLiteral("ToolBarCell"), false);
    c.setVisible(QStringLiteral("ToolBarOpration"), true);
    c.setVisible(QStringLiteral("btnOK"), true);
    ControlState& tpl = c.add(QStringLiteral("ToolBtnImport"), K::ToolButton, QStringLiteral("ToolBarOpration"),
                              QStringLiteral("导入模板"));
    tpl.visible = false;
    tpl.onClick = [this] { ImportTemplateClick(); };
    ControlState& child = c.add(QStringLiteral("BtnAddChild"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("增下级"));
    child.hint = QStringLiteral("增加下级记录");
    child.onClick = [this] { AddChildClick(); };
    ControlState& change = c.add(QStringLiteral("BtnChange"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("变更"));
    change.hint = QStringLiteral("统一修改编号");
    change.onClick = [this] { ChangeCodeClick(); };

    c.add(QStringLiteral("pnlInput"), K::Panel, QString());
    // Adds one input to pnlInput with its field name. The data set is assigned later, in
    // FormCreate, because Dir is not known yet.
    auto input = [&](const char* name, K kind, const char* caption, const char* field) -> ControlState& {
        ControlState& s = c.add(QString::fromLatin1(name), kind, QStringLiteral("pnlInput"), QString::fromUtf8(caption));
        s.field = QString::fromLatin1(field);
        return s;
    };
    input("DBEdtMaterialID", K::Edit, "编    号", "MaterialID");
    input("DBEdtSName", K::Edit, "名    称", "SName");
    input("DBEdtEasyID", K::Edit, "拼音编码", "EasyID");
    input("DBEdtTheType", K::Edit, "规格型号", "TheType");
    input("DBEdtParentID", K::Edit, "上级编号", "ParentID");
    input("DBEdtTotal", K::Edit, "级    次", "Total");
    input("DBEdtComID", K::Edit, "公司编号", "ComID").readOnly = true;
    input("DBEdtProjID", K::Edit, "项目编号", "ProjID").readOnly = true;
    input("DBChkAudi", K::Check, "审核", "IsAudi");
    // The empty first entry lets the field be left without a class.
    input("DBCmbPHBH", K::Combo, "三大材分类", "PHBH").items = {QString(), QStringLiteral("钢材"), QStringLiteral("水泥沙石"),
                                                                QStringLiteral("木材")};
    input("DBCmbUnit", K::Combo, "该目录统一单位", "TheUnit").items = {
        QStringLiteral("t"),  QStringLiteral("m3"), QStringLiteral("m2"),  QStringLiteral("m"),  QStringLiteral("匹"),
        QStringLiteral("块"), QStringLiteral("kg"), QStringLiteral("个"),  QStringLiteral("根"), QStringLiteral("把"),
        QStringLiteral("克"), QStringLiteral("吨"), QStringLiteral("公斤")};
    c.add(QStringLiteral("lblUnitHint"), K::Label, QStringLiteral("pnlInput"), QStringLiteral("（设定后不允许录入辅材）"));
    input("DBChkIsUse", K::Check, "该目录下材料数量可统计汇总", "IsUse");
    input("DBCmbIsMajor", K::Edit, "目录类(1普通 2二次预算)", "IsMajor");

    c.add(QStringLiteral("pnlGRID"), K::Panel, QString());
}

// Text that is blank or not a number converts to 0 and so counts as a resource class.
bool TFrmResInput::resourceClass() const { return ClassCode.trimmed().toInt() <= 677; }

void TFrmResInput::FormCreate() {
    RightsObjectName = QStringLiteral("人材机目录");
    const core::TGVar& g = Session();
    // ResSelect picks the library: "0" takes the company and the project, "1" takes the company's
    // id for both parts, and anything else takes "def". The template import is offered for the
    // first two alone.
    const QString r = g.ResSelect.trimmed();
    bool templ = false;
    if (r == QLatin1String("0")) {
        LibComID = GetComID();
        LibProjID = GetProjID();
        templ = true;
    } else if (r == QLatin1String("1")) {
        LibComID = LibProjID = GetComID();
        templ = true;
    } else {
        LibComID = LibProjID = QStringLiteral("def");
    }
    Controls.setVisible(QStringLiteral("ToolBtnImport"), templ);
    ClassCode = QStringLiteral("2");
    Catalogue = TFrmMaterialInfo::Current();
    if (Catalogue) {
        // An open catalogue overrides the library chosen above. Dir then points into the catalogue
        // object, so it is valid only as long as that object lives.
        LibComID = Catalogue->LibComID;
        LibProjID = Catalogue->LibProjID;
        Dir = &Catalogue->MaterialInfoDir;
    } else {
        UseConnection(MaterialInfoDir, QStringLiteral("RODSBase"));
        Dir = &MaterialInfoDir;
        // The handler is attached to the form's own data set; nothing is attached here to the
        // catalogue's.
        MaterialInfoDir.beforePost = [this](ClientDataSet& ds) { DirectoryBeforePost(ds, false); };
    }
    DSMaster = Dir;
    // Controls without a field, such as the hint label, stay unbound.
    for (ControlState& c : Controls.all())
        if (c.parent == QLatin1String("pnlInput") && !c.field.isEmpty()) c.dataSet = Dir;
    TfrmAncestorEX::FormCreate();
    KeyFieldName = QStringLiteral("MaterialID");
    g_editor = this;
}

void TFrmResInput::SetLibrary(const QString& comId, const QString& projId, const QString& classCode) {
    // An empty argument keeps the present value, so a caller can change one part alone.
    if (!comId.isEmpty()) LibComID = comId;
    if (!projId.isEmpty()) LibProjID = projId;
    if (!classCode.isEmpty()) ClassCode = classCode;
}

void TFrmResInput::FormDestroy() {
    TfrmAncestorEX::FormDestroy();
    if (g_editor == this) g_editor = nullptr;
}

QString TFrmResInput::ListSql() const {
    // A null IsDir is read as 0, which keeps ordinary materials out of the list. A class that is
    // not a number becomes 0. With IsAZ set, directories whose IsMajor is not 2 are left out as
    // well.
    QString sql = QStringLiteral("select * from base008 where ComID=") + QuotedStr(LibComID) + QStringLiteral("  and projid=") +
                  QuotedStr(LibProjID) + QStringLiteral(" and isnull(IsDir,0)<>0 and TheClass=") +
                  QString::number(ClassCode.trimmed().toInt());
    if (Session().IsAZ) sql += QStringLiteral(" and IsMajor=2");
    return sql;
}

void TFrmResInput::FormShow() {
    TfrmAncestorEX::FormShow();
    // With an open catalogue its data set is used as it stands, so no query runs and the
    // visibility of the resource inputs is left as it was.
    if (Catalogue) return;
    const bool resources = resourceClass();
    for (const char* name : kResourceInputs) Controls.setVisible(QString::fromLatin1(name), resources);
    OpenWithProgress(Env, MaterialInfoDir, ListSql());
}

bool TFrmResInput::hasChildren(const QString& code) const { return Dir && HasChildRow(*Dir, code); }

int TFrmResInput::depthOf(const QString& parentId) const {
    // 1: no parent; 3: the parent has a parent; 2 otherwise.
    if (parentId.trimmed().isEmpty() || !Dir) return 1;
    // Looks two steps up at most. For parent "001" without a parent of its own the result is 2;
    // for parent "001002" lying under "001" it is 3, and deeper directories give 3 too. A parent
    // that is not found also gives 2.
    const QVariant grand = Dir->lookup(QStringLiteral("MaterialID"), {parentId}, QStringLiteral("ParentID"));
    return grand.isValid() && !grand.isNull() && !grand.toString().trimmed().isEmpty() ? 3 : 2;
}

// ------------------------------------------------------------------------------------------------
// editing

void TFrmResInput::BtnInsertClick() {
    if (!Dir || !Dir->active()) return;
    Dir->checkBrowseMode();
    // Parent and level are read before the inherited insert, because afterwards the fields belong
    // to the new row. The new directory thus becomes a sibling of the one that was current.
    const QString parent = core::CurrentFieldText(Dir, "ParentID");
    const QString level = levelText(Dir);
    TfrmAncestorEX::BtnInsertClick();
    Dir->fieldByName(QStringLiteral("ParentID")).setAsString(parent);
    if (!level.isEmpty()) Dir->fieldByName(QStringLiteral("Total")).setAsInteger(level.toInt());
}

void TFrmResInput::AddChildClick() {
    if (!CanAdd || !Dir || !Dir->active() || Dir->isEmpty()) return;
    Dir->checkBrowseMode();
    const QString parent = core::CurrentFieldText(Dir, "MaterialID");
    // A missing or zero level counts as 1, so the child gets 2; a parent at level 2 gives 3. The
    // parent's code is read above, before append() leaves its row.
    const int level = std::max(levelText(Dir).toInt(), 1) + 1;
    Dir->append();
    Dir->fieldByName(QStringLiteral("ParentID")).setAsString(parent);
    Dir->fieldByName(QStringLiteral("Total")).setAsInteger(level);
}

void TFrmResInput::BtnApplyClick() {
    TfrmAncestorEX::BtnApplyClick();
    // Runs after the inherited apply, so the store receives the rows as they stand after saving.
    if (Dir && Dir->active()) Store().SetMaterialDirData(Dir->data());
}

void TFrmResInput::DataSetBeforeEdit(ClientDataSet& ds) {
    if (!CanEdit) {
        WarnMessageBox(QStringLiteral("警告：您没有编辑数据的权限！"));
        Abort();
    }
    // An audited row can be edited with CanReAudit, or with a data level above 10: level 11 is
    // enough, level 10 is not. Abort() stops the edit before the row changes state.
    if (!hasRow(&ds) || !ds.fieldByName(QStringLiteral("IsAudi")).asBoolean() || CanReAudit) return;
    if (Session().UserDataLevel > 10) return;
    WarnMessageBox(QStringLiteral("系统提示：该目录已经审核，不允许修改或删除！"));
    Abort();
}

void TFrmResInput::DataSetBeforeDelete(ClientDataSet& ds) {
    // The data level is checked before the right to delete, and below 10 nothing can be deleted.
    // For an audited row a high level does not help here; CanReAudit is required.
    if (Session().UserDataLevel < 10) {
        core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("数据等级权限不够!需要 10级以上权限。"), core::BoxIcon::Question,
                      core::BoxButtons::Ok);
        Abort();
    }
    if (!CanDel) {
        WarnMessageBox(QStringLiteral("警告：您没有删除数据的权限！"));
        Abort();
    }
    if (hasRow(&ds) && ds.fieldByName(QStringLiteral("IsAudi")).asBoolean() && !CanReAudit) {
        WarnMessageBox(QStringLiteral("系统提示：该目录已经审核，不允许修改或删除！"));
        Abort();
    }
}

// Another row of the library (on the catalogue's list: of the table) has the code.
bool TFrmResInput::codeTaken(const QString& code, const QString& aid, bool onCatalogue) const {
    // Without the catalogue the search stays within the library; with it the code must be free in
    // the whole table. The row's own AID is excluded, so saving a row under its unchanged code is
    // no clash.
    QString sql = QStringLiteral("select count(*) from Base008 where ");
    if (!onCatalogue)
        sql += QStringLiteral("comid=") + QuotedStr(LibComID) + QStringLiteral(" and ProjID=") + QuotedStr(LibProjID) +
               QStringLiteral(" and ");
    else sql += QStringLiteral("  ");
    sql += QStringLiteral("materialID=") + QuotedStr(code) + QStringLiteral(" and AID<>") + aid;
    return Ctx().Server().lookup(sql).toInt() > 0;
}

QString TFrmResInput::NewCode(const QString& parentId, const QString& aid, bool onCatalogue) {
    const QString parent = parentId.trimmed();
    // Each draw asks billNumber for the next number under a name that includes the parent's code,
    // and puts that code in front: parent "001" and number "002" give "001002". A taken code leads
    // to another draw, and the limit turns an endless search into an error.
    for (int i = 0; i < kMaxCodeDraws; ++i) {
        const QString code = parent + Env.billNumber(LibComID, LibProjID, QStringLiteral("目录名称") + parent);
        if (!codeTaken(code, aid, onCatalogue)) return code;
    }
    throw core::Error(QStringLiteral("目录编号无法生成，请检查编号设置！"));
}

// The steps build on each other: the parent must be settled before a code is drawn from it, and
// the code must be final before its length is checked and sNO copies it. Abort() or a failed
// required field stops the post.
void TFrmResInput::DirectoryBeforePost(ClientDataSet& ds, bool onCatalogue) {
    const core::TGVar& g = Session();
    // 1
    Field& mach = ds.fieldByName(QStringLiteral("MachID"));
    // A GUID is given once and kept on later saves.
    if (mach.asString().trimmed().isEmpty()) mach.setAsString(Env.newGuid());
    ds.fieldByName(QStringLiteral("ComID")).setAsString(LibComID);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(LibProjID);
    Field& parent = ds.fieldByName(QStringLiteral("ParentID"));
    // The directory selected in the catalogue replaces whatever parent the row had. A row that
    // ends up without a parent is put at level 1.
    if (onCatalogue && Catalogue && !Catalogue->ParentDirID.isEmpty()) parent.setAsString(Catalogue->ParentDirID);
    if (parent.asString().trimmed().isEmpty()) ds.fieldByName(QStringLiteral("Total")).setAsInteger(1);
    // 2
    Field& code = ds.fieldByName(QStringLiteral("MaterialID"));
    Field& aidField = ds.fieldByName(QStringLiteral("AID"));
    // A row without an AID yet uses 0 in the comparison of codeTaken.
    const QString aid = aidField.isNull() ? QStringLiteral("0") : QString::number(aidField.asLargeInt());
    const QString c = code.asString().trimmed();
    bool fresh = c.isEmpty() || c == QLatin1String("0");
    // A typed code that another row holds is not refused but replaced by a drawn one, just like an
    // empty code or "0".
    if (!fresh) fresh = codeTaken(c, aid, onCatalogue);
    if (fresh) code.setAsString(NewCode(parent.asString(), aid, onCatalogue));
    // 3
    const QString level = levelText(&ds);
    // In the catalogue the length rule applies only if the row's level agrees with its depth.
    // Under parent "001" the depth is 2: level "2" demands 6 characters, whereas level "3" leaves
    // the rule empty and any length passes. Elsewhere the level alone decides.
    QString rule = level;
    if (onCatalogue) {
        const int depth = depthOf(parent.asString());
        rule = level == QString::number(depth) ? level : QString();
    }
    const QString error = DirectoryCodeLengthError(rule, code.asString());
    if (!error.isEmpty()) {
        WarnMessageBox(error);
        if (FocusControl) FocusControl(QStringLiteral("DBEdtMaterialID"));
        Abort();
    }
    // 4
    Field& sno = ds.fieldByName(QStringLiteral("sNO"));
    // Filled after the code is final, so a drawn code is copied too; a value already present
    // stays.
    if (sno.asString().trimmed().isEmpty()) sno.setAsString(code.asString());
    Field& major = ds.fieldByName(QStringLiteral("IsMajor"));
    if (major.isNull()) major.setAsInteger(1);
    // Comes after the default of 1 and overrides an existing value as well, which keeps the row
    // within the IsMajor=2 filter of ListSql.
    if (g.IsAZ) major.setAsInteger(2);
    ds.fieldByName(QStringLiteral("IsDir")).setAsBoolean(true);
    // 5
    Field& cls = ds.fieldByName(QStringLiteral("TheClass"));
    // A new row needs the class of the list it was made in, since ListSql selects by it; a class
    // already set is kept.
    if (cls.isNull()) cls.setAsInteger(Catalogue ? Catalogue->ClassCode() : ClassCode.trimmed().toInt());
    // 6
    RequireFieldAs(code, QStringLiteral("编号"), QStringLiteral("DBEdtMaterialID"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("SName")), QStringLiteral("目录名称"), QStringLiteral("DBEdtSName"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("Total")), QStringLiteral("目录级次"), QStringLiteral("DBEdtTotal"));
    // Quantities can be summed up only in one unit, so IsUse makes the unit compulsory.
    if (ds.fieldByName(QStringLiteral("IsUse")).asBoolean())
        RequireFieldAs(ds.fieldByName(QStringLiteral("TheUnit")), QStringLiteral("目录的统一单位"), QStringLiteral("DBCmbUnit"));
    // 7
    ds.fieldByName(QStringLiteral("OperaterID")).setAsString(g.UserName);
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Env.now());
}

QString TFrmResInput::ChangeCodeSql(const QString& oldCode, const QString& newCode) const {
    const QString lib = QStringLiteral(" and comid=") + QuotedStr(LibComID) + QStringLiteral(" and projid=") + QuotedStr(LibProjID) +
                        QLatin1Char(' ');
    // Two statements in one batch: the first renames the directory, the second hangs its direct
    // children under the new code. The children's own codes stay as they are, and both statements
    // are limited to this library.
    return QStringLiteral(" Update base008 set materialid=") + QuotedStr(newCode) + QStringLiteral("  where materialid=") +
           QuotedStr(oldCode) + lib + QLatin1Char('\n') + QStringLiteral(" Update base008 set parentid=") + QuotedStr(newCode) +
           QStringLiteral("  where parentid=") + QuotedStr(oldCode) + lib;
}

void TFrmResInput::ChangeCodeClick() {
    if (!hasRow(Dir)) return;
    Field& f = Dir->fieldByName(QStringLiteral("MaterialID"));
    const QString typed = f.asString().trimmed();
    const QVariant stored = f.oldValue();
    // The stored code is what the table still knows, while the field holds what was typed. Without
    // a stored code both are equal and the next line ends the method: a row never saved has
    // nothing to rename.
    const QString oldCode = stored.isValid() && !stored.isNull() ? stored.toString().trimmed() : typed;
    if (typed.isEmpty() || typed == oldCode) return;
    const QString exists = QStringLiteral("select count(*) from base008 where materialid=") + QuotedStr(typed) +
                           QStringLiteral(" and comid=") + QuotedStr(LibComID) + QStringLiteral(" and projid=") + QuotedStr(LibProjID);
    // Checked before asking, since the update would otherwise give two rows of the library the
    // same code.
    if (Ctx().Server().lookup(exists).toInt() > 0) {
        WarnMessageBox(QStringLiteral("该编号已经存在，不允许变更！"));
        Abort();
    }
    if (Ask(QStringLiteral("确定要改变该目录编号吗？"), core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES) return;
    // The typed code reaches the table through the statement, not through a save of the row.
    Dir->cancel();
    Env.execSql(ChangeCodeSql(oldCode, typed));
    WarnMsgTo(QStringLiteral("变更成功，请刷新数据！"));
    // The update went past the data set, which still holds the old code. After the refresh the row
    // can be found under the new one.
    RefreshData();
    if (Dir->active()) Dir->locate(QStringLiteral("MaterialID"), typed);
}

QString TFrmResInput::ImportTemplateSql() const {
    // The template is the set of rows whose ComID and ProjID both hold the company's id.
    // Directories with IsMajor 2 are copied to the same company under the project prefix. Codes
    // already present there are skipped, so a second import does not duplicate them.
    const QString com = QuotedStr(GetComID());
    const QString prefix = QuotedStr(Session().GetProjPrefix());
    return QStringLiteral("insert into base008(ComID,ProjID,MaterialID,resID,sName,IsDir,IsMajor,ParentID,theClass,IsUse,Total) select ") +
           com + QLatin1Char(',') + prefix +
           QStringLiteral(",MaterialID,resID,sName,IsDir,IsMajor,ParentID,theClass,IsUse,Total from base008 where comid=") + com +
           QStringLiteral(" and projid=") + com +
           QStringLiteral("  and isdir=1 and IsMajor=2 and materialid not in ( select MaterialID from base008 where ComID=") + com +
           QStringLiteral(" and ProjID=") + prefix + QLatin1Char(')');
}

void TFrmResInput::ImportTemplateClick() {
    if (Ask(QStringLiteral("是否开始导入数据?"), core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES) return;
    Env.execSql(ImportTemplateSql());
    try {
        RefreshData();
    } catch (...) {
        // a failed refresh after the copy changes nothing of what was copied
    }
}

bool TFrmResInput::CanPick() const {
    // Just a directory without children can be picked; one that has children serves as a branch.
    if (!Dir || !Dir->active() || Dir->isEmpty()) return false;
    return !hasChildren(core::CurrentFieldText(Dir, "MaterialID"));
}

void TFrmResInput::btnOKClick() {
    if (!CanPick()) return;
    // Set before the window closes, so that the result is in place when the caller gets control
    // back.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TFrmResInput::TreeDblClick() {
    // With type "99" a double click does not pick; btnOK still can.
    if (os::fromGbk(RunDescriptor().TheType) == QStringLiteral("99")) return;
    btnOKClick();
}

}  // namespace veltrane::materials
