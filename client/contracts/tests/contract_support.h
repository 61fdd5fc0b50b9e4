#pragma once
// Helpers of the contract tests: the framework's ancestor fixture (the demo database in process,
// the ancestors' environment, a clean session) with the contract templates in FormList, the
// contract services over the same database, the run descriptor of an action, and typing into cells.

#include "ancestor_support.h"
#include "binder_support.h"
#include "contract_forms.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/procedures.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include <QApplication>
#include <functional>
#include "close_shown.h"

namespace veltrane::contracts::test {

using framework::test::AncestorFixture;

struct ContractFixture : AncestorFixture {
    // what the windows sent through their server
    std::vector<std::vector<framework::SaveItem>>& saves = calls.saves;  // every SaveDataToProvider call
    std::vector<std::vector<framework::ProviderSql>>& reads = calls.reads;
    QStringList& lookups = calls.lookups;
    QStringList& execs2 = calls.execs;
    QStringList& loads = calls.sqlReads;
    QStringList clipboard;

    ContractFixture() {
        for (const forms::FormSpec& spec : forms::ContractFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
        session.Record().UserProjLevel = 99;
    }

    // The run descriptor an action fills before it opens a window.
    static void run(const QString& caption, const QString& file, const QString& type, const QString& val3,
                    const QString& master = QString(), const QString& detail = QString()) {
        core::ResetRunVars();
        services::TRunVarStruct& rv = core::RunVars();
        rv.CaptionName = os::toGbk(caption);
        rv.CellFileName = os::toGbk(file);
        rv.TheType = os::toGbk(type);
        rv.Val3 = os::toGbk(val3);
        rv.MasterTableName = os::toGbk(master);
        rv.DetailTableName = os::toGbk(detail);
    }
    static void runSubcontract() {
        run(QStringLiteral("工程分包合同"), QStringLiteral("HT分包合同表.cll"), QStringLiteral("工程分包合同"), QStringLiteral("GCFB"));
    }
    static void runFundPlan() {
        run(QStringLiteral("资金计划"), QStringLiteral("A02资金计划.cll"), QStringLiteral("资金计划"), QStringLiteral("zjjh"),
            QStringLiteral("jh001"), QStringLiteral("jh0011"));
    }
    static void runMaintenance() {
        run(QStringLiteral("电梯维保合同"), QStringLiteral("HT电梯维保合同表.cll"), QStringLiteral("电梯维保合同"), QStringLiteral("DTWB"));
    }
    int count(const QString& sql) { return server.count(sql); }
    QString text(const QString& sql) { return server.value(sql).toString(); }
    int savedItems() const {
        int n = 0;
        for (const auto& s : saves) n += static_cast<int>(s.size());
        return n;
    }
};

// Typing into the sheet as the widget does.
struct SheetCells {
    framework::TFrmAncestorExCell& form;
    framework::SheetBinder& b() { return form.Sheet(); }
    int row(int n) { return b().FieldRow + n; }
    int col(const char* name) { return b().NameColumn(QString::fromLatin1(name)); }
    QString state(int n) { return b().RowState(row(n)); }
    QString cell(const char* name) { return b().GetNamedCellText(QString::fromLatin1(name)); }
    QString line(const char* name, int n) { return b().GetColumnCellText(QString::fromLatin1(name), row(n)); }
    bool type(const char* name, int n, const QString& text) {
        b().CellEx().moveToCell(col(name), row(n));
        return b().CellEx().commitEdit(col(name), row(n), text);
    }
    // Several cells: M_ names of the header, N_ names of the first line.
    bool typeAll(std::initializer_list<std::pair<const char*, QString>> cells) {
        for (const auto& [name, text] : cells)
            if (!(name[0] == 'N' ? type(name, 1, text) : header(name, text))) return false;
        return true;
    }
    bool header(const char* name, const QString& text) {
        int c = 0, r = 0;
        return b().LocateName(QString::fromLatin1(name), &c, &r) && b().CellEx().commitEdit(c, r, text);
    }
};

// Executes a modal action through the action list; `drive` runs with its window once it shows (not
// with the placeholder), then the window is closed, answering `closeAnswer` to a close question when
// given. The class of the window opened.
inline QString RunModalAction(const QString& action, const std::function<void(QWidget*)>& drive,
                              core::RecordingMessageBoxes* boxes = nullptr, int closeAnswer = 0) {
    QString cls;
    core::SetModalShowHook([&](QWidget* w) {
        cls = w->property("windowClass").toString();
        w->resize(1100, 760);
        QApplication::processEvents();
        if (!qobject_cast<core::TFrmPlaceholder*>(w)) drive(w);
        if (boxes && closeAnswer) boxes->answers = {closeAnswer};
        veltrane::testsupport::CloseShown(w);
        if (boxes) boxes->answers.clear();
    });
    core::DMC_Operation()->execute(action);
    core::SetModalShowHook(nullptr);
    return cls;
}

template <typename F>
QString refusal(AncestorFixture& fx, F&& f) {
    fx.boxes.shown.clear();
    try {
        f();
    } catch (const core::SilentAbort&) {
    }
    for (auto it = fx.boxes.shown.rbegin(); it != fx.boxes.shown.rend(); ++it)
        if (it->buttons == core::BoxButtons::Ok) return it->text;
    return QString();
}

}  // namespace veltrane::contracts::test
