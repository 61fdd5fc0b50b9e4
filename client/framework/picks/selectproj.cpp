// The project selection window, the date picker, the program's pick instances and the window
// registration.

#include "veltrane/framework/client/window_factory.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/mainwindow/formregistry.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/framework/picks/cgcomname.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/query/cxtj_input.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <type_traits>

namespace veltrane::framework {

using dataset::ClientDataSet;

// ================================================================ project selection

std::vector<std::pair<QString, QString>> TFrmSelectProj::ProjectTreeSql(const QString& comFilter, const QString& userComId,
                                                                        const QString& userId, const QString& status, const QString& dateA,
                                                                        const QString& dateB) {
    using core::QuotedStr;
    // LoadProjectTree reads the results by position, so these three statements must stay in this
    // order. comFilter follows the word where directly and therefore has to be a complete
    // condition. GetQryData takes its arguments by position: the company is the 1st, the user the
    // 5th, the status the 7th and the two dates the 10th and 11th. An argument added or dropped in
    // the middle shifts the ones after it.
    return {
        {QStringLiteral("DSP_PickData"), QStringLiteral(" select * from base001 where    ") + comFilter},
        {QStringLiteral("DSP_PickData"), QStringLiteral(" select * from base002 where    ") + comFilter},
        {QStringLiteral("DSP_PickData"), QStringLiteral(" Exec GetQryData ") + QuotedStr(userComId) + QStringLiteral(",'','','',") +
                                             QuotedStr(userId) + QStringLiteral(",'',") + QuotedStr(status) + QStringLiteral(",'','',") +
                                             QuotedStr(dateA) + u',' + QuotedStr(dateB) + QStringLiteral(",'','',99")},
    };
}

// Builds the widgets, connects them and then loads the tree, in that order, because loading
// selects a row and the handler for that selection needs the panels and BtnXM to exist.
TFrmSelectProj::TFrmSelectProj(const ModuleContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("FrmSelectProj"));
    setWindowTitle(QStringLiteral("选择项目"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing also deletes the window, so it has to be created with new and a caller must not use
    // its pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 560);
    CDSTree.setName(QStringLiteral("CDSTree"));
    CDSTree.setPacketRecords(120);
    SysComName.setName(QStringLiteral("SysComName"));
    SysProjName.setName(QStringLiteral("SysProjName"));

    auto* lay = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    pages->addTab(page, QStringLiteral("  项目管理  "));
    lay->addWidget(pages);
    auto* pl = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    btn1 = new QPushButton(QStringLiteral("施工"), page);
    btn2 = new QPushButton(QStringLiteral("竣工"), page);
    btn3 = new QPushButton(QStringLiteral("中止"), page);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2->setObjectName(QStringLiteral("btn2"));
    btn3->setObjectName(QStringLiteral("btn3"));
    // The range starts as the year up to today, but it takes effect only through the query button.
    // The first load and the status buttons pass empty dates.
    dxDateEdit1 = new QDateEdit(core::Today().addYears(-1), page);
    dxDateEdit1->setObjectName(QStringLiteral("dxDateEdit1"));
    dxDateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dxDateEdit3 = new QDateEdit(core::Today(), page);
    dxDateEdit3->setObjectName(QStringLiteral("dxDateEdit3"));
    dxDateEdit3->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    AdvGlowButton1 = new QPushButton(QStringLiteral("查询"), page);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    AdvGlowButton1->setToolTip(QStringLiteral("查询记录"));
    BtnXM = new QPushButton(QStringLiteral("进入项目"), page);
    BtnXM->setObjectName(QStringLiteral("BtnXM"));
    for (QWidget* w : std::initializer_list<QWidget*>{btn1, btn2, btn3, dxDateEdit1, dxDateEdit3, AdvGlowButton1}) bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(BtnXM);
    pl->addLayout(bar);

    auto* split = new QSplitter(page);
    dxDBTreeList1 = new PickTree(split);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    // Rows are linked by sID and ParentID. ComID and ProjID, which identify the company and
    // project, are read from the CDSTree row when a node is selected.
    dxDBTreeList1->setSource(
        &CDSTree, QStringLiteral("sID"), QStringLiteral("ParentID"), QString(),
        {{QStringLiteral("ProjName"), QStringLiteral("名称")}, {QStringLiteral("BeginTime"), QStringLiteral("开工日期")}}, false);
    // The window title is passed as the name for the columns, so the title has to be set before
    // this call.
    dxDBTreeList1->rememberColumns(windowTitle());
    auto* panels = new QStackedWidget(split);
    // Makes one page of the stack with a read-only label for each field and records the field and
    // label pairs in labels. showPanels later walks those pairs, so adding a row to a list below
    // is enough to have it filled.
    auto panel = [&](const char* name, const std::vector<std::pair<const char*, const char*>>& fields,
                     std::vector<std::pair<QString, QLabel*>>& labels) {
        auto* w = new QWidget(panels);
        w->setObjectName(QString::fromLatin1(name));
        auto* form = new QFormLayout(w);
        for (const auto& [field, caption] : fields) {
            auto* value = new QLabel(w);
            value->setObjectName(QString::fromLatin1(field));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(QString::fromUtf8(caption), value);
            labels.emplace_back(QString::fromLatin1(field), value);
        }
        panels->addWidget(w);
        return w;
    };
    // As the first page added, Panel5 is what the stack shows until a row is selected. The
    // captions are UTF-8 text while field names are plain Latin-1, hence the two conversions in
    // the helper.
    Panel5 = panel("Panel5",
                   {{"ComID", "单位编号"},
                    {"ComSimName", "单位简称"},
                    {"ComName", "单位名称"},
                    {"ParentID", "上级单位"},
                    {"CEO", "负责人"},
                    {"Tel", "电话"},
                    {"Fax", "传真"},
                    {"RegTime", "注册日期"}},
                   comLabels_);
    Panel4 = panel("Panel4",
                   {{"ProjID", "项目编号"},
                    {"ProjName", "项目名称"},
                    {"ProjMgr", "项目经理"},
                    {"ADDR", "项目地址"},
                    {"State", "状态"},
                    {"ParentID", "上级"},
                    {"TotalMoney", "总造价"},
                    {"ConstructArea", "建筑面积"},
                    {"BeginTime", "开工日期"},
                    {"CompletTime", "竣工日期"},
                    {"EndTime", "结束日期"},
                    {"StockMode", "采购方式"},
                    {"BuildMode", "承包方式"},
                    {"Province", "省"},
                    {"City", "市"},
                    {"County", "县"}},
                   projLabels_);
    split->addWidget(dxDBTreeList1);
    split->addWidget(panels);
    // Index 0 is the tree and index 1 the detail panels, which depends on the two addWidget calls
    // above. The tree has twice the stretch of the panels.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    pl->addWidget(split, 1);

    auto status = [this](QPushButton* b) {
        // The caption of the button is itself the status sent to the query: btn1 asks for '施工'.
        // Changing or translating a caption therefore changes what is selected.
        connect(b, &QPushButton::clicked, this, core::Guarded([this, b] { LoadProjectTree(b->text(), QString(), QString()); }));
    };
    status(btn1);
    status(btn2);
    status(btn3);
    // Searches by date range with an empty status, so a status chosen earlier by button does not
    // carry over. The dates are formatted here explicitly, so the text sent does not depend on the
    // display format of the editors.
    connect(AdvGlowButton1, &QPushButton::clicked, this, core::Guarded([this] {
                LoadProjectTree(QString(), dxDateEdit1->date().toString(QStringLiteral("yyyy-MM-dd")),
                                dxDateEdit3->date().toString(QStringLiteral("yyyy-MM-dd")));
            }));
    // This signal also fires for keyboard moves and for setCurrentItem in LoadProjectTree, so the
    // panels are filled after a load without a click.
    connect(dxDBTreeList1, &QTreeWidget::currentItemChanged, this, core::Guarded([this] { dxDBTLCompProjClick(); }));
    connect(BtnXM, &QPushButton::clicked, this, core::Guarded([this] { BtnXMClick(); }));
    // Hidden until dxDBTLCompProjClick finds a row that can be entered.
    BtnXM->hide();
    // a double-click on a project enters it as "进入项目" does; on any other row it folds or unfolds it
    dxDBTreeList1->setExpandsOnDoubleClick(false);
    // The guarded call is built inside the handler so that it can carry the item that was
    // double-clicked.
    connect(dxDBTreeList1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        core::Guarded([this, item] {
            if (!item) return;
            // BtnXMClick works on the current project record, so the double-clicked item must also
            // be the current one. isHidden() reads the button's own hidden state, which
            // dxDBTLCompProjClick sets through setVisible and which serves here as the test for a
            // row that can be entered.
            if (item == dxDBTreeList1->currentItem() && !BtnXM->isHidden()) BtnXMClick();
            else if (item->childCount() > 0) item->setExpanded(!item->isExpanded());
        })();
    });
    // FormCreate: the first page and the whole tree
    try {
        // Empty status and dates ask for the tree without those limits. A failure is reported here
        // and not passed on, since an exception leaving the constructor would mean no window at
        // all; this way it opens and the user can query again.
        LoadProjectTree(QString(), QString(), QString());
    } catch (...) {
        core::HandleCurrentException(this);
    }
}

// The tree is a child widget, which the QWidget base deletes after the members of this class are
// gone. Detaching it first keeps it from holding a pointer to a destroyed CDSTree.
TFrmSelectProj::~TFrmSelectProj() { dxDBTreeList1->setSource(nullptr, {}, {}, {}, {}, false); }

// Fetches the three results in one call before touching a dataset, so a failed fetch leaves the
// previous tree and panels as they were.
void TFrmSelectProj::LoadProjectTree(const QString& status, const QString& dateA, const QString& dateB) {
    core::BeginProgress();
    // Ends the progress display on leaving the function, including when the fetch or a dataset
    // throws.
    struct End {
        ~End() { core::EndProgress(); }
    } end;
    const core::TGVar& v = Ctx().Session();
    const auto items = ProjectTreeSql(v.GetComFilter(), v.UserComID, v.UserID, status, dateA, dateB);
    const std::vector<QByteArray> packets = Ctx().Picks().GetProviderData(items);
    // Positions 0, 1 and 2 match the statements of ProjectTreeSql. at() throws if fewer packets
    // come back.
    SysComName.setData(packets.at(0));
    SysProjName.setData(packets.at(1));
    CDSTree.setData(packets.at(2));
    // Puts the datasets on the session's current project so that the window opens at it. This has
    // to come before the currentRow() lookup below, which turns the dataset position into a tree
    // node.
    CDSTree.locate(QStringLiteral("ComID;ProjID"), QVariantList{v.ComID, v.GetProjID()});
    SysProjName.locate(QStringLiteral("ComID;ProjID"), QVariantList{v.ComID, v.GetProjID()});
    dxDBTreeList1->reload();
    // Nodes are looked up after reload(), because the reload renews them. If the row has no node,
    // the tree is left without a new selection.
    if (QTreeWidgetItem* item = dxDBTreeList1->itemOfRow(CDSTree.currentRow())) {
        dxDBTreeList1->setCurrentItem(item);
        dxDBTreeList1->scrollToItem(item);
    }
    // Depth 0 opens the top-level nodes, which brings their direct children into view.
    dxDBTreeList1->expandToDepth(0);
}

// Writes the current records of both datasets into both panels, whichever of them is in front. The
// caller must have positioned the datasets first.
void TFrmSelectProj::showPanels() {
    auto fill = [](ClientDataSet& ds, std::vector<std::pair<QString, QLabel*>>& labels) {
        for (auto& [field, label] : labels) {
            // A closed or empty dataset, or a field it does not have, gives a null field and so a
            // blank label, which clears the text of the previous selection.
            dataset::Field* f = ds.active() && !ds.isEmpty() ? ds.findField(field) : nullptr;
            label->setText(f ? f->asString() : QString());
        }
    };
    fill(SysComName, comLabels_);
    fill(SysProjName, projLabels_);
}

// Follows the selected node: moves CDSTree to its row, finds the matching company or project
// record, fills the panels and decides whether BtnXM is offered.
void TFrmSelectProj::dxDBTLCompProjClick() {
    const int row = dxDBTreeList1->rowOf(dxDBTreeList1->currentItem());
    if (row < 0 || !CDSTree.active()) return;
    // Tree rows count from 0 and record numbers from 1, so row 4 is record 5.
    CDSTree.setRecNo(row + 1);
    const int single = CDSTree.fieldByName(QStringLiteral("IsSingleProj")).asInteger();
    const QString comId = CDSTree.fieldByName(QStringLiteral("ComID")).asString();
    // The panel helper created Panel5 with the stack as its parent, which is what makes this cast
    // valid.
    auto* stack = static_cast<QStackedWidget*>(Panel5->parentWidget());
    // The value 9 marks a company row. SysProjName is not moved in this branch and may still stand
    // on an earlier project, which is why the test for the button below checks single again.
    if (single == 9) {
        stack->setCurrentWidget(Panel5);
        SysComName.locate(QStringLiteral("ComID"), comId, dataset::LocateCaseInsensitive);
    } else {
        stack->setCurrentWidget(Panel4);
        SysProjName.locate(QStringLiteral("ComID;ProjID"), QVariantList{comId, CDSTree.fieldByName(QStringLiteral("ProjID")).asString()},
                           dataset::LocateCaseInsensitive);
        // The company is looked up for a project row too, because showPanels fills both panels.
        SysComName.locate(QStringLiteral("ComID"), comId, dataset::LocateCaseInsensitive);
    }
    showPanels();
    // a project (not a unit work) can be entered; the tree's own row decides for a company row
    const bool project = single != 9 && SysProjName.active() && !SysProjName.isEmpty() &&
                         SysProjName.fieldByName(QStringLiteral("IsSingleProj")).asInteger() == 0;
    // Two records have a say: the project's IsSingleProj must be 0 and the tree row's IDX must not
    // be 0. With 0 and 3 the button shows; with 0 and 0 it stays hidden.
    BtnXM->setVisible(project && CDSTree.fieldByName(QStringLiteral("IDX")).asInteger() != 0);
}

// Enters the project SysProjName stands on, which is the one dxDBTLCompProjClick located. An
// answer other than Yes changes nothing and leaves the window open.
void TFrmSelectProj::BtnXMClick() {
    if (!SysProjName.active() || SysProjName.isEmpty()) return;
    const QString name = SysProjName.fieldByName(QStringLiteral("ProjName")).asString();
    if (core::ShowBox(this, QStringLiteral("提示"), QStringLiteral("确定要进入项目-") + name + QStringLiteral("-吗？"),
                      core::BoxIcon::Warning, core::BoxButtons::YesNoCancel) != core::IDYES)
        return;
    // The choice is stored before the window closes, so if storing throws, the window stays open
    // for another try.
    Ctx().Store().ChooseProject(SysProjName.fieldByName(QStringLiteral("ComID")).asString(),
                                SysProjName.fieldByName(QStringLiteral("ProjID")).asString());
    close();
}

// ================================================================ date picker

TFrmPickDate::TFrmPickDate(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmPickDate"));
    setWindowTitle(QStringLiteral("选择日期时间"));
    auto* lay = new QHBoxLayout(this);
    DTPDate = new QDateEdit(core::Today(), this);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    DTPDate->setCalendarPopup(true);
    DTPDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    lay->addWidget(DTPDate);
    lay->addWidget(ok);
    lay->addWidget(cancel);
    // The frameless window is as high as the date editor plus 20 pixels: a hint of 24 gives 44.
    setFixedHeight(DTPDate->sizeHint().height() + 20);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    tmr1 = new QTimer(this);
    tmr1->setInterval(200);
    connect(tmr1, &QTimer::timeout, this, [this] {
        // Waits for the second tick, so with ticks_ starting at 0 the calendar is asked for about
        // 400 ms after construction and then the timer stops for good.
        if (++ticks_ < 2) return;
        tmr1->stop();
        // open the drop-down calendar
        if (DTPDate->calendarWidget() && isVisible()) {
            DTPDate->setFocus();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
            // sendEvent delivers the key press at once and takes no ownership, so the event can
            // live on the stack.
            QCoreApplication::sendEvent(DTPDate, &down);
        }
    });
    tmr1->start();
}

QDate TFrmPickDate::date() const { return DTPDate->date(); }

// Everything but an accepted dialog counts as cancel, closing with Escape included.
int TFrmPickDate::ShowModal() { return exec() == QDialog::Accepted ? kPickOk : kPickCancel; }

// Gives access to properties by name. Date and Width can be read here, while SetValue takes Left,
// Top and Date; an unknown name gives an invalid QVariant.
QVariant TFrmPickDate::Value(const QString& name) const {
    if (name == QStringLiteral("Date")) return DTPDate->date();
    if (name == QStringLiteral("Width")) return width();
    return {};
}

// Left and Top each keep the other coordinate. An unknown name is ignored, and QDateEdit ignores a
// value that does not convert to a valid date.
void TFrmPickDate::SetValue(const QString& name, const QVariant& value) {
    if (name == QStringLiteral("Left")) move(value.toInt(), y());
    else if (name == QStringLiteral("Top")) move(x(), value.toInt());
    else if (name == QStringLiteral("Date")) DTPDate->setDate(value.toDate());
}

void TFrmPickDate::setDate(const QDate& d) { DTPDate->setDate(d); }

// ================================================================ registration

namespace {
// A factory that also makes the first window of its class the program's instance (the one start-up
// creates); a window that works with a context is made over the one it is given.
template <class T>
WindowFactory keptFactory(const char* className) {
    // The lambda keeps the bare pointer className, so the text must outlive the factory; the
    // callers pass string literals.
    return [className](const AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        T* w = nullptr;
        // Decided at compile time from the constructors T has, so a class that gains a context
        // constructor switches over without a change here.
        if constexpr (std::is_constructible_v<T, const ModuleContext&, QWidget*>) w = new T(env.context, parent);
        else w = new T(parent);
        QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(className));
        // The slot is a QPointer and empties itself when its window is deleted, so the next window
        // made after that takes the place. A further window made while the first lives leaves the
        // slot alone.
        if (!ref) ref = w;
        return w;
    };
}
}  // namespace

void RegisterFrameworkPickWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    registered = true;
    // The name is given twice, once for the registration and once for the instance slot, and the
    // two have to agree for both lookups to find the same class.
    RegisterWindowClass(QStringLiteral("TfrmPickProj"), keptFactory<TfrmPickProj>("TfrmPickProj"));
    RegisterWindowClass(QStringLiteral("TfrmPickContract"), keptFactory<TfrmPickContract>("TfrmPickContract"));
    RegisterWindowClass(QStringLiteral("TFrmPickCtlMaterial"), keptFactory<TFrmPickCtlMaterial>("TFrmPickCtlMaterial"));
    RegisterWindowClass(QStringLiteral("TFrmPickCtlMaterialKCL"), keptFactory<TFrmPickCtlMaterialKCL>("TFrmPickCtlMaterialKCL"));
    RegisterWindowClass(QStringLiteral("TFrmPickCtlMaterialPlan"), keptFactory<TFrmPickCtlMaterialPlan>("TFrmPickCtlMaterialPlan"));
    RegisterWindowClass(QStringLiteral("TFrmPickGCWCL"), keptFactory<TFrmPickGCWCL>("TFrmPickGCWCL"));
    RegisterWindowClass(QStringLiteral("Tfrm_cxtj_input"), keptFactory<Tfrm_cxtj_input>("Tfrm_cxtj_input"));
    // Goes through NewContextDialog and not keptFactory, so no instance is recorded here for this
    // window, which deletes itself on close.
    RegisterWindowClass(QStringLiteral("TFrmSelectProj"), NewContextDialog<TFrmSelectProj>);
    core::RegisterFormClass(QStringLiteral("TFrmPickDate"), [](QWidget* p) { return new TFrmPickDate(p); });
    RegisterWindowClass(QStringLiteral("TFrmDRSJ"), NewContextDialog<TFrmDRSJ>);
    // the counterparty directory, which the counterparty cells and boxes of every module pick from
    TfrmCGComName::Register();
}

}  // namespace veltrane::framework
