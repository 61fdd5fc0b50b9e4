// Prints a sample list grid (material receipts) to a PDF file, as the grid's print would put it on
// paper: report name, company and project notes, the rows with their totals, page numbers.
//   PrintGridSample out.pdf [rows]

#include "veltrane/core/helpers/errors.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QApplication>
#include <QDate>
#include <cstdio>

using namespace veltrane;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: PrintGridSample out.pdf [rows]\n");
        return 2;
    }
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    dataset::ClientDataSet ds;
    ds.setName(QStringLiteral("CdsMaster"));
    using dataset::DataType;
    ds.setFieldDefs({{QStringLiteral("BillNO"), DataType::String, 20},
                     {QStringLiteral("JSDate"), DataType::Date},
                     {QStringLiteral("sName"), DataType::String, 60},
                     {QStringLiteral("TheType"), DataType::String, 40},
                     {QStringLiteral("TheUnit"), DataType::String, 10},
                     {QStringLiteral("Total"), DataType::Float},
                     {QStringLiteral("Price"), DataType::Float},
                     {QStringLiteral("Money"), DataType::Float},
                     {QStringLiteral("BZ"), DataType::String, 60}});
    ds.createDataSet();
    const char* labels[] = {"单据号", "日期", "材料名称", "规格型号", "单位", "数量", "单价", "金额", "备注"};
    for (int i = 0; i < ds.fieldCount(); ++i) ds.field(i).setDisplayLabel(QString::fromUtf8(labels[i]));
    const struct {
        const char* name;
        const char* type;
        const char* unit;
        double price;
    } materials[] = {{"螺纹钢", "HRB400 Φ12", "t", 4200.75}, {"普通硅酸盐水泥", "P.O 42.5", "t", 468},
                     {"中砂", "细度模数2.6", "m3", 135.5},   {"碎石", "5-31.5mm", "m3", 118},
                     {"商品混凝土", "C30", "m3", 455},       {"烧结多孔砖", "240×115×90", "千块", 520},
                     {"镀锌钢管", "DN25", "m", 21.8},        {"防水卷材", "SBS 4mm", "m2", 38.6}};
    for (int i = 0; i < rows; ++i) {
        const auto& m = materials[i % 8];
        ds.append();
        ds.fieldByName(QStringLiteral("BillNO")).setAsString(QStringLiteral("RK2024%1").arg(i / 3 + 1, 4, 10, QLatin1Char('0')));
        ds.fieldByName(QStringLiteral("JSDate")).setAsDate(QDate(2024, 3, 1).addDays(i / 3));
        ds.fieldByName(QStringLiteral("sName")).setAsString(QString::fromUtf8(m.name));
        ds.fieldByName(QStringLiteral("TheType")).setAsString(QString::fromUtf8(m.type));
        ds.fieldByName(QStringLiteral("TheUnit")).setAsString(QString::fromUtf8(m.unit));
        const double total = 5 + (i * 37 % 120) / 4.0;
        ds.fieldByName(QStringLiteral("Total")).setAsFloat(total);
        ds.fieldByName(QStringLiteral("Price")).setAsFloat(m.price);
        ds.fieldByName(QStringLiteral("Money")).setAsFloat(std::round(total * m.price * 100) / 100);
        if (i % 5 == 0) ds.fieldByName(QStringLiteral("BZ")).setAsString(QStringLiteral("验收合格"));
        ds.post();
    }
    ds.mergeChangeLog();

    framework::TDBGridEhEx grid;
    grid.setObjectName(QStringLiteral("DBGEHMaster"));
    grid.setDataSet(&ds);
    grid.setFooterRowCount(1);
    grid.setColumnFooter(QStringLiteral("BillNO"), {framework::FooterValueType::StaticText, QStringLiteral("合计")});
    grid.setColumnFooter(QStringLiteral("Total"), {framework::FooterValueType::Sum, {}});
    grid.setColumnFooter(QStringLiteral("Money"), {framework::FooterValueType::Sum, {}});
    grid.setGridColumnWidth(0, 90);
    grid.setGridColumnWidth(2, 120);
    grid.setGridColumnWidth(3, 100);
    grid.setGridColumnWidth(4, 50);
    grid.bbmc = QStringLiteral("材料入库一览表");
    grid.Left_Head_str = QStringLiteral("公司:示范建设集团有限公司");
    grid.right_Head_str = QStringLiteral("项目:一号住宅楼");
    grid.Left_Footer_Str = QStringLiteral("制表:张三");
    grid.Center_Footer_str = QStringLiteral("第&[Page]页 共&[Pages]页");
    grid.Right_Footer_str = QStringLiteral("打印日期:&[Date]");
    try {
        grid.PrintGridToPdf(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
