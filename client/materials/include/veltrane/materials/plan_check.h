#pragma once
// The check of a receipt or issue line against the material plan (plan mode), without windows: the
// line's plan line (by material and plan number) limits its quantity to what is left of the plan,
// and its price to the plan price unless prices may float.

#include "veltrane/dataset/clientdataset.h"

#include <QString>

namespace veltrane::materials {

// The refusal of a line being posted, or an empty text when the plan allows it. `plan`: the plan
// lines of the line's material (the plan pick's first page), nullptr or closed when none came;
// its cursor is left on the line's plan line when found. `pricesFloat`: the parameter
// "允许价格任意浮动（控制模式）" (chkkzj).
QString PlanLineRefusal(dataset::ClientDataSet& line, dataset::ClientDataSet* plan, bool pricesFloat);

}  // namespace veltrane::materials
