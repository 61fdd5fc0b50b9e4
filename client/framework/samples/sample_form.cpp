#include "sample_form.h"

#include "sample_bill.h"

namespace veltrane::framework::samples {

sheet::SheetModel sampleBillForm() {
    sheet::SheetModel m = sheet::samples::sampleBillTemplate();
    // settings cells in hidden rows below the sheet (never inside the record area, whose rows
    // are replaced when records are shown)
    const int col = 3;
    const int first = m.rowCount(0) + 1;
    const struct {
        const char* name;
        const char* text;
    } settings[] = {
        {"sys_NotNullMaster", "CGComName(供应单位);JSDate(入库日期)"},
        {"sys_NotNullDetail", "MaterialName(材料名称)"},
        {"sys_ChkLogicProc_1", "PKID;BillNo;M_BillNo;M_StoreRoomName"},
        {"sys_ChkLogicProcType", "1"},
        {"sys_ChkLogicProcRow", "MaterialName;TheUnit;N_Total;N_Price"},
        {"sys_ChkLogicProcRowType", "2"},
        {"sys_AfterSaveLogicProc", "PKID;BillNo;M_BillNo;M_StoreRoomName"},
        {"sys_AfterSaveLogicProcType", "1"},
        {"sys_MasterTableName", "SampleBill"},
        {"sys_DetailTableName", "SampleBillDetail"},
        {"M_CGComID", ""},
    };
    const int count = static_cast<int>(sizeof settings / sizeof settings[0]);
    m.setRowCount(0, first + count - 1);
    m.setRowsHidden(first, first + count - 1, 0, true);
    int row = first;
    for (const auto& s : settings) {
        m.setCellText(col, row, 0, QString::fromUtf8(s.text));
        m.defineName(QString::fromUtf8(s.name), col, row, 0);
        ++row;
    }
    return m;
}

namespace {
dataset::FieldDef def(const char* name, dataset::DataType type, int size = 0) {
    dataset::FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}
}  // namespace

std::vector<dataset::FieldDef> sampleMasterFields() {
    using T = dataset::DataType;
    return {def("PKID", T::String, 60),        def("ComID", T::String, 20),      def("ProjID", T::String, 30),
            def("BillNo", T::String, 40),      def("JSDate", T::DateTime),       def("StoreRoomName", T::String, 60),
            def("CGComID", T::String, 30),     def("CGComName", T::String, 100), def("ProjName", T::String, 100),
            def("OperaterID", T::String, 100), def("StoreMan", T::String, 40),   def("IsAudi", T::Boolean),
            def("TotalMoney", T::Float),       def("UpdateTime", T::DateTime)};
}

std::vector<dataset::FieldDef> sampleDetailFields() {
    using T = dataset::DataType;
    return {def("PKID", T::String, 60),    def("MasterID", T::String, 60), def("RecNO", T::Integer), def("MaterialName", T::String, 100),
            def("TheType", T::String, 60), def("TheUnit", T::String, 20),  def("Total", T::Float),   def("Price", T::Float),
            def("Money", T::Float),        def("Memo", T::String, 200),    def("IsAudi", T::Boolean)};
}

}  // namespace veltrane::framework::samples
