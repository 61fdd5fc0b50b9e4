/*
 * Keeps the links of one target in step with a list of candidate nodes that the user ticks. The
 * run descriptor supplies the kind, the target id and its display text; the links are opened
 * first, then the candidates, and each node starts ticked if a link row with its code exists. A
 * tick adds a row to CdsMaster and an untick deletes it, while LinkBeforePost completes the row
 * with the target, the project and a key. These changes stay in the dataset until BtnApplyClick
 * sends them. Both variants share this path, and the bill variant also carries quantity, price and
 * amount.
 */
#include "links/link_set.h"

#include "common/opensql.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QUuid>

namespace veltrane::costcontrol {

using dataset::Field;
using framework::ControlKind;

TLinkSetForm::TLinkSetForm(const framework::AncestorEnvironment& env, const LinkVariant& variant)
    : TFrmAncestorEXSingle(env), Variant(variant) {
    Caption = QStringLiteral("挑选项次");
    // Dropping the first letter turns TFrmlctlLinkSet into FrmlctlLinkSet.
    FormName = QString::fromLatin1(variant.className).mid(1);
    KeyFieldName = QStringLiteral("MachID");
    Candidates.setName(QString::fromLatin1(variant.bill ? "base130" : "Oper00X"));
    Candidates.setProviderName(QStringLiteral("DSP_PickData"));
    CdsMaster.setName(QString::fromLatin1(variant.table));
    const services::TRunVarStruct& rv = RunDescriptor();
    // Text that is no number gives kind 0, for which no candidate query exists, so the tree then
    // holds only its root.
    Kind = os::fromGbk(rv.Val1).trimmed().toInt();
    CtlID = os::fromGbk(rv.Val2);
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QString::fromUtf8(variant.title));
    c.setVisible(QStringLiteral("pnlQuery"), true);
    for (const char* name : {"btnQryEx", "BtnClearQryInfo", "EdtBHName", "EdtComName"}) c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("EdtBHName"), variant.bill ? QStringLiteral("名称") : QStringLiteral("编号名称"));
    c.setCaption(QStringLiteral("EdtComName"), QStringLiteral("指标项"));
    c[QStringLiteral("EdtComName")].readOnly = true;
    c.setText(QStringLiteral("EdtComName"), os::fromGbk(rv.Val3));
    if (variant.bill) {
        // the bill quantities of the links add up under their column
        GridFooterSums = {QStringLiteral("ysl")};
        c.add(QStringLiteral("edtProjID"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("单位工程"));
        c.add(QStringLiteral("edtProjName"), ControlKind::Edit, QStringLiteral("pnlQuery")).readOnly = true;
        c.add(QStringLiteral("btnProj"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("..")).onClick = [this] {
            btnProjClick();
        };
        c.add(QStringLiteral("edtdw"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("单位"));
    }
    // Rows come and go by ticks alone, so the buttons for inserting, editing and auditing are
    // hidden; their click handlers are overridden to do nothing as well.
    for (const char* name : {"BtnInsert", "BtnEdit", "btnAudi", "BtnReAudi"}) c.setVisible(QString::fromLatin1(name), false);
    c.setCaption(QStringLiteral("btnOK"), QStringLiteral("确定(&W)"));
    c.setVisible(QStringLiteral("btnOK"), true);
}

void TLinkSetForm::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    UseConnection(Candidates, QStringLiteral("RODSC"));
    TFrmAncestorEXSingle::FormCreate();
    // The caption, the target text and the hidden buttons repeat the constructor's settings, so
    // that they hold whatever the inherited create has put there.
    Caption = QStringLiteral("挑选项次");
    Controls.setText(QStringLiteral("EdtComName"), os::fromGbk(RunDescriptor().Val3));  // the target, not the company
    // Because of this hook ApplyNodeTick fills only the item's own columns and leaves the target,
    // project, kind and key to LinkBeforePost.
    StampOnPost(CdsMaster, [this](ClientDataSet& d) { LinkBeforePost(d); });
    for (const char* name : {"BtnInsert", "BtnEdit", "btnAudi", "BtnReAudi"}) Controls.setVisible(QString::fromLatin1(name), false);
}

void TLinkSetForm::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    OpenSql(CdsMaster, LinksSql());
    for (const char* f : {"sID", "sName", "ysl"})
        if (Field* field = CdsMaster.findField(QString::fromLatin1(f)))
            field->setDisplayLabel(f[1] == 'I'   ? QStringLiteral("编号")
                                   : f[1] == 'N' ? QStringLiteral("项次名称")
                                                 : QStringLiteral("中标量"));
    for (int i = 0; i < CdsMaster.fieldCount(); ++i) {
        Field& f = CdsMaster.field(i);
        // Lower case makes the test independent of how the server spells the column names. Every
        // column not named here is hidden, including the keys that LinkBeforePost fills.
        const QString n = f.fieldName().toLower();
        f.setVisible(n == QLatin1String("sid") || n == QLatin1String("sname") || (Variant.bill && n == QLatin1String("ysl")));
    }
    // The links must be open by now: hasLink answers false on a closed dataset, and every node
    // would start unticked.
    LoadCandidateTree();
}

QString TLinkSetForm::LinksSql() const { return costcontrol::LinksSql(Variant, Session().ProjFilterText(), CtlID, Kind); }

QString TLinkSetForm::CandidateSql() const {
    LinkFilter f;
    f.name = Controls.text(QStringLiteral("EdtBHName"));
    if (Variant.bill) {
        f.project = Controls.text(QStringLiteral("edtProjID"));
        f.unit = Controls.text(QStringLiteral("edtdw"));
    }
    return CandidatesSql(Variant, Session().ProjFilterText(), CtlID, Kind, f);
}

// The comparison is exact, so letter case and blanks in a code count.
bool TLinkSetForm::hasLink(const QString& code) {
    if (!CdsMaster.active()) return false;
    const Field* f = CdsMaster.findField(QStringLiteral("sID"));
    if (!f) return false;
    for (int r = 0; r < CdsMaster.rowsShown(); ++r)
        if (CdsMaster.textAt(r, f->index()) == code) return true;
    return false;
}

void TLinkSetForm::LoadCandidateTree() {
    // An open candidate list is reused as it is. Changed filter boxes therefore take effect only
    // through btnQryExClick, which closes the list before it calls this method.
    if (!Candidates.active()) {
        const QString sql = CandidateSql();
        if (!sql.isEmpty()) OpenSql(Candidates, sql);  // a kind without candidates leaves the list closed
    }
    Nodes.clear();
    std::vector<int> states;
    if (Candidates.active()) {
        for (Candidates.first(); !Candidates.eof(); Candidates.next()) {
            LinkNode n;
            n.code = core::CurrentFieldText(Candidates, QStringLiteral("sID"));
            n.name = core::CurrentFieldText(Candidates, QStringLiteral("sname"));
            // Only the bill query returns ysl, dj and je, so the other variant leaves these texts
            // empty.
            if (Variant.bill) {
                n.quantity = core::CurrentFieldText(Candidates, QStringLiteral("ysl"));
                n.price = core::CurrentFieldText(Candidates, QStringLiteral("dj"));
                n.amount = core::CurrentFieldText(Candidates, QStringLiteral("je"));
            }
            // The tick is read from the link rows held now, including those not saved yet, so a
            // new query with another filter keeps the ticks made before it.
            n.state = hasLink(n.code) ? 1 : 0;
            states.push_back(n.state);
            Nodes.push_back(n);
        }
    }
    RootState = RootTickState(states);
    if (TreeChanged) TreeChanged();
}

// A click on a root in state 2 over the nodes {1, 0, 1} gives 1 for all three. Only the middle
// node gets a new link row, because ApplyNodeTick passes over codes that are already linked. A
// second click gives 0 and removes all three links.
void TLinkSetForm::TickNode(int index) {
    if (index < -1 || index >= static_cast<int>(Nodes.size())) return;
    // An edit still open in the links must be finished before rows are added or deleted around it.
    CdsMaster.checkBrowseMode();
    if (index == -1) {
        const int state = NextTickState(RootState);
        for (LinkNode& n : Nodes) {
            n.state = state;
            ApplyNodeTick(state == 1 ? QStringLiteral("1") : QStringLiteral("0"), n);
        }
    } else {
        LinkNode& n = Nodes[static_cast<std::size_t>(index)];
        n.state = NextTickState(n.state);
        ApplyNodeTick(n.state == 1 ? QStringLiteral("1") : QStringLiteral("0"), n);
    }
    std::vector<int> states;
    for (const LinkNode& n : Nodes) states.push_back(n.state);
    RootState = RootTickState(states);
}

// The window calls this for every node after each click, so a node whose state is unchanged must
// not touch the links. Any state other than 1 counts as unticked.
void TLinkSetForm::SetNodeState(int index, int state) {
    if (index < 0 || index >= static_cast<int>(Nodes.size())) return;
    LinkNode& n = Nodes[static_cast<std::size_t>(index)];
    const int s = state == 1 ? 1 : 0;
    if (n.state != s) {
        CdsMaster.checkBrowseMode();
        n.state = s;
        ApplyNodeTick(s == 1 ? QStringLiteral("1") : QStringLiteral("0"), n);
    }
    std::vector<int> states;
    for (const LinkNode& x : Nodes) states.push_back(x.state);
    RootState = RootTickState(states);
}

void TLinkSetForm::ApplyNodeTick(const QString& tick, const LinkNode& node) {
    if (!CdsMaster.active()) return;
    // Looking up the code first makes repeated calls harmless: a second tick adds no duplicate,
    // and an untick without a link does nothing. The lookup also moves to the row that
    // deleteRecord then removes.
    const bool exists = CdsMaster.locate(QStringLiteral("sID"), node.code);
    if (tick == QLatin1String("1")) {
        if (exists) return;
        CdsMaster.append();
        CdsMaster.fieldByName(QStringLiteral("sID")).setAsString(node.code);
        CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(node.name);
        if (Variant.bill) {
            CdsMaster.fieldByName(QStringLiteral("ysl")).setAsFloat(NumberOf(node.quantity));
            // The link table has its own column names: the candidate's dj is stored as ysj and its
            // je as yse.
            CdsMaster.fieldByName(QStringLiteral("ysj")).setAsFloat(NumberOf(node.price));
            CdsMaster.fieldByName(QStringLiteral("yse")).setAsFloat(NumberOf(node.amount));
        }
        CdsMaster.post();
    } else if (exists) {
        CdsMaster.deleteRecord();
    }
}

void TLinkSetForm::LinkBeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    ds.fieldByName(QStringLiteral("ComID")).setAsString(g.ComID);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(g.ProjID);
    ds.fieldByName(QStringLiteral("ctlID")).setAsString(CtlID);
    ds.fieldByName(QStringLiteral("iType")).setAsInteger(Kind);
    Field& machId = ds.fieldByName(QStringLiteral("MachID"));
    // A key is made only when the row has none, so posting an existing link again keeps its
    // identity. The environment's generator takes precedence over Qt's.
    if (machId.asString().trimmed().isEmpty()) machId.setAsString(Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper());
    RequireFieldAs(ds.fieldByName(QStringLiteral("sID")), QStringLiteral("请选择"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("请选择"));
}

void TLinkSetForm::btnQryExClick() {
    Candidates.close();
    LoadCandidateTree();
}

void TLinkSetForm::BtnApplyClick() {
    if (!CanSave) return;
    if (CdsMaster.active()) {
        CdsMaster.checkBrowseMode();
        if (CdsMaster.changeCount() > 0) {
            SaveSucceeded = true;
            try {
                CdsMaster.applyUpdates(0);
            } catch (const core::SilentAbort&) {
                // A silent abort goes on to the caller without the failure message, which is why
                // it is caught ahead of the general handler.
                throw;
            } catch (const std::exception& e) {
                WarnMsgTo(QStringLiteral("-----保存失败-------！") + QString::fromUtf8(e.what()));
                return;
            }
            // only a save of every change is a success; the rest stays to be saved again
            if (CdsMaster.changeCount() > 0) {
                WarnMsgTo(QStringLiteral("-----保存失败-------！"));
                return;
            }
        }
    }
    // This is also reached when there was nothing to save.
    core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("保存成功！"), core::BoxIcon::Information, core::BoxButtons::Ok);
}

// The result is set before the window closes, so that the opener finds 1 in it. Applying the
// changes is left to BtnApplyClick.
void TLinkSetForm::btnOKClick() {
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TLinkSetForm::BtnClearQryInfoClick() {
    TFrmAncestorEXSingle::BtnClearQryInfoClick();
    // The inherited clearing covers the query boxes, and EdtComName shows the target here, so its
    // text is put back from the run descriptor.
    Controls.setText(QStringLiteral("EdtComName"), os::fromGbk(RunDescriptor().Val3));
    if (Variant.bill) {
        for (const char* name : {"edtProjID", "edtProjName", "edtdw"}) Controls.setText(QString::fromLatin1(name), QString());
    }
}

void TLinkSetForm::btnProjClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmPickProj"), {QStringLiteral("ProjID"), QStringLiteral("ProjName")});
    // A cancelled pick leaves both boxes as they were. Only edtProjID enters the candidate query;
    // edtProjName is there for the user to read.
    if (!picked) return;
    Controls.setText(QStringLiteral("edtProjID"), picked->value(0));
    Controls.setText(QStringLiteral("edtProjName"), picked->value(1));
}

}  // namespace veltrane::costcontrol
