#pragma once
// A pick window standing in for one pick class of the sheet binder: its rows (the dataset the
// binder reads the chosen values from), its tree nodes (ticked or not), OK on every show, and the
// classes asked for, in order. A test hands it to the context of the window under test
// (SetPickWindows).

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <QStringList>
#include <QVariant>

#include <map>
#include <vector>

namespace veltrane::framework::test {

class PickStandIn : public PickWindow, public PickWindows {
public:
    explicit PickStandIn(QString cls) : cls_(std::move(cls)) {}
    int ShowModal() override { return kPickOk; }
    dataset::ClientDataSet* DataSet(const QString& name) override { return name.isEmpty() ? &rows : nullptr; }
    std::vector<PickNode> Nodes() const override { return nodes; }
    void SetValue(const QString& name, const QVariant& value) override { values[name] = value; }
    PickWindow* Open(const QString& cls) override {
        opened << cls;
        return cls == cls_ ? this : nullptr;
    }
    bool Exists(const QString&) const override { return false; }
    void Free(const QString&) override {}
    // A ticked node of the texts (column 0 is its caption).
    void addNode(const QStringList& texts) {
        PickNode n;
        n.texts = texts;
        n.imageIndex = 1;
        nodes.push_back(n);
    }

    dataset::ClientDataSet rows;
    std::vector<PickNode> nodes;
    std::map<QString, QVariant> values;
    QStringList opened;

private:
    QString cls_;
};

}  // namespace veltrane::framework::test
