#pragma once
// In-memory datasets and a session backend over them, for the session and rights tests.

#include "veltrane/core/session/session.h"
#include "veltrane/dataset/clientdataset.h"

#include <QDate>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace veltrane::core::test {

// Replaces the dataset's content by text fields (width 100) named `fields` with the rows.
void Fill(dataset::ClientDataSet& ds, const QStringList& fields, const std::vector<QVariantList>& rows);

// A company tree, its projects and their parameters, served the way the data modules serve them.
struct FakeSessionBackend : SessionBackend {
    FakeSessionBackend();

    dataset::ClientDataSet& SysComName() override { return com; }
    dataset::ClientDataSet& SysProjName() override { return proj; }
    dataset::ClientDataSet& SysParams() override { return params; }
    void OpenDataSetRetry(dataset::ClientDataSet& ds, const QString& sql) override;
    void LoadCompanyData(const QString& comId, const QString& projId) override;
    bool CheckProjectRight(const TGVar& session, const QString& prefix) override;
    void SaveLastProject(const TGVar& session) override {
        ++saves;
        savedProjects << session.ComID + QLatin1Char('/') + session.ProjID;
    }
    QDate Today() override { return today; }

    // Data: companies (ComID, ComName, IsAZ, IsFlow), projects (ComID, ProjID, ProjName, ParentID,
    // IsSingleProj, IsLock, DekName), parameters (ComID, ProjID = group prefix, sName, sVale).
    std::vector<QVariantList> companies, projects, parameters;
    QStringList allowedPrefixes;    // CheckProjectRight answers true for these
    bool companyLoadFails = false;  // OpenDataSetRetry raises Error("服务器没有响应") for the companies
    QDate today{2019, 12, 28};

    QStringList sqlSent;                    // every SQL text the session sent
    std::vector<QStringList> companyLoads;  // (comId, projId) of each LoadCompanyData
    QStringList rightChecks;                // prefixes asked
    QStringList rightCheckUsers;            // "<ComID>/<UserID>" of the session each check was asked for
    QStringList savedProjects;              // "<ComID>/<ProjID>" of each session remembered as the last one
    int saves = 0;

    dataset::ClientDataSet com, proj, params;
};

}  // namespace veltrane::core::test
