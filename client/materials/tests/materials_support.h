#pragma once
// Helpers of the materials tests: the ancestors' fixture (the demo database in memory as the
// datasets' server, the environment, a session of the administrator in project 01001G) with what
// the materials windows ask besides (look-ups, code numbers, the import rows), and a session reset
// of the catalogue's values.

#include "ancestor_support.h"
#include "veltrane/materials/material_info.h"
#include "veltrane/materials/material_info.h"
#include "veltrane/materials/res_input.h"

namespace veltrane::materials::test {

struct MaterialsFixture : framework::test::AncestorFixture {
    QStringList& lookups = calls.lookups;
    std::optional<QByteArray> importRows;  // what the import wizard answers
    int pages = 0;                         // paged reads

    MaterialsFixture() {
        resetMaterialSession();
        auto page = env.recordPage;
        env.recordPage = [this, page](const QString& sql, int size, int index) {
            ++pages;
            return page(sql, size, index);
        };
        installEnvironment();
    }
    void resetMaterialSession() {
        core::TGVar& g = session.Record();
        g.ResSelect.clear();
        g.TypeCode.clear();
        g.UserDataLevel = 99;
        g.MaterialData.clear();
        g.MaterialDirData.clear();
        g.DataProjID.clear();
        g.IsAZ = false;
    }
    // Sets the session's resource type code without the session's side effects.
    void typeCode(const QString& code) { session.Record().TypeCode = code; }
};

}  // namespace veltrane::materials::test
