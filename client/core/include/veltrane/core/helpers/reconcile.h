#pragma once
// The reconcile dialog: shows a row that the server refused while a dataset applied its
// changes. Its data side is a plain description of the failed row (no dataset needed), the
// rules live in ReconcileErrorModel, and TReconcileErrorForm only shows them.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QTableWidget;

namespace veltrane::core {

enum class UpdateKind { Modify, Insert, Delete };
enum class FieldValueKind { Plain, Binary, Adt, Array };
enum class ReconcileAction { Skip, Abort, Merge, Correct, Cancel, Refresh };

// One data field of the refused row (calculated and look-up fields are left out by the caller).
struct ReconcileField {
    QString name;
    FieldValueKind kind = FieldValueKind::Plain;
    std::optional<QString> newValue;  // empty: the value did not change
    std::optional<QString> oldValue;
    std::optional<QString> conflictValue;  // set when the server holds a conflicting value
};

struct ReconcileErrorInfo {
    QString dataSetName;
    UpdateKind kind = UpdateKind::Modify;
    QString message;  // the server's message
    QString context;  // the error's context line, may be empty
    std::vector<ReconcileField> fields;
};

class ReconcileErrorModel {
public:
    explicit ReconcileErrorModel(ReconcileErrorInfo info);

    QString caption() const;         // "提交服务器失败 - " + dataset name
    QString updateTypeText() const;  // "更新数据", "新增数据", "删除数据"
    QString errorText() const;       // translated message, plus the context line
    bool hasConflicts() const;
    bool hasNewValueColumn() const;  // modify and insert

    QStringList columnTitles() const;
    int newValueColumn() const;  // -1 for delete

    // The two check boxes: "显示冲突字段" hides fields without conflict, "显示更改字段" hides
    // fields whose value did not change.
    bool conflictsOnly() const { return conflictsOnly_; }
    bool changedOnly() const { return changedOnly_; }
    void setConflictsOnly(bool on);
    void setChangedOnly(bool on);

    // The rows shown; with no row the grid reads "没有记录".
    int rowCount() const;
    QString cell(int row, int column) const;
    bool isEmpty() const { return rows_.empty(); }

    // The radio group " 错误处理": "跳过", "取消", "重试", and with conflicts "刷新", "合并".
    QStringList actionTexts() const;
    int action() const { return action_; }
    void setAction(int index);
    // With "重试" the new values may be edited.
    bool newValuesEditable() const;
    void setNewValue(int row, const QString& value);

    const ReconcileErrorInfo& info() const { return info_; }
    // The answer of the dialog: abort in every case (the reconcile stops and the refused changes
    // stay in the dataset's change log).
    ReconcileAction result() const { return ReconcileAction::Abort; }

private:
    void rebuild();
    QString valueText(const ReconcileField& f, const std::optional<QString>& v, bool unchangedText) const;

    ReconcileErrorInfo info_;
    bool conflictsOnly_ = false;
    bool changedOnly_ = false;
    int action_ = 0;
    std::vector<int> rows_;  // indexes into info_.fields
};

class TReconcileErrorForm : public QDialog {
    Q_OBJECT
public:
    explicit TReconcileErrorForm(ReconcileErrorInfo info, QWidget* parent = nullptr);

    ReconcileErrorModel& model() { return model_; }
    QTableWidget* grid() const { return grid_; }
    QCheckBox* conflictsOnlyBox() const { return chkConflicts_; }
    QCheckBox* changedOnlyBox() const { return chkChanged_; }
    QPlainTextEdit* errorBox() const { return errorBox_; }
    QLabel* updateTypeLabel() const { return lblUpdateType_; }
    const std::vector<QRadioButton*>& actionButtons() const { return actions_; }

private:
    void fillGrid();

    ReconcileErrorModel model_;
    QLabel* lblUpdateType_ = nullptr;
    QPlainTextEdit* errorBox_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QCheckBox* chkConflicts_ = nullptr;
    QCheckBox* chkChanged_ = nullptr;
    std::vector<QRadioButton*> actions_;
    bool filling_ = false;
};

// Shows the dialog modally and answers abort.
ReconcileAction ShowReconcileError(const ReconcileErrorInfo& info, QWidget* parent = nullptr);

}  // namespace veltrane::core
