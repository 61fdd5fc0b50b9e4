// The script compiler on any bytes; a program that compiles and has a GetCostID of one text is
// called once under small limits. Every failure must be a CompileError or a RuntimeError.
#include "veltrane/script/script.h"

#include <cstdint>
#include <string>

using namespace veltrane::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    std::string source(reinterpret_cast<const char*>(data), size);
    Limits limits;
    limits.maxSteps = 20000;
    limits.maxStringLength = 1 << 16;
    std::unique_ptr<Program> program;
    try {
        program = Program::compile(source, limits);
    } catch (const CompileError&) {
        return 0;
    }
    if (!program->hasFunction("GetCostID")) return 0;
    try {
        program->call("GetCostID", {ScriptValue::fromText("钢筋制安")});
    } catch (const RuntimeError&) {
    }
    return 0;
}
