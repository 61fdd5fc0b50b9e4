#pragma once
// The program's run descriptor as an action fills it before it opens a window (tests).

#include "veltrane/core/session/runvars.h"
#include "veltrane/os/gbk.h"

#include <initializer_list>
#include <utility>

namespace veltrane::costcontrol::test {

inline void Describe(std::initializer_list<std::pair<const char*, QString>> values) {
    core::ResetRunVars();
    services::TRunVarStruct& rv = core::RunVars();
    for (const auto& [name, value] : values) {
        const QByteArray v = os::toGbk(value), n(name);
        if (n == "CaptionName") rv.CaptionName = rv.ModuleName = v;
        else if (n == "CellFileName") rv.CellFileName = v;
        else if (n == "TheType") rv.TheType = v;
        else if (n == "MasterTableName") rv.MasterTableName = v;
        else if (n == "Val1") rv.Val1 = v;
        else if (n == "Val2") rv.Val2 = v;
        else if (n == "SqlVar") rv.SqlVar = v;
    }
}

}  // namespace veltrane::costcontrol::test
