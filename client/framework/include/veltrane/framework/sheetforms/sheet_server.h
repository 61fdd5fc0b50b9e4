#pragma once
// What a sheet window asks of the server: its SQL helpers. The running client's (over TDM_Client:
// open a query into a dataset with the helpers' waits and retries, execute a statement) comes with
// the context's server facade (ServerFacade::sheet); tests use a fake that records the SQL. Every value a user typed or chose reaches
// SQL text only through quote(), the client's one quoting helper.

#include "veltrane/sheet/template_source.h"

#include <QString>
#include <optional>

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::framework {

// How a query is opened: the helpers differ in their waits and retries.
enum class QueryMode {
    Quick,  // OpenDataSetQuick: the check procedures
    Load,   // LoadDataBySql: templates, the main-contract fields
    Retry,  // OpenDataSetRetry: contract lines
};

class SheetServer : public sheet::TemplateServer {
public:
    // The text as one SQL literal (core::QuotedStr).
    QString quote(const QString& text) const override;
    // The template row of Sys999: the query opened into a scratch dataset, its first row's
    // FileBlob and isFroze.
    std::optional<sheet::ServerTemplate> query(const QString& sql) override;

    // Opens the query's rows into the dataset (replacing what it held). Server errors raise.
    virtual void OpenQuery(dataset::ClientDataSet& target, const QString& sql, QueryMode mode) = 0;
    // Executes the statement on the server (RemoteExecSql). Server errors raise.
    virtual void ExecSql(const QString& sql) = 0;
};

}  // namespace veltrane::framework
