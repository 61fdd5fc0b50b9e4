#pragma once
// The query condition window "查询条件" (Tfrm_cxtj_input): the lines of one grid column are shown,
// added and deleted, each turned into its condition text; the values typed before are remembered
// per dataset and field label in "QLook.ini" in the program folder.
//
// CxtjInputModel holds the window's state and rules and is driven without a display;
// Tfrm_cxtj_input shows it.

#include "veltrane/framework/query/conditions.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;
class QLabel;

namespace veltrane::framework {

// The operator captions in list order, and their SQL operators.
QStringList ConditionOperators();  // "等于", "不等于", "大于", "大于等于", "小于", "小于等于", "类似于"
// "等于" -> "=", "不等于" -> "<>", "大于" -> ">", "小于" -> "<", "大于等于" -> ">=", "小于等于" -> "<=",
// "类似于" -> "like"; any other caption gives `current`.
QString OperatorToSql(const QString& caption, const QString& current = QString());

QString QLookIniPath();  // AppPath() + "QLook.ini"

class CxtjInputModel {
public:
    // The entry being edited and the grid's dataset (Part of the query menu sets both before showing).
    void setTarget(TCLSField_STAT* entry, dataset::ClientDataSet* ds);
    TCLSField_STAT* entry() const { return entry_; }
    dataset::ClientDataSet* dataSet() const { return ds_; }
    void setIniPath(const QString& path) { iniPath_ = path; }  // default QLookIniPath()

    // Fills the window from the entry (FormShow).
    void show();
    // Another field chosen in ZDMC by its label.
    void chooseField(const QString& label);
    // The check box Y_N: unchecked = "是" (the condition holds), checked = "否".
    void setNegated(bool negated);
    void setConjunction(const QString& conj);  // "并且" or "或者" (RadioGroup1 -> p_3)
    // Adds the prepared line (btnAdd). Raises core::Error with the input error message.
    void add();
    // Confirms (BtnOK): adds the prepared line when the list is empty, remembers the value.
    void confirm();
    // Selects the line (TJ_LIST click) and shows its values.
    void selectLine(int index);
    // Deletes the line after the question "您确定要删除当前条件吗？"; false when not deleted.
    bool deleteLine(int index);

    // ---- the window's contents ----
    QStringList fieldLabels;                           // ZDMC items
    QString fieldLabel;                                // ZDMC text
    bool valuePanelVisible = true;                     // pan (eVal)
    bool datePanelVisible = false;                     // pan_D (ND, YF, RQ)
    bool negated = false;                              // Y_N checked
    QString yesNoCaption() const;                      // "是" or "否"
    QString operatorCaption = QStringLiteral("等于");  // P_2
    QString value;                                     // eVal text
    QStringList valueHistory;                          // eVal items
    QString year, month, day;                          // ND, YF, RQ
    QString conjunction = QStringLiteral("并且");      // p_3
    QStringList displayLines;                          // TJ_LIST
    QStringList sqlLines;                              // LBSQL
    int currentLine = -1;                              // the line last selected or added

    // The field kind of the entry ("C", "N", "D", "X", "Y").
    QString kind() const;

private:
    QString currentRowValue() const;
    void panelsForKind();
    void showLineValues(const Ttj_Record& line);
    QString iniPath() const;

    TCLSField_STAT* entry_ = nullptr;
    dataset::ClientDataSet* ds_ = nullptr;
    QString iniPath_;
};

// The window. One instance is made at start and shown for each condition definition.
class Tfrm_cxtj_input : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_cxtj_input(QWidget* parent = nullptr);
    CxtjInputModel& model() { return model_; }

    // Sets the entry and dataset, shows the window modally; true on OK.
    bool edit(TCLSField_STAT& entry, dataset::ClientDataSet& ds);

    // Window parts (named as the window's controls).
    QComboBox* ZDMC = nullptr;
    QCheckBox* Y_N = nullptr;
    QComboBox* P_2 = nullptr;
    QWidget* pan = nullptr;
    QComboBox* eVal = nullptr;
    QWidget* pan_D = nullptr;
    QLineEdit* ND = nullptr;
    QLineEdit* YF = nullptr;
    QLineEdit* RQ = nullptr;
    QRadioButton* rbOr = nullptr;
    QRadioButton* rbAnd = nullptr;
    QComboBox* p_3 = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* BtnDel = nullptr;
    QListWidget* TJ_LIST = nullptr;
    QListWidget* LBSQL = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnRtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pull();  // widgets -> model
    void push();  // model -> widgets
    void btnAddClick();
    void btnOKClick();
    void deleteSelected();
    void selectCurrent();
    CxtjInputModel model_;
    bool pushing_ = false;
};

// The program's one condition window (made on first use).
Tfrm_cxtj_input& ConditionWindow();

}  // namespace veltrane::framework
