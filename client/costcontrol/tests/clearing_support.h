#pragma once
// Helpers of the measured-output tests: the bill-item pick window of the bills area
// (TFrmSubProjQD) standing in, with three ticked items of the second unit work in tree order, and
// a click on a node of the project-month tree.

#include "clearing/clearing_sheet.h"
#include "describe.h"
#include "links/link_window.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/os/gbk.h"

#include <QApplication>
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "pick_standin.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane::costcontrol::test {

class BillItemPick : public framework::test::PickStandIn {
public:
    BillItemPick() : PickStandIn(QStringLiteral("TFrmSubProjQD")) {
        using dataset::DataType;
        rows.setFieldDefs({{QStringLiteral("MachID"), DataType::String, 50},
                           {QStringLiteral("ProjID"), DataType::String, 20},
                           {QStringLiteral("SubProjID"), DataType::String, 20},
                           {QStringLiteral("SubProjName"), DataType::String, 150},
                           {QStringLiteral("TheUnit"), DataType::String, 20}});
        rows.createDataSet();
        add(QStringLiteral("QD130-2001"), QStringLiteral("010101002"), QStringLiteral("挖基础土方"), QStringLiteral("m3"));
        add(QStringLiteral("QD130-2002"), QStringLiteral("010501001"), QStringLiteral("垫层混凝土"), QStringLiteral("m3"));
        add(QStringLiteral("QD130-2003"), QStringLiteral("011001001"), QStringLiteral("屋面卷材防水"), QStringLiteral("m2"));
    }
    void add(const QString& mach, const QString& id, const QString& name, const QString& unit) {
        rows.append();
        rows.fieldByName(QStringLiteral("MachID")).setAsString(mach);
        rows.fieldByName(QStringLiteral("ProjID")).setAsString(QStringLiteral("01001G002P"));
        rows.fieldByName(QStringLiteral("SubProjID")).setAsString(id);
        rows.fieldByName(QStringLiteral("SubProjName")).setAsString(name);
        rows.fieldByName(QStringLiteral("TheUnit")).setAsString(unit);
        rows.post();
        addNode({name, QString(), QString(), id});
    }
};

// Clicks the tree node of a key as the user does (the node's row current, then the click).
inline void clickNode(TProjClearingSheet& r, const QString& key) {
    ASSERT_TRUE(r.dsProjList.locate(QStringLiteral("ProjID"), key)) << key.toStdString();
    r.TreeClicked();
}

// A link window as the target sheet opens it (kind, target and its text in the run descriptor),
// shown; the caller deletes it.
inline LinkSetWindow* openLinks(const char* cls, int kind, const QString& target, const QString& text) {
    Describe({{"Val1", QString::number(kind)}, {"Val2", target}});
    core::RunVars().Val3 = os::toGbk(text);
    auto* w = qobject_cast<LinkSetWindow*>(core::CreateWindowOfClass(QString::fromLatin1(cls)));
    if (!w) return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(900, 500);
    w->show();
    QApplication::processEvents();
    return w;
}

}  // namespace veltrane::costcontrol::test
