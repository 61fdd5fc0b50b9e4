// The XML export's import under libFuzzer: any bytes go through the code-page conversion, the
// parser and the walk that appends rows to the valuation window's five datasets (made locally with
// the fields the walk fills; the posting rules and the server play no part).
#include <veltrane/boq/imports.h>
#include <veltrane/core/helpers/msgbox_recorder.h>
#include <veltrane/framework/ancestors/environment.h>

#include <cstdint>

using namespace veltrane;

namespace {

void makeLocal(dataset::ClientDataSet& ds) {
    std::vector<dataset::FieldDef> defs;
    for (const char* f : {"MachID", "StandardNO", "SubProjID", "SubProjName", "TheUnit", "ParentID", "AddrName", "MaterialID", "SName",
                          "TheType", "fybh", "mc", "dwgc", "CostID"})
        defs.push_back({QString::fromLatin1(f), dataset::DataType::WideString, 250});
    for (const char* f :
         {"ysj", "ysl", "yse", "rgf", "clf", "jxf", "dergj", "dergf", "rgdj", "cldj", "jxdj", "zhdj", "zhf", "declj", "declf", "je", "fl"})
        defs.push_back({QString::fromLatin1(f), dataset::DataType::Float});
    defs.push_back({QStringLiteral("xh"), dataset::DataType::Integer});
    defs.push_back({QStringLiteral("IsCS"), dataset::DataType::Boolean});
    ds.setFieldDefs(std::move(defs));
    ds.createDataSet();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static framework::AncestorEnvironment env = [] {
        framework::AncestorEnvironment e;
        e.beginProgress = [] {};
        e.endProgress = [] {};
        return e;
    }();
    core::RecordingMessageBoxes boxes;
    boq::ValuationImportModel m(env);
    m.Hooks = boq::ValuationHooks();
    m.Hooks.readCostScript = [] {
        return std::string("function GetCostID(s: string): string;\nbegin\n  Result := '';\nend;\nbegin end.\n");
    };
    for (dataset::ClientDataSet* ds : {&m.Bills, &m.Quotas, &m.Materials, &m.Measures, &m.Fees}) makeLocal(*ds);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        boq::XmlBytesAsUtf8(bytes);
    } catch (const std::exception&) {
    }
    try {
        boq::ImportXmlDocument(m, bytes);
    } catch (const std::exception&) {
    }
    return 0;
}
