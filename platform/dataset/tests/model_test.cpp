// The item models over a dataset, driven through real views on the offscreen platform.

#include "support.h"
#include "veltrane/dataset/datasetmodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTableView>
#include <QTreeView>

using namespace veltrane::dataset;
using namespace veltrane::dataset::test;

namespace {

// The program's one QApplication (tests/support/gui_main.cpp makes it before the first case).
QApplication& app() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

// One model is taken through reading, an edit, two refused edits, an append, a filter and a close.
// The steps build on each other: the row counts and values expected later depend on the changes
// made before.
TEST(DataSetModel, ShowsVisibleFieldsAndEditsThroughTheDataset) {
    app();
    ClientDataSet ds;
    ds.addCalculatedField(QStringLiteral("Amount"), DataType::Float);
    // Amount is never stored by the test; it follows from Qty and Price, which lets the edit below
    // show that a change in one column reaches another.
    ds.onCalcFields = [](ClientDataSet& d) {
        d.fieldByName("Amount").setAsFloat(d.fieldByName("Qty").asFloat() * d.fieldByName("Price").asFloat());
    };
    openStock(ds);
    // A hidden field gets no column, so the columns after it move up and Amount is looked up by
    // name further down.
    ds.fieldByName("Note").setVisible(false);
    ds.fieldByName("Name").setDisplayLabel(QStringLiteral("名称"));
    DataSetModel model(&ds);
    model.refresh();
    // The tester stays attached to the model for the whole test and ends the program as soon as a
    // change breaks the rules of QAbstractItemModel, so the later edits and row changes are
    // checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setModel(&model);
    view.show();

    // These two stop the test on failure, because the fixed row and column numbers below mean
    // nothing in a model of another shape.
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 6);  // ID Name Qty Price Day Amount
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    const int amount = model.columnOf(QStringLiteral("Amount"));
    EXPECT_EQ(model.index(2, 1).data().toString(), QStringLiteral("钢筋"));
    EXPECT_EQ(model.index(4, 4).data(Qt::EditRole).toDate(), QDate(2024, 3, 20));
    EXPECT_DOUBLE_EQ(model.index(2, amount).data().toDouble(), 130.0);
    // A calculated column must refuse editing, while Qty, which it is computed from, allows it.
    EXPECT_FALSE(model.flags(model.index(0, amount)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);

    // An edit goes to the record of that row, through Edit, the field and Post.
    int posts = 0;
    ds.afterPost = [&](ClientDataSet&) { ++posts; };
    EXPECT_TRUE(model.setData(model.index(2, 2), 41));
    EXPECT_EQ(posts, 1);
    // The edit moved the dataset's cursor to the edited record. Model rows count from 0 and recNo
    // from 1, so row 2 is record 3.
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.changeCount(), 1);
    // Recalculated after the post: 130.0 before, 41 * 3.25 = 133.25 now.
    EXPECT_DOUBLE_EQ(model.index(2, amount).data().toDouble(), 41 * 3.25);

    // A refused value leaves the row unchanged and says why.
    QString error;
    QObject::connect(&model, &DataSetModel::errorOccurred, [&](const QString& m) { error = m; });
    // The failure comes back in two ways, as false from setData and as a message through the
    // signal. The dataset must also be back in Browse, not left in an open edit, with the old 5
    // still shown.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("many")));
    EXPECT_NE(error.indexOf(QLatin1String("not a valid integer")), -1);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("5"));
    // Here the dataset's own handler stops the edit before it begins, and setData must report that
    // as false too.
    ds.beforeEdit = [](ClientDataSet&) { abortOperation(); };
    EXPECT_FALSE(model.setData(model.index(1, 2), 3));
    ds.beforeEdit = nullptr;

    // Structural changes reach the view.
    ds.append();
    ds.fieldByName("ID").setAsInteger(9);
    // The new record counts as a row while it is still being entered, before post.
    EXPECT_EQ(model.rowCount(), 6);
    ds.post();
    ds.setFilter(QStringLiteral("Qty = 2"));
    ds.setFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    // Connected after the filter is on, so the 1 can only come from the move to the last record:
    // it is the row among the two shown, not the place in the whole dataset.
    int current = -1;
    QObject::connect(&model, &DataSetModel::currentRowChanged, [&](int r) { current = r; });
    ds.last();
    EXPECT_EQ(current, 1);
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
}

// A column's decoration comes from the function given for it, by the node's shown row; the other
// columns have none.
TEST(DataSetTreeModel, DecorationOfOneColumnByRow) {
    app();
    ClientDataSet ds;
    ds.setFieldDefs({{QStringLiteral("sID"), DataType::String, 20},
                     {QStringLiteral("ParentID"), DataType::String, 20},
                     {QStringLiteral("IDX"), DataType::Integer}});
    ds.createDataSet();
    // Each row is the parent of the next, so the tree is a single chain three levels deep. An
    // empty parent makes a root, and IDX equals the row's place in the dataset.
    const std::pair<const char*, const char*> rows[] = {{"01", ""}, {"XM01", "01"}, {"DW01", "XM01"}};
    int idx = 0;
    for (const auto& [id, parent] : rows) {
        ds.append();
        ds.fieldByName("sID").setAsString(QString::fromLatin1(id));
        ds.fieldByName("ParentID").setAsString(QString::fromLatin1(parent));
        ds.fieldByName("IDX").setAsInteger(idx++);
        ds.post();
    }
    DataSetTreeModel model(&ds, QStringLiteral("sID"), QStringLiteral("ParentID"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(model.index(0, 0).data(Qt::DecorationRole).isValid());
    // The function gets the dataset's row, not the position under the parent: all three nodes are
    // row 0 of their parents, yet the images are 0, 1 and 2. It holds ds by reference, so ds has
    // to live as long as the model uses it.
    model.setDecoration(0, [&](int row) { return QVariant(QStringLiteral("image ") + ds.textAt(row, 2)); });
    const QModelIndex company = model.index(0, 0);
    const QModelIndex project = model.index(0, 0, company);
    const QModelIndex unit = model.index(0, 0, project);
    EXPECT_EQ(company.data(Qt::DecorationRole).toString(), QStringLiteral("image 0"));
    EXPECT_EQ(project.data(Qt::DecorationRole).toString(), QStringLiteral("image 1"));
    EXPECT_EQ(unit.data(Qt::DecorationRole).toString(), QStringLiteral("image 2"));
    EXPECT_FALSE(project.siblingAtColumn(2).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(project.data().toString(), QStringLiteral("XM01"));  // the text stays
}

TEST(DataSetTreeModel, BuildsTheTreeFromKeyAndParentFields) {
    app();
    ClientDataSet ds;
    ds.setFieldDefs({{QStringLiteral("CostID"), DataType::String, 20},
                     {QStringLiteral("ParentID"), DataType::String, 20},
                     {QStringLiteral("CostName"), DataType::String, 40},
                     {QStringLiteral("IsAudi"), DataType::Boolean}});
    ds.createDataSet();
    // Rows go in one at a time in the order of the calls, and that order fixes the row numbers
    // used below: 0 for 01, up to 4 for 0201. 0102 comes after 02, so children need not follow
    // their parent directly.
    auto add = [&](const char* id, const char* parent, const char* name) {
        ds.append();
        ds.fieldByName("CostID").setAsString(QString::fromUtf8(id));
        ds.fieldByName("ParentID").setAsString(QString::fromUtf8(parent));
        ds.fieldByName("CostName").setAsString(QString::fromUtf8(name));
        ds.post();
    };
    add("01", "", "人工费");
    add("0101", "01", "普工");
    add("02", "", "材料费");
    add("0102", "01", "技工");
    add("0201", "02", "钢材");
    add("X1", "X2", "loop a");  // a loop of parents must not hide its rows
    add("X2", "X1", "loop b");

    DataSetTreeModel model(&ds, QStringLiteral("CostID"), QStringLiteral("ParentID"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    view.show();

    ASSERT_EQ(model.rowCount(), 3);  // 01, 02 and one node of the loop
    const QModelIndex labour = model.index(0, 0);
    EXPECT_EQ(labour.data().toString(), QStringLiteral("01"));
    ASSERT_EQ(model.rowCount(labour), 2);
    // Children keep the dataset's order, so 0102 is second under 01, although 02 stands between
    // the two in the data.
    EXPECT_EQ(model.index(1, 2, labour).data().toString(), QStringLiteral("技工"));
    EXPECT_EQ(model.parent(model.index(1, 0, labour)), labour);
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 1);
    // The other row of the loop hangs under the one that became a root, so both can be reached.
    EXPECT_EQ(model.rowCount(model.index(2, 0)), 1);

    // Moving a node to another parent through the model rebuilds the tree.
    const QModelIndex steel = model.index(0, 1, model.index(1, 0));
    EXPECT_TRUE(model.setData(steel, QStringLiteral("01")));
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 3);
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
    // Dataset row 4 is the moved 0201. Going from row to index and back must still find it in its
    // new place.
    EXPECT_EQ(model.rowOfIndex(model.indexOfRow(4)), 4);

    // A boolean column edits through its check box.
    const int audit = 3;
    const QModelIndex first = model.index(0, audit);
    EXPECT_TRUE(model.flags(first) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.setData(first, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(0, audit).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // The model has already shown the new state; this looks at the record itself. locate has to
    // succeed first, because fieldByName reads from the current record.
    ASSERT_TRUE(ds.locate("CostID", QStringLiteral("01")));
    EXPECT_TRUE(ds.fieldByName("IsAudi").asBoolean());
}

}  // namespace
