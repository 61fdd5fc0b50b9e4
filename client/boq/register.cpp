/*
 * Makes the module's windows and menu actions known to the program. RegisterBoqModule registers
 * the action rows and the window factories once per run; BoqWindowsWithHooks takes the same hooked
 * factories from hookedWindows but feeds them the caller's hooks and puts them in place of the
 * registered ones while its handle lives. Hooks are asked for when a window is created, and
 * programHooks then fills the empty ones with the program's own pick windows. The library browsers
 * used for picking sit in global form references, shared by the valuation windows and deleted when
 * such a window is destroyed.
 */
#include "veltrane/boq/register.h"

#include "veltrane/boq/libraries.h"
#include "veltrane/boq/monthly.h"
#include "veltrane/boq/qsjj.h"
#include "veltrane/boq/subproj.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/boq/variation.h"
#include "veltrane/core/mainwindow/actionrows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/client/window_factory.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace veltrane::boq {

namespace {

using framework::AncestorEnvironment;

// The BOQ library browser as the valuation window's pick source: kept in its global reference
// while the valuation window lives.
std::optional<std::vector<QStringList>> pickFromBillLibrary() {
    // FormRef gives a reference to the global pointer, so the assignment below keeps the browser
    // for later picks. A QPointer turns null when its widget is destroyed, which makes the next
    // pick create a new one.
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmGCLQD"));
    if (!ref) ref = core::CreateWindowOfClass(QStringLiteral("TFrmGCLQD"));
    auto* browser = qobject_cast<TFrmGCLQD*>(ref.data());
    if (!browser) return std::nullopt;
    // The browser is reused, so the result of the previous pick is wiped before it is shown again.
    browser->Model().ModalResult = 0;
    // A closed or cancelled browser gives nullopt, which callers can tell from a pick with no
    // rows.
    if (core::ExecModal(browser) != 1) return std::nullopt;
    return browser->Model().PickedRows();
}

// The quota library browser for the budget tree's "增加定额": the current quota and its materials.
std::optional<std::pair<QStringList, std::vector<QStringList>>> pickFromQuotaLibrary() {
    // Works like pickFromBillLibrary, with a reference of its own, so both browsers can be kept at
    // the same time.
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmQDDE"));
    if (!ref) ref = core::CreateWindowOfClass(QStringLiteral("TFrmQDDE"));
    auto* browser = qobject_cast<TFrmQDDE*>(ref.data());
    if (!browser) return std::nullopt;
    browser->Model().ModalResult = 0;
    if (core::ExecModal(browser) != 1) return std::nullopt;
    std::vector<QStringList> materials;
    dataset::ClientDataSet& m = browser->Model().QryCLYL;
    // When the material query is not open, the quota is still returned, with an empty material
    // list.
    if (m.active())
        for (int r = 0; r < m.rowsShown(); ++r) {
            QStringList row;
            // The receiver reads the values by position, so this order is part of the contract. A
            // missing field adds an empty text instead of being skipped; without that, a missing
            // clxh would move cldw from place 3 to place 2.
            for (const char* f : {"clbh", "clmc", "clxh", "cldw", "clyl", "cldj"}) {
                dataset::Field* field = m.findField(QString::fromLatin1(f));
                row << (field ? m.textAt(r, field->index()) : QString());
            }
            materials.push_back(row);
        }
    return std::make_pair(browser->Model().PickedQuota(), materials);
}

// The program's picks of a valuation window made over `env`: the cost account through the pick
// windows of its environment, the catalogue's materials through its context's pick windows.
ValuationHooks programHooks(ValuationHooks h, const AncestorEnvironment& env) {
    // Each hook is filled only when it is empty, so whatever the caller supplied wins over the
    // program's pick.
    if (!h.pickBillItems) h.pickBillItems = pickFromBillLibrary;
    if (!h.pickQuota) h.pickQuota = pickFromQuotaLibrary;
    if (!h.pickCostAccount)
        h.pickCostAccount = [pick = env.pick]() -> std::optional<QString> {
            if (!pick) return std::nullopt;
            // Asks for the single column CostID, so the account is value 0 of the answer. No pick
            // function and a cancelled pick both give nullopt.
            const auto v = pick(QStringLiteral("TfrmFinanceLogic"), {QStringLiteral("CostID")});
            if (!v) return std::nullopt;
            return v->value(0);
        };
    // The context is copied, and its pick windows are asked for at each pick, not when the hook is
    // made.
    if (!h.pickMaterials) h.pickMaterials = [context = env.context] { return PickCatalogueMaterials(context.PickWindows()); };
    return h;
}

// The browsers kept for a valuation window's picks go with it.
QWidget* freeingBrowsers(QWidget* w) {
    // The lambda holds no pointer to the window, which is already being destroyed when the signal
    // arrives. Deleting a null reference does nothing, so browsers that were never opened need no
    // test. If a second valuation window is still open, its next library pick finds the reference
    // null and creates the browser again.
    QObject::connect(w, &QObject::destroyed, [] {
        for (const char* name : {"TFrmGCLQD", "TFrmQDDE", "TFrmDRSJ"}) {
            QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(name));
            delete ref.data();
            ref = nullptr;
        }
    });
    return w;
}

// The windows whose rules take hooks, each made with what `hooks` gives at that moment (a kind left
// empty, or no `hooks`, keeps the client core's).
std::vector<std::pair<QString, framework::WindowFactory>> hookedWindows(std::function<BoqWindowHooks()> hooks) {
    // Calls the supplier anew for each window, so hooks changed between two openings reach the
    // second one. A null supplier gives an empty set.
    auto given = [hooks] { return hooks ? hooks() : BoqWindowHooks(); };
    // Two layers: the given hooks or the core defaults come first, then programHooks fills the
    // gaps for this env.
    auto valuation = [given](const AncestorEnvironment& env) {
        return programHooks(given().valuation.value_or(ValuationHooks::coreDefaults()), env);
    };
    auto items = [given] { return given().items.value_or(SubProjHooks()); };
    std::vector<std::pair<QString, framework::WindowFactory>> windows;
    windows.emplace_back(QStringLiteral("TFrmDRHYQDJJ"), [valuation](const AncestorEnvironment& env, QWidget* p) -> QWidget* {
        return freeingBrowsers(new TFrmDRHYQDJJ(env, p, valuation(env)));
    });
    windows.emplace_back(QStringLiteral("TFrmDRHYQDJJMonthEx"), [valuation](const AncestorEnvironment& env, QWidget* p) -> QWidget* {
        return freeingBrowsers(new TFrmDRHYQDJJMonthEx(env, p, valuation(env)));
    });
    windows.emplace_back(QStringLiteral("TFrmSubProjQD"),
                         [items](const AncestorEnvironment& env, QWidget* p) -> QWidget* { return new TFrmSubProjQD(env, p, items()); });
    windows.emplace_back(QStringLiteral("TFrmSubProjQYDE"),
                         [items](const AncestorEnvironment& env, QWidget* p) -> QWidget* { return new TFrmSubProjQYDE(env, p, items()); });
    windows.emplace_back(QStringLiteral("TFrmProjBGQZQYDE"), [given, valuation](const AncestorEnvironment& env, QWidget* p) -> QWidget* {
        auto model = std::make_unique<VariationPricingModel>(env);
        // Without variation hooks the model keeps those it was constructed with.
        if (auto h = given().variation) model->Hooks = std::move(*h);
        const ValuationHooks v = valuation(env);
        // The variation hooks go first; a missing bill or quota pick is borrowed from the
        // valuation set, so both kinds of window pick from the same libraries.
        if (!model->Hooks.pickBillItems) model->Hooks.pickBillItems = v.pickBillItems;
        if (!model->Hooks.pickQuota) model->Hooks.pickQuota = v.pickQuota;
        // The borrowed picks may open the library browsers, so this window has to release them
        // too.
        return freeingBrowsers(new TFrmProjBGQZQYDE(std::move(model), p));
    });
    windows.emplace_back(QStringLiteral("TFrmProjBGQZ"), [given](const AncestorEnvironment& env, QWidget* p) -> QWidget* {
        auto model = std::make_unique<VariationSheetModel>(env);
        if (auto h = given().variation) model->Hooks = std::move(*h);
        // No window class of its own is needed here: the general sheet window shows the model, and
        // no library browser is tied to it.
        return new framework::SheetFormWindow(std::move(model), p);
    });
    windows.emplace_back(QStringLiteral("TFrmProjBGQZCL"), [given](const AncestorEnvironment& env, QWidget* p) -> QWidget* {
        auto model = std::make_unique<MaterialVariationModel>(env);
        if (auto h = given().variation) model->Hooks = std::move(*h);
        return new TFrmProjBGQZCL(std::move(model), p);
    });
    return windows;
}

}  // namespace

void RegisterBoqModule() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    registered = true;
    // The actions go in together with the windows because their rows name these window classes as
    // text.
    RegisterBoqActions();
    // A null supplier makes these factories use the default hooks.
    for (auto& [name, factory] : hookedWindows(nullptr)) framework::RegisterWindowClass(name, std::move(factory));
    framework::RegisterWindowClass("TFrmDRQSJJ", framework::NewEnvDialog<TFrmDRQSJJ>);
    framework::RegisterWindowClass("TFrmQDDE", framework::NewEnvDialog<TFrmQDDE>);
    framework::RegisterWindowClass("TFrmGCLQD", framework::NewEnvDialog<TFrmGCLQD>);
    framework::RegisterDataModuleClass(QStringLiteral("TDM_QDDE"),
                                       [](const framework::ModuleContext& context) -> QObject* { return new TDM_QDDE(context); });
}

// The factories hold env by reference, so the caller must keep it alive for as long as the
// returned handle and the replacements in it are in use.
std::shared_ptr<void> BoqWindowsWithHooks(const AncestorEnvironment& env, std::function<BoqWindowHooks()> hooks) {
    // The regular registration comes first, so that it cannot arrive later and override the
    // replacements.
    RegisterBoqModule();
    auto replaced = std::make_shared<std::vector<std::unique_ptr<core::ReplacedFormClass>>>();
    for (auto& [name, factory] : hookedWindows(std::move(hooks)))
        replaced->push_back(std::make_unique<core::ReplacedFormClass>(
            name, [&env, make = std::move(factory)](QWidget* parent) { return make(env, parent); }));
    // The caller sees an untyped handle, but shared ownership still destroys the list correctly:
    // when the last copy goes, the ReplacedFormClass objects go with it.
    return replaced;
}

// The module's rows of the action list, once: the windows they open are the module's.
void RegisterBoqActions() {
    // Has its own flag besides the one in RegisterBoqModule, because this function can also be
    // called directly.
    static bool registered = false;
    if (registered) return;
    registered = true;
    using namespace core::actionrows;
    using core::BranchWhen;
    // Several rows open the same window class and differ in the run values they pass, so a change
    // to one of these windows has to be checked against each row that names it. Where a row has an
    // InstallMode and a NotInstallMode branch, the mode decides which is taken; the material
    // variation row even opens different windows. The emptyHandler and noHandler rows name no
    // window.
    core::RegisterActions(Rows({
        A("AcSubProjQD", "Base", "分部分项清单").branch(B().run({TT("99")}).modal("TFrmSubProjQD")),
        A("ActQYDE", "Base", "分部分项清单").branch(B().run({TT("99")}).modal("TFrmSubProjQYDE")),
        A("Actdrhyqdjj", "Base", "中标预算清单").branch(B().run({TT("0")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("Actdrhyts", "Base", "图算预算清单").branch(B().run({TT("1")}).modal("TFrmDRHYQDJJ")),
        A("ActDRQYDE", "Base", "成本预算清单").branch(B().run({TT("2")}).modal("TFrmDRHYQDJJ")),
        A("Actidrqdj", "SGSF", "对外预算清单").branch(B().run({TT("5")}).session({CK("")}).modal("TFrmDRHYQDJJMonthEx")),
        A("Actdrqdnb", "SGSF", "月度计划").branch(B().run({TT("6")}).session({CK("")}).modal("TFrmDRHYQDJJMonthEx")),
        A("ActQDDE", "Qdde", "标准定额库").branch(B().modal("TFrmQDDE")),
        A("ActiDEMaterialInfo", "Qdde", "定额材料表").emptyHandler(),
        A("ActiQDDEFL", "Qdde", "定额费用费率").emptyHandler(),
        A("ActDEPSF", "Qdde", "定额派生费").emptyHandler(),
        A("ActGclqd", "Qdde", "工程量清单").branch(B().modal("TFrmGCLQD")),
        A("ActBGQZ", "BGQZ", "工程变更签证").noHandler(),
        A("ActQDTS", "BGQZ", "分部分项清单").emptyHandler(),
        A("ActBGQZeX", "BGQZ", "工程变更签证").emptyHandler(),
        A("ActNBBGQZ", "BGQZ", "变更工程量")
            .branch(
                B().when(BranchWhen::InstallMode).run({CF("BG变更签证单.cll"), TT("2"), MT("BG002"), DT("BG0021")}).modal("TFrmProjBGQZ"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .run({CF("BG变更签证单.cll"), TT("1"), MT("BG002"), DT("BG0021")})
                        .modal("TFrmProjBGQZ")),
        A("ActiBGQZQY", "BGQZ", "增加变更项目").branch(B().run({TT("3")}).modal("TFrmProjBGQZQYDE")),
        A("ActBGCL", "BGQZ", "材料变更")
            .branch(B().when(BranchWhen::InstallMode).session({TC("2")}).modal("TFrmProjBGQZCL"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .session({TC("2")})
                        .run({CF("BG变更签证单tjcl.cll"), TT("13"), MT("BG002"), DT("BG0021")})
                        .modal("TFrmProjBGQZ")),
        A("actZBBGQZ", "BGQZ", "增加变更项").branch(B().run({TT("10")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actTSBGQZ", "BGQZ", "变更签证清单").branch(B().run({TT("11")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actCBBGQA", "BGQZ", "变更签证清单").branch(B().run({TT("12")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actBGZBGCL", "BGQZ", "变更工程量")
            .branch(B().run({CF("BG变更签证单ZB.cll"), TT("1"), MT("BG001"), DT("BG0011")}).modal("TFrmProjBGQZ")),
        A("actTSBGQQZZJX", "BGQZ", "增加变更项").branch(B().run({TT("11")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actZBBG_DERGF", "BGQZ", "变更人工费")
            .branch(B().run({CF("BG变更签证单derg.cll"), TT("12"), MT("BG001"), DT("BG0012")}).modal("TFrmProjBGQZ")),
        A("actZBBG_cl", "BGQZ", "变更材料")
            .branch(B().run({CF("BG变更签证单tjcl.cll"), TT("13"), MT("BG002"), DT("BG0021")}).session({TC("2")}).modal("TFrmProjBGQZ")),
        A("actZBBG_QT", "BGQZ", "其他变更")
            .branch(B().run({CF("BG变更签证单QT.cll"), TT("15"), MT("BG002"), DT("BG0021")}).modal("TFrmProjBGQZ")),
        A("actbggcl", "BGQZ", "变更工程量")
            .branch(B().run({CF("BG变更签证单.cll"), TT("1"), MT("BG002"), DT("BG0021")}).modal("TFrmProjBGQZ")),
    }));
}

}  // namespace veltrane::boq
