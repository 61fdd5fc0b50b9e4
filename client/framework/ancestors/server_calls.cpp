/*
 * Routes the ancestor windows' server requests through one table of functions that can be swapped
 * as a whole. Server() picks the installed replacement or else the table over the client core, and
 * LookupCount and OpenSql ask it on every call, so a swap takes effect at once. The remaining
 * functions work on fields and input text.
 */
#include "veltrane/framework/ancestors/server_calls.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

namespace veltrane::framework {

namespace {

const ServerCalls*& replacement() {
    static const ServerCalls* s = nullptr;
    return s;
}

QVariant toQVariant(const remoting::Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    return v.toString();
}

}  // namespace

ServerCalls ServerCalls::coreDefaults() {
    ServerCalls s;
    s.lookup = [](const QString& sql) { return toQVariant(core::RemoteSqlLookup(sql)); };
    s.exec = [](const QString& sql) { core::RemoteExecSql(sql); };
    s.nextNumber = [](const QString& type, int length) {
        remoting::Variant v;
        core::GetBillIDExLen(type, length, v);
        return toQVariant(v).toString();
    };
    // Answers are matched to the requests by position, so a reply with fewer packets than items is
    // thrown instead of being handed on.
    s.batch = [](const std::vector<ProviderSql>& items) {
        std::vector<core::ProviderSql> request;
        for (const auto& [provider, sql] : items) request.push_back({provider, sql});
        std::vector<QByteArray> out = core::GetProviderData(core::BatchService::Base, request);
        if (out.size() < items.size()) throw core::Error(QStringLiteral("服务器没有返回全部数据"));
        return out;
    };
    s.open = [](dataset::ClientDataSet& ds, const QString& sql) { core::OpenDataSetSql(ds, sql); };
    return s;
}

const ServerCalls& Server() {
    if (replacement()) return *replacement();
    static const ServerCalls core = ServerCalls::coreDefaults();
    return core;
}

// Only the pointer is kept: the table must outlive its use here, and null brings back the core's
// table.
void SetServerCalls(const ServerCalls* server) { replacement() = server; }

int LookupCount(const QString& sql) { return Server().lookup(sql).toInt(); }

void OpenSql(dataset::ClientDataSet& ds, const QString& sql) { Server().open(ds, sql); }

void SetFieldLabels(dataset::ClientDataSet& ds, std::initializer_list<std::pair<const char*, const char*>> labels) {
    for (const auto& [name, label] : labels)
        if (dataset::Field* f = ds.findField(QString::fromLatin1(name))) f->setDisplayLabel(QString::fromUtf8(label));
}

// " 12 " gives 12, while an empty box or "1.5" warns with the label in front and aborts.
int NumberBoxValue(const QString& text, const QString& label) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) {
        core::WarnMsg(label + QStringLiteral("必须是数字！"));
        core::Abort();
    }
    return n;
}

}  // namespace veltrane::framework

namespace veltrane::framework {

void ShowOnlyFields(dataset::ClientDataSet& ds, const QStringList& fields) {
    for (int i = 0; i < ds.fieldCount(); ++i) ds.field(i).setVisible(fields.contains(ds.field(i).fieldName(), Qt::CaseInsensitive));
}

}  // namespace veltrane::framework

namespace veltrane::framework {

// The hook takes the dataset from the validated field and hands EasyID's present text to
// SetPinyinField along with the new name. A dataset without the name field is left alone, but one
// with it needs an EasyID field.
void FillPinyinFromName(dataset::ClientDataSet& ds, const QString& nameField) {
    dataset::Field* name = ds.findField(nameField);
    if (!name) return;
    name->onValidate = [](dataset::Field& f) {
        dataset::Field& easy = f.dataSet().fieldByName(QStringLiteral("EasyID"));
        easy.setAsString(core::SetPinyinField(f.asString(), easy.asString()));
    };
}

}  // namespace veltrane::framework
