#pragma once
// RunVars: the program's one run descriptor. A menu action renews it, gives it its caption and
// fills what the module window it opens needs (template, tables, variant code, SQL additions,
// free values). The opener hands the window a copy when it creates it (HandOverRunVars); the
// window keeps that copy and reads only its copy afterwards, so a later action that renews the
// descriptor leaves the open windows as they were opened. The descriptor never travels to the
// server. Main thread only.

#include "veltrane/services/types.h"

#include <memory>

namespace veltrane::core {

// The current descriptor: at start all texts empty, SaveMode 0, StdCell false. A reference is
// valid until the next ResetRunVars().
services::TRunVarStruct& RunVars();

// Frees the current descriptor and makes a new empty one the current.
void ResetRunVars();

// What an opener hands the windows it creates while the scope lives: a copy of `descriptor`,
// taken by the scope. A window opened from another window with values of its own (a record type,
// a bill's id) gets them this way instead of through the program's descriptor. Scopes nest: the
// innermost one is handed.
class HandOverRunVars {
public:
    explicit HandOverRunVars(const services::TRunVarStruct& descriptor);
    ~HandOverRunVars();
    HandOverRunVars(const HandOverRunVars&) = delete;
    HandOverRunVars& operator=(const HandOverRunVars&) = delete;

private:
    std::unique_ptr<services::TRunVarStruct> descriptor_;
    HandOverRunVars* outer_ = nullptr;
    friend const services::TRunVarStruct& HandedRunVars();
};

// The descriptor a window being created takes its copy of: the innermost hand-over's, else the
// program's descriptor (a window built outside any opener).
const services::TRunVarStruct& HandedRunVars();

// A copy of the descriptor in `base` (usually the opening window's own) with changes made by
// `change`, for handing it on.
template <typename Change>
services::TRunVarStruct RunVarsWith(const services::TRunVarStruct& base, Change&& change) {
    services::TRunVarStruct copy;
    copy.assign(base);
    change(copy);
    return copy;
}
// The same with the record type (TheType) `type`, the value windows most often hand on.
inline services::TRunVarStruct RunVarsOfType(const services::TRunVarStruct& base, const QByteArray& type) {
    return RunVarsWith(base, [&](services::TRunVarStruct& d) { d.TheType = type; });
}

}  // namespace veltrane::core
