/*
 * Builds the design panel's widgets and ties them to a TemplateEditor, which holds the state. User
 * actions go to the editor's handlers or straight into its fields; when the editor emits changed,
 * Sync copies its state back into the widgets. The syncing_ flag keeps that copying from being
 * taken for user input. The panel also lends the editor the callbacks that need a window, so the
 * editor must outlive the panel, whose destructor takes them back.
 */
#include "veltrane/framework/sheetforms/template_panel.h"

#include "veltrane/core/helpers/errors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltrane::framework {

namespace {
// Handlers that may throw go through here, because an exception must not pass from a slot into
// Qt's event loop. It is handed to the common handler and the panel stays usable.
template <typename F>
void run(F&& f) {
    try {
        f();
    } catch (...) {
        core::HandleCurrentException();
    }
}
}  // namespace

TemplatePanel::TemplatePanel(TemplateEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("pnlTemplate"));
    // The [&e] captures below refer to the editor itself and not to this local name, so they
    // remain valid after the constructor returns, for as long as the editor lives.
    TemplateEditor& e = editor_;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto button = [this](const char* name, const QString& caption, std::function<void()> fn) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [fn = std::move(fn)] { run(fn); });
        return b;
    };

    // opening and saving
    auto* files = new QHBoxLayout;
    files->addWidget(button("TlbtnLoadCell", QStringLiteral("重新打开表单"), [&e] { e.TlbtnLoadCellClick(); }));
    save_ = button("Tlbtnlbtn1SaveCell", QStringLiteral("保存设置"), [&e] { e.Tlbtnlbtn1SaveCellClick(); });
    files->addWidget(save_);
    layout->addLayout(files);
    editing_ = new QCheckBox(QStringLiteral("模版修改"), this);
    editing_->setObjectName(QStringLiteral("ChkBMB"));
    connect(editing_, &QCheckBox::toggled, this, [this](bool on) {
        // Without the test, Sync ticking the box would call SetChkBMB, which emits changed and
        // would start another Sync inside the first.
        if (!syncing_) run([&] { editor_.SetChkBMB(on); });
    });
    layout->addWidget(editing_);

    // names
    auto* names = new QGridLayout;
    prefix_ = new QComboBox(this);
    prefix_->setObjectName(QStringLiteral("edtQZ"));
    prefix_->addItems(TemplateEditor::PrefixItems());
    connect(prefix_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        // Written straight into the editor without a changed signal, so typing in this and the
        // next two boxes does not cause a Sync that would reset the text being edited.
        if (!syncing_) editor_.Prefix = t;
    });
    name_ = new QComboBox(this);
    name_->setObjectName(QStringLiteral("edtName"));
    name_->setEditable(true);
    name_->addItems(TemplateEditor::NameItems());
    connect(name_, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!syncing_) editor_.Name = t;
    });
    label_ = new QComboBox(this);
    label_->setObjectName(QStringLiteral("edtLable"));
    label_->setEditable(true);
    label_->addItems(TemplateEditor::LabelItems());
    connect(label_, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!syncing_) editor_.Label = t;
    });
    names->addWidget(prefix_, 0, 0);
    names->addWidget(name_, 0, 1);
    names->addWidget(button("btndefVar", QStringLiteral("设定"), [&e] { e.btndefVarClick(); }), 0, 2);
    names->addWidget(label_, 1, 0, 1, 2);
    names->addWidget(button("btnDefBT", QStringLiteral("设定"), [&e] { e.btnDefBTClick(); }), 1, 2);
    names->setColumnStretch(1, 1);
    layout->addLayout(names);

    // what the list shows
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("rg1"));
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    auto* buttons = new QButtonGroup(group);
    const QStringList kinds = TemplateEditor::ListKindItems();
    for (int i = 0; i < 3; ++i) {
        kinds_[i] = new QRadioButton(kinds[i], group);
        kinds_[i]->setObjectName(QStringLiteral("rg1_%1").arg(i));
        buttons->addButton(kinds_[i], i);
        groupLayout->addWidget(kinds_[i]);
    }
    // idClicked comes from a click, not from setChecked, so Sync can tick a button without a
    // syncing_ test here. The id is the index given to addButton above.
    connect(buttons, &QButtonGroup::idClicked, this, [this](int id) { run([&] { editor_.rg1Click(static_cast<TemplateListKind>(id)); }); });
    layout->addWidget(group);
    auto* listRow = new QHBoxLayout;
    doubleClick_ = new QCheckBox(QStringLiteral("双击设定"), this);
    doubleClick_->setObjectName(QStringLiteral("chksjsd"));
    connect(doubleClick_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_) editor_.SetOnDoubleClick = on;
    });
    listRow->addWidget(doubleClick_);
    listRow->addWidget(button("btnDefinvar", QStringLiteral("变量"), [&e] { e.btnDefinvarClick(); }));
    layout->addLayout(listRow);
    tables_ = new QComboBox(this);
    tables_->setObjectName(QStringLiteral("cbbTableName"));
    connect(tables_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        // The test matters while Sync refills the box: clear and addItems change the current text,
        // and each change would otherwise reach the editor as a choice of table.
        if (!syncing_) run([&] { editor_.cbbTableNameChange(t); });
    });
    layout->addWidget(tables_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstFieldname"));
    // The text is read into its own string before the handler runs, so the handler may cause a
    // Sync that deletes the list's items.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { run([&] { editor_.lstFieldnameClick(item->text()); }); });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { run([&] { editor_.lstFieldnameDblClick(item->text()); }); });
    layout->addWidget(list_, 1);

    // the cell-format tools, two to a row
    auto* tools = new QGridLayout;
    tools->setSpacing(2);
    int n = 0;
    // Captures the local counter and grid by reference, so it may be used only within this
    // constructor; the click handler it connects keeps just fn.
    auto tool = [&](const char* name, const QString& caption, std::function<void()> fn) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(caption);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [fn = std::move(fn)] { run(fn); });
        // Fills the grid from left to right, two to a row: the sixth tool has n = 5 and lands in
        // row 2, column 1, counted from 0.
        tools->addWidget(b, n / 2, n % 2);
        ++n;
    };
    tool("TlbtnReadOnly", QStringLiteral("只读或去只读"), [&e] { e.TlbtnReadOnlyClick(); });
    tool("TlbtnProperty", QStringLiteral("设置单元格格式"), [&e] { e.TlbtnPropertyClick(); });
    tool("TlbtnMergCell", QStringLiteral("合并"), [&e] { e.TlbtnMergCellClick(); });
    tool("TlbtnUnMergeCell", QStringLiteral("取消合并"), [&e] { e.TlbtnUnMergeCellClick(); });
    tool("TlbtnSetNot", QStringLiteral("设置标注"), [&e] { e.TlbtnSetNotClick(); });
    tool("TlbtnInsertRowEx", QStringLiteral("插入行"), [&e] { e.TlbtnInsertRowExClick(); });
    tool("TlbtnDeleterowEx", QStringLiteral("删除行"), [&e] { e.TlbtnDeleterowExClick(); });
    tool("btnInsertCol", QStringLiteral("插入列"), [&e] { e.btnInsertColClick(); });
    tool("btnMultiLineEx", QStringLiteral("删除列"), [&e] { e.btnMultiLineExClick(); });
    tool("TlbtnLine", QStringLiteral("划边线"), [&e] { e.TlbtnLineClick(); });
    tool("TlbtnBootomLine", QStringLiteral("划下线"), [&e] { e.TlbtnBootomLineClick(); });
    tool("TlbtnClearLint", QStringLiteral("清除边线"), [&e] { e.TlbtnClearLintClick(); });
    tool("ToolButton4", QStringLiteral("设置公式"), [&e] { e.ToolButton4Click(); });
    tool("ToolButton5", QStringLiteral("隐藏行"), [&e] { e.ToolButton5Click(); });
    tool("BtnHeightRow", QStringLiteral("平均分布各行"), [&e] { e.BtnHeightRowClick(); });
    layout->addLayout(tools);

    // what needs the screen
    editor_.Maximise = [this] { window()->showMaximized(); };
    editor_.AskNote = [this](const QString& note) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(window(), QStringLiteral("设置信息挑选"), QStringLiteral("挑选内容:") + note,
                                                   QLineEdit::Normal, note, &ok);
        // Cancel must differ from an empty answer: the editor leaves the cells alone on nullopt
        // but writes an empty text to them.
        if (!ok) return std::nullopt;
        return text.trimmed();
    };
    connect(&editor_, &TemplateEditor::changed, this, &TemplatePanel::Sync);
    // Comes last because Sync touches nearly all of the widgets made above; it gives them the
    // editor's present state before the first signal.
    Sync();
}

TemplatePanel::~TemplatePanel() {
    // Both callbacks hold this panel's pointer and the editor may live on, so they are emptied
    // here; the editor tests them before use. The changed connection needs no such step, as
    // QObject drops it.
    editor_.Maximise = nullptr;
    editor_.AskNote = nullptr;
}

void TemplatePanel::Sync() {
    // Stays set until the last widget is updated, since the setters below emit the same signals as
    // user input. Leaving early without resetting it would make the panel ignore the user.
    syncing_ = true;
    const TemplateEditor& e = editor_;
    if (e.PanelWidth > 0) setFixedWidth(e.PanelWidth);
    // findText gives -1 for a prefix that is not offered; max turns that into 0, the empty entry.
    prefix_->setCurrentIndex(std::max(0, prefix_->findText(e.Prefix)));
    name_->setEditText(e.Name);
    label_->setEditText(e.Label);
    kinds_[static_cast<int>(e.ListKind)]->setChecked(true);
    doubleClick_->setChecked(e.SetOnDoubleClick);
    editing_->setChecked(e.ChkBMB());
    save_->setEnabled(e.SaveEnabled);
    QStringList tables;
    for (int i = 0; i < tables_->count(); ++i) tables << tables_->itemText(i);
    // Refilled only when the contents differ, so an ordinary Sync does not drop and rebuild the
    // entries.
    if (tables != e.TableNames) {
        tables_->clear();
        tables_->addItems(e.TableNames);
    }
    // A table name that is not found gives -1, which leaves the box without a choice.
    tables_->setCurrentIndex(tables_->findText(e.TableName));
    QStringList items;
    for (int i = 0; i < list_->count(); ++i) items << list_->item(i)->text();
    // Rebuilding on each Sync would lose the selection and scroll position, and would delete the
    // clicked item between the first click and the double click, as the first click itself can
    // cause a Sync.
    if (items != e.ListItems) {
        list_->clear();
        list_->addItems(e.ListItems);
    }
    setVisible(e.PanelVisible);
    syncing_ = false;
}

}  // namespace veltrane::framework
