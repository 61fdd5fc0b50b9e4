#pragma once
// The plan checks of the material windows, without windows: each takes the values it compares and
// answers the refusal the window shows, or an empty text when the line passes. Every refusal text
// is made here only.
//
// A receipt or issue line against the material plan (plan mode): the line's plan line (by material
// and plan number) limits its quantity to what is left of the plan, and its price to the plan price
// unless prices may float. A plan or request line: its need (xyl) limited to what is left of its
// control quantity, its plan price to the purchase control price.

#include "veltrane/dataset/clientdataset.h"

#include <QString>

namespace veltrane::materials {

// The refusal of a line being posted, or an empty text when the plan allows it. `plan`: the plan
// lines of the line's material (the plan pick's first page), nullptr or closed when none came;
// its cursor is left on the line's plan line when found. `pricesFloat`: the parameter
// "允许价格任意浮动（控制模式）" (chkkzj).
QString PlanLineRefusal(dataset::ClientDataSet& line, dataset::ClientDataSet* plan, bool pricesFloat);

// "[<name>  <type>] 数量超出剩余计划量!请检查!"
QString OverPlanRefusal(const QString& name, const QString& type);

// The lines of one bill on the same plan line together: `planned` (xyl) and `received` (sjl) of the
// plan line, `earlier` what the bill's lines checked before took of it, `delta` what this line
// adds. Refused (OverPlanRefusal) when received + earlier + delta exceeds planned by more than 0.001.
QString PlanTogetherRefusal(const QString& name, const QString& type, double planned, double received, double earlier, double delta);

// A plan or request line's need against its control quantity: refused ("[<name>  <type>] 需用量超出
// 剩余控制量!请检查!") when `need` (xyl) is more than `control` (kzl) less `taken` (HaveTotal).
QString ControlQuantityRefusal(const QString& name, const QString& type, double need, double control, double taken);

// A plan line's plan price (jhj) against the purchase control price (cgxj): refused ("[<name>  <type>]
// 计划价格超出控制!请检查!") when the control price is below the plan price.
QString ControlPriceRefusal(const QString& name, const QString& type, double planPrice, double controlPrice);

}  // namespace veltrane::materials
