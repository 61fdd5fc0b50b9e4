/*
 * Lets the user choose persons from a staff list by ticking nodes of a two-level tree, and keeps
 * the ticks in step with the person records in CdsMaster. BuildStaffTree fills TreeData from the
 * staff query and the persons already chosen; a click then changes the tick there and adds or
 * deletes the record through SetPersonChosen. After either, TreeChanged tells the window to redraw
 * from TreeData. FormCreate sets up connections and the posting rule, so it has to run before
 * FormShow opens the queries. Row 0 of TreeData is the root and the staff follow from row 1, which
 * the counting and click code rely on.
 */
#include "veltrane/framework/picks/staff_persons.h"

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QVBoxLayout>

namespace veltrane::framework {

using dataset::Field;

namespace {
const QString kRootId = QStringLiteral("00");

// The dataset is closed first so that the new command text is what the following open runs.
void reopen(ClientDataSet& ds, const QString& sql) {
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}
}  // namespace

TFrmStaffPersonSet::TFrmStaffPersonSet(const AncestorEnvironment& env, const QString& rootCaption)
    : TFrmAncestorEXSingle(env), RootCaption(rootCaption) {
    KeyFieldName = QStringLiteral("MachID");
    CdsMaster.setName(QStringLiteral("FlowStepPerson"));
    CdsMaster.setProviderName(QStringLiteral("DSP_FlowStepPerson"));
    Sys_User.setName(QStringLiteral("Sys_User"));
    Sys_User.setProviderName(QStringLiteral("DSP_PickData"));
    TreeData.setName(QStringLiteral("dxTreeListRole"));
    using T = dataset::DataType;
    // TreeData has no provider: its rows are made in memory by BuildStaffTree. Image holds the
    // tick state, and Value holds "0" or "1".
    TreeData.setFieldDefs({{QStringLiteral("ID"), T::String, 50},
                           {QStringLiteral("ParentID"), T::String, 50},
                           {QStringLiteral("Name"), T::String, 100},
                           {QStringLiteral("Value"), T::String, 2},
                           {QStringLiteral("Image"), T::Integer, 0}});
}

void TFrmStaffPersonSet::FormCreate() {
    // The connections are assigned before the base FormCreate, so they are in place for whatever
    // it does with the datasets.
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    UseConnection(Sys_User, QStringLiteral("RODSC"));
    TFrmAncestorEXSingle::FormCreate();
    // Set again after the base FormCreate, so MachID holds whatever that step left in the field.
    KeyFieldName = QStringLiteral("MachID");
    CdsMaster.beforePost = [this](ClientDataSet& ds) { PersonBeforePost(ds); };
}

void TFrmStaffPersonSet::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    // The persons must be open before the tree is built, because BuildStaffTree reads the existing
    // choices from CdsMaster.
    reopen(CdsMaster, PersonsSql());
    BuildStaffTree();
}

// Works out the root's tick state: 0 for none chosen, 1 for the whole staff, 2 for a part. With 5
// staff, 3 chosen gives 2 and 5 chosen gives 1; an empty staff list with nobody chosen gives 0.
int TFrmStaffPersonSet::RootImage(int chosen, int staff) {
    if (chosen > 0 && chosen < staff) return 2;
    if (chosen > 0 && chosen == staff) return 1;
    return 0;
}

int TFrmStaffPersonSet::RootState() const {
    if (!TreeData.active() || TreeData.rowsShown() == 0) return 0;
    return TreeData.textAt(0, TreeData.fieldByName(QStringLiteral("Image")).index()).toInt();
}

int TFrmStaffPersonSet::ChosenStaffCount() {
    int n = 0;
    // Starts at 1 to leave out the root, whose own image would otherwise be counted as a person.
    for (int r = 1; r < TreeData.rowsShown(); ++r)
        if (TreeData.textAt(r, TreeData.fieldByName(QStringLiteral("Image")).index()) == QLatin1String("1")) ++n;
    return n;
}

void TFrmStaffPersonSet::BuildStaffTree() {
    // The staff list is queried once per form; later rebuilds reuse it and renew just the ticks.
    if (!staffLoaded_) {
        reopen(Sys_User, StaffSql());
        staffLoaded_ = true;
    }
    TreeData.close();
    TreeData.createDataSet();
    QStringList chosen;
    {
        ClientDataSet rows;
        // Walks a clone, so the current record of CdsMaster does not move.
        rows.cloneCursor(CdsMaster);
        for (rows.first(); !rows.eof(); rows.next()) chosen << rows.fieldByName(QStringLiteral("UserID")).asString();
    }
    const int staff = Sys_User.recordCount();
    const int chosenCount = static_cast<int>(chosen.size());
    auto add = [this](const QString& id, const QString& parent, const QString& name, int image) {
        TreeData.append();
        TreeData.fieldByName(QStringLiteral("ID")).setAsString(id);
        TreeData.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
        TreeData.fieldByName(QStringLiteral("Name")).setAsString(name);
        TreeData.fieldByName(QStringLiteral("Value")).setAsString(image == 0 ? QStringLiteral("0") : QStringLiteral("1"));
        TreeData.fieldByName(QStringLiteral("Image")).setAsInteger(image);
        TreeData.post();
    };
    // The root is appended first so that it becomes row 0.
    add(kRootId, QString(), RootCaption, RootImage(chosenCount, staff));
    for (Sys_User.first(); !Sys_User.eof(); Sys_User.next()) {
        const QString id = Sys_User.fieldByName(QStringLiteral("clerkID")).asString();
        add(id, kRootId, Sys_User.fieldByName(QStringLiteral("clerkname")).asString(), chosen.contains(id) ? 1 : 0);
    }
    // Folds the appended rows into the base data, so building the tree does not leave them as
    // pending changes.
    TreeData.mergeChangeLog();
    TreeData.first();
    if (TreeChanged) TreeChanged();
}

void TFrmStaffPersonSet::SetRow(int row, int image) {
    // Rows count from 0 and record numbers from 1.
    TreeData.setRecNo(row + 1);
    TreeData.edit();
    TreeData.fieldByName(QStringLiteral("Image")).setAsInteger(image);
    TreeData.fieldByName(QStringLiteral("Value")).setAsString(image == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    TreeData.post();
}

// Toggles one node and carries the change through to CdsMaster. The root applies its new state to
// the whole staff; a person changes one record and then the root's state is worked out again.
void TFrmStaffPersonSet::dxTreeListRoleClick(int row) {
    if (!TreeData.active() || row < 0 || row >= TreeData.rowsShown()) return;
    // Settles an edit still open in CdsMaster before locate, append or delete moves it to another
    // record.
    CdsMaster.checkBrowseMode();
    const int imageCol = TreeData.fieldByName(QStringLiteral("Image")).index();
    const int old = TreeData.textAt(row, imageCol).toInt();
    // A partly ticked root has image 2 and so becomes 1: clicking it ticks everyone, and a second
    // click clears everyone.
    const int image = old == 1 ? 0 : 1;
    const QString value = image == 1 ? QStringLiteral("1") : QStringLiteral("0");
    const int idCol = TreeData.fieldByName(QStringLiteral("ID")).index();
    const int nameCol = TreeData.fieldByName(QStringLiteral("Name")).index();
    const int rows = TreeData.rowsShown();
    if (row == 0) {
        SetRow(0, image);
        for (int r = 1; r < rows; ++r) {
            SetRow(r, image);
            SetPersonChosen(value, TreeData.textAt(r, idCol), TreeData.textAt(r, nameCol));
        }
    } else {
        SetRow(row, image);
        SetPersonChosen(value, TreeData.textAt(row, idCol), TreeData.textAt(row, nameCol));
        // rows includes the root, so the staff count is rows - 1. With 4 rows and one person
        // ticked this is RootImage(1, 3), which is 2.
        SetRow(0, RootImage(ChosenStaffCount(), rows - 1));
        // SetRow writes Value "1" just for image 1, so a partly ticked root would be left with
        // "0". This brings it to "1", as BuildStaffTree does for the same state.
        if (TreeData.textAt(0, imageCol) == QLatin1String("2")) {
            TreeData.setRecNo(1);
            TreeData.edit();
            TreeData.fieldByName(QStringLiteral("Value")).setAsString(QStringLiteral("1"));
            TreeData.post();
        }
    }
    TreeData.mergeChangeLog();
    if (TreeChanged) TreeChanged();
}

// Repeating a call is harmless: a person already present is not added twice, which matters when
// the root ticks staff partly chosen before, and removing an absent person does nothing. The
// delete relies on locate having moved to that person's record.
void TFrmStaffPersonSet::SetPersonChosen(const QString& value, const QString& userId, const QString& userName) {
    const bool exists = CdsMaster.locate(QStringLiteral("UserID"), userId);
    if (value == QLatin1String("1")) {
        if (exists) return;
        CdsMaster.append();
        CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(userId);
        CdsMaster.fieldByName(QStringLiteral("UserName")).setAsString(userName);
        CdsMaster.post();
    } else if (exists) {
        CdsMaster.deleteRecord();
    }
}

void TFrmStaffPersonSet::PersonBeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    ds.fieldByName(QStringLiteral("comid")).setAsString(g.ComID);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(g.GetProjID());
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    // The key is made just when it is empty, so posting an existing record again keeps its
    // identity. Company and project, by contrast, are rewritten from the session at each post.
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
    RequireFieldAs(ds.fieldByName(QStringLiteral("UserID")), QStringLiteral("请选择用户"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("UserName")), QStringLiteral("请选择用户"));
}

// Appends to the two lists without clearing them, and the same index in both belongs to one
// person. Both pointers must be valid; a closed CdsMaster adds nothing.
void TFrmStaffPersonSet::ChosenPersons(QStringList* ids, QStringList* names) const {
    if (!CdsMaster.active()) return;
    ClientDataSet rows;
    rows.cloneCursor(const_cast<ClientDataSet&>(CdsMaster));
    for (rows.first(); !rows.eof(); rows.next()) {
        *ids << rows.fieldByName(QStringLiteral("UserID")).asString();
        *names << rows.fieldByName(QStringLiteral("UserName")).asString();
    }
}

// ================================================================================================

StaffPersonWindow::StaffPersonWindow(std::unique_ptr<TFrmStaffPersonSet> form, QWidget* parent) : AncestorWindow(std::move(form), parent) {
    auto& rules = FormAs<TFrmStaffPersonSet>();
    tree_ = new PickTree(this);
    tree_->setObjectName(QStringLiteral("dxTreeListRole"));
    tree_->setSource(&rules.TreeData, QStringLiteral("ID"), QStringLiteral("ParentID"), QStringLiteral("Image"),
                     {{QStringLiteral("Name"), QStringLiteral("用户名")}, {QStringLiteral("ID"), QStringLiteral("用户编号")}}, true);
    rules.TreeChanged = [this] {
        tree_->reload();
        // the nodes show their tick images
        for (QTreeWidgetItem* item = tree_->topLevelItemCount() ? tree_->topLevelItem(0) : nullptr; item; item = tree_->itemBelow(item))
            core::SetNodeCheckState(item, tree_->imageIndex(item));
        tree_->expandAll();
    };
    if (QWidget* grid = Widget(QStringLiteral("pnlGRID")))
        for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
            // Finds the layout that holds the grid panel, as indexOf gives -1 for the others, and
            // puts the tree in just ahead of it. The break stops at that layout, so the tree is
            // inserted once.
            const int at = l->indexOf(grid);
            if (at >= 0) {
                l->insertWidget(at, tree_, 1);
                break;
            }
        }
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        // Just the first column toggles; a click on the user number selects the row without
        // changing the choice.
        if (column != 0) return;
        const int row = tree_->rowOf(item);
        Run([&] { FormAs<TFrmStaffPersonSet>().dxTreeListRoleClick(row); });
    });
    // The tree data may have been built before the callback was set, in which case this makes up
    // for the missed redraw.
    if (rules.TreeData.active()) rules.TreeChanged();
}

}  // namespace veltrane::framework
