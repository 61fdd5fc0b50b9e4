#pragma once
// The plain dialogs of the user administration: "修改密码" and "连接信息".

#include "conntlist.h"
#include "password.h"
#include "veltrane/framework/ancestors/environment.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QLabel;
class QCheckBox;

namespace veltrane::admin {

class ChangePwdDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePwdDialog(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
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
    explicit ConntListDialog(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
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

#include "userrules.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

#include <functional>

class QTabBar;
class QTreeWidget;

namespace veltrane::admin {

// The pages of check trees below a window's list: the captions, the nodes of a page, a click on
// a node's check box (top, child or -1), the page change (false keeps the page), which pages
// show and the titles of a page's tree columns (name and code).
struct CheckPages {
    QStringList captions;
    std::function<QStringList(int page)> titles;
    std::function<int()> active;
    std::function<const std::vector<CheckNode>&(int page)> nodes;
    std::function<void(int page, int top, int child)> click;
    std::function<bool()> changing;
    std::function<void(int page)> change;
    std::function<bool(int page)> visible;
};

// The users and rights windows: the framework's list and input panel, and below them the pages.
class CheckPagesWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    CheckPagesWindow(std::unique_ptr<framework::TFrmAncestor> rules, dataset::ClientDataSet& master, CheckPages pages,
                     QWidget* parent = nullptr);
    ~CheckPagesWindow() override;
    QTabBar* Pages() const { return tabs_; }
    QTreeWidget* Tree() const { return tree_; }
    // Shows the active page's tree again.
    void ShowTree();

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    CheckPages pages_;
    dataset::ClientDataSet& master_;
    QTabBar* tabs_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    int observer_ = -1;
    bool showing_ = false;
};

// The users' window (TfrmSysUserRole): the user list with the group and project check pages; the
// company and clerk picks, the group window and the connection list open from it.
QWidget* NewSysUserRoleWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
