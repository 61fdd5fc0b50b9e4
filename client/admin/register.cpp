// The window classes of the administration module.

#include "veltrane/admin/register.h"

#include "companies/syscomname.h"
#include "veltrane/framework/picks/cgcomname.h"
#include "attachments/filelist.h"
#include "attachments/webbs.h"
#include "attendance/clerkkqgz.h"
#include "attendance/kqdetail_window.h"
#include "attendance/kqinfo.h"
#include "attendance/kqstats.h"
#include "wages/double_click.h"
#include "wages/lwgz.h"
#include "diary/sglog.h"
#include "registers/filectl.h"
#include "veltrane/dataset/datasetmodel.h"
#include "flows/flowlist.h"
#include "flows/flowset_window.h"
#include "reminder/selproj_window.h"
#include "params/sysparams.h"
#include "projects/projunitinfo.h"
#include "staff/clerk.h"
#include "staffdocs/clerkdocs.h"
#include "staffsheet/clerkext.h"
#include "teams/teams.h"
#include "numbering/sysserial.h"
#include "dictionary/sysbaseinfo.h"
#include "groups/sysempwr.h"
#include "rights/qxcx.h"
#include "sysobjects/sysobject.h"
#include "rights/sysempwrex.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"
#include "veltrane/admin/photo_window.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QBoxLayout>
#include <QTreeView>

namespace veltrane::admin {

namespace {

template <typename Rules, typename MakeWindow>
void registerClass(const char* name, MakeWindow make) {
    core::RegisterWindowClass(QString::fromLatin1(name), [make](QWidget* parent) -> QWidget* {
        auto rules = std::make_unique<Rules>();
        Rules* r = rules.get();
        return make(std::move(rules), r, parent);
    });
}

// The flow and attachment lists print no footer on every page: their check box is hidden.
QWidget* withoutFooterBox(framework::SheetFormWindow* w) {
    if (framework::BoundSheetWindow* part = w->SheetPart())
        if (QCheckBox* box = part->PrintFooterBox()) box->hide();
    return w;
}

}  // namespace

namespace {

// The rules of a window that is open in its FormRef, or nullptr.
template <typename Rules>
Rules* openRules(const char* cls) {
    auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QString::fromLatin1(cls)).data());
    return w ? dynamic_cast<Rules*>(&w->Form()) : nullptr;
}

// The company (id and name) of the users window's current user, when that window is open.
std::optional<std::pair<QString, QString>> userWindowCompany() {
    TfrmSysUserRole* u = openRules<TfrmSysUserRole>("TfrmSysUserRole");
    if (!u || !u->CdsMaster.active() || u->CdsMaster.isEmpty()) return std::nullopt;
    const QString com = u->CdsMaster.fieldByName(QStringLiteral("ComID")).asString();
    QString name = com;
    const int id = u->SysComName.active() ? u->SysComName.fieldByName(QStringLiteral("ComID")).index() : -1;
    for (int r = 0; id >= 0 && r < u->SysComName.rowsShown(); ++r)
        if (u->SysComName.textAt(r, id) == com)
            name = u->SysComName.textAt(r, u->SysComName.fieldByName(QStringLiteral("ComName")).index());
    return std::pair{com, name};
}

// The fields of the record chosen in a module's window shown as a pick; nothing when cancelled.
std::optional<QStringList> pickedTexts(const char* cls, std::initializer_list<const char*> fields) {
    std::optional<QStringList> out;
    ShowAdminModal(QString::fromLatin1(cls), {}, [&](framework::AncestorWindow& w) {
        dataset::ClientDataSet* ds = w.Form().DSMaster;
        if (!ds || !ds->active() || ds->isEmpty()) return;
        QStringList values;
        for (const char* f : fields) values << ds->fieldByName(QString::fromLatin1(f)).asString();
        out = values;
    });
    return out;
}

std::optional<QString> pickedText(const char* cls, std::initializer_list<const char*> fields) {
    const auto picked = pickedTexts(cls, fields);
    if (!picked) return std::nullopt;
    return picked->value(0);
}

}  // namespace

int ShowFlowSet(const QString& flowId, const QString& flowName) {
    return ShowAdminModal(QStringLiteral("TFrmFlowSet"), [&](framework::AncestorWindow& w) {
        TFrmFlowSet& set = w.FormAs<TFrmFlowSet>();
        set.FlowID = flowId;
        set.FlowName = flowName;
    });
}

void RegisterAdminWindows() {
    registerClass<TfrmProjGroupName>(
        "TfrmProjGroupName", [](std::unique_ptr<TfrmProjGroupName> rules, TfrmProjGroupName* r, QWidget* parent) {
            return new SideTreeWindow(
                std::move(rules), parent,
                DataTree{&r->CdsMaster, QStringLiteral("ProjGroupID"), QStringLiteral("ParentID"), {QStringLiteral("ProjGroupName")}, {}});
        });
    registerClass<TfrmComGroupName>("TfrmComGroupName", [](std::unique_ptr<TfrmComGroupName> rules, TfrmComGroupName*, QWidget* parent) {
        return new framework::AncestorWindow(std::move(rules), parent);
    });
    registerClass<TFrmProjUnitInfo>("TFrmProjUnitInfo", [](std::unique_ptr<TFrmProjUnitInfo> rules, TFrmProjUnitInfo* r, QWidget* parent) {
        auto* w = new SideTreeWindow(std::move(rules), parent,
                                     DataTree{&r->CDSTree,
                                              QStringLiteral("sID"),
                                              QStringLiteral("ParentID"),
                                              {QStringLiteral("ProjName"), QStringLiteral("sID"), QStringLiteral("BeginTime")},
                                              [r] { r->dxDBTreeList1Click(); }});
        // "展开项目": the whole tree expanded or collapsed
        if (auto* expand = qobject_cast<QCheckBox*>(w->Widget(QStringLiteral("ChkBZK"))))
            QObject::connect(expand, &QCheckBox::toggled, w, [w](bool on) { on ? w->Tree()->expandAll() : w->Tree()->collapseAll(); });
        return w;
    });
    registerClass<TFrmSysParams>("TFrmSysParams", [](std::unique_ptr<TFrmSysParams> rules, TFrmSysParams* r, QWidget* parent) {
        return new SideTreeWindow(std::move(rules), parent, TextTree{SysParamPages(), [r](const QString& page) { r->ShowPage(page); }});
    });
    registerClass<TFrmSysComName>("TFrmSysComName", [](std::unique_ptr<TFrmSysComName> rules, TFrmSysComName* r, QWidget* parent) {
        return new SideTreeWindow(
            std::move(rules), parent,
            DataTree{&r->CdsMaster, QStringLiteral("ComID"), QStringLiteral("ParentID"), {QStringLiteral("ComName")}, {}});
    });
    // the counterparty directory is the framework's pick window, which every module opens
    framework::TfrmCGComName::Register();
    // the staff register in its three variants, and the documents about its persons
    for (ClerkKind kind : {ClerkKind::Company, ClerkKind::Project, ClerkKind::Group})
        core::RegisterWindowClass(QString::fromLatin1(ClerkVariantOf(kind).className), [kind](QWidget* parent) -> QWidget* {
            auto rules = std::make_unique<TfrmComClerk>(kind);
            TfrmComClerk* r = rules.get();
            return new PhotoListWindow(std::move(rules), parent, PictureBox{&r->CdsMaster, QStringLiteral("照片"), &r->ComClerkInfo});
        });
    for (DocKind kind : {DocKind::Certificates, DocKind::Briefings, DocKind::Violations})
        core::RegisterWindowClass(QString::fromLatin1(DocVariantOf(kind).className), [kind](QWidget* parent) -> QWidget* {
            auto rules = std::make_unique<TFrmClerkDocs>(kind);
            TFrmClerkDocs* r = rules.get();
            return new PhotoListWindow(std::move(rules), parent,
                                       PictureBox{&r->CdsMaster, QStringLiteral("photo"), &r->ComClerkInfo, 240, 180});
        });
    // attendance: the daily punches, the punch list and the statistics
    registerClass<TFrmClerkKQinfo>("TFrmClerkKQinfo", [](std::unique_ptr<TFrmClerkKQinfo> rules, TFrmClerkKQinfo* r, QWidget* parent) {
        return new PhotoListWindow(std::move(rules), parent,
                                   PictureBox{&r->CdsMaster, QStringLiteral("Image"), &r->ComClerkInfo, 240, 180});
    });
    registerClass<TFrmComClerkKQ>("TFrmComClerkKQ", [](std::unique_ptr<TFrmComClerkKQ> rules, TFrmComClerkKQ* r, QWidget* parent) {
        return new KQDetailWindow(std::move(rules), parent, r->CdsDetail);
    });
    registerClass<TFrmComClerkKQTJ>("TFrmComClerkKQTJ", [](std::unique_ptr<TFrmComClerkKQTJ> rules, TFrmComClerkKQTJ*, QWidget* parent) {
        return new framework::AncestorWindow(std::move(rules), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmClerkKQGZ"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmClerkKQGZ>(), parent);
    });
    // labour wages: the sheet and the detail report
    core::RegisterWindowClass(QStringLiteral("TFrmlwgz"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmlwgz>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmRepgzb"), [](QWidget* parent) -> QWidget* {
        auto rules = std::make_unique<TFrmRepgzb>();
        TFrmRepgzb* r = rules.get();
        auto* w = new framework::SheetFormWindow(std::move(rules), parent);
        OnSheetDoubleClick(w, [r] { r->CellExMouseDClick(r->Sheet().CellEx().currentRow()); });
        return w;
    });
    core::RegisterWindowClass(QStringLiteral("TFrmComClerkExt"), [](QWidget* parent) -> QWidget* {
        auto* w = new framework::SheetFormWindow(std::make_unique<TFrmComClerkExt>(), parent);
        // "导入" stands in the sheet's tool bar as well as in the query panel
        if (QToolBar* bar = w->SheetPart() ? w->SheetPart()->ToolBarCell() : nullptr) {
            const framework::ControlState& tool = w->Form().Controls[QStringLiteral("ToolBtnImport")];
            // beside "保存", where a narrow window still shows it
            auto* a = new QAction(tool.caption, bar);
            a->setObjectName(tool.name);
            bar->insertAction(w->SheetPart()->Action(QStringLiteral("预览")), a);
            QObject::connect(a, &QAction::triggered, w, [w] { w->Click(QStringLiteral("ToolBtnImport")); });
        }
        return w;
    });
    core::RegisterWindowClass(QStringLiteral("TFrmSelProj"), [](QWidget* parent) -> QWidget* { return new SelProjWindow(parent); });
    registerClass<TFrmFlowSet>("TFrmFlowSet", [](std::unique_ptr<TFrmFlowSet> rules, TFrmFlowSet*, QWidget* parent) {
        return new FlowSetWindow(std::move(rules), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmWebBS"), [](QWidget* parent) -> QWidget* { return new WebBSWindow(parent); });
    registerClass<TFrmFileList>("TFrmFileList", [](std::unique_ptr<TFrmFileList> rules, TFrmFileList* r, QWidget* parent) {
        r->ShowWebPage = [parent](const QString& caption, const QString& address) {
            WebBSWindow web(parent);
            web.setWindowTitle(caption);
            web.Navigate(QUrl(address));
            web.exec();
        };
        return withoutFooterBox(new framework::SheetFormWindow(std::move(rules), parent));
    });
    registerClass<TFrmFileCtl>("TFrmFileCtl", [](std::unique_ptr<TFrmFileCtl> rules, TFrmFileCtl*, QWidget* parent) {
        return new framework::SheetFormWindow(std::move(rules), parent);
    });
    registerClass<TFrmadvFileCtl>("TFrmadvFileCtl", [](std::unique_ptr<TFrmadvFileCtl> rules, TFrmadvFileCtl* r, QWidget* parent) {
        auto* w = new framework::SheetFormWindow(std::move(rules), parent);
        // the document folders by name and code
        auto* tree = new QTreeView(w);
        tree->setObjectName(QStringLiteral("TreeFolders"));
        tree->setMaximumHeight(180);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* model = new dataset::DataSetTreeModel(&r->Folders, QStringLiteral("MaterialID"), QStringLiteral("ParentID"), tree);
        tree->setModel(model);
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // the folders by name and code, the current one chosen, whenever they are read again
        auto refit = [tree, model, r] {
            framework::ShowTreeColumns(
                tree, model, {{QStringLiteral("SName"), QStringLiteral("名称")}, {QStringLiteral("MaterialID"), QStringLiteral("编号")}});
            tree->expandAll();
            if (r->Folders.active() && r->Folders.currentRow() >= 0) tree->setCurrentIndex(model->indexOfRow(r->Folders.currentRow()));
        };
        refit();
        QObject::connect(model, &QAbstractItemModel::modelReset, tree, refit);
        QObject::connect(tree, &QTreeView::clicked, w, [w, r, model](const QModelIndex& at) {
            const int row = model->rowOfIndex(at);
            if (row < 0) return;
            w->Run([r, row] {
                r->Folders.setRecNo(row + 1);
                r->FolderClick(r->Folders.fieldByName(QStringLiteral("MaterialID")).asString());
            });
        });
        if (auto* box = qobject_cast<QBoxLayout*>(w->layout())) box->insertWidget(1, tree);
        return w;
    });
    registerClass<TFrmSGLog>("TFrmSGLog", [](std::unique_ptr<TFrmSGLog> rules, TFrmSGLog*, QWidget* parent) {
        auto* w = new framework::SheetFormWindow(std::move(rules), parent);
        framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGrid1"))),
                                       TFrmSGLog::ListColumns());
        return w;
    });
    // users, numbering, password change and connections
    registerClass<TfrmSysUserRole>("TfrmSysUserRole", [](std::unique_ptr<TfrmSysUserRole> rules, TfrmSysUserRole* r, QWidget* parent) {
        CheckPages pages;
        pages.captions = {QStringLiteral("用户组设置"), QStringLiteral("项目权限")};
        pages.titles = [](int page) { return TfrmSysUserRole::TreeTitles(page); };
        pages.active = [r] { return r->ActivePage; };
        pages.nodes = [r](int page) -> const std::vector<CheckNode>& { return page == 0 ? r->GroupTree : r->ProjectTree; };
        pages.click = [r](int page, int top, int child) {
            page == 0 ? r->dxTreeListRoleClick(top, child) : r->dxTreeListProjClick(top, child);
        };
        pages.changing = [r] { return r->PageControl2Changing(); };
        pages.change = [r](int page) { r->PageControl2Change(page); };
        auto* w = new CheckPagesWindow(std::move(rules), r->CdsMaster, std::move(pages), parent);
        r->ShowGroupWindow = [] { ShowAdminModalKept(QStringLiteral("TFrmSysEmpwr"), {}); };
        r->RunAction = [](const QString& action) {
            if (core::TDMC_Operation* op = core::DMC_Operation()) op->execute(action);
        };
        r->PickCompany = [] { return pickedText("TFrmSysComName", {"ComID"}); };
        r->PickClerk = []() -> std::optional<std::pair<QString, QString>> {
            const auto picked = pickedTexts("TfrmComClerk", {"ClerkID", "ClerkName"});
            if (!picked) return std::nullopt;
            return std::pair{picked->value(0), picked->value(1)};
        };
        r->ShowConnectionList = [w, r] {
            ConntListDialog d(w);
            d.Rules().WriteToUser = [r](const MachineCode& codes) { return r->WriteMachine(codes.machine, codes.board); };
            d.exec();
        };
        return w;
    });
    registerClass<TFrmSysEmpwr>("TFrmSysEmpwr", [](std::unique_ptr<TFrmSysEmpwr> rules, TFrmSysEmpwr* r, QWidget* parent) {
        r->UserWindowCompany = userWindowCompany;
        r->ShowGroupEditor = [] { ShowAdminModal(QStringLiteral("TFrmSysRole"), {}); };
        auto* w = new SideTreeWindow(
            std::move(rules), parent,
            DataTree{&r->SysObject,
                     QStringLiteral("objectid"),
                     QStringLiteral("parentid"),
                     {QStringLiteral("objectname"), QStringLiteral("ObjectID")},
                     [r] { r->FocusedObject = r->SysObject.fieldByName(QStringLiteral("objectid")).asString().trimmed(); }});
        // the groups by name, then number
        framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGRole"))),
                                       {QStringLiteral("rolename"), QStringLiteral("roleID")});
        return w;
    });
    registerClass<TFrmSysRole>("TFrmSysRole", [](std::unique_ptr<TFrmSysRole> rules, TFrmSysRole* r, QWidget* parent) {
        r->OpenerCompany = []() -> std::optional<QString> {
            if (TFrmSysEmpwr* g = openRules<TFrmSysEmpwr>("TFrmSysEmpwr")) {
                if (g->SysRole.active() && !g->SysRole.isEmpty()) return g->SysRole.fieldByName(QStringLiteral("comID")).asString();
                return g->Company;
            }
            if (const auto u = userWindowCompany()) return u->first;
            return std::nullopt;
        };
        r->OpenerRole = []() -> QString {
            TFrmSysEmpwr* g = openRules<TFrmSysEmpwr>("TFrmSysEmpwr");
            return g && g->SysRole.active() && !g->SysRole.isEmpty() ? g->SysRole.fieldByName(QStringLiteral("roleID")).asString()
                                                                     : QString();
        };
        r->RefreshGroups = [] {
            if (TFrmSysEmpwr* g = openRules<TFrmSysEmpwr>("TFrmSysEmpwr")) g->N2Click();
        };
        return new framework::AncestorWindow(std::move(rules), parent);
    });
    registerClass<TFrmSysEmpwrEx>("TFrmSysEmpwrEx", [](std::unique_ptr<TFrmSysEmpwrEx> rules, TFrmSysEmpwrEx* r, QWidget* parent) {
        r->UserWindowCompany = []() -> std::optional<QString> {
            if (const auto u = userWindowCompany()) return u->first;
            return std::nullopt;
        };
        CheckPages pages;
        pages.captions << QStringLiteral("项目权限");
        for (const RightsArea& a : RightsAreas()) pages.captions << QString::fromUtf8(a.caption);
        pages.titles = [](int page) { return TFrmSysEmpwrEx::TreeTitles(page); };
        pages.active = [r] { return r->ActivePage; };
        pages.nodes = [r](int page) -> const std::vector<CheckNode>& { return page == 0 ? r->ProjectTree : r->RightsTree; };
        pages.click = [r](int page, int top, int child) {
            page == 0 ? r->dxTreeListProjClick(top, child) : r->dxTreeList1Click(top, child);
        };
        pages.changing = [r] { return r->PageControl2Changing(); };
        pages.change = [r](int page) { r->PageControl2Change(page); };
        pages.visible = [r](int page) { return page != 0 || r->ProjectPageVisible; };
        return new CheckPagesWindow(std::move(rules), r->CdsMaster, std::move(pages), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmQXCX"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmQXCX>(), parent);
    });
    registerClass<TfrmSysObject>("TfrmSysObject", [](std::unique_ptr<TfrmSysObject> rules, TfrmSysObject* r, QWidget* parent) {
        r->ShowFlowSet = [](const QString& flowId, const QString& flowName) { ShowFlowSet(flowId, flowName); };
        return new SideTreeWindow(
            std::move(rules), parent,
            DataTree{&r->CdsMaster,
                     QStringLiteral("objectid"),
                     QStringLiteral("parentid"),
                     {QStringLiteral("objectname"), QStringLiteral("objectid"), QStringLiteral("parentid"), QStringLiteral("sysflag"),
                      QStringLiteral("IsBill"), QStringLiteral("MulAudi"), QStringLiteral("IsClose"), QStringLiteral("ActName")},
                     {}});
    });
    registerClass<TFrmSysSerial>("TFrmSysSerial", [](std::unique_ptr<TFrmSysSerial> rules, TFrmSysSerial*, QWidget* parent) {
        return new framework::AncestorWindow(std::move(rules), parent);
    });
    registerClass<TFrmSysBaseInfo>("TFrmSysBaseInfo", [](std::unique_ptr<TFrmSysBaseInfo> rules, TFrmSysBaseInfo* r, QWidget* parent) {
        return new SideTreeWindow(std::move(rules), parent,
                                  DataTree{&r->SysBaseInfo, QStringLiteral("sType"), QString(), {QStringLiteral("sType")}, {}});
    });
    core::RegisterWindowClass(QStringLiteral("TFrmChangePwd"), [](QWidget* parent) -> QWidget* { return new ChangePwdDialog(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmConntList"), [](QWidget* parent) -> QWidget* { return new ConntListDialog(parent); });
    registerClass<TFrmFlowList>("TFrmFlowList", [](std::unique_ptr<TFrmFlowList> rules, TFrmFlowList* r, QWidget* parent) {
        r->ShowFlowSet = [](const QString& flowId, const QString& flowName) { ShowFlowSet(flowId, flowName); };
        return withoutFooterBox(new framework::SheetFormWindow(std::move(rules), parent));
    });
}

}  // namespace veltrane::admin
