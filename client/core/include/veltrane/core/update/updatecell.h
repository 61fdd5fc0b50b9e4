#pragma once
// TFrmUpdateCell ("升级控制", the action "表单控制"): the maintenance window of the sheet templates on
// the server, the rows of Sys999. Each row carries a template file (FileBlob) with the window it
// belongs to, its mode (0 shared, 1 one company, 2 one project), a version and flags. The window lists
// rows, adds a row from a file, copies a row on the server, and lets the user edit a row's template in
// the designer CellDesign and take the edited file back.
//
// UpdateCellModel holds the rules; TFrmUpdateCell shows them. The window has a grid of its own (the
// single-record grid ancestor lives in the framework layer above the core); the ancestor rules it
// uses, the required fields, the record stamp and the save, are part of the model. The name filter
// goes into the query through the quoting helper (its wild cards still work); the company id too.

#include "veltrane/dataset/clientdataset.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QTableView;

namespace veltrane::core {

class UpdateCellModel {
public:
    UpdateCellModel();

    dataset::ClientDataSet CdsMaster;  // Sys999, key field "machid"

    // ---- query inputs ----
    QString comId;       // EdtComID
    QString comName;     // EdtComName
    QString nameFilter;  // EdtBHName
    QString editFile;    // edtFile: the path of the file loaded last

    // ---- hooks ----
    // The open-file dialog ("表格文件|*.cll|XML文件|*.XML|Excel文件|*.xls|所有文件|*.*"); empty when cancelled.
    std::function<QString()> pickFile;
    // Starts the designer with its arguments, without waiting (errors are ignored).
    std::function<void(const QString& program, const QStringList& arguments)> startDesigner;
    // The session's company, project and user.
    std::function<QString()> sessionComId, sessionProjId, userName;

    void FormCreate();
    // The query text of the inputs.
    QString QuerySql() const;
    // "查询".
    void Query();
    // BeforePost of CdsMaster.
    void BeforePost();
    // "添加文件".
    void AddFile();
    // "编辑文件": writes the template to FormList/"111" + fileName, starts the designer, and on OK
    // loads the edited file back.
    void EditInDesigner();
    // Insert: a copy of the current row on the server (Yes), else an empty row.
    void Insert();
    // The window's save: post, apply, query again; "保存成功！" or "-----保存失败-------！".
    bool Save();

    static QString FileFilter();
    // The program the designer runs as: "CellDesign" (or "CellDesign.exe") in the program folder.
    static QString DesignerProgram();

private:
    void loadFile(const QString& path, const QString& name);
};

class TFrmUpdateCell : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUpdateCell(QWidget* parent = nullptr);
    ~TFrmUpdateCell() override;
    UpdateCellModel& model() { return model_; }
    QTableView* grid() const { return grid_; }

private:
    void run(const std::function<void()>& f);

    UpdateCellModel model_;
    QTableView* grid_;
    QLineEdit* comId_;
    QLineEdit* comName_;
    QLineEdit* filter_;
    QLineEdit* file_;
};

}  // namespace veltrane::core
