/*
 * Builds a bill sheet in code and fills it with generated rows. sampleBillTemplate lays out title,
 * master cells, field-name row, three record rows, totals and footer in a bare SheetModel and
 * marks the important cells with defined names. showBill works on a TCellGA that already holds
 * such a model: it resizes the record area, looks cells up by those names and writes the lines
 * that demoLines produced. A name changed in the template therefore has to change in showBill too.
 * Rows shift during the resizing, so the markers are located again afterwards.
 */
#include "sample_bill.h"

#include <QDate>

namespace veltrane::sheet::samples {

namespace {

// Record rows (6 to 8), totals (9) and footer (10 and 11) are placed relative to this row. The
// rows above it and the cell references inside the formula texts are fixed numbers, so changing
// this constant alone would leave G5, H5 and the SUM ranges pointing at the wrong rows.
constexpr int kFieldRow = 5;

// Both corners are inclusive. Each cell gets all four sides, so the edge between two neighbours is
// set in both of them.
void box(SheetModel& m, int c1, int r1, int c2, int r2) {
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            m.changeStyle(c, r, 0, [](CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = kBorderThin; });
}

void label(SheetModel& m, int col, int row, const QString& text, int align = kAlignRight | kAlignMiddle) {
    m.setCellText(col, row, 0, text);
    m.setInputKind(col, row, 0, kInputReadOnly);
    m.changeStyle(col, row, 0, [align](CellStyle& s) {
        s.align = align;
        s.fontSize = 10;
    });
}

// The name is what showBill later searches for. The cell stays without text here.
void valueCell(SheetModel& m, int col, int row, const QString& name) {
    m.defineName(name, col, row, 0);
    m.changeStyle(col, row, 0, [](CellStyle& s) {
        s.border[kBorderBottom] = kBorderThin;
        s.align = kAlignLeft | kAlignMiddle;
    });
}

}  // namespace

SheetModel sampleBillTemplate() {
    // The highest row addressed below is end + 3 = 12 and the highest column is 10, the two
    // numbers given here.
    SheetModel m(12, 10);
    m.setSheetLabel(0, QStringLiteral("入库单"));
    // Entry 0 is a filler that makes the index equal to the column number, which counts from 1.
    const int widths[] = {0, 24, 24, 42, 140, 110, 46, 78, 78, 96, 100};
    for (int c = 1; c <= 10; ++c) m.setColWidth(c, 0, widths[c]);
    // showBill writes a key and a state text for each record into these two columns, so the
    // visible form starts at column 3.
    m.setColsHidden(1, 2, 0, true);

    // title
    m.setRowHeight(1, 0, 46);
    m.setCellText(3, 1, 0, QStringLiteral("材料入库单"));
    m.changeStyle(3, 1, 0, [](CellStyle& s) {
        s.fontSize = 20;
        s.styleBits = kStyleBold;
        s.align = kAlignCenter | kAlignMiddle;
        s.textColor = 0xFF1F3864;
    });
    m.merge(3, 1, 10, 1, 0);

    // master area
    m.setRowHeight(2, 0, 26);
    m.setRowHeight(3, 0, 26);
    label(m, 3, 2, QStringLiteral("单据编号："));
    m.merge(3, 2, 4, 2, 0);
    valueCell(m, 5, 2, QStringLiteral("M_BillNo"));
    m.merge(5, 2, 6, 2, 0);
    label(m, 7, 2, QStringLiteral("入库日期："));
    valueCell(m, 8, 2, QStringLiteral("M_JSDate"));
    // showBill writes a plain number from dateToNumber here, which the date type matches.
    m.setCellType(8, 2, 0, kTypeDate);
    label(m, 9, 2, QStringLiteral("库房："));
    valueCell(m, 10, 2, QStringLiteral("M_StoreRoomName"));
    m.setNote(10, 2, 0, QStringLiteral("库房"));
    m.setButton(10, 2, 0, QStringLiteral(">>"));
    label(m, 3, 3, QStringLiteral("供应单位："));
    m.merge(3, 3, 4, 3, 0);
    valueCell(m, 5, 3, QStringLiteral("M_CGComName"));
    m.setNote(5, 3, 0, QStringLiteral("单位"));
    m.setButton(5, 3, 0, QStringLiteral(">>"));
    m.merge(5, 3, 7, 3, 0);
    label(m, 8, 3, QStringLiteral("项目名称："));
    valueCell(m, 9, 3, QStringLiteral("M_ProjName"));
    m.merge(9, 3, 10, 3, 0);

    // column captions
    m.setRowHeight(4, 0, 28);
    // This array and the fields array below share one order: entry i of both belongs to column 3 +
    // i. "数量" and Total (i = 4) thus both sit in column 7, the G of the formulas.
    const char* captions[] = {"序号", "材料名称", "规格型号", "单位", "数量", "单价", "金额", "备注"};
    for (int i = 0; i < 8; ++i) {
        m.setCellText(3 + i, 4, 0, QString::fromUtf8(captions[i]));
        m.setInputKind(3 + i, 4, 0, kInputReadOnly);
        m.changeStyle(3 + i, 4, 0, [](CellStyle& s) {
            s.styleBits = kStyleBold;
            s.align = kAlignCenter | kAlignMiddle;
            s.backColor = 0xFFDDEBF7;
        });
    }
    box(m, 3, 4, 10, 4);
    m.defineName(QStringLiteral("sys_PrintTop_Begin"), 3, 4, 0);

    // field-name row and three record rows
    const char* fields[] = {"RecNO", "MaterialName", "TheType", "TheUnit", "Total", "Price", "Money", "Memo"};
    for (int i = 0; i < 8; ++i) {
        m.setCellText(3 + i, kFieldRow, 0, QString::fromLatin1(fields[i]));
        // showBill finds its columns through these N_ names instead of fixed column numbers.
        m.defineName(QStringLiteral("N_") + QString::fromLatin1(fields[i]), 3 + i, kFieldRow, 0);
    }
    m.defineName(QStringLiteral("_FieldName_Begin_"), 3, kFieldRow, 0);
    m.defineName(QStringLiteral("_FieldName_End_"), 10, kFieldRow, 0);
    // Quantity (G) times price (H), rounded to two decimals. Only the field-name row gets the
    // formula here; the record rows depend on the FillRecordRows call in showBill.
    m.setFormula(9, kFieldRow, 0, QStringLiteral("ROUND(入库单!G5*入库单!H5,2)"));
    // The loop starts at the field-name row itself, so that row carries the same types, input
    // kinds and styles as the three record rows under it.
    for (int r = kFieldRow; r <= kFieldRow + 3; ++r) {
        m.setRowHeight(r, 0, 22);
        m.setInputKind(3, r, 0, kInputReadOnly);
        m.changeStyle(3, r, 0, [](CellStyle& s) { s.align = kAlignCenter | kAlignMiddle; });
        m.setButton(4, r, 0, QStringLiteral(">>"));
        m.changeStyle(6, r, 0, [](CellStyle& s) { s.align = kAlignCenter | kAlignMiddle; });
        m.setCellType(7, r, 0, kTypeNumber);
        m.setInputKind(7, r, 0, kInputNumber);
        m.changeStyle(7, r, 0, [](CellStyle& s) { s.decimals = 2; });
        m.setCellType(8, r, 0, kTypeCurrency);
        m.setInputKind(8, r, 0, kInputNumber);
        m.setCellType(9, r, 0, kTypeCurrency);
        // The amount comes from the row formula, so it takes no typing.
        m.setInputKind(9, r, 0, kInputReadOnly);
    }
    box(m, 3, kFieldRow, 10, kFieldRow + 3);

    // record-end row with the totals
    const int end = kFieldRow + 4;
    m.setRowHeight(end, 0, 26);
    m.defineName(QStringLiteral("_RecordEnd_"), 3, end, 0);
    m.setCellText(3, end, 0, QStringLiteral("合    计"));
    m.merge(3, end, 6, end, 0);
    // The range runs from the field-name row to the last record row. showBill inserts rows below
    // the former and before the latter, which is inside the range and not at its end.
    m.setFormula(7, end, 0, QStringLiteral("SUM(G5:G8)"));
    m.setCellType(7, end, 0, kTypeNumber);
    m.setFormula(9, end, 0, QStringLiteral("SUM(I5:I8)"));
    m.setCellType(9, end, 0, kTypeCurrency);
    for (int c = 3; c <= 10; ++c) {
        m.setInputKind(c, end, 0, kInputReadOnly);
        // One lambda serves the whole row: centring is for column 3, where the merged caption
        // starts, and the two decimals are for the quantity total in column 7.
        m.changeStyle(c, end, 0, [c](CellStyle& s) {
            s.styleBits = kStyleBold;
            s.backColor = 0xFFF2F2F2;
            if (c == 3) s.align = kAlignCenter | kAlignMiddle;
            if (c == 7) s.decimals = 2;
        });
    }
    box(m, 3, end, 10, end);

    // footer
    m.setRowHeight(end + 1, 0, 30);
    label(m, 3, end + 1, QStringLiteral("制单："));
    m.merge(3, end + 1, 4, end + 1, 0);
    valueCell(m, 5, end + 1, QStringLiteral("M_OperaterID"));
    label(m, 7, end + 1, QStringLiteral("库管员："));
    valueCell(m, 8, end + 1, QStringLiteral("M_StoreMan"));
    label(m, 9, end + 1, QStringLiteral("审核："));
    valueCell(m, 10, end + 1, QStringLiteral("M_Audi_1"));
    m.setCellText(3, end + 2, 0, QStringLiteral("注：本单一式三联，第一联存根，第二联财务，第三联仓库。"));
    m.changeStyle(3, end + 2, 0, [](CellStyle& s) {
        s.fontSize = 9;
        s.textColor = 0xFF666666;
    });
    m.merge(3, end + 2, 10, end + 2, 0);
    m.defineName(QStringLiteral("_CellEnd_"), 3, end + 3, 0);

    PageSetup p;
    p.margins[0] = p.margins[2] = 10;
    p.margins[1] = p.margins[3] = 12;
    // Rows 1 to 4 cover title, master area and captions, and stop short of the field-name row.
    p.topTitleFirst = 1;
    p.topTitleLast = 4;
    m.setPage(0, p);
    return m;
}

// Line i depends on i alone, so a longer list begins with the same lines as a shorter one. n has
// to be zero or more, because it is cast to size_t for reserve.
std::vector<BillLine> demoLines(int n) {
    struct Item {
        const char *name, *type, *unit;
        double price;
    };
    static const Item items[] = {
        {"螺纹钢", "HRB400 Φ16", "吨", 4120.00},      {"螺纹钢", "HRB400 Φ20", "吨", 4080.00}, {"普通硅酸盐水泥", "P.O 42.5", "吨", 465.00},
        {"中砂", "细度模数2.6", "立方米", 138.00},    {"碎石", "5-25mm", "立方米", 112.50},    {"商品混凝土", "C30", "立方米", 455.00},
        {"烧结多孔砖", "240×115×90", "千块", 560.00}, {"镀锌钢管", "DN50", "米", 38.60},       {"PVC排水管", "Φ110", "米", 21.80},
        {"防水卷材", "SBS 4mm", "平方米", 32.40},     {"木方", "50×100", "立方米", 1850.00},   {"建筑模板", "1830×915×15", "张", 78.00},
    };
    std::vector<BillLine> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Item& it = items[i % (sizeof items / sizeof items[0])];
        BillLine l;
        l.material = QString::fromUtf8(it.name);
        l.type = QString::fromUtf8(it.type);
        l.unit = QString::fromUtf8(it.unit);
        // Spreads the quantities between 1 and 50.75 in quarter steps: i = 0 gives 1, i = 1 gives
        // 1 + 37 + 0.25 = 38.25, i = 2 gives 1 + 24 + 0.5 = 25.5.
        l.total = 1 + (i * 37 % 50) + (i % 4) * 0.25;
        l.price = it.price;
        if (i % 5 == 2) l.memo = QStringLiteral("甲供");
        out.push_back(l);
    }
    return out;
}

void showBill(TCellGA& ga, const std::vector<BillLine>& lines) {
    const int s = ga.currentSheet();
    ga.LocateMarkers();
    const int fieldRow = ga.fieldRow;
    // the record area back to five empty rows
    const int oldRows = ga.recordEndRow - fieldRow - 1;
    // With the fresh template oldRows is 9 - 5 - 1 = 3: five rows go in at row 6, the old ones
    // move to rows 11 to 13 and are deleted from there. Inserting first keeps the record area from
    // being empty in between.
    ga.insertRows(fieldRow + 1, 5, s);
    ga.deleteRows(fieldRow + 6, oldRows, s);
    ga.LocateMarkers();
    // Starting one column after the first field spares the caption at the start of the record-end
    // row. That row is in the range, but its totals survive because this mode leaves formulas.
    ga.clearArea(ga.fieldBeginCol + 1, fieldRow + 1, ga.fieldEndCol, ga.recordEndRow, s, kClearContents);
    const int n = static_cast<int>(lines.size());
    // Five rows hold up to three lines with two to spare; beyond that, n - 3 more keep the two
    // spare rows. For n = 12, nine are added, giving 14.
    if (n > 3) ga.insertRows(ga.recordEndRow - 1, n - 3, s);
    ga.LocateMarkers();

    int c, r, sh = s;
    // Returns c without looking at the search result, so the open template has to define each N_
    // name asked for below.
    auto col = [&](const char* name) {
        ga.findCellName(QString::fromLatin1(name), &c, &r, &sh);
        return c;
    };
    const int cRec = col("N_RecNO"), cName = col("N_MaterialName"), cType = col("N_TheType"), cUnit = col("N_TheUnit"),
              cTotal = col("N_Total"), cPrice = col("N_Price"), cMemo = col("N_Memo");
    SheetModel& m = ga.model();
    for (int i = 0; i < n; ++i) {
        const int row = fieldRow + 1 + i;
        const BillLine& l = lines[static_cast<size_t>(i)];
        // Eight digits padded with zeros: the first line gets {00000001}.
        m.setCellText(1, row, s, QStringLiteral("{%1}").arg(i + 1, 8, 10, QChar(u'0')));
        m.setCellText(2, row, s, QStringLiteral("dsBrowse"));
        m.setCellNumber(cRec, row, s, i + 1);
        m.setCellText(cName, row, s, l.material);
        m.setCellText(cType, row, s, l.type);
        m.setCellText(cUnit, row, s, l.unit);
        m.setCellNumber(cTotal, row, s, l.total);
        m.setCellNumber(cPrice, row, s, l.price);
        if (!l.memo.isEmpty()) m.setCellText(cMemo, row, s, l.memo);
    }
    // The amounts were not written above. The row formulas have to be in place before the
    // recalculation, which then covers rows and totals together.
    ga.FillRecordRows();
    ga.recalculateAll();

    // A name the template does not define is skipped, and c, r and sh are reused as outputs.
    auto master = [&](const char* name, const QString& text) {
        if (ga.findCellName(QString::fromLatin1(name), &c, &r, &sh)) ga.setCellString(c, r, sh, text);
    };
    master("M_BillNo", QStringLiteral("RK-20240315-001"));
    master("M_StoreRoomName", QStringLiteral("一号库房"));
    master("M_CGComName", QStringLiteral("华东建材有限公司"));
    master("M_ProjName", QStringLiteral("滨江花园二期"));
    master("M_OperaterID", QStringLiteral("张明"));
    master("M_StoreMan", QStringLiteral("李强"));
    if (ga.findCellName(QStringLiteral("M_JSDate"), &c, &r, &sh)) ga.setCellDouble(c, r, sh, dateToNumber(2024, 3, 15));

    // the layout a sheet window gives its template
    ga.hideRows(fieldRow, fieldRow);
    // The hidden field-name row is the last fixed row, so the scrolling part begins with the first
    // record.
    ga.setFixedRows(1, fieldRow);
    ga.showSideHeader(0, s);
    ga.showTopHeader(1, s);
    for (int col2 = 1; col2 <= ga.colCount(s); ++col2) {
        ga.setCellString(col2, 0, s, QStringLiteral(" "));
        ga.model().changeStyle(col2, 0, s, [](CellStyle& st) { st.backColor = qRgb(165, 230, 190); });
    }
    ga.setRowHeight(1, 20, 0, s);
    ga.setIntProperty(9, 0xFFFFFF);
    // Comes after the header colours on purpose: a selection handler that recolours row 0, as the
    // sample window's does, would have its work overwritten by the loop above.
    ga.moveToCell(cName, fieldRow + 1);
}

}  // namespace veltrane::sheet::samples
