// The query menu on a grid, the condition window and the import wizard's window, headless.

#include "grids_support.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/framework/query/cxtj_input.h"
#include "veltrane/framework/query/querymenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace veltrane::framework {
namespace {

using namespace test;

// Drives the grid's query menu, its condition window and the import wizard through their own
// widgets and actions, with a fake server in place of a real one. A menu action rewrites the
// dataset's command text and reopens it, so the menu tests read the result from commandText() or
// from the server's list of commands. Conditions are kept in a set shared by the whole process,
// which is why the fixture clears it before and after a test. The wizard tests write a real
// workbook, map its columns to fields, finish the import and read the resulting dataset. Message
// boxes go to a recorder that supplies the answers and keeps the texts.
class QueryMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Points the application path at the temporary directory, so that files kept under it
        // start out absent in each test and vanish with the directory.
        core::SetAppPath(dir_.path() + u'/');
        GridConditionSets().clear();
        openOn(ds_, server_, QStringLiteral("select * from Stock where ComID='01'"));
        // Opening the dataset has already logged one command; clearing the list makes commands[0]
        // the first one a menu action causes.
        server_.commands.clear();
        form_.setObjectName(QStringLiteral("FrmStockList"));
        grid_ = new TDBGridEhEx(&form_);
        grid_->setObjectName(QStringLiteral("DBGEHMaster"));
        // The dataset has to be set before the menu is installed, because a grid without one gets
        // no menu.
        grid_->setDataSet(&ds_);
        form_.resize(500, 300);
        form_.show();
        InstallGridQueryMenu(ModuleContext(), &form_, grid_);
        menu_ = qobject_cast<TQPopMenu*>(grid_->popupMenu());
        ASSERT_NE(menu_, nullptr);
    }
    // Undoes the settings that outlive the fixture. A lookup set by a test may capture that test's
    // locals by reference, so it must not stay installed after the test has ended.
    void TearDown() override {
        SetDictionaryLookup({});
        SetConditionEditor({});
        // The grid lets go of the dataset while both still exist; the grid itself is deleted later
        // by form_, its parent.
        grid_->setDataSet(nullptr);
        GridConditionSets().clear();
        core::SetAppPath(QString());
    }
    // Makes the column's cell in the first row current and then has the menu fill itself. The
    // order matters: the item texts, the dictionary submenu and the copied value all come from the
    // current cell.
    void selectColumn(const QString& field) {
        grid_->setCurrentIndex(grid_->model()->index(0, grid_->dataModel()->columnOf(field)));
        menu_->MenuPopup();
    }

    QTemporaryDir dir_;
    // Members are destroyed in reverse order, so form_ with its grid goes before ds_, and ds_
    // before the server it points to.
    FakeServer server_;
    ClientDataSet ds_;
    QWidget form_;
    TDBGridEhEx* grid_ = nullptr;
    TQPopMenu* menu_ = nullptr;
    core::RecordingMessageBoxes boxes_;
};

TEST_F(QueryMenuTest, ItemsFollowTheColumnAndSortTheDataset) {
    selectColumn(QStringLiteral("Price"));
    // The tests address items by position: 0 and 1 sort, 2 removes the sort, 4 queries, 5
    // withdraws the column's condition, 6 withdraws all of them and 8 copies. Inserting an item
    // shifts the numbers used throughout this fixture.
    ASSERT_EQ(menu_->items().size(), 10);
    EXPECT_EQ(menu_->item(0)->text(), QStringLiteral("Price升序"));
    EXPECT_EQ(menu_->item(1)->text(), QStringLiteral("Price降序"));
    EXPECT_EQ(menu_->item(4)->text(), QStringLiteral("Price查询"));
    EXPECT_EQ(menu_->item(4)->Tag, TagDefine);
    // a separator is a line: a text on it would be drawn as a heading ("-")
    for (int i : {3, 7}) {
        EXPECT_TRUE(menu_->item(i)->isSeparator()) << i;
        EXPECT_TRUE(menu_->item(i)->text().isEmpty()) << i;
    }
    EXPECT_EQ(menu_->item(8)->text(), QStringLiteral("复制(&C)"));
    menu_->item(1)->trigger();
    // Exactly one command means that the sort reopened the dataset once; it also guards the index
    // below.
    ASSERT_EQ(server_.commands.size(), 1);
    EXPECT_EQ(server_.commands[0], QStringLiteral("select * from Stock where ComID='01'  Order By PRICE DESC"));
    menu_->item(2)->trigger();  // one of the two blanks before ORDER BY goes with it
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock where ComID='01' "));
    // copy puts the cell's text on the clipboard
    selectColumn(QStringLiteral("Name"));
    menu_->item(8)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bolt"));
}

TEST_F(QueryMenuTest, InstallLeavesGridsWithTheirOwnMenu) {
    TDBGridEhEx tagged(&form_);
    // This tag value keeps the menu off the grid even though it has a dataset.
    tagged.setProperty("Tag", 789);
    tagged.setDataSet(&ds_);
    InstallGridQueryMenu(ModuleContext(), &form_, &tagged);
    EXPECT_EQ(tagged.popupMenu(), nullptr);
    TDBGridEhEx own(&form_);
    own.setDataSet(&ds_);
    QMenu mine;
    own.setPopupMenu(&mine);
    InstallGridQueryMenu(ModuleContext(), &form_, &own);
    EXPECT_EQ(own.popupMenu(), &mine);
    // No dataset is set here, and that alone is enough for the grid to be left without a menu.
    TDBGridEhEx empty(&form_);
    InstallGridQueryMenu(ModuleContext(), &form_, &empty);
    EXPECT_EQ(empty.popupMenu(), nullptr);
    tagged.setDataSet(nullptr);
    own.setDataSet(nullptr);
}

TEST_F(QueryMenuTest, DictionaryColumnOffersItsValues) {
    // With this tag on the field, the query item turns into a submenu of the values that the
    // lookup returns for the column's label.
    ds_.fieldByName(QStringLiteral("Name")).setTag(11);
    QString asked;
    SetDictionaryLookup([&](const QString& label) {
        asked = label;
        return QStringList{QStringLiteral("钢筋"), QStringLiteral("It's")};
    });
    selectColumn(QStringLiteral("Name"));
    EXPECT_EQ(asked, QStringLiteral("Name"));
    // The item itself has no action to carry out, since the choice is made in its submenu.
    EXPECT_EQ(menu_->item(4)->Tag, TagNothing);
    QMenu* sub = menu_->item(4)->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 2);
    sub->actions()[1]->trigger();
    // The quote in the value is doubled, otherwise It's would end the SQL string after It. The
    // condition is joined to the WHERE the dataset was opened with.
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock  where ComID='01' and (Name='It''s') "));
    // withdrawing the column's condition
    selectColumn(QStringLiteral("Name"));
    menu_->item(5)->trigger();
    // Three blanks are left before where: the previous rewrite made the head end in two, and
    // putting the base back adds one more.
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock   where ComID='01' "));
}

TEST_F(QueryMenuTest, CalculatedColumnsCannotBeQueried) {
    ClientDataSet calc;
    // The field is computed on the client and is no part of the server's SELECT, so neither a sort
    // nor a condition on it could be sent as SQL.
    calc.addCalculatedField(QStringLiteral("Total"), DataType::Float);
    calc.onCalcFields = [](ClientDataSet& d) {
        d.fieldByName(QStringLiteral("Total")).setAsFloat(d.fieldByName(QStringLiteral("Qty")).asFloat() * 2);
    };
    openOn(calc, server_, QStringLiteral("select * from Stock"));
    TDBGridEhEx g(&form_);
    g.setObjectName(QStringLiteral("G2"));
    g.setDataSet(&calc);
    InstallGridQueryMenu(ModuleContext(), &form_, &g);
    auto* m = qobject_cast<TQPopMenu*>(g.popupMenu());
    g.setCurrentIndex(g.model()->index(0, g.dataModel()->columnOf(QStringLiteral("Total"))));
    m->MenuPopup();
    EXPECT_FALSE(m->item(0)->isEnabled());
    EXPECT_FALSE(m->item(4)->isEnabled());
    EXPECT_EQ(m->item(4)->Tag, TagNothing);
    g.setDataSet(nullptr);
}

TEST_F(QueryMenuTest, ConditionWindowDefinesTheColumnsCondition) {
    selectColumn(QStringLiteral("Name"));
    Tfrm_cxtj_input& w = ConditionWindow();
    // Queued before the trigger because trigger() returns only after the window has closed; the
    // lambda runs in the window's own event loop and has to end it with a button.
    QTimer::singleShot(0, &w, [&] {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("查询条件"));
        EXPECT_EQ(w.ZDMC->currentText(), QStringLiteral("Name"));
        EXPECT_EQ(w.eVal->currentText(), QStringLiteral("Bolt"));  // the current row's value
        EXPECT_TRUE(w.pan->isVisible());
        EXPECT_FALSE(w.pan_D->isVisible());
        w.P_2->setCurrentText(QStringLiteral("类似于"));
        w.eVal->setEditText(QStringLiteral("ol"));
        w.btnAdd->click();
        ASSERT_EQ(w.TJ_LIST->count(), 1);
        // The joining word 并且 is shown even on the first line, although the SQL for that line
        // starts without an And.
        EXPECT_EQ(w.TJ_LIST->item(0)->text(), QStringLiteral("并且Name->是    类似于    ol    "));
        w.rbOr->setChecked(true);
        EXPECT_EQ(w.p_3->currentText(), QStringLiteral("或者"));
        // Checking the box negates the line: its caption becomes 否 and the SQL gets a Not before
        // the field name.
        w.Y_N->setChecked(true);
        EXPECT_EQ(w.Y_N->text(), QStringLiteral("否"));
        w.P_2->setCurrentText(QStringLiteral("等于"));
        w.eVal->setEditText(QStringLiteral("Cable"));
        w.btnAdd->click();
        w.BtnOK->click();
    });
    menu_->item(4)->trigger();
    // 类似于 wraps the value in percent signs, and 或者 becomes Or. The parentheses around both lines
    // keep the Or from reaching past ComID='01'; without them, rows of other ComID values would
    // match as well.
    EXPECT_EQ(ds_.commandText(),
              QStringLiteral("select * from Stock  where ComID='01' and (      Name Like '%ol%' Or   Not Name='Cable') "));
    // the lines come back when the window opens again; "退出" applies nothing
    selectColumn(QStringLiteral("Name"));
    QTimer::singleShot(0, &w, [&] {
        EXPECT_EQ(w.TJ_LIST->count(), 2);
        // The expected text has neither the arrow nor the wide gaps that the first line showed
        // when it was added.
        EXPECT_EQ(w.TJ_LIST->item(1)->text(), QStringLiteral("或者 Name否等于Cable"));
        EXPECT_TRUE(w.eVal->findText(QStringLiteral("Cable")) >= 0);  // remembered in QLook.ini
        // The delete button works on the current row, so one has to be chosen first.
        w.TJ_LIST->setCurrentRow(0);
        w.BtnDel->click();  // the recorder answers yes
        EXPECT_EQ(w.TJ_LIST->count(), 1);
        w.eVal->setEditText(QString());
        w.btnAdd->click();  // no value: the error box, no line
        EXPECT_EQ(w.TJ_LIST->count(), 1);
        w.BtnRtn->click();
    });
    // Emptied so that a reopen caused by leaving the window would show up in the check below.
    server_.commands.clear();
    menu_->item(4)->trigger();
    EXPECT_TRUE(server_.commands.isEmpty());
    // The last box is the complaint about the missing value, which came after the question about
    // deleting the line.
    EXPECT_EQ(boxes_.last().text, QStringLiteral("必须输入查询值！"));
    // everything withdrawn
    menu_->item(6)->trigger();
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock   where ComID='01' "));
}

// The window's context is the menu's way to the server: a grid whose dataset has no server of its
// own gets the context's "RODSC", and a dictionary column's values are read there, with no running
// client installed.
TEST_F(QueryMenuTest, ADictionaryColumnIsReadThroughTheWindowsContext) {
    // Rules out an installed client as a second route to the server, so that the values can have
    // come only through the context.
    ASSERT_FALSE(RunningClient::IsInstalled());
    FakeServer dictionary;
    // Answers with a packet of one column, mc, in place of the stock rows. No lookup function is
    // set in this test, so the menu has to query for the values itself.
    dictionary.answer = [](const QString&) {
        ClientDataSet d;
        d.setFieldDefs({{QStringLiteral("mc"), DataType::String, 20}});
        d.createDataSet();
        for (const char* v : {"钢筋", "水泥"}) {
            d.append();
            d.fieldByName(QStringLiteral("mc")).setAsString(QString::fromUtf8(v));
            d.post();
        }
        d.mergeChangeLog();
        return d.data();
    };
    QStringList asked;
    ServerFacade facade;
    // Every requested name is logged, and names other than RODSC get no connection, so asking for
    // a wrong one would fail the test.
    facade.connection = [&](const QString& name) -> dataset::RemoteServer* {
        asked << name;
        return name == u"RODSC" ? &dictionary : nullptr;
    };
    facade.open = [](ClientDataSet& ds, const QString& sql, OpenMode) {
        ds.setCommandText(sql);
        ds.open();
    };
    ModuleContext context;
    context.SetServer(&facade);
    ClientDataSet local;
    fillStock(local);
    local.fieldByName(QStringLiteral("Name")).setTag(11);
    TDBGridEhEx g(&form_);
    g.setObjectName(QStringLiteral("G3"));
    g.setDataSet(&local);
    InstallGridQueryMenu(context, &form_, &g);
    // Installing the menu filled in the server and provider that the local dataset lacked.
    EXPECT_EQ(local.remoteServer(), &dictionary);
    EXPECT_EQ(local.providerName(), QStringLiteral("DSP_PickData"));
    auto* m = qobject_cast<TQPopMenu*>(g.popupMenu());
    ASSERT_NE(m, nullptr);
    g.setCurrentIndex(g.model()->index(0, g.dataModel()->columnOf(QStringLiteral("Name"))));
    m->MenuPopup();
    // The column's label selects the dictionary entries through lb, and mc supplies the texts of
    // the submenu.
    EXPECT_EQ(dictionary.commands, QStringList{QStringLiteral("select mc from xtzdk where lb='Name'")});
    EXPECT_EQ(dictionary.providers, QStringList{QStringLiteral("DSP_PickData")});
    // The connection is requested twice, once for the grid's dataset and once for reading the
    // dictionary.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("RODSC"), QStringLiteral("RODSC")}));
    QMenu* sub = m->item(4)->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(sub->actions()[0]->text(), QStringLiteral("钢筋"));
    EXPECT_EQ(sub->actions()[1]->text(), QStringLiteral("水泥"));
    g.setDataSet(nullptr);
}

// A small workbook: header row, three data rows (the last with a bad quantity when asked).
QString writeWorkbook(const QString& path, bool badRow) {
    // Columns and rows count from 0 here but from 1 in the wizard, so column 4 of the sheet is
    // mapped as 5 and the first data row is row 2. The 规格 column has a heading but no data.
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "材料");
    workbook_add_worksheet(wb, "其它");
    const char* head[] = {"编码", "名称", "规格", "单位", "数量", "单价"};
    for (int c = 0; c < 6; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), head[c], nullptr);
    const char* names[] = {"水泥", "中砂", "碎石"};
    for (int r = 1; r <= 3; ++r) {
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 0, ("C00" + std::to_string(r)).c_str(), nullptr);
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 1, names[r - 1], nullptr);
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 3, "t", nullptr);
        // The text stands where the other rows have a number, in the last row, so that two good
        // rows come before it.
        if (badRow && r == 3) worksheet_write_string(ws, static_cast<lxw_row_t>(r), 4, "约10", nullptr);
        else worksheet_write_number(ws, static_cast<lxw_row_t>(r), 4, r * 1.5, nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 5, 100 + r, nullptr);
    }
    // libxlsxwriter writes the file and frees the workbook in this call, so the path is readable
    // only after it.
    workbook_close(wb);
    return path;
}

// Gives each wizard test a temporary directory for its workbook and a recorder for the message
// boxes.
class WizardWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QTemporaryDir dir_;
    core::RecordingMessageBoxes boxes_;

    // Maps a column as a user would: it makes a cell of that column current and triggers the
    // field's menu action, found by its object name. col counts from 1. The action works on the
    // current cell, so the move must come first.
    static void map(TFrmDRSJ& w, int col, const char* item) {
        w.wizard().CellWebFieldMapping().moveToCell(col, 1);
        QAction* a = w.PMFieldMapping->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
};

// The saved mappings are read through the context the wizard was handed (its "RODSBase"), with no
// running client installed; a context without a server keeps them in a local dataset.
TEST_F(WizardWindowTest, SavedMappingsAreReadThroughTheContextItWasHanded) {
    ASSERT_FALSE(RunningClient::IsInstalled());
    FakeServer base;
    // Builds the reply with the layout of the wizard's own local mapping dataset, so the fields
    // match what the list reads.
    base.answer = [](const QString&) {
        ClientDataSet d;
        CreateLocalMappingDataSet(d);
        d.append();
        d.fieldByName(QStringLiteral("FldMapID")).setAsInteger(7);
        d.fieldByName(QStringLiteral("FldMapName")).setAsString(QStringLiteral("材料表"));
        d.post();
        d.mergeChangeLog();
        return d.data();
    };
    QStringList asked;
    ServerFacade facade;
    facade.connection = [&](const QString& name) -> dataset::RemoteServer* {
        asked << name;
        return name == u"RODSBase" ? &base : nullptr;
    };
    ModuleContext context;
    context.SetServer(&facade);
    TFrmDRSJ w(context);
    w.FillMappingList();
    EXPECT_EQ(asked, QStringList{QStringLiteral("RODSBase")});
    EXPECT_EQ(base.providers, QStringList{QStringLiteral("DSP_BudFieldMapping")});
    // Entry 0 is there even with nothing saved, as the local window below shows with its count of
    // 1; saved mappings follow from index 1, with their ID as item data.
    ASSERT_EQ(w.CBFieldMapping->count(), 2);
    EXPECT_EQ(w.CBFieldMapping->itemText(1), QStringLiteral("材料表"));
    EXPECT_EQ(w.CBFieldMapping->itemData(1).toInt(), 7);
    TFrmDRSJ local{ModuleContext()};  // no server: the mappings are local
    local.FillMappingList();
    EXPECT_EQ(local.CBFieldMapping->count(), 1);
    // Still the one request from the first window, so the local one did not go to this server.
    EXPECT_EQ(base.providers.size(), 1);
}

TEST_F(WizardWindowTest, FromFileToDataset) {
    const QString path = writeWorkbook(dir_.filePath(QStringLiteral("材料清单.xlsx")), false);
    // The braces matter: with parentheses this line would declare a function instead of creating a
    // window.
    TFrmDRSJ w{ModuleContext()};  // no server: the mappings are local
    w.SetImportMode(2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("导入数据"));
    EXPECT_FALSE(w.PMFieldMapping->findChild<QAction*>(QStringLiteral("pmiSubProjName"))->isVisible());
    // Queued before openFile, because the question comes up while the file is being opened.
    boxes_.answers.push_back(2);  // keep the mappings
    w.show();
    w.openFile(path);
    EXPECT_EQ(boxes_.last().text, QStringLiteral("是否清除对应关系？"));
    EXPECT_TRUE(w.cbb1->isEnabled());
    EXPECT_EQ(w.cbb1->count(), 2);
    EXPECT_EQ(w.edtAddrName->text(), QStringLiteral("材料清单"));
    map(w, 1, "pmiResID");
    map(w, 2, "pmiResName");
    map(w, 4, "pmiResUnit");
    map(w, 5, "pmiResTotal");
    map(w, 6, "pmiResPrice");
    // The button takes the row of the current cell as the first one to import, so row 2 leaves out
    // the headings.
    w.wizard().CellWebFieldMapping().moveToCell(1, 2);
    w.btnBeginRow->click();
    EXPECT_EQ(w.wizard().BeginRow, 2);
    w.EdtYear->setText(QStringLiteral("2024"));
    w.EdtMonth->setText(QStringLiteral("5"));
    w.BtnFinish->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ClientDataSet& ds = w.CdsBudgetMaterial();
    // Sheet rows 2 to 4 give three records; the heading row is not among them.
    ASSERT_EQ(ds.recordCount(), 3);
    ds.last();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ResID")).asString(), QStringLiteral("C003"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ResName")).asString(), QStringLiteral("碎石"));
    // The last record comes from r = 3 in the workbook: 3 * 1.5 gives the quantity 4.5, and 100 +
    // 3 the price 103.
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("ResTotal")).asFloat(), 4.5);
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("ResPrice")).asFloat(), 103);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ResName")).displayLabel(), QStringLiteral("名称(人材机)"));
    EXPECT_EQ(w.wizard().ImportYear, 2024);
    // The prefix is the file name without its extension, as shown in edtAddrName.
    EXPECT_EQ(w.wizard().NumberPrefix, QStringLiteral("材料清单"));

    // another worksheet of the same file keeps the mappings
    w.show();
    w.cbb1->setCurrentIndex(1);
    // In Qt, setCurrentIndex does not emit activated, which is reserved for a choice by the user,
    // so the test emits it itself.
    emit w.cbb1->activated(1);
    EXPECT_EQ(w.wizard().sheetIndex, 1);
    EXPECT_EQ(w.wizard().fieldColumn(QStringLiteral("ResName")), 2);
}

TEST_F(WizardWindowTest, MisalignedDataStopsAndCancelImportsNothing) {
    const QString path = writeWorkbook(dir_.filePath(QStringLiteral("bad.xlsx")), true);
    TFrmDRSJ w{ModuleContext()};  // no server: the mappings are local
    w.SetImportMode(2);
    w.show();
    w.openFile(path);
    // The columns are mapped after the file is open, since opening can ask whether to clear the
    // mappings and the recorder's usual answer is yes.
    map(w, 2, "pmiResName");
    map(w, 5, "pmiResTotal");
    w.wizard().SetBeginRow(2);
    w.BtnFinish->click();
    // A value that does not fit its field leaves the window open, and the message quotes the
    // cell's text.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(boxes_.last().title, QStringLiteral("错误"));
    EXPECT_EQ(boxes_.last().text, QStringLiteral("数据可能还没有对齐,发现数据[ 约10 ]不匹配,请检查."));
    EXPECT_EQ(w.CdsBudgetMaterial().recordCount(), 2);  // the rows before it
    // Rejecting also discards the two rows that were already stored when the import stopped.
    w.reject();
    EXPECT_EQ(w.CdsBudgetMaterial().recordCount(), 0);  // leaving without OK imports nothing
}

}  // namespace
}  // namespace veltrane::framework
