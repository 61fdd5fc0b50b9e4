// The window classes of the administration module.

#include "veltrane/admin/register.h"

#include "attachments/webbs.h"
#include "attendance/clerkkqgz.h"
#include "attendance/kqdetail_window.h"
#include "attendance/kqstats.h"
#include "companies/syscomname.h"
#include "dictionary/sysbaseinfo.h"
#include "diary/sglog.h"
#include "flows/flowset_window.h"
#include "groups/sysempwr.h"
#include "numbering/sysserial.h"
#include "params/sysparams.h"
#include "projects/projunitinfo.h"
#include "registers/filectl.h"
#include "reminder/selproj_window.h"
#include "rights/qxcx.h"
#include "rights/sysempwrex.h"
#include "staff/clerk.h"
#include "staffdocs/clerkdocs.h"
#include "staffsheet/clerkext.h"
#include "sysobjects/sysobject.h"
#include "teams/teams.h"
#include "users/user_dialogs.h"
#include "wages/lwgz.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/picks/cgcomname.h"

namespace veltrane::admin {

namespace {

template <typename Window, typename Rules>
QWidget* newWindow(QWidget* parent) {
    return new Window(std::make_unique<Rules>(), parent);
}

template <typename Dialog>
QWidget* newDialog(QWidget* parent) {
    return new Dialog(parent);
}

void add(const char* name, core::WindowFactory make) { core::RegisterWindowClass(QString::fromLatin1(name), std::move(make)); }

}  // namespace

void RegisterAdminWindows() {
    add("TfrmProjGroupName", NewProjGroupWindow);
    add("TfrmComGroupName", newWindow<framework::AncestorWindow, TfrmComGroupName>);
    add("TFrmProjUnitInfo", NewProjUnitInfoWindow);
    add("TFrmSysParams", NewSysParamsWindow);
    add("TFrmSysComName", NewSysComNameWindow);
    // the counterparty directory is the framework's pick window, which every module opens
    framework::TfrmCGComName::Register();
    // the staff register in its three variants, and the documents about its persons
    for (ClerkKind kind : {ClerkKind::Company, ClerkKind::Project, ClerkKind::Group})
        add(ClerkVariantOf(kind).className, [kind](QWidget* parent) { return NewClerkWindow(kind, parent); });
    for (DocKind kind : {DocKind::Certificates, DocKind::Briefings, DocKind::Violations})
        add(DocVariantOf(kind).className, [kind](QWidget* parent) { return NewClerkDocsWindow(kind, parent); });
    // attendance: the daily punches, the punch list and the statistics
    add("TFrmClerkKQinfo", NewClerkKQinfoWindow);
    add("TFrmComClerkKQ", NewComClerkKQWindow);
    add("TFrmComClerkKQTJ", newWindow<framework::AncestorWindow, TFrmComClerkKQTJ>);
    add("TFrmClerkKQGZ", newWindow<framework::SheetFormWindow, TFrmClerkKQGZ>);
    // labour wages: the sheet and the detail report
    add("TFrmlwgz", newWindow<framework::SheetFormWindow, TFrmlwgz>);
    add("TFrmRepgzb", NewRepgzbWindow);
    add("TFrmComClerkExt", NewClerkExtWindow);
    add("TFrmSelProj", newDialog<SelProjWindow>);
    add("TFrmFlowSet", newWindow<FlowSetWindow, TFrmFlowSet>);
    add("TFrmWebBS", newDialog<WebBSWindow>);
    add("TFrmFileList", NewFileListWindow);
    add("TFrmFileCtl", NewFileCtlWindow);
    add("TFrmadvFileCtl", NewAdvFileCtlWindow);
    add("TFrmSGLog", NewSGLogWindow);
    // users, groups, rights, numbering, password change and connections
    add("TfrmSysUserRole", NewSysUserRoleWindow);
    add("TFrmSysEmpwr", NewSysEmpwrWindow);
    add("TFrmSysRole", NewSysRoleWindow);
    add("TFrmSysEmpwrEx", NewSysEmpwrExWindow);
    add("TFrmQXCX", newWindow<framework::SheetFormWindow, TFrmQXCX>);
    add("TfrmSysObject", NewSysObjectWindow);
    add("TFrmSysSerial", newWindow<framework::AncestorWindow, TFrmSysSerial>);
    add("TFrmSysBaseInfo", NewSysBaseInfoWindow);
    add("TFrmChangePwd", newDialog<ChangePwdDialog>);
    add("TFrmConntList", newDialog<ConntListDialog>);
    add("TFrmFlowList", NewFlowListWindow);
}

}  // namespace veltrane::admin
