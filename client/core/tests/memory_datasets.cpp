/*
 * Backs the session tests with in-memory tables instead of a server. The constructor seeds sample
 * companies, projects and parameters, and each load filters those rows and hands them to Fill,
 * which rebuilds the target dataset from scratch. Since filtering happens at load time, a test can
 * change the seed rows or the failure flag beforehand and see the effect on the next load. Calls
 * are also logged, so tests can check what the session asked for.
 */
#include "memory_datasets.h"

#include "veltrane/core/helpers/errors.h"

namespace veltrane::core::test {

void Fill(dataset::ClientDataSet& ds, const QStringList& fields, const std::vector<QVariantList>& rows) {
    ds.close();
    std::vector<dataset::FieldDef> defs;
    QStringList names;
    for (const QString& spec : fields) {
        // "Name" is a text, "Name:b" a Boolean, "Name:i" an integer.
        const QString name = spec.section(QLatin1Char(':'), 0, 0);
        const QString kind = spec.section(QLatin1Char(':'), 1);
        // "IsLock:b" splits into name "IsLock" and kind "b"; a missing or unknown kind falls back
        // to a String of width 100.
        dataset::DataType t = kind == QLatin1String("b")   ? dataset::DataType::Boolean
                              : kind == QLatin1String("i") ? dataset::DataType::Integer
                                                           : dataset::DataType::String;
        defs.push_back({name, t, t == dataset::DataType::String ? 100 : 0});
        names << name;
    }
    ds.setFieldDefs(defs);
    ds.createDataSet();
    for (const QVariantList& r : rows) {
        ds.append();
        for (int i = 0; i < names.size() && i < r.size(); ++i) {
            // Null cells stay unassigned, as do trailing fields when a row is shorter than the
            // field list.
            if (r[i].isNull()) continue;
            dataset::Field& f = ds.fieldByName(names[i]);
            // Only the text "1" becomes true; a QVariant holding bool true converts to "true" and
            // would be stored as false.
            if (f.dataType() == dataset::DataType::Boolean) f.setValue(r[i].toString() == QLatin1String("1"));
            else if (f.dataType() == dataset::DataType::Integer) f.setValue(r[i].toString().toInt());
            else f.setValue(r[i].toString());
        }
        ds.post();
    }
    ds.mergeChangeLog();
    ds.first();
}

FakeSessionBackend::FakeSessionBackend() {
    companies = {{"01", "示范建设集团有限公司", "0", "1"}, {"0101C", "第一工程有限公司", "1", "0"}};
    projects = {
        {"01", "01001G", "示范大厦工程", "01", "0", "0", "定额2018"},
        {"01", "01001G001P", "主楼", "01001G", "1", "0", ""},
        {"01", "01001G002P", "裙楼", "01001G", "1", "0", ""},
        {"01", "01002G", "滨河花园住宅工程", "01", "0", "1", ""},
        {"0101C", "0101C001G", "城东道路改造工程", "0101C", "0", "0", ""},
    };
    parameters = {{"01", "01001G", "ACBegin", "26"},
                  {"01", "01001G", "ACEnd", "25"},
                  {"01", "01002G", "ACBegin", "1"},
                  {"01", "01002G", "ACEnd", "30"}};
}

void FakeSessionBackend::OpenDataSetRetry(dataset::ClientDataSet& ds, const QString& sql) {
    // Logged before either throw, so failed attempts are recorded too.
    sqlSent << sql;
    if (&ds != &com) throw Error(QStringLiteral("unexpected dataset"));
    if (companyLoadFails) throw Error(QStringLiteral("服务器没有响应"));
    // "... where ComID like '<prefix>%'"
    qsizetype at = sql.indexOf(QLatin1String("like '"));
    // Skips the six characters of "like '", so "like '01%'" leaves "01%'" and the next line cuts
    // it to "01", then undoes doubled quotes.
    QString prefix = sql.mid(at + 6);
    prefix = prefix.left(prefix.lastIndexOf(QLatin1String("%'"))).replace(QLatin1String("''"), QLatin1String("'"));
    std::vector<QVariantList> rows;
    for (const QVariantList& c : companies)
        if (c[0].toString().startsWith(prefix)) rows.push_back(c);
    Fill(com, {"ComID", "ComName", "IsAZ:b", "IsFlow:b"}, rows);
}

void FakeSessionBackend::LoadCompanyData(const QString& comId, const QString& projId) {
    companyLoads.push_back({comId, projId});
    const QString prefix = ProjectPrefix(projId);
    std::vector<QVariantList> rows;
    // The company must match exactly here, unlike the prefix match used for companies.
    for (const QVariantList& p : projects)
        if (p[0].toString() == comId && (p[1].toString().startsWith(projId) || p[1].toString().startsWith(prefix))) rows.push_back(p);
    Fill(proj, {"ComID", "ProjID", "ProjName", "ParentID", "IsSingleProj:i", "IsLock:b", "DekName"}, rows);
    std::vector<QVariantList> prm;
    for (const QVariantList& p : parameters)
        if (p[0].toString() == comId && p[1].toString() == prefix) prm.push_back({p[3], p[2]});
    // The value comes first, matching the swapped order pushed above.
    Fill(params, {"sVale", "sName"}, prm);
}

bool FakeSessionBackend::CheckProjectRight(const TGVar& session, const QString& prefix) {
    rightChecks << prefix;
    rightCheckUsers << session.ComID + QLatin1Char('/') + session.UserID;
    return allowedPrefixes.contains(prefix);
}

}  // namespace veltrane::core::test
