// The import of the other vendor's XML export: the document converted to UTF-8 when it declares a
// Chinese code page, parsed whole, then walked once; the elements it knows become rows.
#include "import_common.h"
#include "veltrane/boq/imports.h"
#include "veltrane/core/helpers/fieldtext.h"

#include <QRegularExpression>

#include <iconv.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using namespace imports;

namespace {

// Tells UTF-16 in either byte order. The UTF-8 mark does not count here; XmlBytesAsUtf8 deals with
// it.
bool utf16Bom(const QByteArray& raw) { return raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF"); }

// GB18030 contains GBK and GB2312, so one converter serves all three declarations. Bytes it cannot
// map raise an error with their position instead of being replaced.
QByteArray fromGb18030(const QByteArray& raw) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw core::Error(u"无法转换XML文件的编码"_s);
    // Closes the converter on every way out, the throw below included.
    struct Close {
        iconv_t c;
        ~Close() { iconv_close(c); }
    } close{cd};
    // A two-byte Chinese character usually takes three bytes in UTF-8, so twice the input is
    // normally enough; the E2BIG branch covers the rest.
    QByteArray out(raw.size() * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(raw.constData());
    size_t inLeft = static_cast<size_t>(raw.size());
    char* to = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        // iconv moves both pointers and both counts as it goes, so the next call resumes exactly
        // where the last one stopped.
        if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            // resize may move the buffer, so the write position is kept as an offset and the
            // pointer is set anew.
            const qsizetype used = to - out.data();
            out.resize(out.size() * 2);
            to = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        // Both an invalid sequence and one cut off at the end of the file arrive here, with the
        // input pointer at its first byte.
        const qsizetype offset = in - raw.constData();
        throw core::Error(u"XML文件含有无法识别的GBK字节，位置："_s + QString::number(offset));
    }
    out.resize(to - out.data());
    return out;
}

}  // namespace

// Bytes with a UTF-16 mark, without an XML declaration or with another declared encoding come back
// unchanged. The name found goes to declared, which stays empty in the first two cases.
QByteArray XmlBytesAsUtf8(const QByteArray& raw, QString* declared) {
    if (declared) declared->clear();
    if (utf16Bom(raw)) return raw;
    QByteArray head = raw.left(512);
    // The mark is removed from the copy used for the search; raw itself keeps it.
    if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
    if (!head.startsWith("<?xml")) return raw;
    const qsizetype end = head.indexOf("?>");
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    // Cut at the end of the declaration, so that an encoding attribute of some later element is
    // not mistaken for the document's. Latin-1 turns every byte into one character and cannot
    // fail.
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(head.left(end < 0 ? head.size() : end)));
    const QString name = match.hasMatch() ? match.captured(1).trimmed() : QString();
    if (declared) *declared = name;
    // After conversion the text still declares the old encoding, so the caller has to name UTF-8
    // to the parser itself.
    for (const char* gb : {"GBK", "GB2312", "GB18030"})
        if (name.compare(QLatin1String(gb), Qt::CaseInsensitive) == 0) return fromGb18030(raw);
    return raw;
}

namespace {

// A missing attribute reads as an empty text; has() tells it from one that is present but empty.
QString attr(const pugi::xml_node& n, const char* name) { return QString::fromUtf8(n.attribute(name).value()); }
bool has(const pugi::xml_node& n, const char* name) { return !n.attribute(name).empty(); }
// Compares bytes: the parser delivers UTF-8, so the Chinese literals in this source have to be
// compiled as UTF-8 too.
bool named(const pugi::xml_node& n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// Turns elements into rows and carries what later elements need: the keys in use and the latest
// unit and paragraph names. It must be created after the pages are loaded whole, because the key
// sets are filled in the constructor.
struct XmlWalk {
    ValuationImportModel& m;
    RunScope& scope;
    TakenKeys bills, quotas;
    QString unitName, paragraphName;

    XmlWalk(ValuationImportModel& model, RunScope& s) : m(model), scope(s), bills(model.Bills), quotas(model.Quotas) {}

    // "QD"/"DE" + (rows before this one + 1000) + "-" + code; empty without a code attribute. A key
    // already taken moves on to the next free number.
    QString key(ClientDataSet& ds, TakenKeys& taken, const char* prefix, const pugi::xml_node& n, const char* code) {
        if (!has(n, code)) return {};
        // With 5 rows present, prefix QD and code 0101 give QD1005-0101. Callers ask for the key
        // before they append, so the new row is not counted.
        const QString k = taken.next(QString::fromLatin1(prefix), ds.recordCount() + 1000, QLatin1Char('-') + attr(n, code));
        taken.take(k);
        return k;
    }
    static void number(ClientDataSet& ds, const char* field, const pugi::xml_node& n, const char* a) {
        // An absent element or a blank attribute leaves the field as it was instead of writing 0.
        if (!n) return;
        const QString t = attr(n, a);
        if (!t.trimmed().isEmpty()) setNumber(ds, field, ParseNumberOrZero(t));
    }
    static void rate(ClientDataSet& ds, const pugi::xml_node& n, const char* a) {
        QString t = attr(n, a);
        if (t.isEmpty()) return;
        // The figure stays in percent: "3.5%" is stored as 3.5, not 0.035.
        if (t.contains(QLatin1Char('%'))) t.chop(1);
        setNumber(ds, "fl", ParseNumberOrZero(t));
    }
    // c may be a null node when an item has no 费用组成; number() then writes nothing. Only quota rows
    // receive the two auxiliary material fields.
    static void buildUp(ClientDataSet& ds, const pugi::xml_node& c, bool quota) {
        number(ds, "rgf", c, "人工费合价");
        number(ds, "clf", c, "材料费合价");
        number(ds, "jxf", c, "机械费合价");
        number(ds, "dergj", c, "定额人工单价");
        number(ds, "dergf", c, "定额人工合价");
        number(ds, "rgdj", c, "人工费单价");
        number(ds, "cldj", c, "材料费单价");
        number(ds, "jxdj", c, "机械费单价");
        number(ds, "zhdj", c, "管理费单价");
        number(ds, "zhf", c, "管理费合价");
        if (quota) {
            number(ds, "declj", c, "定额材料单价");
            number(ds, "declf", c, "定额材料合价");
        }
    }
    void post(ClientDataSet& ds) {
        ds.post();
        scope.step();
    }

    // A bill item with its key; the bill item's MachID and StandardNO after posting.
    void billRow(const pugi::xml_node& n, const char* code, const char* name) {
        // Leaves the row in the append state, so that item() can add prices before it is posted.
        ClientDataSet& ds = m.Bills;
        const QString k = key(ds, bills, "QD", n, code);
        ds.append();
        setText(ds, "StandardNO", k);
        setText(ds, "MachID", k);
        setText(ds, "SubProjName", attr(n, name));
        setText(ds, "SubProjID", k);
    }
    // A quota line keyed by the element's code under a bill item (left in the append state).
    void appendQuota(const pugi::xml_node& n, const char* code, const QString& parent, const QString& name, const QString& sub) {
        ClientDataSet& q = m.Quotas;
        const QString k = key(q, quotas, "DE", n, code);
        q.append();
        setText(q, "StandardNO", k);
        setText(q, "ParentID", parent);
        setText(q, "MachID", k);
        setText(q, "SubProjName", name);
        setText(q, "SubProjID", sub);
    }
    // The quota line under the bill item just posted (units and paragraphs).
    void quotaUnder(const pugi::xml_node& n, const char* code) {
        // Reads the parent from the current bill row, so it must follow the post of that row
        // directly.
        appendQuota(n, code, core::FieldText(m.Bills, "MachID"), core::FieldText(m.Bills, "SubProjName"),
                    core::FieldText(m.Bills, "SubProjID"));
        post(m.Quotas);
    }

    // One unit element gives three rows: a bill item, a quota line below it and a fee row.
    // unitName must be set before the unit's fee lists are met, since feeLine writes it into dwgc.
    void unit(const pugi::xml_node& e) {
        billRow(e, "编号", "名称");
        unitName = attr(e, "名称");
        post(m.Bills);
        quotaUnder(e, "编号");
        ClientDataSet& f = m.Fees;
        f.append();
        setText(f, "xh", attr(e, "编号"));
        setText(f, "fybh", attr(e, "编号"));
        setText(f, "mc", attr(e, "名称"));
        number(f, "je", e, "金额");
        post(f);
    }

    void summary(const pugi::xml_node& e) {
        // The summary is used only when it has at least one such line; then all its child elements
        // are read as fee lines.
        if (!e.child("计价程序费用行")) return;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) feeLine(m.Fees, c, attr(c, "序号"), "行代号", "金额");
    }

    // A fee or measure-charge row of the unit: code, name, rate and amount from the element.
    void feeLine(ClientDataSet& ds, const pugi::xml_node& c, const QString& xh, const char* code, const char* amount) {
        ds.append();
        setText(ds, "xh", xh);
        setText(ds, "fybh", attr(c, code));
        setText(ds, "mc", attr(c, "项目名称"));
        rate(ds, c, "费率");
        number(ds, "je", c, amount);
        setText(ds, "dwgc", unitName);
        post(ds);
    }

    void measures(const pugi::xml_node& e) {
        // Only the first 段落 is looked at here. Its items become measure rows now and are met again
        // later in the walk, where item() makes bill rows of them.
        const pugi::xml_node para = e.child("段落");
        if (!para || !para.child("清单项目")) return;
        const QString n = QString::number(m.Measures.recordCount());  // one xh for the whole list
        for (pugi::xml_node c = para.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) feeLine(m.Measures, c, n, "项目编码", "综合合价");
    }

    void paragraph(const pugi::xml_node& e) {
        // Paragraphs are stored as bill items with a quota line of their own; the name is also
        // kept for the AddrName of the items that follow.
        billRow(e, "编号", "名称");
        paragraphName = attr(e, "名称");
        post(m.Bills);
        quotaUnder(e, "编号");
    }

    static void priced(ClientDataSet& ds, const pugi::xml_node& n) {
        setText(ds, "TheUnit", attr(n, "单位"));
        number(ds, "ysj", n, "综合单价");
        number(ds, "ysl", n, "工程量");
        number(ds, "yse", n, "综合合价");
    }

    // A quota line under a bill item, from a quota element or from the item itself (with its paragraph).
    void quotaOfItem(const pugi::xml_node& n, const char* code, const pugi::xml_node& buildUpNode, const QString& billMach,
                     const QString& billNo, bool flag, bool withParagraph) {
        ClientDataSet& q = m.Quotas;
        appendQuota(n, code, billMach, attr(n, "项目名称"), billNo);
        priced(q, n);
        buildUp(q, buildUpNode, true);
        if (withParagraph) setText(q, "AddrName", paragraphName);
        setBool(q, "IsCS", flag);
        post(q);
    }

    // Posts the bill item, then its quota lines. With 定额子目 present, each element of 组价内容 becomes a
    // quota line, followed by its materials. Otherwise the item itself serves as its only quota
    // line, provided quantity and amount are both above 0.
    void item(const pugi::xml_node& e, bool flag) {
        const pugi::xml_node c = e.child("费用组成");
        billRow(e, "项目编码", "项目名称");
        ClientDataSet& b = m.Bills;
        priced(b, e);
        buildUp(b, c, false);
        setText(b, "AddrName", paragraphName);
        setBool(b, "IsCS", flag);
        post(b);
        // Taken after posting, because the quota lines refer to the stored keys.
        const QString billMach = core::FieldText(b, "MachID"), billNo = core::FieldText(b, "StandardNO");
        const pugi::xml_node content = e.child("组价内容");
        ClientDataSet& q = m.Quotas;
        if (content && content.child("定额子目")) {
            for (pugi::xml_node quota = content.first_child(); quota; quota = quota.next_sibling()) {
                if (quota.type() != pugi::node_element) continue;
                quotaOfItem(quota, "定额编号", quota.child("费用组成"), billMach, billNo, flag, false);
                const pugi::xml_node analysis = quota.child("工料分析");
                if (!analysis) continue;
                // The current quota row is the one just posted; its keys tie the materials to it.
                const QString quotaSub = core::FieldText(q, "SubProjID"), quotaNo = core::FieldText(q, "StandardNO");
                ClientDataSet& mat = m.Materials;
                for (pugi::xml_node r = analysis.first_child(); r; r = r.next_sibling()) {
                    if (r.type() != pugi::node_element) continue;
                    mat.append();
                    setText(mat, "SubProjID", quotaSub);
                    setText(mat, "StandardNO", quotaNo);
                    setText(mat, "MaterialID", attr(r, "人材机代码"));
                    setText(mat, "ParentID", quotaNo);
                    const QString name = attr(r, "名称");
                    // The first blank parts name and type: "A B" gives "A " and "B". Without a
                    // blank the whole text is the name and the type is empty.
                    const int blank = name.indexOf(QLatin1Char(' '));
                    setText(mat, "SName", blank < 0 ? name : name.left(blank + 1));
                    setText(mat, "TheType", blank < 0 ? QString() : name.mid(blank + 1));
                    setText(mat, "TheUnit", attr(r, "单位"));
                    number(mat, "ysj", r, "市场价");
                    number(mat, "ysl", r, "数量");
                    number(mat, "yse", r, "合价");
                    post(mat);
                }
            }
        } else if (ParseNumberOrZero(attr(e, "工程量")) > 0 && ParseNumberOrZero(attr(e, "综合合价")) > 0) {
            quotaOfItem(e, "项目编码", c, billMach, billNo, flag, true);
        }
    }

    // Each element handled, then its children with the flag it leaves: the whole tree, without recursion (a deep document cannot exhaust
    // the stack).
    void ImportXml(const pugi::xml_node& root) {
        std::vector<std::pair<pugi::xml_node, bool>> stack{{root, false}};
        while (!stack.empty()) {
            // A copy, so the entry can be popped and the flag changed before it is handed to the
            // children.
            auto [e, flag] = stack.back();
            stack.pop_back();
            if (named(e, "单位工程")) {
                flag = false;
                unit(e);
            } else if (named(e, "分部分项清单") || named(e, "其他项目清单") || named(e, "规费和税金清单") || named(e, "签证及索赔清单")) {
                flag = false;
            } else if (named(e, "单位工程费汇总")) {
                flag = false;
                summary(e);
            } else if (named(e, "措施项目清单")) {
                // The flag passes down through 段落, which leaves it alone, and reaches the items
                // below, where it becomes IsCS. The other list elements set it back to false.
                flag = true;
                measures(e);
            } else if (named(e, "段落")) {
                paragraph(e);
            } else if (named(e, "清单项目")) {
                item(e, flag);
            }
            // Children A, B, C are pushed in that order and then reversed, so A is popped first
            // and its whole subtree is done before B. This keeps document order, on which unitName
            // and paragraphName depend.
            const size_t at = stack.size();
            for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element) stack.emplace_back(c, flag);
            // the first child is taken next
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
        }
    }
};

}  // namespace

// Converts and parses the whole document before touching a table, so a malformed file throws
// without leaving rows behind. A document without a root element ends quietly.
void ImportXmlDocument(ValuationImportModel& m, const QByteArray& raw) {
    const bool bom = utf16Bom(raw);
    const QByteArray bytes = XmlBytesAsUtf8(raw);
    pugi::xml_document doc;
    // UTF-16 input is left for the parser to detect by its mark; everything else is given as
    // UTF-8, whatever the declaration says.
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default,
                                                          bom ? pugi::encoding_auto : pugi::encoding_utf8);
    if (!parsed)
        throw core::Error(u"XML文件格式错误："_s + QString::fromUtf8(parsed.description()) + u"，位置："_s +
                          QString::number(parsed.offset));
    const pugi::xml_node root = doc.document_element();
    if (!root) return;
    m.Controls.setChecked(QStringLiteral("chkjsms"), false);
    ClientDataSet* sets[] = {&m.Bills, &m.Quotas, &m.Materials, &m.Measures, &m.Fees};
    for (ClientDataSet* ds : sets) ds->checkBrowseMode();
    LoadPagesWhole(m);
    {
        // The block ends the run before the costs are recalculated, so progress is closed and
        // display updates are on again by then. The bound 5 must match the number of tables in
        // sets.
        RunScope scope(m, {sets, sets + 5});
        XmlWalk walk(m, scope);
        walk.ImportXml(root);
    }
    m.BtnReSetCostClick();
}

}  // namespace veltrane::boq
