#pragma once
// The resource window of the materials area ("人材机资源", TFrmMaterialInfo) standing in for the target
// sheets' resource pick: its records as the pick reads them (code, name, model, unit) and a ticked
// tree node per record (node text 2 is the code).

#include "pick_standin.h"

namespace veltrane::costcontrol::test {

struct ResourceStandIn : framework::test::PickStandIn {
    ResourceStandIn() : PickStandIn(QStringLiteral("TFrmMaterialInfo")) {
        using dataset::DataType;
        rows.setFieldDefs({{QStringLiteral("MaterialID"), DataType::String, 20},
                           {QStringLiteral("SName"), DataType::String, 50},
                           {QStringLiteral("theType"), DataType::String, 50},
                           {QStringLiteral("theUnit"), DataType::String, 10}});
        rows.createDataSet();
    }
    void add(const QString& id, const QString& name, const QString& type, const QString& unit) {
        rows.append();
        rows.fieldByName(QStringLiteral("MaterialID")).setAsString(id);
        rows.fieldByName(QStringLiteral("SName")).setAsString(name);
        rows.fieldByName(QStringLiteral("theType")).setAsString(type);
        rows.fieldByName(QStringLiteral("theUnit")).setAsString(unit);
        rows.post();
        addNode({name, QString(), id});
    }
};

}  // namespace veltrane::costcontrol::test
