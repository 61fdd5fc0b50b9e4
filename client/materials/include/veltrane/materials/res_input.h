#pragma once
// TFrmResInput ("人材机目录"): the directory editor. It keeps the directory tree of one class of
// base008 in one library: the resource directories of the catalogue and the plain classification
// lists of other modules (document directories, trade categories). While the catalogue window
// exists it works on the catalogue's directory list and library; otherwise on its own list. Its
// pick: OK only on a directory without children, whose MaterialID and SName the caller reads.

#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/server/server.h"

namespace veltrane::materials {

using dataset::ClientDataSet;
using dataset::Field;

class TFrmMaterialInfo;

// The code length rule of a directory level: 3, 6 or 9 characters for the levels "1", "2", "3";
// the refusal's text for a code of another length, empty when it fits or the level is not tested.
QString DirectoryCodeLengthError(const QString& level, const QString& code);

class TFrmResInput : public framework::TfrmAncestorEX {
public:
    explicit TFrmResInput(const framework::AncestorEnvironment& env);
    ~TFrmResInput() override;

    ClientDataSet MaterialInfoDir;  // the own list: "DSP_MaterialDir" on RODSBase
    ClientDataSet* Dir = nullptr;   // the list worked on (the own or the catalogue's)
    TFrmMaterialInfo* Catalogue = nullptr;

    QString LibComID, LibProjID;
    QString ClassCode = QStringLiteral("2");

    // ---- life cycle ----
    void FormCreate() override;
    // The directory actions set library and class after creation (the window's properties
    // DirComID, DirProjID, DirClass).
    void SetLibrary(const QString& comId, const QString& projId, const QString& classCode);
    void FormShow() override;
    void FormDestroy() override;
    QString ListSql() const;

    // ---- editing ----
    void BtnInsertClick() override;  // a sibling of the current directory
    void AddChildClick();            // "增下级"
    void BtnApplyClick() override;   // save and cache the list in the session
    void DataSetBeforeEdit(ClientDataSet& ds) override;
    void DataSetBeforeDelete(ClientDataSet& ds) override;
    // The directory posting rules (onCatalogue: the catalogue's list).
    void DirectoryBeforePost(ClientDataSet& ds, bool onCatalogue);
    // A new code: the parent's code followed by the server's next number of "目录名称" + parent,
    // drawn again until no other row has it.
    QString NewCode(const QString& parentId, const QString& aid, bool onCatalogue);
    void ChangeCodeClick();  // "变更"
    QString ChangeCodeSql(const QString& oldCode, const QString& newCode) const;
    void ImportTemplateClick();  // "导入模板"
    QString ImportTemplateSql() const;
    bool CanPick() const;  // the current directory has no children
    void btnOKClick() override;
    void TreeDblClick();  // a double-click on a node picks unless TheType is "99"

    // The editor window while it exists (the catalogue's list follows its rules then).
    static TFrmResInput* Current();

private:
    void declareLayout();
    bool resourceClass() const;
    int depthOf(const QString& code) const;
    bool hasChildren(const QString& code) const;
    bool codeTaken(const QString& code, const QString& aid, bool onCatalogue) const;
};

}  // namespace veltrane::materials
