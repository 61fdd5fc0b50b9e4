// The import wizard's windows: TFrmDRSJAnc and TFrmDRSJ.

#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veltrane::framework {

using dataset::ClientDataSet;

namespace {

// Year and month boxes take digits only; every other key, backspace included, is swallowed.
class DigitsOnly : public QObject {
public:
    using QObject::QObject;
    // Returning true stops the event before the line edit sees it. Only key presses are checked,
    // so text set by code passes.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent*>(e)->text();
            // isDigit() also accepts digits of other scripts, hence the upper bound of '9'. Keys
            // that produce no text, such as the arrows, fail the length test.
            if (t.size() != 1 || !t[0].isDigit() || t[0].unicode() > '9') return true;
        }
        return QObject::eventFilter(o, e);
    }
};

// Right clicks on the grid's column and row labels open the wizard's menus.
class LabelClicks : public QObject {
public:
    // The watched widget becomes the parent and so deletes the filter with itself. The callback
    // gets the cell position and the screen position for a menu.
    LabelClicks(sheet::SheetWidget* w, std::function<void(int col, int row, QPoint global)> onRightClick)
        : QObject(w), w_(w), fn_(std::move(onRightClick)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            int col = 0, row = 0;
            // Column 0 holds the row labels and row 0 the column labels, so a zero in either marks
            // a label. Right clicks on ordinary cells pass on to the widget.
            if (me->button() == Qt::RightButton && w_->cellAt(me->position().toPoint(), &col, &row) && (col == 0 || row == 0)) {
                fn_(col, row, me->globalPosition().toPoint());
                // The click is consumed, so the widget does not handle it a second time. This
                // includes the corner cell 0,0, for which the callback opens no menu.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    sheet::SheetWidget* w_;
    std::function<void(int, int, QPoint)> fn_;
};

}  // namespace

// Builds the window around wizard_, which holds the sheet, the column mapping and the import
// settings. The handlers mostly change the wizard and then call refreshGrid, while the controls
// keep just what the user types or picks. extraFields lets a descendant add fields of its own,
// which buildMenu then lists as hidden entries.
TFrmDRSJAnc::TFrmDRSJAnc(const ModuleContext& context, QWidget* parent, std::vector<dataset::FieldDef> extraFields)
    : QDialog(parent), wizard_(std::move(extraFields)), context_(context) {
    setObjectName(QStringLiteral("FrmDRSJAnc"));
    setWindowTitle(QStringLiteral("数据导入"));
    resize(900, 600);
    auto* lay = new QVBoxLayout(this);

    // top panel
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("导入Excel的第"), this));
    edtSheet = new QComboBox(this);
    edtSheet->setObjectName(QStringLiteral("edtSheet"));
    // The entries 1 to 22 are fixed and do not follow the file; chooseSheet limits its index to
    // them.
    for (int i = 1; i <= 22; ++i) edtSheet->addItem(QString::number(i));
    top->addWidget(edtSheet);
    top->addWidget(new QLabel(QStringLiteral("页"), this));
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    // Stays disabled until openFile has sheet names to offer.
    cbb1->setEnabled(false);
    cbb1->setMinimumWidth(120);
    top->addWidget(cbb1);
    chkExcelStd = new QCheckBox(QStringLiteral("用标准Excel模式"), this);
    chkExcelStd->setObjectName(QStringLiteral("chkExcelStd"));
    top->addWidget(chkExcelStd);
    RadioButton1 = new QRadioButton(QStringLiteral("主材"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("辅材"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    top->addWidget(RadioButton1);
    top->addWidget(RadioButton2);
    ChkCS = new QCheckBox(QStringLiteral("措施项目"), this);
    ChkCS->setObjectName(QStringLiteral("ChkCS"));
    top->addWidget(ChkCS);
    // Makes edits that are never shown here but still carry values: BtnFinishClick reads the year,
    // month and address name from them. The object name lets other code find them.
    auto hiddenEdit = [this, top](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->hide();
        top->addWidget(e);
        return e;
    };
    // One filter object serves both the year and the month box, as it keeps no state.
    auto* digits = new DigitsOnly(this);
    EdtYear = hiddenEdit("EdtYear", QString::number(core::Today().year()));
    EdtYear->setProperty("Tag", 99);
    EdtYear->installEventFilter(digits);
    EdtMonth = hiddenEdit("EdtMonth", QString::number(core::Today().month()));
    EdtMonth->setProperty("Tag", 99);
    EdtMonth->installEventFilter(digits);
    CBFieldMapping = new QComboBox(this);
    CBFieldMapping->setObjectName(QStringLiteral("CBFieldMapping"));
    // The item data holds the mapping's id. 0 stands for no template, and ApplySelectedMapping
    // answers it by removing the mapping.
    CBFieldMapping->addItem(QStringLiteral("没有模板"), 0);
    CBFieldMapping->hide();
    top->addWidget(CBFieldMapping);
    edtAddrName = hiddenEdit("edtAddrName", QStringLiteral("CL"));
    EdtJDID = hiddenEdit("EdtJDID", QString());
    auto hiddenCheck = [this, top](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(QString::fromLatin1(name));
        c->hide();
        top->addWidget(c);
        return c;
    };
    // The pointers of these two boxes are not kept, so they can be reached just by object name.
    hiddenCheck("chkzhdjfxb", QStringLiteral("综合单价分析表"));
    hiddenCheck("chkqdjjb", QStringLiteral("分项清单与计价表"));
    CkMultiCol = hiddenCheck("CkMultiCol", QString());
    top->addStretch();
    lay->addLayout(top);

    auto* lbl1 = new QLabel(QStringLiteral("步骤：打开Excel-设置 开始/结束 行-设置对应列-确定. 可切换Excel页。\n"
                                           "在表的列标上点击鼠标右键选择对应列，形成对应关系点确定即可导入！\n"
                                           "(安装有office可以使用标准Excel模式打开文件)"),
                            this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lay->addWidget(lbl1);

    // the grid with the vertical tool bar
    auto* middle = new QHBoxLayout;
    // The widget is given the address of the wizard's own sheet, not a copy. Code may therefore
    // change the sheet through wizard_ and then ask for a repaint.
    CellWebFieldMappingWidget = new sheet::SheetWidget(&wizard_.CellWebFieldMapping(), this);
    CellWebFieldMappingWidget->setObjectName(QStringLiteral("CellWebFieldMapping"));
    middle->addWidget(CellWebFieldMappingWidget, 1);
    auto* side = new QVBoxLayout;
    // The name is optional; the side buttons go without one and are wired below through local
    // pointers.
    auto button = [this](const QString& text, const char* name = nullptr) {
        auto* b = new QPushButton(text, this);
        if (name) b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QPushButton* sideUnmap = button(QStringLiteral("取消对应"));
    QPushButton* sideDelete = button(QStringLiteral("删除行"));
    QPushButton* sideBegin = button(QStringLiteral("开始行"));
    QPushButton* sideEnd = button(QStringLiteral("结束行"));
    QPushButton* sideDeleteMapping = button(QStringLiteral("删除对应"));
    QPushButton* sideSave = button(QStringLiteral("保存对应"));
    QPushButton* sideOpen = button(QStringLiteral("打开对应"));
    // Hidden but still connected below, so showing them is enough to bring them into use.
    sideSave->hide();
    sideOpen->hide();
    for (QPushButton* b : {sideUnmap, sideDelete, sideBegin, sideEnd, sideDeleteMapping, sideSave, sideOpen}) side->addWidget(b);
    side->addStretch();
    middle->addLayout(side);
    lay->addLayout(middle, 1);

    // bottom tool bar
    auto* bar = new QHBoxLayout;
    btnOpenExcel = button(QStringLiteral("打开Excel"), "btnOpenExcel");
    btnDeleteRows = button(QStringLiteral("删除行"), "btnDeleteRows");
    btnBeginRow = button(QStringLiteral("开始行"), "btnBeginRow");
    btnEndRow = button(QStringLiteral("结束行"), "btnEndRow");
    btnMapColumn = button(QStringLiteral("列对应字段 "), "btnMapColumn");
    btnSaveMapping = button(QStringLiteral("保存对应关系"), "btnSaveMapping");
    btnOpenMapping = button(QStringLiteral("打开对应关系"), "btnOpenMapping");
    btnUnmapAll = button(QStringLiteral("取消所有对应"), "btnUnmapAll");
    btnDeleteMapping = button(QStringLiteral("删除对应关系"), "btnDeleteMapping");
    btnSaveMapping->hide();
    btnOpenMapping->hide();
    btnDeleteMapping->hide();
    chkzcfc = new QCheckBox(QStringLiteral("材料价=主材+定额辅材"), this);
    chkzcfc->setObjectName(QStringLiteral("chkzcfc"));
    for (QWidget* w : std::initializer_list<QWidget*>{btnOpenExcel, btnDeleteRows, btnBeginRow, btnEndRow, btnMapColumn, btnSaveMapping,
                                                      btnOpenMapping, btnUnmapAll, btnDeleteMapping, chkzcfc})
        bar->addWidget(w);
    bar->addStretch();
    BtnFinish = button(QStringLiteral("确定(&W)"), "BtnFinish");
    // These two are created and hidden but neither placed in a layout nor connected.
    QPushButton* btnNext = button(QStringLiteral("预览"), "BtnNext");
    QPushButton* btnPre = button(QStringLiteral("上一步"), "BtnPre");
    btnNext->hide();
    btnPre->hide();
    bar->addWidget(BtnFinish);
    lay->addLayout(bar);

    // Creates PMFieldMapping, which the right-click handler, the mapping button and syncMenu use
    // without a null test.
    buildMenu();

    // The menu lives on the stack, which works because exec() blocks until it closes. The actions
    // hold a reference to the wizard's sheet, not to anything local to this function.
    auto rowMenu = [this](QPoint global) {
        QMenu menu(this);
        sheet::TCellGA& ga = wizard_.CellWebFieldMapping();
        menu.addAction(QStringLiteral("插入表行(&I)"), this, [this, &ga] {
            int c1, r1, c2, r2;
            ga.getSelection(&c1, &r1, &c2, &r2);
            // Inserts as many rows as are selected, starting at the first: with rows 3 to 5
            // selected, 5 - 3 + 1 = 3 rows at row 3.
            ga.insertRows(r1, r2 - r1 + 1, 0);
            refreshGrid();
        });
        menu.addAction(QStringLiteral("删除表行(&D)"), this, [this, &ga] {
            int c1, r1, c2, r2;
            ga.getSelection(&c1, &r1, &c2, &r2);
            ga.deleteRows(r1, r2 - r1 + 1, 0);
            refreshGrid();
        });
        menu.addAction(QStringLiteral("追加表行(&A)"), this, [this, &ga] {
            // One past the last row means appending: a sheet of 20 rows gets its new one at 21.
            ga.insertRows(ga.rowCount(0) + 1, 1, 0);
            refreshGrid();
        });
        menu.addSeparator();
        menu.addAction(QStringLiteral("插入表列(&I)"), this, [this, &ga] {
            int c1, r1, c2, r2;
            ga.getSelection(&c1, &r1, &c2, &r2);
            // The column commands work on one column, the first selected, whatever the width of
            // the selection; the row commands take the whole range.
            ga.insertCols(c1, 1, 0);
            refreshGrid();
        });
        menu.addAction(QStringLiteral("删除表列(&D)"), this, [this, &ga] {
            int c1, r1, c2, r2;
            ga.getSelection(&c1, &r1, &c2, &r2);
            ga.deleteCols(c1, 1, 0);
            refreshGrid();
        });
        menu.addAction(QStringLiteral("追加表列(&A)"), this, [this, &ga] {
            ga.insertCols(ga.colCount(0) + 1, 1, 0);
            refreshGrid();
        });
        menu.exec(global);
    };
    // Mouse events of a scroll area arrive at its viewport, so the filter has to sit there and not
    // on the widget itself.
    CellWebFieldMappingWidget->viewport()->installEventFilter(
        new LabelClicks(CellWebFieldMappingWidget, [this, rowMenu](int col, int row, QPoint global) {
            sheet::TCellGA& ga = wizard_.CellWebFieldMapping();
            if (row == 0 && col > 0) {
                // Makes the clicked column current before the menu opens, since the menu's actions
                // work on the current column. The row is raised to at least 1 so the cursor does
                // not land on the label row.
                ga.moveToCell(col, std::max(ga.currentRow(), 1));
                PMFieldMapping->popup(global);
            } else if (col == 0 && row > 0) {
                rowMenu(global);
            }
        }));

    // These three handlers are kept in variables because a side button and a bottom button share
    // each of them.
    auto deleteRows = core::Guarded([this] {
        sheet::TCellGA& ga = wizard_.CellWebFieldMapping();
        int c1, r1, c2, r2;
        ga.getSelection(&c1, &r1, &c2, &r2);
        ga.deleteRows(r1, r2 - r1 + 1, 0);
        refreshGrid();
    });
    auto beginRow = core::Guarded([this] {
        // The start row is taken from the cursor, so the user has to place it before pressing the
        // button; the end row works the same way.
        wizard_.SetBeginRow(wizard_.CellWebFieldMapping().currentRow());
        refreshGrid();
    });
    auto endRow = core::Guarded([this] {
        wizard_.SetEndRow(wizard_.CellWebFieldMapping().currentRow());
        refreshGrid();
    });
    connect(btnOpenExcel, &QPushButton::clicked, this, core::Guarded([this] {
                const QString path = QFileDialog::getOpenFileName(
                    this, QStringLiteral("打开Excel"), QString(),
                    QStringLiteral("Excel电子表格 (*.xls *.xlsx);;Excel电子表格(2007以上) (*.xlsx);;所有文件 (*)"));
                if (!path.isEmpty()) openFile(path);
            }));
    connect(btnDeleteRows, &QPushButton::clicked, this, deleteRows);
    connect(sideDelete, &QPushButton::clicked, this, deleteRows);
    connect(btnBeginRow, &QPushButton::clicked, this, beginRow);
    connect(sideBegin, &QPushButton::clicked, this, beginRow);
    connect(btnEndRow, &QPushButton::clicked, this, endRow);
    connect(sideEnd, &QPushButton::clicked, this, endRow);
    // Opened from the button, the menu acts on the column the cursor is already in, as no label
    // click has moved it.
    connect(btnMapColumn, &QPushButton::clicked, this, [this] { PMFieldMapping->popup(btnMapColumn->mapToGlobal(QPoint(0, 0))); });
    connect(sideUnmap, &QPushButton::clicked, this, core::Guarded([this] {
                wizard_.UnmapCurrentColumn();
                refreshGrid();
            }));
    connect(btnUnmapAll, &QPushButton::clicked, this, core::Guarded([this] {
                wizard_.UnmapAll();
                refreshGrid();
            }));
    auto save = core::Guarded([this] {
        bool ok = false;
        // The name of the selected mapping is offered as the default. Cancelling saves nothing.
        const QString name = QInputDialog::getText(this, QStringLiteral("映射名称"), QStringLiteral("请输入映射名称"), QLineEdit::Normal,
                                                   CBFieldMapping->currentText(), &ok);
        if (!ok) return;
        SaveMappingClick(name);
    });
    connect(btnSaveMapping, &QPushButton::clicked, this, save);
    connect(sideSave, &QPushButton::clicked, this, save);
    // This just loads the list of saved mappings. One is applied when the user picks it in
    // CBFieldMapping.
    connect(btnOpenMapping, &QPushButton::clicked, this, core::Guarded([this] { FillMappingList(); }));
    connect(sideOpen, &QPushButton::clicked, this, core::Guarded([this] { FillMappingList(); }));
    connect(btnDeleteMapping, &QPushButton::clicked, this, core::Guarded([this] { DeleteMappingClick(); }));
    connect(sideDeleteMapping, &QPushButton::clicked, this, core::Guarded([this] { DeleteMappingClick(); }));
    connect(CBFieldMapping, &QComboBox::currentIndexChanged, this, core::Guarded([this] {
                // FillMappingList and SaveMappingClick change the selection from code and raise
                // the flag, so that the mapping in the sheet is not replaced by their changes.
                if (!fillingMappings_) ApplySelectedMapping();
            }));
    // activated fires for a user's choice and not for changes from code, so filling the list in
    // openFile does not load a sheet again.
    connect(cbb1, &QComboBox::activated, this, core::Guarded([this] { chooseSheet(cbb1->currentIndex()); }));
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { wizard_.MaterialKind = QStringLiteral("1"); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { wizard_.MaterialKind = QStringLiteral("2"); });
    connect(BtnFinish, &QPushButton::clicked, this, core::Guarded([this] { BtnFinishClick(); }));
}

TFrmDRSJAnc::~TFrmDRSJAnc() = default;

// Fills the column menu with one action per import field. Object names beginning with "pmi" are
// the link to the wizard: syncMenu uses them to look up each entry's visibility and caption.
// Actions outside that scheme keep what is set here.
void TFrmDRSJAnc::buildMenu() {
    PMFieldMapping = new QMenu(this);
    PMFieldMapping->setObjectName(QStringLiteral("PMFieldMapping"));
    QAction* copy = PMFieldMapping->addAction(QStringLiteral("复制"));
    copy->setVisible(false);
    QAction* paste = PMFieldMapping->addAction(QStringLiteral("粘贴"));
    connect(paste, &QAction::triggered, this, [this] {
        QWidget* target = CellWebFieldMappingWidget->viewport();
        // Pastes by sending the sheet a Ctrl+V key press, so the sheet's own key handling does the
        // work. 0x16 is the control character for V, the 22nd letter. sendEvent delivers before it
        // returns, which is why the event may live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QCoreApplication::sendEvent(target, &press);
    });
    QAction* head = PMFieldMapping->addAction(QStringLiteral("列对应字段 "));
    // Serves as a heading inside the menu and cannot be chosen.
    head->setEnabled(false);
    for (const ImportFieldItem& it : ImportFieldItems()) {
        QAction* a = PMFieldMapping->addAction(it.caption);
        a->setObjectName(it.item);
        a->setVisible(!it.hidden);
        if (!it.hint.isEmpty()) a->setToolTip(it.hint);
        const QString field = it.field();
        // The field is fixed when the action is built, but the caption is read at the click. A
        // caption changed later by syncMenu is therefore the one passed on to the wizard.
        connect(a, &QAction::triggered, this, core::Guarded([this, a, field] {
                    wizard_.MapCurrentColumn(field, a->text());
                    refreshGrid();
                }));
    }
    // the fields a descendant added: hidden until it names them
    for (const QString& field : wizard_.ExtraFieldNames()) {
        QAction* a = PMFieldMapping->addAction(field);
        // The prefix makes syncMenu cover these too: a field named Price becomes pmiPrice and
        // appears once the wizard reports that item visible.
        a->setObjectName(QStringLiteral("pmi") + field);
        a->setVisible(false);
        connect(a, &QAction::triggered, this, core::Guarded([this, a, field] {
                    wizard_.MapCurrentColumn(field, a->text());
                    refreshGrid();
                }));
    }
    QAction* unmap = PMFieldMapping->addAction(QStringLiteral("取消列对应"));
    // Lacks the "pmi" prefix, so syncMenu skips it and it stays visible in every import mode.
    unmap->setObjectName(QStringLiteral("N_Unmap"));
    connect(unmap, &QAction::triggered, this, core::Guarded([this] {
                wizard_.UnmapCurrentColumn();
                refreshGrid();
            }));
    QAction* format = PMFieldMapping->addAction(QStringLiteral("设置表格格式"));
    connect(format, &QAction::triggered, this, [this] {
        sheet::TCellGA& ga = wizard_.CellWebFieldMapping();
        ga.openDialog(sheet::SheetDialog::CellFormat, ga.currentCol(), ga.currentRow());
    });
}

// The wizard decides which fields a mode offers; the menu must be synchronised afterwards or it
// would go on showing the former set.
void TFrmDRSJAnc::SetImportMode(int mode) {
    wizard_.SetImportMode(mode);
    syncMenu();
}

// Narrows the menu to the given items through the wizard, which is also how a descendant's hidden
// fields can be brought up.
void TFrmDRSJAnc::ShowOnlyItems(const std::vector<std::pair<QString, QString>>& items) {
    wizard_.ShowOnlyItems(items);
    syncMenu();
}

// Copies visibility and caption from the wizard to the menu. It has to follow each wizard call
// that changes either, as the menu does not watch the wizard.
void TFrmDRSJAnc::syncMenu() {
    for (QAction* a : PMFieldMapping->actions()) {
        if (!a->objectName().startsWith(QStringLiteral("pmi"))) continue;
        a->setVisible(wizard_.itemVisible(a->objectName()));
        a->setText(wizard_.itemCaption(a->objectName()));
    }
}

void TFrmDRSJAnc::refreshGrid() {
    // The viewport is a widget of its own and needs its own request. Both calls only queue a
    // repaint, so several changes in a row are cheap.
    CellWebFieldMappingWidget->viewport()->update();
    CellWebFieldMappingWidget->update();
}

// Loads the file before touching the controls, so an exception from the wizard leaves the old
// sheet list in place. The list is then rebuilt from the names and the index the wizard has set.
void TFrmDRSJAnc::openFile(const QString& path) {
    wizard_.OpenFile(path);
    cbb1->setEnabled(true);
    cbb1->clear();
    for (const QString& n : wizard_.sheetNames) cbb1->addItem(n.trimmed());
    cbb1->setCurrentIndex(wizard_.sheetIndex);
    // An existing mapping survives a new file unless the user answers 1, which suits importing
    // several files of the same layout.
    if (core::DllMyMsgBox(this, QStringLiteral("是否清除对应关系？"), 1) == 1) wizard_.UnmapAll();
    // The wizard's name is shown here, and BtnFinishClick hands the text back in case it was
    // edited.
    edtAddrName->setText(wizard_.edtAddrName);
    refreshGrid();
}

void TFrmDRSJAnc::chooseSheet(int index) {
    if (index < 0) return;
    // edtSheet has just 22 entries, so index 30 shows the last one while sheet 30 is still the one
    // loaded below.
    edtSheet->setCurrentIndex(std::min(index, edtSheet->count() - 1));
    wizard_.LoadSheet(index);
    refreshGrid();
}

// Hands the remaining inputs to the wizard and closes the window if the import succeeds. Year and
// month go over as text.
void TFrmDRSJAnc::BtnFinishClick() {
    // Brings a cell still being edited into the sheet first; otherwise Finish would work without
    // the last typed value.
    CellWebFieldMappingWidget->commitEditor();
    try {
        wizard_.edtAddrName = edtAddrName->text();
        wizard_.Finish(CkMultiCol->isChecked(), EdtYear->text(), EdtMonth->text());
    } catch (const core::Error& e) {
        core::ShowBox(this, QStringLiteral("错误"), e.message(), core::BoxIcon::Critical, core::BoxButtons::Ok);
        // After an error the window stays open with its sheet and mapping, so the user can correct
        // them and try again.
        return;
    }
    accept();
}

// accept() and reject() both end here, which makes this the common place for cancelling. The
// wizard is told before the dialog closes and a waiting exec() returns.
void TFrmDRSJAnc::done(int r) {
    // leaving without confirming imports nothing
    if (r != QDialog::Accepted) wizard_.Cancel();
    QDialog::done(r);
}

void TFrmDRSJAnc::closeEvent(QCloseEvent* e) {
    // QDialog::closeEvent calls reject() on a visible dialog, which leads to done() as well.
    // Cancel can thus run twice for one closing and has to tolerate that.
    if (result() != QDialog::Accepted) wizard_.Cancel();
    QDialog::closeEvent(e);
}

namespace {
// Opens the dataset of saved mappings once; later calls return at the first line. It is read
// through the RODSBase connection when there is one, and otherwise a local dataset takes its
// place, so the callers need not tell the two apart.
void openMappings(const ModuleContext& context, ClientDataSet& ds) {
    if (ds.active()) return;
    dataset::RemoteServer* base = context.HasServer() && context.Server().connection
                                      ? context.Server().connection(QStringLiteral("RODSBase"))
                                      : nullptr;
    if (base) {
        ds.setRemoteServer(base);
        ds.setProviderName(QStringLiteral("DSP_BudFieldMapping"));
        ds.setCommandText(QString());
        ds.open();
    } else {
        CreateLocalMappingDataSet(ds);
    }
}
}  // namespace

// Rebuilds the list and selects the first entry, leaving the mapping in the sheet as it is.
void TFrmDRSJAnc::FillMappingList() {
    openMappings(context_, mappings_);
    // Raised after openMappings, so a failure to open does not leave the flag set. Clearing,
    // adding and selecting all emit currentIndexChanged, which would otherwise run
    // ApplySelectedMapping and clear the sheet's mapping.
    fillingMappings_ = true;
    CBFieldMapping->clear();
    CBFieldMapping->addItem(QStringLiteral("没有模板"), 0);
    // The id travels as item data, so two mappings of the same name remain distinct when one is
    // picked.
    for (const auto& [name, id] : ImportWizard::MappingList(mappings_)) CBFieldMapping->addItem(name, id);
    CBFieldMapping->setCurrentIndex(0);
    fillingMappings_ = false;
}

void TFrmDRSJAnc::SaveMappingClick(const QString& name) {
    if (name.trimmed().isEmpty()) {
        core::ShowBox(this, QStringLiteral("提示"), QStringLiteral("请输入映射名称!"), core::BoxIcon::Warning, core::BoxButtons::Ok);
        // Ends the action by an exception after the message, so nothing below runs for a blank
        // name.
        core::Abort();
    }
    openMappings(context_, mappings_);
    wizard_.SaveMapping(mappings_, name);
    FillMappingList();
    fillingMappings_ = true;
    // Selects the mapping just saved, or the first entry if its name is not found, as findText
    // then gives -1. The flag keeps it from being applied again over the columns it was saved
    // from.
    CBFieldMapping->setCurrentIndex(std::max(0, CBFieldMapping->findText(name)));
    fillingMappings_ = false;
}

// Runs when the user picks an entry. Ids of 0 or less mean no template and clear the mapping. A
// real id can come only from FillMappingList, so mappings_ is open by then.
void TFrmDRSJAnc::ApplySelectedMapping() {
    const int id = CBFieldMapping->currentData().toInt();
    if (id <= 0) {
        wizard_.UnmapAll();
    } else {
        wizard_.ApplySavedMapping(mappings_, id);
    }
    refreshGrid();
}

void TFrmDRSJAnc::DeleteMappingClick() {
    const int id = CBFieldMapping->currentData().toInt();
    // The entry for no template has id 0 and cannot be deleted.
    if (id <= 0) return;
    if (core::ShowBox(this, QStringLiteral("提示"), QStringLiteral("您确认要删除该对应关系吗？"), core::BoxIcon::Warning,
                      core::BoxButtons::YesNo) != core::IDYES)
        return;
    // The refill below selects the first entry with the flag raised, so it does not clear the
    // columns; that has to be done here.
    wizard_.UnmapAll();
    wizard_.DeleteMapping(mappings_, id);
    FillMappingList();
    refreshGrid();
}

// Takes the project from a pick window. Without such a window, on cancel, or with a closed or
// empty dataset, both edits keep their values.
void TFrmDRSJAnc::BtnQDClick() {
    PickWindow* pick = context_.HasPickWindows() ? context_.PickWindows().Open(QStringLiteral("TfrmPickProj")) : nullptr;
    if (!pick || pick->ShowModal() != kPickOk) return;
    ClientDataSet* chosen = pick->DataSet();
    if (!chosen || !chosen->active() || chosen->isEmpty()) return;
    ClientDataSet& ds = *chosen;
    EdtJDID->setText(ds.fieldByName(QStringLiteral("ProjID")).asString());
    // The chosen project name reaches the wizard when BtnFinishClick reads this edit.
    edtAddrName->setText(ds.fieldByName(QStringLiteral("ProjName")).asString());
}

// Differs from its base in object name and title alone; both calls replace what the base
// constructor has just set.
TFrmDRSJ::TFrmDRSJ(const ModuleContext& context, QWidget* parent) : TFrmDRSJAnc(context, parent) {
    setObjectName(QStringLiteral("FrmDRSJ"));
    setWindowTitle(QStringLiteral("导入数据"));
}

TFrmDRSJ::~TFrmDRSJ() = default;

}  // namespace veltrane::framework
