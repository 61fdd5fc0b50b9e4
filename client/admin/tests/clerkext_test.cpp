// The staff sheet on the demo database: the query and its order, an edited row saved, a number
// refused because a deleted record holds it, and the import in resource mode.

#include "admin_support.h"
#include "admin_forms.h"
#include "staffsheet/clerkext.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/sheet/template_file.h"

#include <QAction>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdlib>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

struct SheetFixture : AdminFixture {
    TFrmComClerkExt* w = nullptr;
    SheetFixture() {
        QString error;
        sheet::writeFileAtomically(path(QStringLiteral("FormList/") + kStaffSheetFile), sheet::writeTemplate(forms::StaffSheetForm()),
                                   &error);
        w = &open<TFrmComClerkExt>(QStringLiteral("TFrmComClerkExt"), QStringLiteral("员工报表"), QString());
        w->ImportPauseMs = 0;
    }
    framework::SheetBinder& b() { return w->Sheet(); }
    QString line(const char* name, int n) { return b().GetColumnCellText(QString::fromUtf8(name), b().FieldRow + n); }
    bool type(const char* name, int n, const QString& text) {
        return b().CellEx().commitEdit(b().NameColumn(QString::fromUtf8(name)), b().FieldRow + n, text);
    }
    QStringList numbers() {
        QStringList out;
        b().LocateRecordEnd();
        for (int n = 1; n <= b().LastRecordRow - b().FieldRow; ++n)
            if (const QString id = line("N_ClerkID", n); !id.isEmpty() && !id.startsWith(QLatin1String("YG")))
                out << id;  // not other areas' staff
        return out;
    }
};

}  // namespace

TEST(ComClerkExt, QueryOrderAndCategory) {
    SheetFixture f;
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("edtProjID")), QStringLiteral("01"));
    EXPECT_EQ(f.b().GetNamedCellText(QStringLiteral("M_ProjName")), QStringLiteral("示范建设集团有限公司"));
    // opened from its action (no record type): deleted staff are listed too, by number
    EXPECT_EQ(f.numbers(), (QStringList{QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("R0001"), QStringLiteral("R0002"),
                                        QStringLiteral("R0003")}));
    f.w->Controls.setText(QStringLiteral("RGLB"), QStringLiteral("职工"));
    f.w->Controls.setChecked(QStringLiteral("chkName"), true);
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.numbers(), (QStringList{QStringLiteral("01001"), QStringLiteral("01002")}));  // 张建国, 李会计 by name
    EXPECT_EQ(f.w->QueryOrder(), QStringLiteral(" order by ClerkName"));
    f.w->Controls.setText(QStringLiteral("RGLB"), QString());
    f.w->Controls.setText(QStringLiteral("EdtType"), QStringLiteral("钢筋"));
    f.w->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("' or 1=1 --"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(f.numbers().isEmpty());
    EXPECT_TRUE(f.w->QueryCondition().endsWith(
        QStringLiteral(" and (ClerkID like '%'' or 1=1 --%' or ClerkName like '%'' or 1=1 --%'  ) and DeptName like '钢筋%'")));
    f.w->Controls.setText(QStringLiteral("EdtMaterialName"), QString());
    f.w->Controls.setText(QStringLiteral("EdtType"), QString());
    f.w->Controls.setChecked(QStringLiteral("chkName"), false);
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.numbers().size(), 5);
    ASSERT_EQ(f.line("N_ClerkID", 3), QStringLiteral("R0001"));
    EXPECT_EQ(f.line("N_IsAudi", 3), QStringLiteral("1"));  // R0001 (刘工) is audited
}

TEST(ComClerkExt, EditedRowSavedAndDeletedNumbersRefused) {
    SheetFixture f;
    ASSERT_EQ(f.line("N_ClerkID", 4), QStringLiteral("R0002"));
    EXPECT_FALSE(f.type("N_tel", 3, QStringLiteral("13700000000")));  // R0001 is audited: its row is locked
    ASSERT_TRUE(f.type("N_tel", 4, QStringLiteral("13700000000")));
    f.w->BtnApplyClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(f.server.value(QStringLiteral("select tel from base006 where ClerkID='R0002'")).toString(), QStringLiteral("13700000000"));
    // a number only a deleted record holds is refused here
    ASSERT_TRUE(f.type("N_ClerkID", 4, QStringLiteral("R0003")));
    try {
        f.w->BtnApplyClick();
    } catch (const core::SilentAbort&) {
    }
    EXPECT_EQ(f.lastText(), QStringLiteral("人员编号已经存在，请检查！"));
    EXPECT_EQ(f.server.value(QStringLiteral("select ClerkName from base006 where ClerkID='R0002'")).toString(), QStringLiteral("陈工"));
}

TEST(ComClerkExt, ImportInResourceMode) {
    SheetFixture f;
    framework::ImportWizard wizard;
    dataset::ClientDataSet& rows = wizard.CdsBudgetMaterial();
    const char* const people[][4] = {
        {"周一", "S101", "钢筋班组", "男"}, {"", "S102", "木工班组", "男"}, {"吴'二%", "S103", "财务部", "女"}};
    for (const auto& p : people) {
        rows.append();
        rows.fieldByName(QStringLiteral("ResName")).setAsString(QString::fromUtf8(p[0]));
        rows.fieldByName(QStringLiteral("ResID")).setAsString(QString::fromUtf8(p[1]));
        rows.fieldByName(QStringLiteral("ResType")).setAsString(QString::fromUtf8(p[2]));
        rows.fieldByName(QStringLiteral("ResUnit")).setAsString(QString::fromUtf8(p[3]));
        rows.post();
    }
    f.w->ShowImportWizard = [&](const std::function<void(dataset::ClientDataSet&)>& take) {
        take(rows);
        return true;
    };
    f.click(QStringLiteral("BtnLookDetail"));
    EXPECT_EQ(f.boxes.shown.front().text, QStringLiteral("确定开始导入数据?"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base006 where ClerkID in ('S101','S102','S103')")),
              2);  // no name, no row
    EXPECT_EQ(f.server.value(QStringLiteral("select DeptName from base006 where ClerkName='吴''二%'")).toString(),
              QStringLiteral("财务部"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base006 where ClerkID='S101' and MachID is not null and ComID='01'")), 1);
    EXPECT_TRUE(f.numbers().contains(QStringLiteral("S103")));
    // answered no: nothing
    f.boxes.answers = {core::IDNO};
    f.click(QStringLiteral("BtnLookDetail"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base006 where ClerkID='S101'")), 1);
}

// "导入" of the sheet's tool bar runs the same import as the query panel's button: a mouse click
// on the tool bar's button asks and imports.
TEST(ComClerkExt, TheToolBarImportRunsTheImport) {
    SheetFixture f;
    framework::ImportWizard wizard;
    dataset::ClientDataSet& rows = wizard.CdsBudgetMaterial();
    rows.append();
    rows.fieldByName(QStringLiteral("ResName")).setAsString(QStringLiteral("郑工"));
    rows.fieldByName(QStringLiteral("ResID")).setAsString(QStringLiteral("S201"));
    rows.post();
    int shown = 0;
    f.w->ShowImportWizard = [&](const std::function<void(dataset::ClientDataSet&)>& take) {
        ++shown;
        take(rows);
        return true;
    };
    auto* bar = f.window->findChild<QToolBar*>(QStringLiteral("ToolBarCell"));
    ASSERT_NE(bar, nullptr);
    QAction* tool = bar->findChild<QAction*>(QStringLiteral("ToolBtnImport"));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->text(), QStringLiteral("导入"));
    QWidget* button = bar->widgetForAction(tool);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    f.boxes.shown.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(f.boxes.shown.empty());
    EXPECT_EQ(f.boxes.shown.front().text, QStringLiteral("确定开始导入数据?"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base006 where ClerkID='S201' and ClerkName='郑工'")), 1);
}

// The name and the department typed into the query panel are kept in "Client.ini" after the query
// and are the lists of their boxes in the next window.
TEST(ComClerkExt, QueryHistoryTypedSavedAndShownInTheNextWindow) {
    SheetFixture f;
    QComboBox* who = f.combo(QStringLiteral("EdtMaterialName"));
    QComboBox* dept = f.combo(QStringLiteral("EdtType"));
    ASSERT_NE(who, nullptr);
    ASSERT_NE(dept, nullptr);
    EXPECT_EQ(who->count(), 0);  // nothing kept yet
    EXPECT_EQ(dept->count(), 0);
    AdminFixture::typeInto(who, QStringLiteral("R000"));
    AdminFixture::typeInto(dept, QStringLiteral("钢筋"));
    f.mouseClick(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.numbers(), (QStringList{QStringLiteral("R0001"), QStringLiteral("R0003")}));  // R0003 is deleted: listed too
    EXPECT_EQ(AdminFixture::items(who), QStringList{QStringLiteral("R000")});
    EXPECT_EQ(AdminFixture::items(dept), QStringList{QStringLiteral("钢筋")});
    AdminFixture::typeInto(dept, QString());
    f.mouseClick(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.numbers(), (QStringList{QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")}));
    EXPECT_EQ(AdminFixture::items(who), QStringList{QStringLiteral("R000")});  // kept once
    f.closeWindow();
    // read again from the file
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmComClerkExt"), QStringLiteral("EdtMaterialName"), false),
              QStringList{QStringLiteral("R000")});
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmComClerkExt"), QStringLiteral("EdtType"), false),
              QStringList{QStringLiteral("钢筋")});
    EXPECT_TRUE(core::ClientSettings().comboHistory(QStringLiteral("FrmComClerkExt"), QStringLiteral("RGLB"), false).isEmpty());
    f.w = &f.open<TFrmComClerkExt>(QStringLiteral("TFrmComClerkExt"), QStringLiteral("员工报表"), QString());
    who = f.combo(QStringLiteral("EdtMaterialName"));
    dept = f.combo(QStringLiteral("EdtType"));
    EXPECT_EQ(AdminFixture::items(who), QStringList{QStringLiteral("R000")});
    EXPECT_EQ(AdminFixture::items(dept), QStringList{QStringLiteral("钢筋")});
    EXPECT_EQ(who->currentText(), QString());
    EXPECT_EQ(f.numbers().size(), 5);  // opened with empty boxes: every staff record
    // chosen from the list, the department queries again
    dept->setCurrentIndex(0);
    f.mouseClick(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.numbers(), (QStringList{QStringLiteral("R0001"), QStringLiteral("R0003")}));
}

namespace {

// Rows of the import wizard's result in resource mode: name, number, department.
void addImportRows(dataset::ClientDataSet& rows, const QString& prefix, int n) {
    for (int i = 1; i <= n; ++i) {
        rows.append();
        rows.fieldByName(QStringLiteral("ResName")).setAsString(QStringLiteral("导入%1").arg(i));
        rows.fieldByName(QStringLiteral("ResID")).setAsString(prefix + QString::number(i));
        rows.fieldByName(QStringLiteral("ResType")).setAsString(QStringLiteral("木工班组"));
        rows.post();
    }
}

// The boxes shown, each with whether the progress window was on the screen under it.
struct BoxesOverProgress : core::MessageBoxes {
    explicit BoxesOverProgress(core::MessageBoxes& inner) : inner(inner), previous(core::setMessageBoxes(this)) {}
    ~BoxesOverProgress() override { core::setMessageBoxes(previous); }
    int show(const core::BoxRequest& r) override {
        shown << r.text;
        progressShown << (core::FrmProgress() && core::FrmProgress()->isVisible());
        return inner.show(r);
    }
    core::MessageBoxes& inner;
    core::MessageBoxes* previous;
    QStringList shown;
    QList<bool> progressShown;
};

// The program's progress window over the import: its gauge as it changes while on the screen.
struct WatchedProgress {
    explicit WatchedProgress(framework::AncestorEnvironment& env) {
        env.beginProgress = [] { core::BeginProgress(); };
        env.endProgress = [] { core::EndProgress(); };
        core::Progress().setMessagePump([] { QCoreApplication::processEvents(); });
        window = core::FrmProgress();
        // the first showing only: the query after the import counts its own rows
        closed = QObject::connect(&core::Progress(), &core::ProgressModel::visibilityChanged, [this](bool on) {
            if (!on && !values.isEmpty()) done = true;
        });
        watch = QObject::connect(&core::Progress(), &core::ProgressModel::changed, [this] {
            if (done || !window->isVisible()) return;
            const int v = window->gauge()->value();
            if (values.isEmpty() || values.back() != v) values << v;
            maximum = window->gauge()->maximum();
            if (onChange) onChange(v);
        });
    }
    ~WatchedProgress() {
        QObject::disconnect(watch);
        QObject::disconnect(closed);
        core::Progress().end(1000);
    }
    core::TFrmProgress* window = nullptr;
    QMetaObject::Connection watch, closed;
    bool done = false;
    QList<int> values;
    int maximum = 0;
    std::function<void(int)> onChange;
};

}  // namespace

// The import of named rows counts them on the progress window's gauge, one step a row, and the
// window is gone before the save reports its result.
TEST(ComClerkExt, ImportCountsItsRowsAndClosesTheProgressBeforeTheResult) {
    SheetFixture f;
    WatchedProgress progress(f.w->Env);
    framework::ImportWizard wizard;
    addImportRows(wizard.CdsBudgetMaterial(), QStringLiteral("S40"), 5);
    f.w->ShowImportWizard = [&](const std::function<void(dataset::ClientDataSet&)>& take) {
        take(wizard.CdsBudgetMaterial());
        return true;
    };
    // VELTRANE_SHOT_DIR=<folder>: a picture of the progress window half way (run under Xvfb to look at it)
    progress.onChange = [&](int value) {
        if (const char* dir = std::getenv("VELTRANE_SHOT_DIR"); dir && value == 3)
            progress.window->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("staff-import-progress.png")));
    };
    BoxesOverProgress boxes(f.boxes);
    f.mouseClick(QStringLiteral("BtnLookDetail"));
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_EQ(boxes.shown.front(), QStringLiteral("确定开始导入数据?"));
    // one step a result row (the wizard's list also holds rows without a name, skipped but counted)
    const int steps = wizard.CdsBudgetMaterial().recordCount();
    EXPECT_EQ(progress.maximum, steps);
    // the gauge starts at 0 and counts every row once, through the reads nested in each step
    QList<int> counted{0};
    for (int i = 1; i <= steps; ++i) counted << i;
    EXPECT_EQ(progress.values, counted);
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base006 where ClerkID like 'S40%'")), 5);
    // every box after the question stands on a screen without the progress window
    for (int i = 1; i < boxes.shown.size(); ++i) EXPECT_FALSE(boxes.progressShown[i]) << boxes.shown[i].toStdString();
    EXPECT_FALSE(progress.window->isVisible());
}

// 取消 on the progress window stops the import where it is, and nothing of it is saved.
TEST(ComClerkExt, CancelOnTheProgressWindowStopsTheImport) {
    SheetFixture f;
    WatchedProgress progress(f.w->Env);
    framework::ImportWizard wizard;
    addImportRows(wizard.CdsBudgetMaterial(), QStringLiteral("S50"), 6);
    f.w->ShowImportWizard = [&](const std::function<void(dataset::ClientDataSet&)>& take) {
        take(wizard.CdsBudgetMaterial());
        return true;
    };
    bool clicked = false;
    progress.onChange = [&](int value) {
        if (value != 2 || clicked) return;
        clicked = true;
        QTest::mouseClick(progress.window->cancelButton(), Qt::LeftButton);
    };
    f.mouseClick(QStringLiteral("BtnLookDetail"));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base006 where ClerkID like 'S50%'")), 0);
    EXPECT_FALSE(progress.window->isVisible());
    EXPECT_FALSE(f.numbers().contains(QStringLiteral("S501")));
}
