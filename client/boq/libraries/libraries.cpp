/*
 * Browses quota and bill-of-quantities libraries whose tables share a name prefix, and hands the
 * picked rows on as text. Choosing a library turns its name into a table and the table into
 * Prefix, then reloads the chapter tree; a chapter or a search fills QryQDDE, and in the quota
 * browser the current row brings in its materials and notes. Prefix must therefore be set before
 * those reads. Bill items are picked through Selected, which holds row numbers of the current
 * QryQDDE result, while a quota is picked as the current record. The picks are read straight from
 * the dataset, so it must still be open then.
 */
#include "veltrane/boq/libraries.h"
#include "veltrane/framework/server/server.h"

#include "veltrane/boq/billfamily.h"

#include "../grid/gridcolumns.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using core::QuotedLike;
using core::QuotedStr;
using framework::ControlKind;
using framework::ControlSet;

namespace {

// A server the dataset already has is kept, and an environment without a connection function
// leaves the dataset without one.
void connectDrsj(ClientDataSet& ds, const char* provider, const framework::ModuleContext& context) {
    ds.setProviderName(QString::fromLatin1(provider));
    const framework::ServerFacade& server = context.Server();
    if (!ds.remoteServer() && server.connection) ds.setRemoteServer(server.connection(QStringLiteral("RODSdrsj")));
}

// The names keep the order of the rows shown. FormCreate picks its default library by position in
// this list, so sorting or filtering here would change the default.
QStringList namesOf(ClientDataSet& ds) {
    QStringList out;
    if (!ds.active()) return out;
    const int f = ds.fieldByName(QStringLiteral("dekname")).index();
    for (int r = 0; r < ds.rowsShown(); ++r) out << ds.textAt(r, f);
    return out;
}

// The first row with an exactly equal, case-sensitive key wins. A closed dataset and a missing key
// both give an empty string, so callers cannot tell the two apart.
QString lookup(ClientDataSet& ds, const QString& key, const QString& keyValue, const QString& result) {
    if (!ds.active()) return QString();
    const int k = ds.fieldByName(key).index(), v = ds.fieldByName(result).index();
    for (int r = 0; r < ds.rowsShown(); ++r)
        if (ds.textAt(r, k) == keyValue) return ds.textAt(r, v);
    return QString();
}

}  // namespace

// The context is captured by copy, so the opener stays usable after the reference passed in has
// gone.
DataSetOpener LibraryOpener(const framework::ModuleContext& context) {
    return [context](ClientDataSet& ds, const QString& sql) { context.Server().open(ds, sql, framework::OpenMode::Retry); };
}

// ================================================================================================
// TDM_QDDE

TDM_QDDE::TDM_QDDE(const framework::ModuleContext& context, QObject* parent) : QObject(parent), Context(context) {
    setObjectName(QStringLiteral("DM_QDDE"));
    connectDrsj(QryDEK, "DSP_QryDEK", Context);
    connectDrsj(QryQDK, "DSP_QryQDK", Context);
    Open = LibraryOpener(Context);
}

TDM_QDDE::~TDM_QDDE() {
    QryDEK.close();
    QryQDK.close();
}

// QryDEK stays open afterwards, and ProjectQuotaLibrary depends on that because it searches the
// loaded rows without a query of its own.
QStringList TDM_QDDE::FillQuotaLibraries() {
    Open(QryDEK, QStringLiteral("select distinct dekname,dektable from Sys_DekList"));
    return namesOf(QryDEK);
}

// Reads the list again on every call, unlike LookupBillTable, so it works without an earlier
// FillQuotaLibraries.
QString TDM_QDDE::LookupQuotaTable(const QString& name) {
    Open(QryDEK, QStringLiteral("select distinct dekname,dektable from Sys_DekList"));
    return lookup(QryDEK, QStringLiteral("dekname"), name, QStringLiteral("dektable"));
}

// The reverse look-up, from table to library name. The empty check keeps a project without a
// library from matching a list row whose dektable is blank.
QString TDM_QDDE::ProjectQuotaLibrary(const QString& dekTable) {
    if (dekTable.isEmpty()) return QString();
    return lookup(QryDEK, QStringLiteral("dektable"), dekTable, QStringLiteral("dekname"));
}

QStringList TDM_QDDE::FillBillLibraries() {
    Open(QryQDK, QStringLiteral("select distinct dekname,dektable from Sys_QDKList"));
    return namesOf(QryQDK);
}

// Searches only what FillBillLibraries loaded; before that call the result is empty, just as for
// an unknown name.
QString TDM_QDDE::LookupBillTable(const QString& name) {
    return lookup(QryQDK, QStringLiteral("dekname"), name, QStringLiteral("dektable"));
}

// ================================================================================================
// the browsers' rules

LibraryBrowserModel::LibraryBrowserModel(const framework::AncestorEnvironment& env, LibraryKind kind)
    : framework::TFrmAncestor(env), Kind(kind), Libraries(env.context) {
    const bool quota = kind == LibraryKind::Quota;
    Caption = quota ? u"工程定额"_s : u"工程量清单"_s;
    FormName = quota ? QStringLiteral("FrmQDDE") : QStringLiteral("FrmGCLQD");
    // Only a starting value: CBDEKChange replaces it with the prefix of the chosen library before
    // the first tree is read.
    Prefix = quota ? QStringLiteral("de_sc04_tj") : QStringLiteral("XM_N8QD_tj");
    connectDrsj(QryDEML, "DSP_QryDEML", Ctx());
    connectDrsj(QryQDDE, "DSP_QryQDDE", Ctx());
    connectDrsj(QryCLYL, "DSP_QryCLYL", Ctx());
    connectDrsj(QryXMSM, "DSP_QryXMSM", Ctx());
    DSMaster = &QryQDDE;
    Open = LibraryOpener(Ctx());
    ControlSet& c = Controls;
    c.add(QStringLiteral("pnlTop"), ControlKind::Panel, QString());
    framework::ControlState& combo = c.add(QStringLiteral("CBDEK"), ControlKind::Combo, QStringLiteral("pnlTop"),
                                           quota ? u"定额库"_s : u"清单库"_s);
    combo.onClick = [this] { CBDEKChange(); };
    c.add(QStringLiteral("EdtName"), ControlKind::Edit, QStringLiteral("pnlTop"), quota ? u"定额名称"_s : u"项目名称"_s);
    c.add(QStringLiteral("BtnSearch"), ControlKind::Button, QStringLiteral("pnlTop"), u"查询(&L)"_s).onClick = [this] { BtnSearchClick(); };
    c.add(QStringLiteral("DBGrid1"), ControlKind::Grid, QStringLiteral("pnlItems")).dataSet = &QryQDDE;
    c["DBGrid1"].readOnly = true;
    if (quota) {
        c.add(QStringLiteral("DBGrid2"), ControlKind::Grid, QStringLiteral("pnlMaterials"), u"人、材、机"_s).dataSet = &QryCLYL;
        c["DBGrid2"].readOnly = true;
    } else {
        // the region of the related quotas; nothing reads it yet
        framework::ControlState& region = c.add(QStringLiteral("CBK"), ControlKind::Combo, QStringLiteral("pnlTop"), u"关联定额"_s);
        region.items = {u"四川2000定额"_s, u"四川2004定额"_s, u"四川2009定额"_s};
        region.text = region.items.at(1);
        region.tag = 99;  // a fixed choice, no history
    }
    // Hides whatever the ancestor put on the bottom panel and then brings back the choose and
    // close buttons, so a button added to the ancestor stays hidden here.
    for (framework::ControlState* s : c.childrenOf(QStringLiteral("PnlBotton"))) s->visible = false;
    c.setVisible(QStringLiteral("PnlBotton"), true);
    if (framework::ControlState* ok = c.find(QStringLiteral("btnOK"))) {
        ok->visible = true;
        ok->caption = u"选择(&W)"_s;
    }
    if (framework::ControlState* close = c.find(QStringLiteral("BtnExit"))) {
        close->visible = true;
        close->caption = u"关闭(&Q)"_s;
    }
    // Moves made while the controls are disabled are skipped, because each handled move in the
    // quota browser costs two server queries. LoadChapter and BtnSearchClick call the handler
    // themselves after opening.
    QryQDDE.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled()) QryQDDEAfterScroll();
    };
    // The full unit price is the base price plus the zhf part: jj 120.50 and zhf 30.25 give ZHDJ
    // 150.75. It exists only in the client, so no SQL here can select or filter by it.
    QryQDDE.onCalcFields = [](ClientDataSet& ds) {
        if (dataset::Field* z = ds.findField(QStringLiteral("ZHDJ")))
            z->setAsFloat(ds.fieldByName(QStringLiteral("jj")).asFloat() + ds.fieldByName(QStringLiteral("zhf")).asFloat());
    };
    QryQDDE.addCalculatedField(QStringLiteral("ZHDJ"), dataset::DataType::Float);
    // The queries select every column of the table, so the visible ones are chosen again after
    // each open. The flag is captured by value because it is a local of the constructor.
    QryQDDE.afterOpen = [quota](ClientDataSet& ds) { ShowColumns(ds, quota ? QuotaColumns() : BillItemColumns()); };
    QryCLYL.afterOpen = [](ClientDataSet& ds) { ShowColumns(ds, QuotaMaterialColumns()); };
}

QString LibraryBrowserModel::CaptionPrefix() const { return Kind == LibraryKind::Quota ? u"工程定额_★★_"_s : u"工程量清单_★★_"_s; }

// The library list has to be filled first, since both the default name and the look-ups that
// follow read it. A quota browser whose project names no library shows a default name in the box
// but loads no tree until the user chooses one.
void LibraryBrowserModel::FormCreate() {
    TFrmAncestor::FormCreate();
    TDM_QDDE& dm = Libraries;
    framework::ControlState& combo = Controls[QStringLiteral("CBDEK")];
    const bool quota = Kind == LibraryKind::Quota;
    combo.items = quota ? dm.FillQuotaLibraries() : dm.FillBillLibraries();
    // Zero-based positions, so the seventh quota library or the fifth bill library. A shorter list
    // gives an empty name instead of failing.
    const int first = quota ? 6 : 4;
    combo.text = combo.items.value(first);
    Caption = CaptionPrefix() + combo.text;
    if (quota) {
        // the current project's quota library, when it names one
        const QString name = dm.ProjectQuotaLibrary(Store().GetDekName());
        if (!name.isEmpty()) {
            combo.text = name;
            CBDEKChange();
        }
    } else if (!dm.LookupBillTable(combo.text).isEmpty()) {
        CBDEKChange();
    }
}

void LibraryBrowserModel::CBDEKChange() {
    framework::ControlState& combo = Controls[QStringLiteral("CBDEK")];
    // leaving the box without choosing another library keeps what is shown
    if (QryDEML.active() && combo.text == Library) return;
    // FormCreate puts a name in the box without setting Library, so choosing that same name later
    // still counts as a change and loads the tree.
    Library = combo.text;
    combo.hint = combo.text;
    const QString table = Kind == LibraryKind::Quota ? Libraries.LookupQuotaTable(combo.text) : Libraries.LookupBillTable(combo.text);
    // Must come before LoadTree, which builds its table names from Prefix.
    Prefix = LibraryPrefix(table);
    LoadTree();
    Caption = CaptionPrefix() + combo.text;
}

void LibraryBrowserModel::LoadTree() {
    // The union matches columns by position: the _ml table must supply zjbh, jb, mc, ksdebh,
    // jsdebh and zjsm in that order after the computed pid. Rows from _fb get blank ksdebh and
    // jsdebh, which sends LoadChapter to its match by code prefix.
    Open(QryDEML, QStringLiteral("select fbid as Pid, fbid as zjbh,0 as jb,fbmc as mc,'' as ksdebh,'' as jsdebh,'' as zjsm  from ") +
                      Prefix + QStringLiteral("_fb union all select mid(zjbh,1,2) as pid,* from ") + Prefix + QStringLiteral("_ml "));
    Tree.clear();
    const int root = Kind == LibraryKind::Quota ? 2 : 4;
    const int k = QryDEML.fieldByName(QStringLiteral("zjbh")).index(), m = QryDEML.fieldByName(QStringLiteral("mc")).index();
    for (int r = 0; r < QryDEML.rowsShown(); ++r) {
        const QString key = QryDEML.textAt(r, k);
        Tree.push_back({key, ChapterParent(key, root), QryDEML.textAt(r, m)});
    }
    if (!QryDEML.isEmpty()) LoadChapter(QryDEML.fieldByName(QStringLiteral("zjbh")).asString());
}

void LibraryBrowserModel::ChapterDblClick(const QString& zjbh) {
    // the bill browser's tree only opens with the first chapter's items
    if (Kind == LibraryKind::Quota) LoadChapter(zjbh);
}

void LibraryBrowserModel::LoadChapter(const QString& zjbh) {
    // The locate also makes the chapter the current record, from which the code range is read
    // next. An unknown chapter leaves the items and the selection as they were.
    if (!QryDEML.active() || !QryDEML.locate(QStringLiteral("zjbh"), zjbh)) return;
    const QString ks = QryDEML.fieldByName(QStringLiteral("ksdebh")).asString();
    const QString js = QryDEML.fieldByName(QStringLiteral("jsdebh")).asString();
    // Row numbers of the old result would point at other items in the new one, so they are dropped
    // before the query.
    Selected.clear();
    // A chapter with a start code takes the inclusive range, compared as text: 'A001' to 'A050'
    // takes in 'A001', 'A020' and 'A050'. Without one, the chapter code itself is the prefix, so
    // chapter '0102' takes every debh like '0102%'.
    if (!ks.isEmpty())
        Open(QryQDDE, QStringLiteral("select * from ") + Prefix + QStringLiteral("_de where debh>=") + QuotedStr(ks) +
                          QStringLiteral(" and debh<=") + QuotedStr(js) + QStringLiteral("  "));
    else
        Open(QryQDDE,
             QStringLiteral("select * from ") + Prefix + QStringLiteral("_de where debh like ") + QuotedStr(zjbh + QLatin1Char('%')));
    QryQDDEAfterScroll();
}

// Searches names and codes of the whole library, whatever chapter is open. An empty box does
// nothing, so the list shown and its selection remain.
void LibraryBrowserModel::BtnSearchClick() {
    const QString t = Controls.text(QStringLiteral("EdtName"));
    if (t.isEmpty()) return;
    Selected.clear();
    const QString like = QuotedLike(t);
    Open(QryQDDE, QStringLiteral("select * from ") + Prefix + QStringLiteral("_de where xmmc like ") + like +
                      QStringLiteral(" or debh like ") + like);
    QryQDDEAfterScroll();
}

void LibraryBrowserModel::QryQDDEAfterScroll() {
    if (Kind != LibraryKind::Quota || !QryQDDE.active() || QryQDDE.isEmpty()) return;
    const QString debh = QryQDDE.fieldByName(QStringLiteral("debh")).asString();
    // Quantities come from the library's own _yl table, but materials come from a table named by
    // the first seven characters of Prefix: de_sc04_tj reads de_sc04_tj_yl and de_sc04_zh_cl.
    // Libraries that share those seven characters share one material table, and a prefix of
    // another shape would break the name.
    Open(QryCLYL, QStringLiteral("select a.debh,a.clyl,a.xh,b.clbh,b.clmc,b.cldw,b.clxh,b.cldj,b.phbh from ") + Prefix +
                      QStringLiteral("_yl a,") + Prefix.left(7) + QStringLiteral("_zh_cl b  where a.clbh=b.clbh and debh=") +
                      QuotedStr(debh) + QStringLiteral("  order by a.debh,a.xh "));
    // The notes of the libraries share the table xmsm, so the item table's name is part of the
    // key; debh alone could match another library's item.
    Open(QryXMSM, QStringLiteral("select * from xmsm where dekname=") + QuotedStr(Prefix + QStringLiteral("_de")) +
                      QStringLiteral(" and debh=") + QuotedStr(debh));
}

void LibraryBrowserModel::btnOKClick() {
    // Set before closing, so the result is already in place when CloseWindow runs. Nothing here
    // checks that a row is picked; an empty pick shows up as an empty list.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

// Keeps the row just left as the possible start of a range. With Shift held only the row arrived
// at is added, so Shift and the down key from row 3 adds row 4 but not row 3.
void LibraryBrowserModel::RowChanged(int row) {
    PreviousRow = CurrentRow;
    CurrentRow = row;
    if (ShiftHeld && row >= 0) Selected.insert(row);
}

// Relies on RowChanged having run for the same click. With row 3 current, a Shift click on row 7
// first makes PreviousRow 3 and CurrentRow 7, and this then adds rows 3 to 7 to the rows already
// selected. Clicking upwards works too, as the bounds are ordered; without a previous row only the
// current one is added.
void LibraryBrowserModel::ShiftMouseUp() {
    if (CurrentRow < 0) return;
    const int from = PreviousRow < 0 ? CurrentRow : PreviousRow;
    for (int r = std::min(from, CurrentRow); r <= std::max(from, CurrentRow); ++r) Selected.insert(r);
}

void LibraryBrowserModel::ClickRow(int row, bool ctrl) {
    if (row < 0) return;
    if (ctrl) {
        // The erase returns zero when the row was not selected, and only then is it inserted, so
        // Ctrl toggles one row and leaves the others alone.
        if (!Selected.erase(row)) Selected.insert(row);
    } else if (!ShiftHeld) {
        Selected = {row};
    }
}

std::vector<QStringList> LibraryBrowserModel::PickedRows() const {
    std::vector<QStringList> out;
    if (!QryQDDE.active()) return out;
    const int d = QryQDDE.fieldByName(QStringLiteral("debh")).index(), x = QryQDDE.fieldByName(QStringLiteral("xmmc")).index(),
              w = QryQDDE.fieldByName(QStringLiteral("dw")).index();
    // Row numbers past the end of the rows now shown are skipped rather than read.
    for (int r : Selected)
        if (r < QryQDDE.rowsShown()) out.push_back({QryQDDE.textAt(r, d), QryQDDE.textAt(r, x), QryQDDE.textAt(r, w)});
    return out;
}

// The values are taken by position, so their order must stay. The fourth is the calculated ZHDJ,
// not the base price jj. With no current record the list is empty, not eight blanks.
QStringList LibraryBrowserModel::PickedQuota() const {
    QStringList out;
    if (!QryQDDE.active() || QryQDDE.isEmpty()) return out;
    for (const char* f : {"debh", "xmmc", "dw", "ZHDJ", "rgf", "clf", "jxf", "zhf"})
        out << QryQDDE.fieldByName(QString::fromLatin1(f)).asString();
    return out;
}

// ================================================================================================
// the windows

TFrmQDDE::TFrmQDDE(const framework::AncestorEnvironment& env, QWidget* parent)
    : TFrmQDDE(std::make_unique<LibraryBrowserModel>(env, LibraryKind::Quota), parent) {}

TFrmQDDE::TFrmQDDE(std::unique_ptr<LibraryBrowserModel> model, QWidget* parent) : AncestorWindow(std::move(model), parent, false) {
    setObjectName(Model().FormName);
    // Called here because a virtual call made while AncestorWindow is being constructed would not
    // reach this class's BuildBody. For the same reason the bill window's layout depends on the
    // model's Kind and not on an override in TFrmGCLQD.
    Build();
    resize(900, 600);
}

TFrmGCLQD::TFrmGCLQD(const framework::AncestorEnvironment& env, QWidget* parent)
    : TFrmQDDE(std::make_unique<LibraryBrowserModel>(env, LibraryKind::Bill), parent) {}

void TFrmQDDE::syncTree() {
    auto* tree = findChild<QTreeWidget*>(QStringLiteral("dxDBTreeList1"));
    // Returns quietly when called before the tree widget exists.
    if (!tree) return;
    tree->clear();
    std::map<QString, QTreeWidgetItem*> items;
    for (const auto& n : Model().Tree) {
        auto* it = new QTreeWidgetItem(QStringList{n.text});
        it->setData(0, Qt::UserRole, n.key);
        items[n.key] = it;
    }
    // A second pass, so a child listed before its parent still finds it. A node whose parent is
    // not in the list goes to the top level instead of disappearing.
    for (const auto& n : Model().Tree) {
        auto up = items.find(n.parent);
        if (!n.parent.isEmpty() && up != items.end()) up->second->addChild(items[n.key]);
        else tree->addTopLevelItem(items[n.key]);
    }
    setWindowTitle(Model().Caption);
}

void TFrmQDDE::BuildBody(QVBoxLayout* body) {
    LibraryBrowserModel& m = Model();
    body->addWidget(BuildPanel(QStringLiteral("pnlTop"), this));
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* tree = new QTreeWidget(split);
    tree->setObjectName(QStringLiteral("dxDBTreeList1"));
    tree->setHeaderLabel(u"名称"_s);
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { Run([&] { Model().ChapterDblClick(it->data(0, Qt::UserRole).toString()); }); });
    auto* right = new QSplitter(Qt::Vertical, split);
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(BuildGrid(m.Controls[QStringLiteral("DBGrid1")], right));
    OrderGridColumns(grid, m.Kind == LibraryKind::Quota ? QuotaColumns() : BillItemColumns());
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { Run([this] { Model().btnOKClick(); }); });
    if (m.Kind == LibraryKind::Bill) {
        // The grid's own selection is off because the model's Selected decides what is chosen; the
        // delegate colours those rows and returns an invalid colour for the others. The current
        // row still moves, and the handlers below depend on that.
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        const QColor chosen = grid->palette().color(QPalette::Highlight).lighter(160);
        SetRowDelegate(grid,
                       new RowColourDelegate([this, chosen](int row) { return Model().Selected.count(row) ? chosen : QColor(); }, grid));
        auto paint = [this, grid] {
            grid->viewport()->update();
            (void)this;
        };
        // Connected to the selection model the grid has now; giving the grid another model later
        // would replace it and silence this handler.
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, paint](const QModelIndex& at) {
            // Refreshed before RowChanged, which reads it to decide whether the row joins the
            // selection.
            Model().ShiftHeld = QApplication::keyboardModifiers() & Qt::ShiftModifier;
            Model().RowChanged(at.row());
            paint();
        });
        connect(grid, &QAbstractItemView::clicked, this, [this, paint](const QModelIndex& at) {
            const auto mods = QApplication::keyboardModifiers();
            Model().ShiftHeld = mods & Qt::ShiftModifier;
            // Shift takes precedence when Ctrl is held as well, so such a click extends the range
            // and toggles nothing.
            if (Model().ShiftHeld) Model().ShiftMouseUp();
            else Model().ClickRow(at.row(), mods & Qt::ControlModifier);
            paint();
        });
        // the related quotas of a bill item: laid out, nothing fills them
        auto* tabs = new QTabWidget(right);
        tabs->setObjectName(QStringLiteral("PageControl1"));
        auto* related = new QTableWidget(0, 3, tabs);
        related->setObjectName(QStringLiteral("DBGridZYDE"));
        related->setHorizontalHeaderLabels({u"定额编号"_s, u"定额名称"_s, u"工程内容"_s});
        related->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tabs->addTab(related, u"关联定额"_s);
    } else {
        auto* tabs = new QTabWidget(right);
        tabs->setObjectName(QStringLiteral("PageControl1"));
        tabs->addTab(BuildGrid(m.Controls[QStringLiteral("DBGrid2")], tabs), u"人、材、机"_s);
        auto* content = new QPlainTextEdit(tabs);
        content->setObjectName(QStringLiteral("MemoGcnr"));
        content->setReadOnly(true);
        tabs->addTab(content, u"工程内容/项目特征"_s);
        auto* rules = new QPlainTextEdit(tabs);
        rules->setObjectName(QStringLiteral("MemoJsgz"));
        rules->setReadOnly(true);
        tabs->addTab(rules, u"工程量计算规则/附注"_s);
        // The notes follow the dataset rather than the grid, so they change when
        // QryQDDEAfterScroll reopens it. A closed or empty result gives blank texts, which removes
        // the previous quota's notes. The handler holds bare pointers to both text boxes and must
        // not outlive them.
        const int id = m.QryXMSM.addObserver([this, content, rules](const dataset::DataEvent&) {
            ClientDataSet& x = Model().QryXMSM;
            auto text = [&x](const char* f) {
                return x.active() && !x.isEmpty() ? x.fieldByName(QString::fromLatin1(f)).asString() : QString();
            };
            content->setPlainText(text("gcnr") + QStringLiteral("\n") + text("xmtz"));
            rules->setPlainText(text("jsgz") + QStringLiteral("\n") + text("qtsm"));
        });
        observers_.emplace_back(&m.QryXMSM, id);
    }
    split->setStretchFactor(1, 1);
    split->setSizes({220, 680});
    body->addWidget(split, 1);
    // Shows the nodes the model already holds; the observer below repeats this when the chapter
    // dataset reports an event.
    syncTree();
    const int id = m.QryDEML.addObserver([this](const dataset::DataEvent&) { syncTree(); });
    observers_.emplace_back(&m.QryDEML, id);
}

}  // namespace veltrane::boq
