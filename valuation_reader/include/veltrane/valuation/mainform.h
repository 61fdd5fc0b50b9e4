#pragma once
// The import window: its non-visual part (open, the sub-project tree, the import into the
// exchange file) and the Qt window TFrmMainForm that shows and forwards.

#include "veltrane/valuation/grid.h"
#include "veltrane/valuation/project.h"
#include "veltrane/valuation/reader.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace veltrane::valuation {

enum class CheckState { Undetermined, Unchecked, Checked, PartlyChecked };

struct TreeNode {
    QString text;
    std::unique_ptr<TTreeNodeRec> data;
    CheckState state = CheckState::Unchecked;
    bool expanded = false;
    TreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children;
};

// "#.000000": six decimals, no leading zero (0 is ".000000").
QString formatExchangeNumber(double v);
// Trimmed text as a number; 0 when empty, not a number or not finite.
double TextToFloat(const QString& text);
QString GetRowKindCode(const TWorkGrid& grid, int row);
int GetRowSpan(const TBaseRowStruc* row, bool self, bool subtotal, bool measures);
int FindMaterialRow(const QString& code, const QString& name, const QString& unit, const TWorkGrid& clbGrid, const QString& priceText);
int ParseTreeNodeKey(const QString& name, int& n, int& m);  // 1 when the key has the form P<n>Zxgc<m>

class TFrmMainFormModel : public TreeHost {
public:
    TFrmMainFormModel(ReaderUi& ui, QString workRoot = ProgramFolder() + QStringLiteral("hytemp/"));
    ~TFrmMainFormModel() override;  // FormDestroy

    QString TargetFileName;
    bool ResValue = false;
    QString Edit1;
    QString Label1;
    bool Label1Visible = false;
    bool Button1Enabled = false;
    bool Button3Enabled = true;
    std::vector<std::unique_ptr<TreeNode>> roots;
    std::vector<std::unique_ptr<TProjectRec>> projects;
    TProjectRec* current = nullptr;
    const QString workRoot;
    TWorkGrid JjbGrid{QStringLiteral("JjbGrid")};
    TWorkGrid clbGrid{QStringLiteral("clbGrid")};
    TWorkGrid fybGrid{QStringLiteral("fybGrid")};
    std::function<void()> processMessages;

    // Button2Click after the file was chosen.
    void OpenChosenFile(const QString& path);
    bool OpenUserGcFile(const QString& FileName);
    void AddZxgcNode(int GcId, int ParentId, int SiblingId, int NodeId, int Gclx, const QString& Caption, int SsState,
                     int SjState) override;
    TreeNode* GetZxgcNode(int GcId, int NodeId) const;
    TreeNode* GetProjectTopNode(int ProjectId) const;
    TreeNode* FindTreeNode(const QString& Name) const;
    void FreeNodeData(TreeNode* Node, bool DeleteNode);
    // Button1Click; false when the window stays open (nothing ticked).
    bool Button1Click();
    // Ticks or clears a node with its subtree and updates the states above it.
    void setChecked(TreeNode* node, bool checked);
    // Every node in the tree's own order (parents before children).
    std::vector<TreeNode*> allNodes() const;
    static int& openCounter();

private:
    bool writeExchange();
    ReaderUi& ui_;
};

// The Qt window.
class TFrmMainForm : public QDialog, public ReaderUi {
    Q_OBJECT
public:
    explicit TFrmMainForm(QWidget* parent = nullptr);
    TFrmMainFormModel& model() { return model_; }
    void ShowInfo(const QString& text) override;
    void ShowError(const QString& text) override;
    // Shows the open dialog ("OpenDlg") and opens the chosen file.
    void Button2Click();
    void openChosen(const QString& path);
    void Button1Click();
    void rebuildTree();

    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QLineEdit* Edit1;
    QLabel* Label1;
    QTreeWidget* GcTree;

private:
    void syncChecks();
    TFrmMainFormModel model_;
    std::vector<std::pair<QTreeWidgetItem*, TreeNode*>> items_;
};

}  // namespace veltrane::valuation
