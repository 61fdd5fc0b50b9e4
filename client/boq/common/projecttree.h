#pragma once
// The unit-project tree at the left of the module's windows ("快速切换项目下单位工程"): the
// session's project list by ProjID and ParentID, the window's project current, a node opened
// when the cursor moves onto it. The name of a project in that list. Both read the list from the
// context's shared dataset "SysProjName" (none without a data module).

#include "veltrane/framework/context/module_context.h"

#include <QString>
#include <QTreeWidget>

#include <functional>

namespace veltrane::boq {

// A click on a node hands its company and project to `clicked`. `name`: the tree's object name.
// `currentProjId` empty: the session's project.
QTreeWidget* BuildProjectTree(QWidget* parent, const QString& name, const framework::ModuleContext& context, const QString& currentProjId,
                              std::function<void(const QString& comId, const QString& projId)> clicked);

// The name of a project in the session's project list; empty when it is not there.
QString SessionProjectName(const framework::ModuleContext& context, const QString& projId);

}  // namespace veltrane::boq
