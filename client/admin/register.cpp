// The window classes of the administration module.

#include "veltrane/admin/register.h"

#include "companies/syscomname.h"
#include "counterparties/cgcomname.h"
#include "params/sysparams.h"
#include "projects/projunitinfo.h"
#include "teams/teams.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include <QCheckBox>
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

}  // namespace

void RegisterAdminWindows() {
    registerClass<TfrmProjGroupName>("TfrmProjGroupName", [](std::unique_ptr<TfrmProjGroupName> rules, TfrmProjGroupName* r, QWidget* parent) {
        return new SideTreeWindow(std::move(rules), parent,
                                  DataTree{&r->CdsMaster, QStringLiteral("ProjGroupID"), QStringLiteral("ParentID"), {QStringLiteral("ProjGroupName")}, {}});
    });
    registerClass<TfrmComGroupName>("TfrmComGroupName", [](std::unique_ptr<TfrmComGroupName> rules, TfrmComGroupName*, QWidget* parent) {
        return new framework::AncestorWindow(std::move(rules), parent);
    });
    registerClass<TFrmProjUnitInfo>("TFrmProjUnitInfo", [](std::unique_ptr<TFrmProjUnitInfo> rules, TFrmProjUnitInfo* r, QWidget* parent) {
        auto* w = new SideTreeWindow(std::move(rules), parent,
                                     DataTree{&r->CDSTree, QStringLiteral("sID"), QStringLiteral("ParentID"),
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
        return new SideTreeWindow(std::move(rules), parent,
                                  DataTree{&r->CdsMaster, QStringLiteral("ComID"), QStringLiteral("ParentID"), {QStringLiteral("ComName")}, {}});
    });
    registerClass<TfrmCGComName>("TfrmCGComName", [](std::unique_ptr<TfrmCGComName> rules, TfrmCGComName* r, QWidget* parent) {
        return new SideTreeWindow(std::move(rules), parent, TextTree{TfrmCGComName::TreeNodes(), [r](const QString& node) { r->TreeView1Click(node); }});
    });
}

}  // namespace veltrane::admin
