// The variation windows against the real stand-in server, one test per window shape.
#include "boq_e2e_support.h"
#include "register_support.h"

#include "veltrane/boq/variation.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"

#include <QCoreApplication>
#include <QDir>

namespace veltrane::boq::test {
namespace {

// A new works variation with a quota and a material: saved in one call, audited (reloaded
// read-only), re-audited, saved again, deleted; a failing save keeps everything pending.
TEST(VariationE2E, WorksVariationSavedAuditedReauditedDeleted) {
    Session s;
    s.action<TFrmProjBGQZQYDE>("ActiBGQZQY", [&](TFrmProjBGQZQYDE& w) {
        VariationPricingModel& m = w.Model();
        // With chkHandW checked the add buttons make hand-entry rows. Unchecked, adding a quota
        // would go through the library pick, and this test sets up no answer for it.
        m.Controls.setChecked(QStringLiteral("chkHandW"), true);
        w.Click(QStringLiteral("BtnInsert"));
        // The class has to be set before the first detail row goes in: adding a quota to a bill
        // without JSTYPE shows the required-field message and aborts.
        m.BG001.fieldByName(QStringLiteral("JSTYPE")).setAsString(QStringLiteral("C类"));
        m.BG001.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("端对端变更"));
        w.Click(QStringLiteral("ToolBtnAddChild"));
        m.BG003.edit();
        m.BG003.fieldByName(QStringLiteral("rgdj")).setAsFloat(50);
        m.BG003.post();
        w.Click(QStringLiteral("NAddCl"));
        m.BG003.edit();
        m.BG003.fieldByName(QStringLiteral("ysj")).setAsFloat(30);
        m.BG003.post();
        // The key is read while the bill is still pending, so the same condition can show both
        // that a failed save left no trace on the server and that a later one did.
        const QString id = m.BG001.fieldByName(QStringLiteral("MachID")).asString();
        const QString where = QStringLiteral(" where MachID='") + id + QStringLiteral("'");
        // a clash with an existing bill's key: the one call fails, nothing is merged or written
        const QString pk = m.BG003.fieldByName(QStringLiteral("PKID")).asString();
        // The planted row carries the current material row's PKID but another MachID. The detail
        // insert collides with it, while the counts by this bill's MachID never include it.
        core::RemoteExecSql(QStringLiteral("INSERT INTO bg003 (ID, MachID) VALUES ('") + pk + QStringLiteral("', 'other')"));
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(m.BG003.changeCount(), 2);  // both new detail rows kept for the next try
        EXPECT_EQ(m.BG001.changeCount(), 1);  // and the new bill
        // The clash is in bg003, yet the header must be missing from bg002 too: the two packets
        // stand or fall together.
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where), 0);
        // With the planted row gone, the second apply sends the rows still pending from the first;
        // nothing is entered again.
        core::RemoteExecSql(QStringLiteral("DELETE FROM bg003 WHERE MachID = 'other'"));
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(m.BG003.changeCount(), 0);
        EXPECT_EQ(s.lastText(), QStringLiteral("保存成功!"));
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg003") + where), 2);
        // The amount is compared in hundredths because the count is a whole number. Quota and
        // material both have quantity 1, so the quota costs labour 50 + material 30 = 80, which
        // gives 8000.
        EXPECT_EQ(s.count(QStringLiteral("select TotalMoney*100 from bg002") + where), 8000);
        // audit: the server procedure, then the reload shows it read-only
        w.Click(QStringLiteral("btnAudi"));
        EXPECT_EQ(s.lastText(), QStringLiteral("审核成功！"));
        EXPECT_TRUE(m.BG001.fieldByName(QStringLiteral("IsAudi")).asBoolean());
        EXPECT_TRUE(m.Controls[QStringLiteral("dxDBTreeList1")].readOnly);
        // The audit has to mark the detail rows as well as the header: the quota and the material
        // make 2.
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg003") + where + QStringLiteral(" and IsAudi=1")), 2);
        // re-audit is local until saved
        w.Click(QStringLiteral("BtnReAudi"));
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where + QStringLiteral(" and IsAudi=1")), 1);
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where + QStringLiteral(" and IsAudi=1")), 0);
        // delete: both packets in one call; nothing left
        w.Run([&] { m.BtnDelClick(); });
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where), 0);
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg003") + where), 0);
    });
}

// A material variation added from a picked budget material, saved (the server puts audited rows
// into effect) and audited.
TEST(VariationE2E, MaterialVariationSavedAndApplied) {
    Session s(true);
    const framework::RunningClient running;
    // Starting from the defaults replaces the material pick alone; the other hooks keep their
    // normal behaviour.
    VariationHooks hooks = VariationHooks::coreDefaults(running.Environment());
    // The strings are read by position: project, material id, name, type, unit, then quantity 100,
    // price 300, amount 30000 and last the 20 already received, which is the lower limit for the
    // changed quantity.
    hooks.pickMaterialTotal = [] {
        return std::optional<QStringList>(
            QStringList{QStringLiteral("01001G001P"), QStringLiteral("0201001"), QStringLiteral("商品混凝土C30"), QStringLiteral("C30"),
                        QStringLiteral("m3"), QStringLiteral("100"), QStringLiteral("300"), QStringLiteral("30000"), QStringLiteral("20")});
    };
    // The registration must be in place before the action opens its window, or the window would
    // not get the prepared pick. The lambda refers to `hooks`, so `hooks` is declared first and is
    // destroyed after `registered`.
    const std::shared_ptr<void> registered = RegisterBoqModuleFor(running.Environment(), [&] {
        BoqWindowHooks given;
        given.variation = hooks;
        return given;
    });
    s.action<TFrmProjBGQZCL>("ActBGCL", [&](TFrmProjBGQZCL& w) {
        MaterialVariationModel& m = w.Model();
        w.Click(QStringLiteral("BtnInsert"));
        // This button takes the picked material into the new row. The limit of 20 and the price of
        // 300 that the checks below rely on come from that pick.
        w.Click(QStringLiteral("SpeedButton2"));
        m.CdsMaster.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("A类"));
        m.CdsMaster.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("端对端材料变更"));
        m.CdsMaster.fieldByName(QStringLiteral("bgl")).setAsFloat(10);  // below the 20 received
        w.Run([&] { m.CdsMaster.post(); });
        EXPECT_EQ(s.lastText(), QStringLiteral("变更后的数量不能小于已经操作入库的数量！"));
        // The refused post leaves the row in edit, so the new quantity can be set without another
        // edit().
        m.CdsMaster.fieldByName(QStringLiteral("bgl")).setAsFloat(120);
        // Here the audit comes before the save, so a single apply sends a row that is already
        // audited, and the server can put it into effect in that same call.
        w.Click(QStringLiteral("btnAudi"));
        w.Click(QStringLiteral("BtnApply"));
        // The changed amount is the new quantity at the picked price: 120 x 300 = 36000.
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from BG005 where ProjID='01001G001P' and bge=36000 and IsAudi=1 and IsRun=1")),
                  1);
        EXPECT_TRUE(m.CdsMaster.fieldByName(QStringLiteral("BillNO")).asString().startsWith(QStringLiteral("BGCL.")));
    });
}

// A sheet bill per template: a line typed in, saved, audited and saved again; the statement after
// saving an audited bill puts it into effect on the server (IsRun).
TEST(VariationE2E, SheetBillPerTemplateSavedAuditedAndApplied) {
    Session s;
    const QDir from(QCoreApplication::applicationDirPath() + QStringLiteral("/FormList"));
    // The folder must exist before the loop below, because QFile::copy does not create missing
    // directories.
    QDir().mkpath(s.client->path(QStringLiteral("FormList")));
    for (const QString& name : from.entryList({QStringLiteral("BG*.cll")}, QDir::Files))
        QFile::copy(from.filePath(name), s.client->path(QStringLiteral("FormList/") + name));
    struct Row {
        const char* action;
        const char* master;
    };
    // `master` is the server table in which the action's bill is looked up. The model's header
    // dataset is called BG001 for all five actions, even where the rows land in bg002.
    for (const Row& r : {Row{"actbggcl", "bg002"}, Row{"actBGZBGCL", "BG001"}, Row{"actZBBG_DERGF", "BG001"}, Row{"actZBBG_cl", "bg002"},
                         Row{"actZBBG_QT", "bg002"}}) {
        // The memo is the only handle on the saved bill, since its key is not read here. Building
        // it from the action name keeps the five bills apart in the counts.
        const QString memo = QStringLiteral("E2E ") + QString::fromLatin1(r.action);
        s.action<framework::SheetFormWindow>(r.action, [&](framework::SheetFormWindow& w) {
            auto& m = w.FormAs<VariationSheetModel>();
            // A window may already open on a new bill; inserting again is done only when it does
            // not.
            if (m.BG001.state() != dataset::DataSetState::Insert) w.Run([&] { m.BtnInsertClick(); });
            framework::SheetBinder& b = m.Sheet();
            b.SetNamedCell(QStringLiteral("M_sMemo"), memo);
            // The order matters: FieldRow is read after LocateRecordEnd has moved to the end of
            // the lines, and the new line is typed one row below.
            b.LocateRecordEnd();
            const int row = b.FieldRow + 1;
            // One set of cells serves all the templates, because the required name differs by
            // type: some want the item's content, another the material's name.
            b.SetColumnCell(QStringLiteral("N_SubProjID"), QStringLiteral("E2E01"), 0, row);
            b.SetColumnCell(QStringLiteral("N_SubProjName"), QStringLiteral("端对端项目"), 0, row);
            b.SetColumnCell(QStringLiteral("N_sName"), QStringLiteral("端对端项目"), 0, row);
            b.SetColumnCell(QStringLiteral("N_MaterialID"), QStringLiteral("M-E2E"), 0, row);
            b.SetColumnCell(QStringLiteral("N_Total"), 10, 1, row);
            b.SetColumnCell(QStringLiteral("N_SycTotal"), 2, 1, row);
            b.SetColumnCell(QStringLiteral("N_Price"), 5, 1, row);
            b.MarkRowChanged(row);
            w.Run([&] { m.BtnApplyClick(); });
            const QString where = QStringLiteral(" from ") + QString::fromLatin1(r.master) + QStringLiteral(" where sMemo='") + memo +
                                  QStringLiteral("'");
            // A refused save tells its reason in a message box, so the last text is added to the
            // failure output.
            EXPECT_EQ(s.count(QStringLiteral("select count(*)") + where), 1) << r.action << " " << s.lastText().toStdString();
            // Saving an unaudited bill must not put it into effect; without this check a server
            // that set IsRun on the first save would go unnoticed.
            EXPECT_EQ(s.count(QStringLiteral("select count(*)") + where + QStringLiteral(" and IsRun=1")), 0) << r.action;
            w.Run([&] { m.btnAudiClick(); });
            // The audit mark reaches the server with this second save, and the statement that
            // follows it sets IsRun.
            w.Run([&] { m.BtnApplyClick(); });
            EXPECT_EQ(s.count(QStringLiteral("select count(*)") + where + QStringLiteral(" and IsAudi=1 and IsRun=1")), 1)
                << r.action << " " << s.lastText().toStdString();
        });
    }
}

}  // namespace
}  // namespace veltrane::boq::test
