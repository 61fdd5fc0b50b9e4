#pragma once
// Helpers of the ancestor window tests: the demo database of the stand-in server in memory, reached
// in process as the datasets' server, the SQL helpers and the ancestors' environment (rights,
// numbering, the one-call save with failures on demand, paged reads, statements); a program folder
// with the sample bill form; a session store of the fixture's own.

#include "ancestor_samples.h"
#include "sample_bill_rows.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/remoteserver.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/sheet/template_file.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace veltrane::framework::test {

using dataset::ClientDataSet;

// The demo database, reached as a client dataset's server.
class LocalServer : public dataset::RemoteServer {
public:
    // `clock`: the time of getdate() and of the demo rows dated by it; the system's when unset.
    explicit LocalServer(std::function<QDateTime()> clock = {}) : db(server::openDemoDatabase(std::move(clock))) {}
    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& request) override {
        ++reads;
        const server::ResultSet rows = server::openQuery(*db, request.commandText.toStdString());
        dataset::GetRecordsReply reply;
        reply.packet = server::buildDataPacket(*db, rows);
        reply.recordsOut = static_cast<int>(rows.rows.size());
        return reply;
    }
    dataset::ApplyUpdatesReply applyUpdates(const QString&, const QByteArray& delta, int maxErrors) override {
        ++applies;
        if (failApplyWith) throw core::Error(*failApplyWith);
        const server::ApplyOutcome o = server::applyChangePacket(*db, delta, maxErrors);
        dataset::ApplyUpdatesReply reply;
        reply.errorCount = o.errorCount;
        reply.errors = o.resultPacket;
        return reply;
    }
    // One value of the database.
    QVariant value(const QString& sql) {
        const server::Value v = server::lookupValue(*db, sql.toStdString());
        if (server::isNull(v)) return {};
        if (auto* i = std::get_if<std::int64_t>(&v)) return QVariant(static_cast<qlonglong>(*i));
        if (auto* d = std::get_if<double>(&v)) return QVariant(*d);
        if (auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
        return {};
    }
    int count(const QString& sql) { return value(sql).toInt(); }
    void exec(const QString& sql) { server::executeSql(*db, sql.toStdString()); }

    std::unique_ptr<server::Database> db;
    int reads = 0, applies = 0;
    std::optional<QString> failApplyWith;
};

// The SQL helpers of the sheet side over the same database.
class LocalSheetServer : public SheetServer {
public:
    explicit LocalSheetServer(LocalServer& s) : server_(s) {}
    void OpenQuery(ClientDataSet& target, const QString& sql, QueryMode) override {
        queries << sql;
        const server::ResultSet rows = server::openQuery(*server_.db, sql.toStdString());
        target.setData(server::buildDataPacket(*server_.db, rows));
    }
    void ExecSql(const QString& sql) override {
        execs << sql;
        server::executeSql(*server_.db, sql.toStdString());
    }
    QStringList queries, execs;

private:
    LocalServer& server_;
};

// The server every window reaches (its context's facade) over the same database: statements,
// look-ups, numbers, batches and saves run in process as the stand-in server runs them, the service
// methods of single windows as the procedures of the same names. It keeps what was sent; a test
// replaces single entries to watch or refuse a call.
class ServerDouble : public ServerFacade {
public:
    explicit ServerDouble(LocalServer& s) : server_(s) {
        server::Database& db = *s.db;
        lookup = [this](const QString& sql) {
            lookups << sql;
            sent << sql;
            return server_.value(sql);
        };
        exec = [this, &db](const QString& sql) {
            execs << sql;
            sent << sql;
            server::executeSql(db, sql.toStdString(), server::StatementLimit::Batch);  // as ExecSQL: several statements
        };
        nextNumber = [&db](const QString& type, int length) {
            return QString::fromStdString(server::nextNumber(db, type.toStdString(), length, 0));
        };
        documentNumber = [&db](const QString& com, const QString& proj, const QString& kind) {
            return QString::fromStdString(server::nextDocumentNumber(db, com.toStdString(), proj.toStdString(), kind.toStdString()));
        };
        batch = [this](BatchService, const std::vector<ProviderSql>& items) {
            reads.push_back(items);
            std::vector<QByteArray> out;
            for (const ProviderSql& q : items) {
                sent << q.sql;
                out.push_back(packet(q.sql));
            }
            return out;
        };
        sqlData = [this](const QStringList& texts) {
            std::vector<QByteArray> out;
            for (const QString& t : texts) {
                sqlReads << t;
                sent << t;
                out.push_back(packet(t));
            }
            return out;
        };
        save = [this, &db](const std::vector<SaveItem>& items) {
            saves.push_back(items);
            server::Transaction tx(db);
            for (const SaveItem& i : items) apply(i.delta, i.table);
            tx.commit();
        };
        serverTime = [this] { return now; };
        open = [this](dataset::ClientDataSet& ds, const QString& sql, OpenMode) {
            opens << sql;
            ds.close();
            ds.setCommandText(sql);
            if (ds.remoteServer()) ds.open();
            else ds.setData(packet(sql));
        };
        setCtlTargetDetail = [this](const QString& com, const QString& proj) { call("SetCtlTargetDetail", {t(com), t(proj)}); };
        updateCWYJ = [this](const QString& com, const QString& proj, int year, int month) {
            call("UpdateCWYJ", {t(com), t(proj), std::int64_t{year}, std::int64_t{month}});
        };
        arapTotal = [this](const ArapArgs& a, int type) {
            return callPacket("GetCGComARAPTotal", {t(a.comId), t(a.projId), t(a.cgCom), std::int64_t{a.year}, std::int64_t{a.month},
                                                    t(a.begin), t(a.end), std::int64_t{type}});
        };
        arapDetail = [this](const ArapArgs& a) {
            return callPacket("GetCGComARAPDetail",
                              {t(a.comId), t(a.projId), t(a.cgCom), std::int64_t{a.year}, std::int64_t{a.month}, t(a.begin), t(a.end)});
        };
        clTotal = [this](const QString& com, const QString& proj, const QString& id, const QString& name, const QString& type,
                         const QString& begin, const QString& end, int mode) {
            return callPacket("GetClTotal", {t(com), t(proj), t(id), t(name), t(type), t(begin), t(end), std::int64_t{mode}});
        };
        clyb = [this](const QString& com, const QString& proj, int year, int month, int type) {
            return callPacket("GetCLYB", {t(com), t(proj), std::int64_t{year}, std::int64_t{month}, std::int64_t{type}});
        };
        costMonth = [this](const QString& com, const QString& proj, int year, int month, const QDate& begin, const QDate& end) {
            return callPacket("GetCostMonth", {t(com), t(proj), t(QString()), std::int64_t{year}, std::int64_t{month},
                                               t(begin.toString(QStringLiteral("yyyy-MM-dd"))),
                                               t(end.toString(QStringLiteral("yyyy-MM-dd"))), std::int64_t{0}});
        };
        costTotal = [this](const QString& com, const QString& proj, bool dated, const QString& begin, const QString& end, int kind) {
            if (dated)
                return callPacket("GetCostTotal",
                                  {t(com), t(proj), t(QString()), std::int64_t{0}, std::int64_t{0}, t(begin), t(end), std::int64_t{kind}});
            return callPacket("GetCostTotalFXB", {t(com), t(proj), t(QString()), std::int64_t{kind}});
        };
        dataList = [this](const std::vector<ProviderSql>& items) { return batch(BatchService::Oper, items); };
        checkStorage = [](qint64, const QString&, const QString&, const QString&, const QString&, double, QString&) { return true; };
        moveDataToSub = [this](int which, const QString& com, const QString& proj) {
            call(which == 2 ? "MoveDataToSubTS" : "MoveDataToSub", {t(com), t(proj)});
        };
        applyEx = [this, &db](const std::vector<std::pair<QString, QByteArray>>& items) {
            server::Transaction tx(db);
            for (const auto& [provider, delta] : items) apply(delta, QString());
            tx.commit();
        };
        raiseTimeout = [](int) { return std::shared_ptr<void>(); };
        saveMasterDetail = [this, &db](const QString&, const Delta& m, const QString&, const Delta& d) {
            masterDetailSaves.emplace_back(m, d);
            server::Transaction tx(db);
            for (const Delta* part : {&m, &d})
                if (*part) apply(**part, QString());
            tx.commit();
            return true;
        };
        recordPage = [this, &db](const QString& text, int size, int index) {
            sent << text;
            const server::Page page = server::openPage(db, text.toStdString(), size, index);
            RecordPage out;
            out.packet = server::buildDataPacket(db, page.rows);
            out.total = static_cast<int>(page.total);
            return out;
        };
        channelBusy = [] { return false; };
    }

    // The data packet the stand-in server answers for a text.
    QByteArray packet(const QString& sql) {
        return server::buildDataPacket(*server_.db, server::openQuery(*server_.db, sql.toStdString()));
    }

    QStringList sent;  // every text of a look-up, statement or read, in order
    QStringList lookups, execs, sqlReads, opens;
    std::vector<std::vector<ProviderSql>> reads;
    std::vector<std::vector<SaveItem>> saves;
    std::vector<std::pair<Delta, Delta>> masterDetailSaves;  // the one-call saves of a bill
    std::vector<QString> procedures;                         // the service methods called, by procedure name
    QDateTime now = QDateTime(QDate(2024, 3, 27), QTime(10, 30, 0));

private:
    static server::Value t(const QString& s) { return server::Value(s.toStdString()); }
    std::vector<server::ResultSet> call(const char* name, const std::vector<server::Value>& args) {
        procedures.push_back(QString::fromLatin1(name));
        return server::callProcedure(*server_.db, name, args);
    }
    QByteArray callPacket(const char* name, const std::vector<server::Value>& args) {
        return server::buildDataPacket(*server_.db, call(name, args).at(0));
    }
    void apply(const QByteArray& delta, const QString& table) {
        const server::ApplyOutcome o = server::applyChangePacket(*server_.db, delta, 0, table.toStdString());
        if (o.errorCount > 0) throw core::Error(QString::fromStdString(o.firstError));
    }
    LocalServer& server_;
};

// A program folder with the bill forms, the demo database with the sample bill window's rows, the
// environment every new window starts with, and a session of the administrator in project 01001G
// in a store of the fixture's own: the windows read and change it through their context, the tests
// fill it (session.Record()) or replace it; the process's session is never read or written.
struct AncestorFixture {
    QTemporaryDir dir;
    core::RecordingMessageBoxes boxes;
    core::SessionStore session{administratorSession()};
    LocalServer server;
    LocalSheetServer sql{server};
    AncestorEnvironment env;
    ServerDouble calls{server};
    // the windows' opener: the program's action list (none unless a test builds one); a test
    // replaces its parts to see what a window opens and hands over
    Opener opener = ProgramOpener();
    // the windows' pick windows: the window registry's, unless a test hands its own double to a
    // window's context
    RegistryPickWindows pickRegistry;

    // rights the look-up answers, and the keys asked
    core::TUserRights rights;
    QStringList rightsKeys;
    // statements of the environment (the approval notice)
    QStringList execs;
    // the one-call saves: their packets; a refusal (false) or an error on demand
    std::vector<std::pair<Delta, Delta>> saves;
    bool refuseSave = false;
    std::optional<QString> failSaveWith;
    // modal windows asked for, and their answer
    QStringList modals;
    int modalAnswer = 0;
    // the run descriptor each modal or pick window asked for was handed, in order
    std::vector<services::TRunVarStruct> handed;
    const services::TRunVarStruct& lastHanded() const { return handed.back(); }
    // pick windows: class -> the values of the fields asked for
    std::map<QString, QStringList> picks;
    bool channelBusy = false;
    int progress = 0;
    int guids = 0;
    QDateTime now = QDateTime(QDate(2024, 3, 27), QTime(10, 30, 0));

    // `demoNow`: the time of the demo database and the windows' "now" (its rows of "today" and "last
    // month" are dated by it); the demo database runs on the system's clock when it is not given.
    explicit AncestorFixture(const QDateTime& demoNow = QDateTime())
        : server(demoNow.isValid() ? std::function<QDateTime()>([demoNow] { return demoNow; }) : std::function<QDateTime()>()) {
        if (demoNow.isValid()) now = demoNow;
        server.db->execScript(veltrane::framework::test::kSampleBillRows);  // the sample bill window's object and flow
        core::SetAppPath(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("FormList"));
        QString error;
        sheet::writeFileAtomically(formPath(), sheet::writeTemplate(samples::ancestorBillForm()), &error);
        core::ResetRunVars();
        // the windows' context: the fixture's session store, the server double, no shared datasets
        // of a data module
        ModuleContext context;
        context.SetSession(&session);
        context.SetServer(&calls);
        context.SetSharedData([](const QString&) -> dataset::ClientDataSet* { return nullptr; });
        context.SetClientId([] { return QString(); });
        context.SetOpener(&opener);
        context.SetPickWindows(&pickRegistry);
        calls.sheet = [this]() -> SheetServer* { return &sql; };
        env = AncestorEnvironment::Of(context);
        env.userRights = [this](const QString& key) {
            rightsKeys << key;
            return rights;
        };
        env.execSql = [this](const QString& text) {
            execs << text;
            server.exec(text);
        };
        env.billNumber = [this](const QString& com, const QString& proj, const QString& kind) {
            return QString::fromStdString(
                server::nextDocumentNumber(*server.db, com.toStdString(), proj.toStdString(), kind.toStdString()));
        };
        env.saveMasterDetail = [this](const QString&, const Delta& m, const QString&, const Delta& d) {
            saves.emplace_back(m, d);
            if (failSaveWith) throw core::Error(*failSaveWith);
            if (refuseSave) return false;
            server::Transaction tx(*server.db);
            for (const Delta* part : {&m, &d}) {
                if (!*part) continue;
                const server::ApplyOutcome o = server::applyChangePacket(*server.db, **part, 0);
                if (o.errorCount > 0) throw core::Error(QString::fromStdString(o.firstError));
            }
            tx.commit();
            return true;
        };
        env.recordPage = [this](const QString& text, int size, int index) {
            const server::Page page = server::openPage(*server.db, text.toStdString(), size, index);
            RecordPage out;
            out.packet = server::buildDataPacket(*server.db, page.rows);
            out.total = static_cast<int>(page.total);
            return out;
        };
        calls.connection = [this](const QString&) -> dataset::RemoteServer* { return &server; };
        env.channelBusy = [this] { return channelBusy; };
        env.now = [this] { return now; };
        env.newGuid = [this] { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(++guids, 12, 10, QLatin1Char('0')); };
        env.beginProgress = [this] { ++progress; };
        env.endProgress = [this] { --progress; };
        env.reconcile = [](const core::ReconcileErrorInfo&, QWidget*) { return dataset::ReconcileAction::Abort; };
        env.showModalForm = [this](const QString& cls) {
            modals << cls;
            keepHanded();
            return modalAnswer;
        };
        env.pick = [this](const QString& cls, const QStringList&) -> std::optional<QStringList> {
            keepHanded();
            auto it = picks.find(cls);
            if (it == picks.end()) return std::nullopt;
            return it->second;
        };
        env.fileExists = [](const QString&) { return false; };
        env.shellOpen = [this](const QString& target) { modals << target; };
        env.sheetServer = &sql;
        RunningClient::Install(env);
        calls.serverTime = [this] { return now; };
    }
    ~AncestorFixture() {
        RunningClient::Remove();
        core::SetAppPath(QString());
    }
    AncestorFixture(const AncestorFixture&) = delete;
    AncestorFixture& operator=(const AncestorFixture&) = delete;

    void keepHanded() {
        handed.emplace_back();
        handed.back().assign(core::HandedRunVars());
    }

    // Call after changing `env` so that new windows start with it.
    void installEnvironment() { RunningClient::Install(env); }

    // The session as the fixture began it.
    void resetSession() { session.Replace(administratorSession()); }
    static core::TGVar administratorSession() {
        core::TGVar g;
        fillSession(g);
        return g;
    }
    // The administrator's session in project 01001G, in a session record of the caller's.
    static void fillSession(core::TGVar& g) {
        g.UserID = QStringLiteral("Admin");
        g.UserName = QStringLiteral("系统管理员");
        g.UserComID = QStringLiteral("01");
        g.ComID = QStringLiteral("01");
        g.ComName = QStringLiteral("示范建设集团有限公司");
        g.ProjID = QStringLiteral("01001G");
        g.ProjName = QStringLiteral("示范大厦工程");
        g.IsLock = false;
        g.IsFlow = false;
        g.IsAZ = false;
        g.IsSingleProj = false;
        g.ACBegin = 26;
        g.ACEnd = 25;
        g.ACYear = 2024;
        g.ACMonth = 4;
        g.PeriodBegin = QDate(2024, 3, 26);
        g.PeriodEnd = QDate(2024, 4, 25);
        g.rgCellType = 3;
        g.CGComID.clear();
        g.TypeCode.clear();
    }
    // A user who is not an administrator, with the given rights.
    void logInAs(const QString& id, const QString& name, const core::TUserRights& r) {
        session.Update([&](core::TGVar& s) {
            s.UserID = id;
            s.UserName = name;
        });
        rights = r;
    }
    static core::TUserRights allRights(int mulAudi = 0) {
        core::TUserRights r;
        r.CanSee = r.CanAdd = r.CanDel = r.CanEdit = r.CanQuery = r.CanCopy = true;
        r.CanAudit = r.CanReAudit = r.CanExport = r.CanPrint = true;
        r.MulAudi = mulAudi;
        return r;
    }

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString formPath() const { return path(QStringLiteral("FormList/") + samples::kAncestorFormFile); }
    QStringList texts() const {
        QStringList out;
        for (const auto& b : boxes.shown) out << b.text;
        return out;
    }
    QString lastText() const { return boxes.shown.empty() ? QString() : boxes.shown.back().text; }
};

}  // namespace veltrane::framework::test
