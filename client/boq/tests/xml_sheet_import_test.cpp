// The XML export's import (as UTF-8 and as GBK), the import wizard's rows by page, the preview
// sheet's two layouts, the standard workbook (a small .xls written by LibreOffice at test time)
// and the two edits of imported rows.
#include "import_support.h"

#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/spreadsheet/workbook.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

// Feeds imports with documents, sheet rows and workbooks built in memory or in a temporary
// directory, then reads the model's datasets back cell by cell. A test makes an ImportFixture,
// opens a model from it, notes the row counts already there and checks the rows that follow. The
// fixture is declared before the model, so the model is destroyed first. The document below is
// shared by the walk test and the encoding test; its items differ on purpose (with a quota,
// without content, with quantity 0), so a change here shifts counts and numbers expected further
// down.
const char* kDocument = R"(<?xml version="1.0" encoding="%1"?>
<工程项目 名称="示范">
 <单位工程 编号="01" 名称="主楼" 金额="1000">
  <分部分项清单>
   <段落 编号="0101" 名称="土方工程">
    <清单项目 项目编码="010101001" 项目名称="平整场地" 单位="m2" 综合单价="2.5" 工程量="100" 综合合价="250">
     <费用组成 人工费合价="100" 材料费合价="50" 机械费合价="20" 人工费单价="1" 管理费合价="5"/>
     <组价内容>
      <定额子目 定额编号="A1-1" 项目名称="人工平整" 单位="100m2" 综合单价="250" 工程量="1" 综合合价="250">
       <费用组成 定额材料单价="3" 定额材料合价="3"/>
       <工料分析>
        <人材机 人材机代码="R001" 名称="综合工日" 单位="工日" 市场价="80" 数量="2" 合价="160"/>
        <人材机 人材机代码="C001" 名称="钢筋 φ10 HRB400" 单位="t" 市场价="" 数量="0.1" 合价="400"/>
       </工料分析>
      </定额子目>
     </组价内容>
    </清单项目>
    <清单项目 项目编码="010101002" 项目名称="挖一般土方" 单位="m3" 综合单价="10" 工程量="5" 综合合价="50"/>
    <清单项目 项目编码="010101003" 项目名称="回填方" 单位="m3" 综合单价="10" 工程量="0" 综合合价="50"><组价内容/></清单项目>
   </段落>
  </分部分项清单>
  <措施项目清单>
   <段落 编号="02" 名称="措施项目">
    <清单项目 项目编码="CS1" 项目名称="安全文明施工" 费率="3%" 综合合价="30"/>
    <清单项目 项目编码="CS2" 项目名称="夜间施工" 费率="3" 综合合价="20"/>
   </段落>
  </措施项目清单>
  <单位工程费汇总>
   <计价程序费用行 序号="1" 行代号="A" 项目名称="分部分项工程费" 费率="" 金额="250"/>
   <计价程序费用行 序号="2" 行代号="B" 项目名称="税金" 费率="3.41%" 金额="30"/>
  </单位工程费汇总>
  <单位工程费汇总><其他行 序号="9" 项目名称="不取"/></单位工程费汇总>
 </单位工程>
</工程项目>
)";

// Returns the sample document with its declaration and its bytes in agreement. Names starting with
// GB in either case, such as "gb18030", give GBK bytes; any other name gives UTF-8 bytes, so
// UTF-16 cannot be requested here and its test encodes the text itself.
QByteArray document(const char* encoding) {
    // %1 in the declaration is the sole place marker. The rates "3%" and "3.41%" pass through
    // arg() unchanged because a quote, not a digit, follows their percent sign.
    const QString text = QString::fromUtf8(kDocument).arg(QString::fromLatin1(encoding));
    const QString e = QString::fromLatin1(encoding);
    return e.startsWith(QStringLiteral("GB"), Qt::CaseInsensitive) ? os::toGbk(text) : text.toUtf8();
}

QString at(dataset::ClientDataSet& ds, int row, const char* field) {
    dataset::Field* f = ds.findField(QString::fromLatin1(field));
    return f ? ds.textAt(row, f->index()) : QStringLiteral("<none>");
}

// Every text of the five datasets, for comparing two imports.
QStringList everything(ValuationImportModel& m) {
    // The texts go into one flat list without page or row marks. An extra or lost row still shows,
    // because it changes the length or shifts what follows.
    QStringList out;
    for (int p = 0; p < 5; ++p) {
        dataset::ClientDataSet& ds = m.DataSetOfPage(p);
        for (int r = 0; r < ds.rowsShown(); ++r)
            for (int c = 0; c < ds.fieldCount(); ++c) {
                const QString name = ds.field(c).fieldName();
                // UpdateTime on every page, and MachID from the materials page on, stay out of the
                // comparison, so two imports count as equal even when these differ. MachID of the
                // pages before is compared.
                if (name == QStringLiteral("UpdateTime") || (name == QStringLiteral("MachID") && p >= PageMaterials)) continue;
                out << ds.textAt(r, c);
            }
    }
    return out;
}

// Sets the cost script as GBK bytes in the constructor, so it is in place before open() is called.
// Its open() hides the base's and fixes the two arguments that every test here uses.
struct ImportFixture : BoqFixture {
    ImportFixture() { script = os::toGbk(QString::fromUtf8(kCostScript)).toStdString(); }
    std::unique_ptr<ValuationImportModel> open() { return BoqFixture::open(QStringLiteral("0"), QStringLiteral("中标预算清单")); }
};

}  // namespace

TEST(XmlImport, RowsOfTheWalk) {
    ImportFixture f;
    auto m = f.open();
    // The opened model already holds rows, so imported rows are addressed from these counts: b0 is
    // the unit, b0 + 1 the paragraph, b0 + 2 to b0 + 4 the items, b0 + 5 the measures' paragraph,
    // b0 + 6 and b0 + 7 its items.
    const int b0 = m->Bills.recordCount(), me0 = m->Measures.recordCount(), fe0 = m->Fees.recordCount();
    ImportXmlDocument(*m, document("UTF-8"));
    // The box is ticked before an import, as the test of bad documents shows, and a successful
    // import clears it.
    EXPECT_FALSE(m->Controls.checked(QStringLiteral("chkjsms")));
    // bills: unit, paragraph, three items, the measures' paragraph and its two items
    ASSERT_EQ(m->Bills.recordCount() - b0, 8);
    EXPECT_EQ(at(m->Bills, b0, "MachID"), QStringLiteral("QD1003-01"));
    EXPECT_EQ(at(m->Bills, b0 + 2, "MachID"), QStringLiteral("QD1005-010101001"));  // after five rows: 1005, 1006
    EXPECT_EQ(at(m->Bills, b0 + 3, "MachID"), QStringLiteral("QD1006-010101002"));
    EXPECT_EQ(at(m->Bills, b0 + 2, "AddrName"), QStringLiteral("土方工程"));
    EXPECT_DOUBLE_EQ(at(m->Bills, b0 + 2, "rgf").toDouble(), 100);  // the imported amounts stand
    // IsCS separates measure items from ordinary ones: the row b0 + 6 is CS1 from the measures
    // list, b0 + 2 is item 010101001.
    EXPECT_TRUE(m->Bills.valueAt(b0 + 6, m->Bills.fieldByName(QStringLiteral("IsCS")).index()).toBool());
    EXPECT_FALSE(m->Bills.valueAt(b0 + 2, m->Bills.fieldByName(QStringLiteral("IsCS")).index()).toBool());
    // quotas: unit, paragraph, A1-1, the item without content (quantity and amount above 0), the measures' paragraph
    const int q0 = 4;
    // Item 010101002 has no content but quantity 5 and amount 50, so it becomes a quota itself.
    // Item 010101003 has amount 50 but quantity 0 and adds none, which makes five rows and not
    // six.
    ASSERT_EQ(m->Quotas.recordCount() - q0, 5);
    EXPECT_EQ(at(m->Quotas, q0, "ParentID"), QStringLiteral("QD1003-01"));
    // The number in the key is 1000 plus the quota rows before it: four existing rows, the unit
    // and the paragraph make 6, hence DE1006, and the next row gets DE1007. Bills and quotas are
    // numbered separately, so this quota's SubProjID carries QD1005.
    EXPECT_EQ(at(m->Quotas, q0 + 2, "StandardNO"), QStringLiteral("DE1006-A1-1"));
    EXPECT_EQ(at(m->Quotas, q0 + 2, "SubProjID"), QStringLiteral("QD1005-010101001"));
    EXPECT_DOUBLE_EQ(at(m->Quotas, q0 + 2, "declf").toDouble(), 3);
    EXPECT_EQ(at(m->Quotas, q0 + 3, "StandardNO"), QStringLiteral("DE1007-010101002"));
    // materials: the name split at its first blank; an empty price left empty
    const int c0 = 4;
    ASSERT_EQ(m->Materials.recordCount() - c0, 2);
    // The blank at the split stays with the name, so "钢筋 φ10 HRB400" gives "钢筋 " with its trailing
    // blank and "φ10 HRB400".
    EXPECT_EQ(at(m->Materials, c0 + 1, "SName"), QStringLiteral("钢筋 "));
    EXPECT_EQ(at(m->Materials, c0 + 1, "TheType"), QStringLiteral("φ10 HRB400"));
    EXPECT_EQ(at(m->Materials, c0 + 1, "ParentID"), QStringLiteral("DE1006-A1-1"));
    // The price is not worked out from the other figures, although 400 / 0.1 would give 4000.
    EXPECT_TRUE(at(m->Materials, c0 + 1, "ysj").isEmpty());
    // "综合工日" contains no blank, so the whole text is the name and the type stays empty.
    EXPECT_EQ(at(m->Materials, c0, "TheType"), QString());
    // one xh per measures list; "3%" gives 3
    ASSERT_EQ(m->Measures.recordCount() - me0, 2);
    // Both items of the list carry the number of measure rows that stood before it, me0, and not a
    // running number.
    EXPECT_EQ(at(m->Measures, me0, "xh"), QString::number(me0));
    EXPECT_EQ(at(m->Measures, me0 + 1, "xh"), QString::number(me0));
    EXPECT_DOUBLE_EQ(at(m->Measures, me0, "fl").toDouble(), 3);
    EXPECT_DOUBLE_EQ(at(m->Measures, me0 + 1, "fl").toDouble(), 3);
    EXPECT_EQ(at(m->Measures, me0, "CostID"), QStringLiteral("015"));  // the preset afterwards
    // fees: the unit's row and the summary's two lines; the other summary adds nothing
    ASSERT_EQ(m->Fees.recordCount() - fe0, 3);
    EXPECT_EQ(at(m->Fees, fe0, "fybh"), QStringLiteral("01"));
    // The percent sign is dropped without dividing by 100: "3.41%" is stored as 3.41, not as
    // 0.0341.
    EXPECT_DOUBLE_EQ(at(m->Fees, fe0 + 2, "fl").toDouble(), 3.41);
    EXPECT_EQ(at(m->Fees, fe0 + 2, "dwgc"), QStringLiteral("主楼"));
    // Saving at the end checks that the imported rows can also be stored, not just held in the
    // datasets.
    m->BtnApplyClick();
    EXPECT_TRUE(m->SaveSucceeded) << m->LastSaveError.toStdString();
}

TEST(XmlImport, EncodingsGiveIdenticalRows) {
    QStringList first;
    for (const char* enc : {"UTF-8", "GBK", "GB2312", "gb18030"}) {
        // A new fixture and model for each encoding let every import start from the same rows.
        // Keys are numbered from the rows present, so a second import into one model would give
        // different texts.
        ImportFixture f;
        auto m = f.open();
        ImportXmlDocument(*m, document(enc));
        const QStringList all = everything(*m);
        // The UTF-8 run comes first in the list and becomes the reference for the others.
        if (first.isEmpty()) first = all;
        else EXPECT_EQ(all, first) << enc;
    }
    // UTF-16 with its byte-order mark
    ImportFixture f;
    auto m = f.open();
    const QString text = QString::fromUtf8(kDocument).arg(QStringLiteral("UTF-16"));
    // The length 2 is given explicitly for the two mark bytes FF FE, which announce little-endian
    // order. utf16() returns code units in the host's order, so the mark fits a little-endian
    // host.
    QByteArray utf16("\xFF\xFE", 2);
    // size() counts 16-bit code units, so the byte length is twice that.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    ImportXmlDocument(*m, utf16);
    EXPECT_EQ(everything(*m), first);
}

TEST(XmlImport, BadBytesAndMalformedDocumentsAppendNothing) {
    // In the GBK case the literal itself is UTF-8. The declaration takes bytes 0 to 35 and "<a "
    // 36 to 38, so 名 lies at 39 to 41 as E5 90 8D. E5 90 reads as a GBK pair, but 8D followed by
    // "=" does not, hence position 41, counted from 0; the later FF is not reached. The second
    // case breaks off after a complete unit start tag, which would already give rows if they were
    // appended while parsing.
    struct Case {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><a 名=\"x\xFF\"/>"), "XML文件含有无法识别的GBK字节，位置：41"},
        {QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><工程项目><单位工程 编号=\"01\" 名称=\"主楼\">"), "XML文件格式错误"},
        {QByteArray("<?xml version=\"1.0\"?><a><b></a>"), "XML文件格式错误"},
    };
    for (const Case& c : cases) {
        ImportFixture f;
        auto m = f.open();
        const int b = m->Bills.recordCount(), fe = m->Fees.recordCount();
        try {
            ImportXmlDocument(*m, c.bytes);
            // Reached when the import does not throw; without it, an accepted bad document could
            // pass the catch block unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const core::Error& e) {
            // Only the start of the message is compared, so details after it may vary.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.message))) << e.what();
        }
        EXPECT_EQ(m->Bills.recordCount(), b);
        EXPECT_EQ(m->Fees.recordCount(), fe);
        // A successful import clears this box, so finding it still ticked shows that the import
        // stopped before touching the options.
        EXPECT_TRUE(m->Controls.checked(QStringLiteral("chkjsms")));
    }
    // an empty document imports nothing and presets nothing
    ImportFixture f;
    auto m = f.open();
    // Empty input is an error for the caller to handle, not a silent import of nothing.
    EXPECT_THROW(ImportXmlDocument(*m, QByteArray()), core::Error);
}

// ---- spreadsheets ----

namespace {

// Builds the result of a confirmed wizard run without showing the wizard. It uses the wizard's own
// dataset, so the rows have its real columns; fill runs between append and post and sets the
// fields of one single row. The data is taken while the local wizard still exists.
ImportWizardRun wizardRows(const std::function<void(dataset::ClientDataSet&)>& fill, bool plusAux = false) {
    framework::ImportWizard w;
    dataset::ClientDataSet& ds = w.CdsBudgetMaterial();
    // The wizard may have its dataset open already, so it is created only when inactive.
    if (!ds.active()) ds.createDataSet();
    ds.append();
    fill(ds);
    ds.post();
    ImportWizardRun run;
    run.ok = true;
    run.rows = ds.data();
    run.materialPlusAux = plusAux;
    return run;
}

// Sets one field of the current row; the fill functions call it while wizardRows has the row
// appended but not yet posted.
void set(dataset::ClientDataSet& ds, const char* field, const QVariant& v) { ds.fieldByName(QString::fromLatin1(field)).setValue(v); }

}  // namespace

TEST(SheetImport, WizardRowsByPage) {
    ImportFixture f;
    auto m = f.open();
    // page 3: a measure charge
    const int me = m->Measures.recordCount();
    ImportWizardRows(*m, PageMeasures, wizardRows([](dataset::ClientDataSet& ds) {
        set(ds, "ResID", QStringLiteral("CS9"));
        set(ds, "ResName", QStringLiteral("临时设施"));
        set(ds, "ResPrice", 3);
        set(ds, "ResMoney", 1200);
    }));
    ASSERT_EQ(m->Measures.recordCount(), me + 1);
    // On this page ResPrice lands in the rate fl and ResMoney in the amount je, so the price 3 is
    // read as a rate.
    EXPECT_DOUBLE_EQ(at(m->Measures, me, "fl").toDouble(), 3);
    EXPECT_DOUBLE_EQ(at(m->Measures, me, "je").toDouble(), 1200);
    EXPECT_EQ(at(m->Measures, me, "fybh"), QStringLiteral("CS9"));
    // pages 0 and 1: CLDJ + declj only with "材料价=主材+定额辅材"
    for (bool plus : {true, false}) {
        // The count is taken anew in each pass because the row from the pass before stays in the
        // model.
        const int b = m->Bills.recordCount();
        ImportWizardRows(*m, PageBills,
                         wizardRows(
                             [](dataset::ClientDataSet& ds) {
                                 set(ds, "StandardNO", QStringLiteral("010101009"));
                                 set(ds, "SubProjName", QStringLiteral("场地"));
                                 set(ds, "CLDJ", 10);
                                 set(ds, "declj", 2);
                                 set(ds, "BudTotal", 1);
                             },
                             plus));
        ASSERT_EQ(m->Bills.recordCount(), b + 1);
        // With the option on, CLDJ 10 and declj 2 add up to 12; with it off, declj is left out of
        // the price.
        EXPECT_DOUBLE_EQ(at(m->Bills, b, "cldj").toDouble(), plus ? 12 : 10);
        EXPECT_TRUE(at(m->Bills, b, "ParentID").isEmpty());
    }
    // a table without declf: the material price stays as read
    m->Quotas.close();
    // The condition 1=0 returns the columns without any rows, which gives a quota table that lacks
    // declf and starts at 0 records. The option is on in the import that follows, and the price
    // must still stay 10 instead of becoming 12.
    m->Quotas.setData(server::buildDataPacket(
        *f.server.db,
        server::openQuery(*f.server.db, "select MachID,ComID,ProjID,SubProjID,StandardNO,SubProjName,cldj,ysl from Base131 where 1=0")));
    ImportWizardRows(*m, PageQuotas,
                     wizardRows(
                         [](dataset::ClientDataSet& ds) {
                             set(ds, "SubProjName", QStringLiteral("无辅材"));
                             set(ds, "CLDJ", 10);
                             set(ds, "declj", 2);
                         },
                         true));
    ASSERT_EQ(m->Quotas.recordCount(), 1);
    EXPECT_DOUBLE_EQ(at(m->Quotas, 0, "cldj").toDouble(), 10);
    // an empty result asks nothing
    f.boxes.shown.clear();
    ImportWizardRun none;
    none.ok = true;
    ImportWizardRows(*m, PageBills, none);
    EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(SheetImport, LayoutsOfThePreviewSheet) {
    ImportFixture f;
    auto m = f.open();
    // layout A: rows before the header ignored, items counted from 1
    const std::vector<QStringList> list = {
        {"", "标题"},
        {"序号", "项目编码", "", "项目名称", "", "单位", "工程量", "单价", "措施单价", "合价", "措施合价", "人工"},
        {"1", "010101001", "", "平整场地", "", "m2", "100", "2.5", "9", "250", "900", "60"},
        {"2", "", "", "空行"},
        {"3", "010101002", "", "挖土", "", "m3", "5", "10", "9", "50", "45", "7"}};
    const int b = m->Bills.recordCount();
    // Cells are taken by position: code in 1, name in 3, unit in 5, quantity in 6, unit price in 7
    // and labour in 11, counted from 0.
    ImportItemList(*m, list, false);
    ASSERT_EQ(m->Bills.recordCount(), b + 2);
    EXPECT_EQ(at(m->Bills, b, "StandardNO"), QStringLiteral("(1)010101001"));
    // The number counts imported items and ignores the serial in the first cell. The row without a
    // code is skipped and not counted, so the row with serial 3 becomes (2).
    EXPECT_EQ(at(m->Bills, b + 1, "SubProjID"), QStringLiteral("(2)010101002"));
    // With the last argument false, the price is 2.5 from the unit price column and not 9 from the
    // measure price column beside it.
    EXPECT_DOUBLE_EQ(at(m->Bills, b, "ysj").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(at(m->Bills, b, "dergf").toDouble(), 60);
    // layout B: a "[" material is counted but skipped
    const std::vector<QStringList> analysis = {
        {"定额编号", "名称"},
        {"A1-1", "人工平整", "", "100m2", "2", "80", "1", "2", "3", "4", "160", "2", "", "4", "6", "", "8"},
        {"人工单价"},
        {"", "材料名称"},
        {"", "水泥", "", "", "", "", "", "t", "0.5", "300", "150"},
        {"", "砂浆", "", "", "", "", "", "m3", "[0.2]", "200", "40"},
        {"", "砂", "", "", "", "", "", "m3", "1", "50", "50"},
        {"", "材料费小计"}};
    const int q = m->Quotas.recordCount(), c = m->Materials.recordCount();
    ImportPriceAnalysis(*m, analysis, false);
    ASSERT_EQ(m->Quotas.recordCount(), q + 1);
    EXPECT_EQ(at(m->Quotas, q, "StandardNO"), QStringLiteral("(1)A1-1"));
    // The quota's unit price is the sum of four cells of its row, 10, and not a value read from a
    // single cell.
    EXPECT_DOUBLE_EQ(at(m->Quotas, q, "ysj").toDouble(), 1 + 2 + 3 + 4);
    ASSERT_EQ(m->Materials.recordCount(), c + 2);
    EXPECT_EQ(at(m->Materials, c, "MaterialID"), QStringLiteral("(1)A1-1-(1)"));
    // Sand is the third material, and it keeps (3) although the mortar with "[0.2]" was left out.
    // Unlike the item list, a skipped material leaves a gap in the numbers.
    EXPECT_EQ(at(m->Materials, c + 1, "MaterialID"), QStringLiteral("(1)A1-1-(3)"));
    // a text that is no number stops with "Invalid float"; the rows before stay
    const std::vector<QStringList> bad = {{"", "项目编码"}, {"1", "X1", "", "甲", "", "m", "1"}, {"2", "X2", "", "乙", "", "m", "a,b"}};
    // The import is not undone on an error: item X1 stays when "a,b" in the second row fails as a
    // quantity. X1's row ends after its quantity, so missing price cells are accepted.
    const int b2 = m->Bills.recordCount();
    try {
        ImportItemList(*m, bad, false);
        ADD_FAILURE();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "Invalid float");
    }
    EXPECT_EQ(m->Bills.recordCount(), b2 + 1);
}

TEST(SheetImport, RenumberTwiceAndSplitSpecs) {
    ImportFixture f;
    auto m = f.open();
    m->PageChanged(PageQuotas);
    m->PageChanged(PageMaterials);
    m->Quotas.first();
    // Read before the first click, since the renumbering overwrites this field.
    const QString old = m->Quotas.fieldByName(QStringLiteral("SubProjID")).asString().trimmed();
    // Each click puts the row's position, counted from 1, in front of what is there. The second
    // click does not replace the first prefix, so the first row gets "1-1-" and the second "2-2-".
    Button3Click(*m);
    Button3Click(*m);
    EXPECT_EQ(at(m->Quotas, 0, "SubProjID"), QStringLiteral("1-1-") + old);
    EXPECT_EQ(at(m->Quotas, 0, "StandardNO"), QStringLiteral("1-1-") + old);
    EXPECT_EQ(at(m->Quotas, 1, "SubProjID").left(4), QStringLiteral("2-2-"));
    m->Materials.first();
    m->Materials.edit();
    // The blanks at both ends are part of the check. The text has to be trimmed before the split,
    // as otherwise the leading blank would be the first one and the name would come out without
    // 螺纹钢.
    m->Materials.fieldByName(QStringLiteral("SName")).setAsString(QStringLiteral(" 螺纹钢 HRB400 φ20 "));
    m->Materials.post();
    Button2Click(*m);
    EXPECT_EQ(at(m->Materials, 0, "SName"), QStringLiteral("螺纹钢 "));
    EXPECT_EQ(at(m->Materials, 0, "TheType"), QStringLiteral("HRB400 φ20"));
}

TEST(SheetImport, StandardWorkbookWrittenByLibreOffice) {
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("std.xlsx"));
    {
        // libxlsxwriter writes only .xlsx, so the file is made in that format and converted to
        // .xls below. Rows and columns count from 0.
        lxw_workbook* wb = workbook_new(QFile::encodeName(xlsx).constData());
        lxw_worksheet* a = workbook_add_worksheet(wb, "分部分项工程量清单");
        worksheet_write_string(a, 0, 1, "项目编码", nullptr);
        const char* codes[] = {"010101001", "010101002", "010101003"};
        const char* qty[] = {"100", "", "2.5"};
        for (int r = 0; r < 3; ++r) {
            // Codes are written as strings; as numbers they would lose their leading zero.
            worksheet_write_string(a, r + 1, 1, codes[r], nullptr);
            worksheet_write_string(a, r + 1, 2, "项目", nullptr);
            // For the second item the cell is not written at all, so the import meets a missing
            // quantity and not a 0.
            if (*qty[r]) worksheet_write_number(a, r + 1, 4, QByteArray(qty[r]).toDouble(), nullptr);
            worksheet_write_number(a, r + 1, 5, 4, nullptr);
            worksheet_write_number(a, r + 1, 7, 1.5, nullptr);
        }
        // This sheet stands between the two that are imported. Its row must not turn up in any
        // count below, so the material sheet cannot simply be taken as the second one.
        lxw_worksheet* o = workbook_add_worksheet(wb, "其他");
        worksheet_write_string(o, 1, 1, "X", nullptr);
        lxw_worksheet* b = workbook_add_worksheet(wb, "材料表");
        worksheet_write_string(b, 1, 1, "0501", nullptr);
        worksheet_write_string(b, 1, 2, "钢筋", nullptr);
        worksheet_write_number(b, 1, 5, 2, nullptr);
        // This cell names the item the material belongs to, with its number, and comes back as the
        // material's ParentID.
        worksheet_write_string(b, 1, 8, "010101001-4", nullptr);
        worksheet_write_string(b, 2, 1, "0502", nullptr);  // no quantity: skipped
        // Closing writes the file and frees the workbook, so it has to happen before the
        // conversion starts.
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // A missing LibreOffice fails the test instead of skipping it.
    ASSERT_FALSE(soffice.isEmpty()) << "soffice not found (scripts/deps.sh installs it)";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The home directory and the profile both lie in the temporary directory, so the conversion
    // neither uses the user's settings nor collides with a running LibreOffice on the same
    // profile.
    env.insert(QStringLiteral("HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                      QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), xlsx});
    // The limit is 180000 ms, three minutes, because the first start also has to create the new
    // profile.
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString xls = dir.filePath(QStringLiteral("out/std.xls"));
    // The outcome is judged by the converted file, which keeps the base name std, and not by the
    // exit code.
    ASSERT_TRUE(QFile::exists(xls));

    ImportFixture f;
    auto m = f.open();
    const int b = m->Bills.recordCount();
    ImportStandardWorkbook(*m, xls);
    ASSERT_EQ(m->Bills.recordCount(), b + 2);  // the row without a quantity skipped
    EXPECT_EQ(at(m->Bills, b, "StandardNO"), QStringLiteral("010101001-4"));
    // The suffix goes on from 4 to 5 although an item was skipped between the two, so skipped rows
    // use up no number.
    EXPECT_EQ(at(m->Bills, b + 1, "StandardNO"), QStringLiteral("010101003-5"));
    EXPECT_DOUBLE_EQ(at(m->Bills, b + 1, "ysl").toDouble(), 2.5);
    ASSERT_EQ(m->Quotas.recordCount(), 4 + 2);  // a quota copy of each item only
    EXPECT_EQ(at(m->Quotas, 4, "StandardNO"), QStringLiteral("010101001-4"));
    EXPECT_DOUBLE_EQ(at(m->Quotas, 5, "ysj").toDouble(), 4);
    ASSERT_EQ(m->Materials.recordCount(), 4 + 1);
    EXPECT_EQ(at(m->Materials, 4, "ParentID"), QStringLiteral("010101001-4"));
    // a file that is no workbook: the message, nothing else
    f.boxes.shown.clear();
    // The path is the profile directory that the conversion created, so it exists but cannot be
    // opened as a workbook.
    ImportStandardWorkbook(*m, dir.filePath(QStringLiteral("profile")));
    EXPECT_EQ(f.texts(), QStringList{QStringLiteral("无法打开Excel文件，请确认已经安装EXCEL.")});
}

TEST(SheetImport, TemplateOpensOrSaysItIsMissing) {
    ImportFixture f;
    auto m = f.open();
    QStringList opened;
    // The hook records the path and reports success, so no program is started.
    m->Hooks.shellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    // The fixture's directory has no template yet, so the first click must show the message and
    // leave the hook uncalled.
    mbxls1Click(*m);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(f.lastText().startsWith(QStringLiteral("找不到模板文件")));
    // QFile::copy does not create directories, so the help directory has to exist first.
    QDir(f.dir.path()).mkpath(QStringLiteral("help"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELTRANE_BIN_DIR "/help/mb.xls"), f.path(QStringLiteral("help/mb.xls"))));
    mbxls1Click(*m);
    // Checked with ASSERT because opened[0] is read next.
    ASSERT_EQ(opened.size(), 1);
    // the shipped template holds the two sheets of the standard layout
    const spreadsheet::Workbook book = spreadsheet::Workbook::open(opened[0]);
    EXPECT_EQ(book.sheetNames(), (QStringList{QStringLiteral("分部分项工程量清单"), QStringLiteral("材料表")}));
}
