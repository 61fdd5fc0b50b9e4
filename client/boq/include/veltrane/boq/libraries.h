#pragma once
// The quota and bill library browsers TFrmQDDE ("工程定额") and TFrmGCLQD ("工程量清单") and the data
// module TDM_QDDE with the lists of libraries they offer. Both read the library tables through the
// server's DRSJService providers (bill libraries too: they are named by Sys_QDKList the way quota
// libraries are named by Sys_DekList). LibraryBrowserModel holds the rules of both.

#include "veltrane/framework/ancestors/ancestor_window.h"

#include <QObject>

#include <functional>
#include <set>

namespace veltrane::boq {

using dataset::ClientDataSet;

// Opens a dataset with a statement: OpenDataSetRetry through the context's server.
using DataSetOpener = std::function<void(ClientDataSet&, const QString&)>;
DataSetOpener LibraryOpener(const framework::ModuleContext& context);

class TDM_QDDE : public QObject {
    Q_OBJECT
public:
    // Opens a list dataset with a statement (OpenDataSetRetry).
    using Opener = std::function<void(ClientDataSet&, const QString&)>;
    explicit TDM_QDDE(const framework::ModuleContext& context, QObject* parent = nullptr);
    ~TDM_QDDE() override;

    // The server the lists come from.
    framework::ModuleContext Context;
    ClientDataSet QryDEK, QryQDK;
    Opener Open;

    QStringList FillQuotaLibraries();
    QString LookupQuotaTable(const QString& name);
    // The library name of the current project's quota library (TGVar.GetDekName), or empty.
    QString ProjectQuotaLibrary(const QString& dekTable);
    QStringList FillBillLibraries();
    QString LookupBillTable(const QString& name);
};

enum class LibraryKind { Quota, Bill };

class LibraryBrowserModel : public framework::TFrmAncestor {
public:
    LibraryBrowserModel(const framework::AncestorEnvironment& env, LibraryKind kind);

    LibraryKind Kind;
    // The library lists (names and tables), over the window's context.
    TDM_QDDE Libraries;
    ClientDataSet QryDEML, QryQDDE, QryCLYL, QryXMSM;
    QString Prefix;
    QString Library;  // the library shown (its name in the combo box)
    // Opens a dataset with a statement (OpenDataSetRetry / OpenDataSetSql).
    std::function<void(ClientDataSet&, const QString&)> Open;

    // The chapter tree: key, parent and text per row of QryDEML.
    struct Node {
        QString key, parent, text;
    };
    std::vector<Node> Tree;
    // Selection of the bill browser's item grid (0-based rows), and the row current before.
    std::set<int> Selected;
    int CurrentRow = -1, PreviousRow = -1;
    bool ShiftHeld = false;

    void FormCreate() override;
    void CBDEKChange();
    void LoadTree();
    // Double click on a chapter (by its key): the quota browser lists its quotas.
    void ChapterDblClick(const QString& zjbh);
    // The items of a chapter: its quota range, else the numbers beginning with its code.
    void LoadChapter(const QString& zjbh);
    void BtnSearchClick();
    void QryQDDEAfterScroll();
    void btnOKClick() override;

    // Row selection of the bill browser.
    void RowChanged(int row);
    void ShiftMouseUp();
    void ClickRow(int row, bool ctrl);

    // What the bill browser hands over: (debh, xmmc, dw) of the selected rows in row order.
    std::vector<QStringList> PickedRows() const;
    // What the quota browser hands over: the current quota's (debh, xmmc, dw, ZHDJ, rgf, clf, jxf, zhf).
    QStringList PickedQuota() const;

    QString CaptionPrefix() const;
};

class TFrmQDDE : public framework::AncestorWindow {
    Q_OBJECT
public:
    // The quota browser over the environment.
    explicit TFrmQDDE(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
    // A browser over its rules.
    TFrmQDDE(std::unique_ptr<LibraryBrowserModel> model, QWidget* parent);
    LibraryBrowserModel& Model() { return FormAs<LibraryBrowserModel>(); }

protected:
    void BuildBody(QVBoxLayout* body) override;
    void syncTree();
};

class TFrmGCLQD : public TFrmQDDE {
    Q_OBJECT
public:
    // The bill browser over the environment.
    explicit TFrmGCLQD(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
};

}  // namespace veltrane::boq
