/*
 * Shows the user a failed record update and collects the choice of how to go on. The model turns
 * one error's fields into a table of texts: filters pick the visible fields, and the update kind
 * and the presence of conflicts decide the columns and the actions on offer. The dialog holds the
 * model and draws from it; each checkbox or radio button changes the model first and then refills
 * the grid, while cell edits flow back into the model. The entry function runs the dialog modally
 * and returns the model's result.
 */
#include "veltrane/core/helpers/reconcile.h"

#include "veltrane/core/helpers/errors.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace veltrane::core {

// The conflict filter starts switched on when some field has a conflict. It must be set before
// rebuild(), which reads it to choose the rows.
ReconcileErrorModel::ReconcileErrorModel(ReconcileErrorInfo info) : info_(std::move(info)) {
    conflictsOnly_ = hasConflicts();
    rebuild();
}

QString ReconcileErrorModel::caption() const { return QString::fromUtf8("提交服务器失败 - ") + info_.dataSetName; }

QString ReconcileErrorModel::updateTypeText() const {
    switch (info_.kind) {
        case UpdateKind::Modify:
            return QString::fromUtf8("更新数据");
        case UpdateKind::Insert:
            return QString::fromUtf8("新增数据");
        case UpdateKind::Delete:
            return QString::fromUtf8("删除数据");
    }
    // Reached only by a value outside the three kinds handled above.
    return {};
}

QString ReconcileErrorModel::errorText() const {
    QString text = TranslateErrorText(info_.message);
    if (!info_.context.isEmpty()) text += QStringLiteral("\r\n") + info_.context;
    return text;
}

bool ReconcileErrorModel::hasConflicts() const {
    for (const ReconcileField& f : info_.fields)
        if (f.conflictValue) return true;
    return false;
}

bool ReconcileErrorModel::hasNewValueColumn() const { return info_.kind != UpdateKind::Delete; }

// Column order depends on kind and conflicts: a modify with conflicts has name, new, conflict,
// old; a delete without conflicts has just name and old. cell() recognises the conflict column by
// its title, so that text must stay the same in both places.
QStringList ReconcileErrorModel::columnTitles() const {
    QStringList t{QString::fromUtf8("数据名称")};
    if (info_.kind == UpdateKind::Delete) t << QString::fromUtf8("原来的数据");
    else t << (info_.kind == UpdateKind::Modify ? QStringLiteral("Modified") : QStringLiteral("Inserted")) + QString::fromUtf8(" 当前值");
    if (hasConflicts()) t << QString::fromUtf8("冲突的数据");
    if (info_.kind == UpdateKind::Modify) t << QString::fromUtf8("原来的数据");
    return t;
}

// -1 matches no grid column, so comparisons against it fail for a delete and nothing there becomes
// editable.
int ReconcileErrorModel::newValueColumn() const { return hasNewValueColumn() ? 1 : -1; }

// Without conflicts the request is ignored, since the filter would then hide every field.
void ReconcileErrorModel::setConflictsOnly(bool on) {
    conflictsOnly_ = on && hasConflicts();
    rebuild();
}

void ReconcileErrorModel::setChangedOnly(bool on) {
    changedOnly_ = on && hasNewValueColumn();
    rebuild();
}

// rows_ maps visible rows to indexes in info_.fields. Both filters must pass: with conflicts in
// fields 1 and 3 and only that filter on, rows_ is {1, 3}, so grid row 1 stands for field 3.
void ReconcileErrorModel::rebuild() {
    rows_.clear();
    for (size_t i = 0; i < info_.fields.size(); ++i) {
        const ReconcileField& f = info_.fields[i];
        if (conflictsOnly_ && !f.conflictValue) continue;
        if (changedOnly_ && !f.newValue) continue;
        rows_.push_back(static_cast<int>(i));
    }
}

// An empty selection still counts as one row, which gives cell() a place for its "no records"
// text.
int ReconcileErrorModel::rowCount() const { return rows_.empty() ? 1 : static_cast<int>(rows_.size()); }

QString ReconcileErrorModel::valueText(const ReconcileField& f, const std::optional<QString>& v, bool unchangedText) const {
    // An absent value differs from an empty string: absent yields the "not changed" text or a
    // blank, whereas an empty string is shown as it is.
    if (!v) return unchangedText ? QString::fromUtf8("数据没有改变") : QString();
    switch (f.kind) {
        case FieldValueKind::Binary:
            return QStringLiteral("(Binary)");
        case FieldValueKind::Adt:
            return QStringLiteral("(ADT)");
        case FieldValueKind::Array:
            return QStringLiteral("(Array)");
        case FieldValueKind::Plain:
            break;
    }
    return *v;
}

QString ReconcileErrorModel::cell(int row, int column) const {
    if (rows_.empty()) return row == 0 && column == 0 ? QString::fromUtf8("没有记录") : QString();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const ReconcileField& f = info_.fields[static_cast<size_t>(rows_[static_cast<size_t>(row)])];
    QStringList titles = columnTitles();
    if (column < 0 || column >= titles.size()) return {};
    if (column == 0) return f.name;
    // Column 1 holds the old value for a delete and the new value otherwise. Later columns shift
    // with the conflicts, so they are told apart by title: for a modify, column 2 is the old value
    // without conflicts and the conflict value with them.
    if (column == 1) {
        if (info_.kind == UpdateKind::Delete) return valueText(f, f.oldValue, false);
        return valueText(f, f.newValue, true);
    }
    const QString& title = titles[column];
    if (title == QString::fromUtf8("冲突的数据")) return valueText(f, f.conflictValue, true);
    return valueText(f, f.oldValue, false);  // "原来的数据" of a modify
}

// The position in this list is the action number, and newValuesEditable() relies on 2 being retry.
// Refresh and merge come last, so leaving them out when there are no conflicts does not renumber
// the others.
QStringList ReconcileErrorModel::actionTexts() const {
    QStringList t{QString::fromUtf8("跳过"), QString::fromUtf8("取消"), QString::fromUtf8("重试")};
    if (hasConflicts()) t << QString::fromUtf8("刷新") << QString::fromUtf8("合并");
    return t;
}

// An index outside the offered actions leaves the earlier choice in place; without conflicts that
// means anything above 2.
void ReconcileErrorModel::setAction(int index) {
    if (index >= 0 && index < actionTexts().size()) action_ = index;
}

bool ReconcileErrorModel::newValuesEditable() const { return hasNewValueColumn() && action_ == 2; }

// The row is a visible row and goes through rows_ to find its field. The placeholder row is
// rejected because rows_ is empty then. Rows are not rebuilt here, so the grid keeps its layout
// during an edit.
void ReconcileErrorModel::setNewValue(int row, const QString& value) {
    if (!newValuesEditable() || row < 0 || row >= static_cast<int>(rows_.size())) return;
    info_.fields[static_cast<size_t>(rows_[static_cast<size_t>(row)])].newValue = value;
}

// ---- the window ----

TReconcileErrorForm::TReconcileErrorForm(ReconcileErrorInfo info, QWidget* parent) : QDialog(parent), model_(std::move(info)) {
    setObjectName(QStringLiteral("ReconcileErrorForm"));
    setWindowTitle(model_.caption());
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QString::fromUtf8("更新类型:"), this));
    lblUpdateType_ = new QLabel(model_.updateTypeText(), this);
    top->addWidget(lblUpdateType_);
    top->addStretch();
    layout->addLayout(top);

    errorBox_ = new QPlainTextEdit(model_.errorText(), this);
    errorBox_->setReadOnly(true);
    errorBox_->setMaximumHeight(80);
    layout->addWidget(errorBox_);

    grid_ = new QTableWidget(this);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(grid_);

    auto* checks = new QHBoxLayout;
    chkConflicts_ = new QCheckBox(QString::fromUtf8("显示冲突字段"), this);
    chkConflicts_->setEnabled(model_.hasConflicts());
    chkConflicts_->setChecked(model_.conflictsOnly());
    chkChanged_ = new QCheckBox(QString::fromUtf8("显示更改字段"), this);
    chkChanged_->setEnabled(model_.hasNewValueColumn());
    checks->addWidget(chkConflicts_);
    checks->addWidget(chkChanged_);
    checks->addStretch();
    layout->addLayout(checks);

    auto* group = new QGroupBox(QString::fromUtf8(" 错误处理"), this);
    auto* radios = new QHBoxLayout(group);
    const QStringList texts = model_.actionTexts();
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QRadioButton(texts[i], group);
        // Checked before the signal is connected, so setting up the initial choice does not
        // trigger a refill.
        b->setChecked(i == model_.action());
        radios->addWidget(b);
        actions_.push_back(b);
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            // Switching buttons emits toggled for the one going off as well; only the one going on
            // may set the action. The refill is needed because the action decides whether new
            // values can be edited.
            if (!on) return;
            model_.setAction(i);
            fillGrid();
        });
    }
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(chkConflicts_, &QCheckBox::toggled, this, [this](bool on) {
        model_.setConflictsOnly(on);
        fillGrid();
    });
    connect(chkChanged_, &QCheckBox::toggled, this, [this](bool on) {
        model_.setChangedOnly(on);
        fillGrid();
    });
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // fillGrid() also raises cellChanged as it places items, and filling_ keeps those from
        // being stored as user edits.
        if (filling_ || column != model_.newValueColumn()) return;
        model_.setNewValue(row, grid_->item(row, column)->text());
    });
    fillGrid();
    resize(560, 420);
}

void TReconcileErrorForm::fillGrid() {
    filling_ = true;
    const QStringList titles = model_.columnTitles();
    // clear() drops items and headers but keeps the dimensions, so both counts are set again for
    // the current model.
    grid_->clear();
    grid_->setColumnCount(static_cast<int>(titles.size()));
    grid_->setHorizontalHeaderLabels(titles);
    // The value columns share the width the name column leaves.
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Must follow the call for all sections, which would overwrite it, and the column count, since
    // section 0 has to exist.
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid_->setRowCount(model_.rowCount());
    for (int r = 0; r < model_.rowCount(); ++r) {
        for (int c = 0; c < titles.size(); ++c) {
            auto* item = new QTableWidgetItem(model_.cell(r, c));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (!model_.isEmpty() && c == model_.newValueColumn() && model_.newValuesEditable()) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            grid_->setItem(r, c, item);
        }
    }
    filling_ = false;
}

// Blocks until the dialog closes, then reads the result from the model while the form still
// exists.
ReconcileAction ShowReconcileError(const ReconcileErrorInfo& info, QWidget* parent) {
    TReconcileErrorForm form(info, parent);
    form.exec();
    return form.model().result();
}

}  // namespace veltrane::core
