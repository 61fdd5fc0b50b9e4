#pragma once
// The plain dialogs of the user administration: "修改密码" and "连接信息".

#include "conntlist.h"
#include "password.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QLabel;
class QCheckBox;

namespace veltrane::admin {

class ChangePwdDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePwdDialog(QWidget* parent = nullptr);
    TFrmChangePwd& Rules() { return rules_; }
    QLineEdit* Box(const QString& name) const;
    void Confirm();  // "确定"

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TFrmChangePwd rules_;
    QLineEdit *old_, *new_, *repeat_, *tel_, *qq_;
};

class ConntListDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConntListDialog(QWidget* parent = nullptr);
    TFrmConntList& Rules() { return rules_; }
    QListWidget* List() const { return list_; }
    QLabel* Count() const { return count_; }
    QCheckBox* HistoryBox() const { return history_; }
    void Refresh();
    void Write();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showLines();
    TFrmConntList rules_;
    QListWidget* list_;
    QLabel* count_;
    QCheckBox* history_;
};

}  // namespace veltrane::admin

#include "sysuser.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

class QTabWidget;
class QTreeWidget;

namespace veltrane::admin {

// The users window: the framework's list and input panel, and below them the pages "用户组设置"
// and "项目权限" with the check trees of the current user (a click on the check box counts).
class UserRoleWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    UserRoleWindow(std::unique_ptr<TfrmSysUserRole> rules, QWidget* parent = nullptr);
    ~UserRoleWindow() override;
    TfrmSysUserRole& Rules() { return *rules_; }
    QTabWidget* Pages() const { return pages_; }
    QTreeWidget* Tree(int page) const { return page == 0 ? groups_ : projects_; }
    // Shows the rules' trees again.
    void ShowTrees();

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    TfrmSysUserRole* rules_;
    QTabWidget* pages_ = nullptr;
    QTreeWidget *groups_ = nullptr, *projects_ = nullptr;
    int observer_ = -1;
    bool showing_ = false;
};

}  // namespace veltrane::admin
