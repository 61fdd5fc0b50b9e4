#pragma once
// The Qt windows of the material plans and totals: the plan sheet with its category tabs, and the
// list of main materials with the project tree at its left.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/materials/material_plan.h"
#include "veltrane/materials/material_total.h"

class QTabBar;

namespace veltrane::framework {
class PickTree;
}

namespace veltrane::materials {

class MaterialPlanWindow : public framework::SheetFormWindow {
    Q_OBJECT
public:
    explicit MaterialPlanWindow(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
    TFrmMaterialPlan& Rules() { return dynamic_cast<TFrmMaterialPlan&>(Form()); }
    QTabBar* Tabs() const { return tabs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTabBar* tabs_ = nullptr;
};

class MaterialTotalWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit MaterialTotalWindow(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
    TFrmMaterialTotal& Rules() { return FormAs<TFrmMaterialTotal>(); }
    framework::PickTree* ProjectTree() const { return projects_; }
    framework::PickTree* MaterialTree() const { return materials_; }

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    framework::PickTree* projects_ = nullptr;
    framework::PickTree* materials_ = nullptr;
    bool syncingProjects_ = false, syncingMaterials_ = false;
};

}  // namespace veltrane::materials
