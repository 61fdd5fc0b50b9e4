#pragma once
// Helpers of the framework tests: a program folder with the sample form, datasets made locally,
// a fake server for the SQL helpers and one for the dataset applies, and pick window doubles.

#include "sample_form.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/packet.h"
#include "veltrane/dataset/remoteserver.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/sheet/template_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veltrane::framework::test {

using Row = std::vector<std::pair<const char*, QVariant>>;

// Opens the dataset with the fields and the rows, all stored (no pending change).
inline void fill(ClientDataSet& ds, const std::vector<dataset::FieldDef>& fields, const std::vector<Row>& rows) {
    ds.setFieldDefs(fields);
    ds.createDataSet();
    for (const Row& row : rows) {
        ds.append();
        for (const auto& [name, value] : row) ds.fieldByName(QString::fromUtf8(name)).setValue(value);
        ds.post();
    }
    ds.mergeChangeLog();
    ds.first();
}

// Records the change packets a dataset sends; refuses them with a message when told to.
class ApplyServer : public dataset::RemoteServer {
public:
    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest&) override { throw std::runtime_error("no rows here"); }
    dataset::ApplyUpdatesReply applyUpdates(const QString&, const QByteArray& delta, int) override {
        deltas.push_back(delta);
        if (throwWith) throw core::Error(*throwWith);
        dataset::ApplyUpdatesReply r;
        if (!refuseWith.isEmpty()) {
            r.errorCount = 1;
            r.errors = dataset::writeApplyErrors({{1, dataset::UpdateKind::Modify, 1, refuseWith}});
        }
        return r;
    }
    std::vector<dataset::Change> lastChanges() const { return dataset::readChanges(dataset::DataPacket::read(deltas.back())); }
    std::vector<QByteArray> deltas;
    QString refuseWith;
    std::optional<QString> throwWith;
};

// The SQL helpers: records the texts; answers queries through a handler.
class FakeSheetServer : public SheetServer {
public:
    void OpenQuery(ClientDataSet& target, const QString& sql, QueryMode) override {
        queries << sql;
        if (onQuery) onQuery(target, sql);
    }
    void ExecSql(const QString& sql) override {
        execs << sql;
        if (onExec) onExec(sql);
    }
    QStringList queries, execs;
    std::function<void(ClientDataSet&, const QString&)> onQuery;
    std::function<void(const QString&)> onExec;
};

// A program folder with FormList/sample_bill.cll, local templates and a clean session.
struct TestFolder {
    QTemporaryDir dir;
    core::RecordingMessageBoxes boxes;
    // the pick windows of the window registry, for the binders and windows whose test hands them no double
    RegistryPickWindows pickRegistry;
    // the session the binders made in the test read: the installed context's (a window fixture's)
    // when there is one, else the folder's own store, installed with the folder's context below
    core::SessionStore ownSession;
    core::SessionStore& session;
    TestFolder() : session(RunningClient::IsInstalled() ? RunningClient::InstalledContext().Store() : ownSession) {
        core::SetAppPath(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("FormList"));
        QString error;
        sheet::writeFileAtomically(formPath(), sheet::writeTemplate(samples::sampleBillForm()), &error);
        session.Update([&](core::TGVar& g) {
            g.rgCellType = 3;
            g.ComID = QStringLiteral("01");
            g.ProjID = QStringLiteral("01001G");
            g.IsAZ = g.chkclglht = g.chkkzj = false;
            g.TypeCode.clear();
            g.ContractTypeFilter.clear();
            g.UserName = QStringLiteral("张三");
        });
        if (RunningClient::IsInstalled()) {
            context = RunningClient::InstalledContext();
        } else {
            context.SetSession(&ownSession);
            context.SetPickWindows(&pickRegistry);
            RunningClient::Install(AncestorEnvironment::Of(context));  // for the windows the registry makes
            installed_ = true;
        }
    }
    ~TestFolder() {
        if (installed_) RunningClient::Remove();
        core::SetAppPath(QString());
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    bool installed_ = false;  // the folder installed the context (and takes it away)
    // the context the test's binders are made over: the window fixture's, else the folder's own
    ModuleContext context;
    QString formPath() const { return path(QStringLiteral("FormList/") + samples::kSampleFormFile); }
    // Texts of the boxes shown so far.
    QStringList texts() const {
        QStringList out;
        for (const auto& b : boxes.shown) out << b.text;
        return out;
    }
};

// A binder on the sample form with a master and a detail dataset (detail rows shown by name,
// key "PKID") and no dialogs.
struct BillFixture : TestFolder {
    ClientDataSet master, detail;
    ApplyServer masterServer, detailServer;
    FakeSheetServer sql;
    std::unique_ptr<SheetBinder> binder;

    // A binder of a class of the test's own is made by `make` over the folder's context.
    using MakeBinder = std::function<std::unique_ptr<SheetBinder>(const ModuleContext& context)>;
    explicit BillFixture(const MakeBinder& make = {}) : binder(make ? make(context) : std::make_unique<SheetBinder>(context)) {
        master.setRemoteServer(&masterServer);
        detail.setRemoteServer(&detailServer);
        fill(master, samples::sampleMasterFields(),
             {{{"PKID", "M1"},
               {"ComID", "01"},
               {"ProjID", "01001G"},
               {"BillNo", "RK-001"},
               {"JSDate", QDate(2024, 3, 15)},
               {"StoreRoomName", "一号库房"},
               {"CGComName", "华东建材"},
               {"ProjName", "示范大厦工程"},
               {"IsAudi", false}}});
        fill(detail, samples::sampleDetailFields(),
             {{{"PKID", "D1"},
               {"MasterID", "M1"},
               {"RecNO", 1},
               {"MaterialName", "螺纹钢"},
               {"TheType", "HRB400"},
               {"TheUnit", "吨"},
               {"Total", 2.5},
               {"Price", 4120.0},
               {"Money", 10300.0},
               {"IsAudi", false}},
              {{"PKID", "D2"},
               {"MasterID", "M1"},
               {"RecNO", 2},
               {"MaterialName", "水泥"},
               {"TheType", "P.O 42.5"},
               {"TheUnit", "吨"},
               {"Total", 10.0},
               {"Price", 465.0},
               {"Money", 4650.0},
               {"IsAudi", true}},
              {{"PKID", "D3"},
               {"MasterID", "M1"},
               {"RecNO", 3},
               {"MaterialName", "中砂"},
               {"TheType", "细度2.6"},
               {"TheUnit", "立方米"},
               {"Total", 30.0},
               {"Price", 138.0},
               {"Money", 4140.0},
               {"IsAudi", false}}});
        SheetBinder& b = *binder;
        b.Caption = samples::kSampleCaption;
        b.FormName = QStringLiteral("FrmSample");
        b.DSMasterDataSet = &detail;
        b.MasterDataSet = &master;
        b.MainDataSet = &detail;
        b.DetailDataSet = &detail;
        b.SetKeyFieldName(QStringLiteral("PKID"));
        b.ShowByName = true;
        b.Server = &sql;
        b.Env.saveFileName = [](const QString&, QString*, int*) { return false; };
        b.Env.openFileName = [](const QString&, QString*) { return false; };
        b.Env.openWithShell = [](const QString&) {};
        b.Env.defaultPrinter = [] { return QString(); };
        b.SetTemplateFile(samples::kSampleFormFile);
        b.FormCreate();
    }
    // Shows the master and the detail rows as a window opens a bill.
    void show() {
        binder->ShowMasterCells(master);
        binder->ShowDetailRows(detail, kStateBrowse);
    }
    // The first record row and the column of a name.
    int row(int n) const { return binder->FieldRow + n; }
    int col(const char* name) const { return binder->NameColumn(QString::fromUtf8(name)); }
    QString cell(const char* name, int r) const { return binder->GetColumnCellText(QString::fromUtf8(name), r); }
    QString state(int r) const { return binder->RowState(r); }
    TCellGA& ga() { return binder->CellEx(); }
    // Types into a cell the way the widget does (an edit through the control's rules).
    void type(int c, int r, const QString& text) {
        ga().moveToCell(c, r);
        if (!ga().commitEdit(c, r, text)) throw std::runtime_error("the cell refused the text");
    }
    void select(int r1, int r2) {
        ga().moveToCell(4, r1);
        ga().setSelection(4, r1, 4, r2);
    }
};

// ------------------------------------------------------------------------------------------------
// pick window doubles

class FakePickWindow : public PickWindow {
public:
    int ShowModal() override {
        ++shown;
        atShow = set;
        return result;
    }
    ClientDataSet* DataSet(const QString& name) override {
        auto it = dataSets.find(name);
        return it == dataSets.end() ? nullptr : it->second.get();
    }
    QVariant Value(const QString& name) const override { return values.value(name); }
    void SetValue(const QString& name, const QVariant& value) override { set[name] = value; }
    std::vector<PickNode> Nodes() const override { return nodes; }
    void Run(const QString& operation, const QString& argument) override { runs << operation + QLatin1Char(':') + argument; }

    // The chosen record: one row of the window's list.
    ClientDataSet& list(const std::vector<dataset::FieldDef>& fields, const std::vector<Row>& rows, const QString& name = {}) {
        auto& ds = dataSets[name];
        ds = std::make_unique<ClientDataSet>();
        fill(*ds, fields, rows);
        return *ds;
    }

    int result = kPickOk;
    int shown = 0;
    std::map<QString, std::unique_ptr<ClientDataSet>> dataSets;
    QMap<QString, QVariant> values;
    QMap<QString, QVariant> set;     // what the pick preset, last value
    QMap<QString, QVariant> atShow;  // the presets when the window was shown
    std::vector<PickNode> nodes;
    QStringList runs;
};

// Pick windows by class; records which classes were opened, in order, and which were freed. A test
// hands it to the context of the window (or binder) under test.
class FakePickWindows : public PickWindows {
public:
    FakePickWindow& add(const QString& cls) {
        auto& w = windows[cls];
        w = std::make_unique<FakePickWindow>();
        return *w;
    }
    PickWindow* Open(const QString& className) override {
        opened << className;
        auto it = windows.find(className);
        if (it == windows.end()) return nullptr;
        live.insert(className);
        return it->second.get();
    }
    bool Exists(const QString& className) const override { return live.contains(className); }
    void Free(const QString& className) override {
        freed << className;
        live.remove(className);
    }
    std::map<QString, std::unique_ptr<FakePickWindow>> windows;
    QStringList opened, freed;
    QSet<QString> live;
};

inline dataset::FieldDef textField(const char* name, int size = 60) {
    dataset::FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = dataset::DataType::String;
    d.size = size;
    return d;
}
inline dataset::FieldDef numberField(const char* name) {
    dataset::FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = dataset::DataType::Float;
    return d;
}

}  // namespace veltrane::framework::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
