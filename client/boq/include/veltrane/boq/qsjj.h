#pragma once
// TFrmDRQSJJ "导入青山计价数据": the projects stored in another valuation program's Access file
// (table gcb, codes of 3, 6 and 9 characters) as a three-level tree with ticks; the codes of the
// ticked third-level entries are its result.
//
// QsjjPickerModel holds the tree and the rules (tests drive it without a display); the window
// shows the tree and sends the clicks on its tick images.
#include "veltrane/framework/ancestors/ancestor.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

#include <QStringList>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

class QTreeWidget;

namespace veltrane::boq {

class QsjjPickerModel : public framework::TFrmAncestor {
public:
    explicit QsjjPickerModel(const framework::AncestorEnvironment& env);
    ~QsjjPickerModel() override;

    // Column 0: the tick state as text ("0", "1", "2"); 1: the name; 2: the code. The image (the
    // core's check state) follows column 0.
    QTreeWidgetItem& Root() { return *root_; }
    QStringList Chosen;     // the 9-character codes ticked, no duplicates
    bool CloseFlag = true;  // whether the window may close
    QString FileName;       // edtFileName
    // The file dialog "青山ACCESS文件|*.MDB": the chosen path, empty when cancelled.
    std::function<QString()> ChooseFile;
    // Called after the tree was rebuilt (true) or its ticks changed (false).
    std::function<void(bool rebuilt)> TreeChanged;

    void FormCreate() override;
    bool FormCloseQuery() override { return CloseFlag; }
    void BtnFileClick();
    // Reads gcb of the file into the tree ("数据异常，无法读取数据！" without it).
    void LoadFile(const QString& path);
    // The rows of gcb (code, name) in code order into the tree.
    void BuildTree(const std::vector<std::pair<QString, QString>>& rows);
    // A click on a node: only one on its tick image changes anything.
    void NodeClicked(QTreeWidgetItem* node, bool onCheckImage);
    void btnOKClick() override;
    void BtnExitClick() override;

private:
    std::unique_ptr<QTreeWidgetItem> root_;
};

class TFrmDRQSJJ : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit TFrmDRQSJJ(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
    QsjjPickerModel& Model() { return FormAs<QsjjPickerModel>(); }
    QTreeWidget* Tree() const { return tree_; }

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    void showTree(bool rebuild);
    QTreeWidget* tree_ = nullptr;
};

}  // namespace veltrane::boq
