/*
 * Edits the stage nodes stored in base011 and lets the current one be picked. FormCreate loads the
 * nodes of the session's project into CdsMaster; ProjectClicked later reloads that data set for
 * another project. The two insert buttons meet in insertUnder, which only prepares a new record
 * with its parent. Numbering and validation wait until CdsBeforePost, the hook that runs as a
 * record is posted. TreeChanged is called after each load or insert so that the tree can follow
 * the data set.
 */
#include "accounts/jdinfo.h"

#include "common/opensql.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

namespace veltrane::costcontrol {

using core::Abort;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::ControlSet;
using framework::ControlState;

TFrmJDInfo::TFrmJDInfo(const framework::AncestorEnvironment& env) : TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("阶段节点");
    FormName = QStringLiteral("FrmJDInfo");
    KeyFieldName = QStringLiteral("MachID");
    bbmc = QStringLiteral("阶段信息");
    ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("阶段部位节点信息"));
    // Ties an edit in pnlInput to a field of CdsMaster, so the input panel works on the current
    // record.
    auto input = [&](const char* name, const char* caption, const char* field) {
        ControlState& s = c.add(QString::fromLatin1(name), ControlKind::Edit, QStringLiteral("pnlInput"), QString::fromUtf8(caption));
        s.dataSet = &CdsMaster;
        s.field = QString::fromLatin1(field);
    };
    input("edtJDID", "节点编号", "JDID");
    input("edtSName", "节点名称", "sName");
    input("edtKSLC", "开始楼层", "KSLC");
    input("edtJSLC", "结束楼层", "JSLC");
    input("edtHeight", "高度(米)", "iHeight");
    input("edtParentID", "上级", "ParentID");
    // The project id and name are display only: FormCreate and ProjectClicked write them, and no
    // field is bound to them.
    c.add(QStringLiteral("edtProjID"), ControlKind::Edit, QStringLiteral("pnlTitle")).readOnly = true;
    c.add(QStringLiteral("edtProjName"), ControlKind::Edit, QStringLiteral("pnlTitle")).readOnly = true;
    ControlState& child = c.add(QStringLiteral("btnAddChild"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("增下级"));
    child.onClick = [this] { btnAddChildClick(); };
    // which units or sections it should list is not settled yet: the button is there and does nothing
    c.add(QStringLiteral("btnAutoUnits"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("自动列入单位工程"))
        .hint = QStringLiteral("自动列入单位工程或标段阶段信息");
    c[QStringLiteral("DBGEHMaster")].caption = QStringLiteral("阶段信息");
    // the grid lists the order, code, name, floors and height of each node
    GridColumnOrder = {QStringLiteral("XH"),   QStringLiteral("JDID"), QStringLiteral("sName"),
                       QStringLiteral("KSLC"), QStringLiteral("JSLC"), QStringLiteral("iHeight")};
    GridColumnsOnly = true;
}

// Selects by GetProjID(), so ProjectClicked stores the clicked ids before it calls this.
QString TFrmJDInfo::NodesSql() const {
    return TableWhereSql(QStringLiteral("base011"), QStringLiteral(" where ") + Session().ComFilterText() + QStringLiteral(" and projid=") +
                                                        QuotedStr(GetProjID()) + QStringLiteral(" order by JDID"));
}

void TFrmJDInfo::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    const core::TGVar& g = Session();
    OwnComID = g.ComID;
    OwnProjID = g.GetProjID();
    Controls.setText(QStringLiteral("edtProjID"), OwnProjID);
    Controls.setText(QStringLiteral("edtProjName"), g.ProjName);
    // Installed before the data is opened, so no record of this window can be posted without the
    // checks.
    CdsMaster.beforePost = [this](dataset::ClientDataSet& ds) { CdsBeforePost(ds); };
    // the node tree titles the codes, names, floors, parent and creator; the grid also shows these
    framework::KeepFieldTitles(CdsMaster, {{"XH", "序号"}, {"iHeight", "高度"}, {"UpdateTime", "修改时间"}});
    OpenSql(CdsMaster, TableWhereSql(QStringLiteral("base011"), QStringLiteral("where ") + g.ComProjFilterText()));
    Controls.setEnabled(QStringLiteral("btnAddChild"), CanAdd);
    if (TreeChanged) TreeChanged();
}

void TFrmJDInfo::ProjectClicked(const QString& comId, const QString& projId, const QString& projName) {
    // A click without a project id, or on the project already shown, leaves the loaded nodes and
    // the current record alone.
    if (projId.isEmpty() || projId == OwnProjID) return;
    OwnComID = comId;
    OwnProjID = projId;
    Controls.setText(QStringLiteral("edtProjID"), projId);
    Controls.setText(QStringLiteral("edtProjName"), projName);
    OpenSql(CdsMaster, NodesSql());
    if (TreeChanged) TreeChanged();
}

void TFrmJDInfo::insertUnder(const QString& parent, const QString& name, bool child) {
    // Read before the insert, because afterwards the current record is the new, blank one. For a
    // sibling, a current node 001002 with ParentID 001 gives 001.
    const QString keep = child ? parent : core::CurrentFieldText(CdsMaster, QStringLiteral("ParentID"));
    TFrmAncestorEXSingle::BtnInsertClick();
    CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(keep);
    // A child starts with its parent's name as a text to edit; a sibling starts without one.
    if (child) CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(name);
    if (FocusControl) FocusControl(QStringLiteral("edtJDID"));
    if (TreeChanged) TreeChanged();
}

void TFrmJDInfo::BtnInsertClick() { insertUnder(QString(), QString(), false); }

void TFrmJDInfo::btnAddChildClick() {
    // Posts a pending edit first, so that CdsBeforePost has numbered and checked the node before
    // its code serves as a parent.
    if (CdsMaster.active() && (CdsMaster.state() != dataset::DataSetState::Browse)) CdsMaster.post();
    const QString name = core::CurrentFieldText(CdsMaster, QStringLiteral("sName"));
    const QString parent = Tree.RememberCurrentAsParent();
    // Without a parent code there is nothing to hang a child on, and no record is inserted.
    if (parent.isEmpty()) return;
    insertUnder(parent, name, true);
}

// The order matters: the ids filled in first are used by the duplicate and parent queries, and the
// code is numbered before its length and uniqueness are tested. A failed check calls Abort, so the
// record is not posted.
void TFrmJDInfo::CdsBeforePost(dataset::ClientDataSet& ds) {
    TFrmAncestorEXSingle::CdsBeforePost(ds);
    const core::TGVar& g = Session();
    // 1.
    Field& com = ds.fieldByName(QStringLiteral("ComID"));
    if (com.asString().isEmpty()) com.setAsString(g.ComID);
    Field& proj = ds.fieldByName(QStringLiteral("ProjID"));
    if (proj.asString().isEmpty()) proj.setAsString(GetProjID());
    Field& mach = ds.fieldByName(QStringLiteral("MachID"));
    // A new record gets its key here because the duplicate query excludes the record itself by
    // machid.
    if (mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    // 2. numbering
    Field& code = ds.fieldByName(QStringLiteral("JDID"));
    Field& parent = ds.fieldByName(QStringLiteral("ParentID"));
    // The server number is requested through a callback, so NumberedCode decides whether one is
    // drawn.
    code.setAsString(CodedTree::NumberedCode(code.asString(), parent.asString(), [&] {
        return Ctx().Server().nextNumber(StageNumberingType(g.ComID, g.GetProjID(), parent.asString()), 3);
    }));
    // 3.
    if (!StageCodeLengthOk(code.asString(), parent.asString())) {
        core::DllMyMsgBox(Owner, QStringLiteral("每级编号必须为3位递增"), 0);
        Abort();
    }
    // 4.
    RequireField(code, QStringLiteral("edtJDID"));
    // 5. the project and its sub-projects
    const QString dup = QStringLiteral("select count(*) from base011 where comid=") + QuotedStr(GetComID()) +
                        QStringLiteral(" and ProjID like ") + QuotedStr(g.GetProjID() + QLatin1Char('%')) + QStringLiteral("  and jdid=") +
                        QuotedStr(code.asString()) + QStringLiteral(" and   machid<>") + QuotedStr(mach.asString()) + QLatin1Char(' ');
    // The LIKE pattern matches by prefix: with session project 01, a node in 0102 with the same
    // code also blocks the post. Excluding the record's own machid lets an existing node be saved
    // again under its code.
    if (Ctx().Server().lookupCount(dup) > 0) {
        WarnMessageBox(QStringLiteral("系统提示： 项目中阶段节点编号重复！请检查修改！"));
        if (FocusControl) FocusControl(QStringLiteral("edtJDID"));
        Abort();
    }
    // 6. the parent in the record's own project
    if (!parent.asString().isEmpty()) {
        // Top-level nodes have an empty parent and skip this query. Unlike the duplicate query it
        // compares the project exactly, so a parent found only in a sub-project does not count. It
        // reads the database table, not the rows held in CdsMaster.
        const QString sql = QStringLiteral("select count(*) from base011 where comid=") + QuotedStr(GetComID()) +
                            QStringLiteral(" and ProjID = ") + QuotedStr(proj.asString()) + QStringLiteral(" and jdid=") +
                            QuotedStr(parent.asString()) + QStringLiteral("  ");
        if (Ctx().Server().lookupCount(sql) == 0) {
            WarnMessageBox(QStringLiteral("系统提示： 上级节点不存在！请检查修改！"));
            Abort();
        }
    }
    // 7.
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("节点名称"), QStringLiteral("edtSName"));
    // Stamped last, so only a record that passed every check above gets here.
    StampRecord(ds);
}

void TFrmJDInfo::btnOKClick() {
    // Outside pick mode, or with no node to hand over, the click does nothing and the window stays
    // open. Otherwise the caller reads the choice from the current record of CdsMaster.
    if (DirectoryMode() || !CdsMaster.active() || CdsMaster.isEmpty()) return;
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

}  // namespace veltrane::costcontrol
