#include "veltrane/valuation/mainform.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace veltrane::valuation {

// --- exchange helpers --------------------------------------------------------------------------

QString formatExchangeNumber(double v) {
    QString s = QString::number(v, 'f', 6);
    if (s == QLatin1String("0.000000") || s == QLatin1String("-0.000000")) return QStringLiteral(".000000");
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    return s;
}

namespace {
// A decimal number with "." as separator and nothing else around it (blanks trimmed).
std::optional<double> parseNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64) return std::nullopt;
    char buf[72];
    qsizetype n = 0;
    for (QChar c : t) {
        if (c.unicode() > 127) return std::nullopt;
        buf[n++] = static_cast<char>(c.unicode());
    }
    const char* begin = buf;
    if (*begin == '+') ++begin;
    double v = 0;
    const auto r = std::from_chars(begin, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

double TextToFloat(const QString& text) { return parseNumber(text).value_or(0.0); }

QString GetRowKindCode(const TWorkGrid& grid, int row) {
    using P = TJjbParagraphType;
    const auto* t = dynamic_cast<const TTreeRowStruc*>(grid.rowObject(row));
    if (!t) return {};
    switch (t->ParagraphType) {
        case P::paCl:
            return QStringLiteral("c*l");
        case P::paFy:
            return QStringLiteral("s*g");
        case P::paJs:
            return QStringLiteral("j*s");
        case P::paDe:
            return QStringLiteral("d*e");
        case P::paQd:
            return QStringLiteral("x*m");
        case P::PaFb:
            return QStringLiteral("fb*bg");
        case P::paZj:
            return QStringLiteral("ji*bg");
        case P::paUser:
            return QStringLiteral("dl*bg");
        case P::PaXj: {
            if (!t->Parent) return {};
            switch (t->Parent->ParagraphType) {
                case P::PaFb:
                    return QStringLiteral("fb*xj");
                case P::paZj:
                    return QStringLiteral("ji*xj");
                case P::paFxQd:
                    return QStringLiteral("fx*xj");
                case P::paCsQd:
                    return QStringLiteral("cs*xj");
                case P::paQtQd:
                    return QStringLiteral("qt*xj");
                case P::paSpQd:
                    return QStringLiteral("sp*xj");
                default:
                    return QStringLiteral("dl*xj");
            }
        }
        case P::paDeCs:
            return QStringLiteral("c*s1");
        case P::paQdCs:
            return QStringLiteral("c*s2");
        case P::paPgCs:
            return QStringLiteral("c*s3");
        case P::paHj:
            return QStringLiteral("h*j");
        case P::paFxQd:
            return QStringLiteral("fx*bg");
        case P::paCsQd:
            return QStringLiteral("cs*bg");
        case P::paQtQd:
            return QStringLiteral("qt*bg");
        case P::paSpQd:
            return QStringLiteral("sp*bg");
        default:
            return {};
    }
}

int GetRowSpan(const TBaseRowStruc* row, bool self, bool subtotal, bool measures) {
    const auto* t = dynamic_cast<const TTreeRowStruc*>(row);
    if (!row) return 0;
    int span = self ? 1 : 0;
    if (!t) return span;
    if (subtotal && t->Subtotal) ++span;
    if (measures)
        if (const auto* j = dynamic_cast<const TJjbRowStruc*>(t)) span += static_cast<int>(j->PsfLine.size());
    // The children count with (True, True, True), their children likewise: walked with a stack,
    // since a grid file may chain rows as deep as it likes.
    std::vector<const TTreeRowStruc*> stack(t->Children.begin(), t->Children.end());
    while (!stack.empty()) {
        const TTreeRowStruc* c = stack.back();
        stack.pop_back();
        span += 1 + (c->Subtotal ? 1 : 0);
        if (const auto* j = dynamic_cast<const TJjbRowStruc*>(c)) span += static_cast<int>(j->PsfLine.size());
        stack.insert(stack.end(), c->Children.begin(), c->Children.end());
    }
    return span;
}

int FindMaterialRow(const QString& code, const QString& name, const QString& unit, const TWorkGrid& grid, const QString& priceText) {
    if (code.isEmpty() || code.contains(QLatin1Char('|'))) return 0;
    const QString n = name.trimmed(), u = unit.trimmed();
    const double price = TextToFloat(priceText);
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (!grid.rowObject(r)) continue;
        const QString f18 = GetCellText(grid, r, 18, 0).trimmed();
        if (GetCellText(grid, r, 2, 0).trimmed() == n && GetCellText(grid, r, 4, 0).trimmed() == u && !f18.isEmpty() &&
            !f18.contains(QLatin1String("tmp")) && TextToFloat(GetCellText(grid, r, 6, 0)) == price &&
            (f18 == code || !f18.contains(QLatin1Char('|'))))
            return r;
    }
    return 0;
}

int ParseTreeNodeKey(const QString& name, int& n, int& m) {
    if (!name.startsWith(QLatin1Char('P'))) return 0;
    const QString rest = name.mid(1);
    const auto at = rest.indexOf(QLatin1String("Zxgc"));
    if (at < 0) return 0;
    bool ok1 = false, ok2 = false;
    n = rest.left(at).toInt(&ok1);
    m = rest.mid(at + 4).toInt(&ok2);
    return ok1 && ok2 ? 1 : 0;
}

// --- the exchange file -------------------------------------------------------------------------

namespace {

struct BadValue {};

class Exchange {
public:
    explicit Exchange(const QString& path) : path_(path) {}
    ~Exchange() {
        if (db_) sqlite3_close(db_);
    }
    bool open() {
        created_ = !QFileInfo::exists(path_);
        if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return false;
        // Everything, the tables included, in one transaction: a failed import leaves the file as it was.
        return exec("BEGIN IMMEDIATE") && exec("DROP TABLE IF EXISTS jjb") && exec("DROP TABLE IF EXISTS gfb") &&
               exec(
                   "create table jjb(xh int PRIMARY KEY,dwgc varchar(250),qdbh varchar(50),debh varchar(50),clbh "
                   "varchar(50),mc varchar(250),dw varchar(10),gcl varchar(100),zhdj decimal(18,5), dergdj "
                   "decimal(18,5),derghj decimal(18,5), zhhj decimal(18,5),rgj decimal(18,5),clj decimal(18,5),jxj "
                   "decimal(18,5),zhfdj decimal(18,5),rgf decimal(18,5),clf decimal(18,5),jxf decimal(18,5),zhf "
                   "decimal(18,5),ggxh varchar(250),fl varchar(100),xz varchar(10),cllb varchar(50),dejj "
                   "decimal(18,5),dehj decimal(18,5),decldj decimal(18,5),declhj decimal(18,5),dejxdj "
                   "decimal(18,5),dejxhj decimal(18,5))") &&
               exec(
                   "create table gfb(xh int PRIMARY KEY, dwgc varchar(250),fybh varchar(50),mc varchar(250),fl "
                   "decimal(18,4),je decimal(18,4),tag varchar(2),jsgs varchar(250))") &&
               prepare(jjb_, "insert into jjb values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)") &&
               prepare(gfb_, "insert into gfb values(?,?,?,?,?,?,?,?)");
    }
    bool finish(bool commit) {
        sqlite3_finalize(jjb_);
        sqlite3_finalize(gfb_);
        jjb_ = gfb_ = nullptr;
        const bool ok = commit ? exec("COMMIT") : (exec("ROLLBACK"), false);
        sqlite3_close(db_);
        db_ = nullptr;
        if (!ok && created_) QFile::remove(path_);  // no half-made file is left
        return ok;
    }
    // Columns in table order; texts with their varchar sizes, numbers with their scale.
    struct Value {
        enum Kind { Int, Text, Number } kind;
        int size;  // varchar size or decimal scale
        QString text;
        double number = 0;
        qint64 integer = 0;
    };
    static Value text(const QString& t, int size) { return {Value::Text, size, t}; }
    static Value number(double v, int scale) { return {Value::Number, scale, {}, v}; }
    static Value integer(qint64 v) { return {Value::Int, 0, {}, 0, v}; }
    void insert(bool intoJjb, const std::vector<Value>& values) {
        sqlite3_stmt* st = intoJjb ? jjb_ : gfb_;
        sqlite3_reset(st);
        for (size_t i = 0; i < values.size(); ++i) {
            const Value& v = values[i];
            const int col = static_cast<int>(i) + 1;
            if (v.kind == Value::Int) {
                sqlite3_bind_int64(st, col, v.integer);
            } else if (v.kind == Value::Text) {
                if (v.text.size() > v.size) throw BadValue{};  // longer than the column holds
                const QByteArray u = v.text.toUtf8();
                sqlite3_bind_text(st, col, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
            } else {
                // The number form "#.000000" read back, kept to the column's scale; a value
                // beyond decimal(18, scale) is refused.
                const double scale = v.size == 4 ? 1e4 : 1e5;
                const double limit = v.size == 4 ? 1e14 : 1e13;
                const double parsed = std::round(v.number * 1e6) / 1e6;  // what "#.000000" keeps
                if (!std::isfinite(parsed) || std::fabs(parsed) >= limit) throw BadValue{};
                sqlite3_bind_double(st, col, std::round(parsed * scale) / scale);
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE) throw BadValue{};
    }

private:
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool prepare(sqlite3_stmt*& st, const char* sql) { return sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK; }
    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* jjb_ = nullptr;
    sqlite3_stmt* gfb_ = nullptr;
    bool created_ = false;
};

double strictNumber(const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const auto v = parseNumber(text);
    if (!v) throw BadValue{};
    return *v;
}

QString sectionText(int gridCode) {
    switch (gridCode) {
        case 3003:
            return QStringLiteral("分部分项清单");
        case 3004:
            return QStringLiteral("措施项目清单");
        case 3005:
            return QStringLiteral("其他项目清单");
        case 3006:
            return QStringLiteral("签证及索赔项目");
        default:
            return {};
    }
}

void writeBillRows(Exchange& x, qint64& xh, const TWorkGrid& g, const TWorkGrid& clb, const QString& dwgc, int gridCode) {
    using P = TJjbParagraphType;
    const QString fl = sectionText(gridCode);
    for (int r = g.FixedRows; r < g.RowCount(); ++r) {
        const auto* row = dynamic_cast<const TTreeRowStruc*>(g.rowObject(r));
        if (!g.rowObject(r)) continue;
        if (!row) continue;
        const P type = row->ParagraphType;
        if (type == P::paHj) break;
        if (type != P::paCl && type != P::paFy && type != P::paJs && type != P::paDe && type != P::paQd && type != P::PaFb &&
            type != P::paZj && type != P::paUser)
            continue;
        QString name = GetCellText(g, r, 4, 0).trimmed();
        const QString unit = GetCellText(g, r, 5, 0).trimmed();
        const QString price = GetCellText(g, r, 8, 0).trimmed();
        QString qdbh, debh, clbh, ggxh, cllb;
        if (type == P::paDe) {
            debh = GetCellText(g, r, 3, 0).trimmed();
        } else if (type == P::paCl) {
            const auto* j = dynamic_cast<const TJjbRowStruc*>(row);
            clbh = j ? j->OldBh.trimmed() : QString();
            const int m = FindMaterialRow(clbh, name, unit, clb, price);
            if (m > 0) cllb = GetCellText(clb, m, 11, 0).trimmed();
            const auto blank = name.lastIndexOf(QLatin1Char(' '));
            if (blank >= 0) {
                ggxh = name.mid(blank + 1);
                name = name.left(blank);
            }
        } else {
            qdbh = GetCellText(g, r, 3, 0).trimmed();
        }
        double zhdj = TextToFloat(GetCellText(g, r, 8, 0));
        int amount = r;
        if (type == P::PaFb || type == P::paZj || type == P::paUser) {
            amount = r + GetRowSpan(row, false, true, false);
            zhdj = TextToFloat(GetCellText(g, amount, 8, 0));
        }
        auto num = [&](int field) { return Exchange::number(TextToFloat(GetCellText(g, amount, field, 0)), 5); };
        x.insert(true, {Exchange::integer(++xh),
                        Exchange::text(dwgc, 250),
                        Exchange::text(qdbh, 50),
                        Exchange::text(debh, 50),
                        Exchange::text(clbh, 50),
                        Exchange::text(name, 250),
                        Exchange::text(unit, 10),
                        Exchange::text(GetCellText(g, amount, 2001, 0).trimmed(), 100),
                        Exchange::number(zhdj, 5),
                        num(11),
                        num(2007),
                        num(2004),
                        num(12),
                        num(14),
                        num(16),
                        num(10),
                        num(2008),
                        num(2010),
                        num(2012),
                        num(2006),
                        Exchange::text(ggxh, 250),
                        Exchange::text(fl, 100),
                        Exchange::text(GetRowKindCode(g, r), 10),
                        Exchange::text(cllb, 50),
                        Exchange::number(strictNumber(GetCellText(g, amount, 6, 0)), 5),
                        Exchange::number(strictNumber(GetCellText(g, amount, 2002, 0)), 5),
                        num(13),
                        num(2009),
                        num(15),
                        num(2011)});
    }
}

void writeFeeRows(Exchange& x, qint64& xh, const TWorkGrid& g, const QString& dwgc) {
    bool statutory = false;
    for (int r = 1; r < g.RowCount() - 1; ++r) {
        if (!g.rowObject(r)) continue;
        const QString name = GetCellText(g, r, 2, 0).trimmed();
        const QString code = GetCellText(g, r, 1, 0).trimmed();
        if (code.isEmpty()) continue;
        if (statutory && code.size() == 1) statutory = false;
        if (name.contains(QStringLiteral("规费")) && code.size() == 1) statutory = true;
        x.insert(
            false,
            {Exchange::integer(++xh), Exchange::text(dwgc, 250), Exchange::text(code, 50), Exchange::text(GetCellText(g, r, 2, 0), 250),
             Exchange::number(TextToFloat(GetCellText(g, r, 4, 0)), 4), Exchange::number(TextToFloat(GetCellText(g, r, 5, 0)), 4),
             Exchange::text(statutory ? QStringLiteral("Y") : QStringLiteral("N"), 2), Exchange::text(GetCellText(g, r, 3, 0), 250)});
    }
}

}  // namespace

// --- the model ---------------------------------------------------------------------------------

int& TFrmMainFormModel::openCounter() {
    static int counter = 0;
    return counter;
}

TFrmMainFormModel::TFrmMainFormModel(ReaderUi& ui, QString root) : workRoot(FixPathDelimiter(root)), ui_(ui) {}

TFrmMainFormModel::~TFrmMainFormModel() {
    for (auto& r : roots) FreeNodeData(r.get(), false);
    projects.clear();
    if (QFileInfo::exists(workRoot)) DeleteWorkFolder(workRoot);
}

void TFrmMainFormModel::OpenChosenFile(const QString& path) {
    Label1 = QStringLiteral("正在打开工程……");
    Label1Visible = true;
    if (processMessages) processMessages();
    projects.clear();
    current = nullptr;
    Edit1 = path;
    while (!roots.empty()) {
        FreeNodeData(roots.front().get(), false);
        roots.erase(roots.begin());
    }
    Button1Enabled = OpenUserGcFile(Edit1.trimmed());
    for (TreeNode* n : allNodes()) n->expanded = true;
    Label1.clear();
    if (!Button1Enabled) Label1 = QStringLiteral("工程打开失败");
}

bool TFrmMainFormModel::OpenUserGcFile(const QString& FileName) {
    if (!QFileInfo::exists(FileName)) {
        ui_.ShowError(QStringLiteral("工程文件不存在！"));
        return false;
    }
    const QString msg = CheckGcFileName(FileName);
    if (!msg.isEmpty()) {
        ui_.ShowError(msg);
        return false;
    }
    if (QFileInfo::exists(workRoot)) DeleteWorkFolder(workRoot);
    QDir().mkpath(workRoot + QStringLiteral("Switch"));
    QString work;
    for (int n = 1; n <= 10000 && work.isEmpty(); ++n) {
        const QString candidate = workRoot + QStringLiteral("GC%1/").arg(n);
        if (QFileInfo::exists(candidate)) continue;
        if (QDir().mkpath(candidate)) work = candidate;
        else break;  // nothing can be made here: no endless search
    }
    current = nullptr;
    if (work.isEmpty()) {
        ui_.ShowError(QStringLiteral("工程文件打开失败。") + QStringLiteral("无法建立工作文件夹") + workRoot);
        return false;
    }
    auto project = std::make_unique<TProjectRec>(QString(), false);
    project->FileName = FileName;
    project->WorkName = work;
    if (!OpenGcProject(*project, workRoot, ui_)) {
        ui_.ShowError(QStringLiteral("工程文件打开失败。") + LastErrorText());
        ClearFolder(work);
        return false;
    }
    project->FixedIndex = openCounter()++;
    project->OpenFileType = project->IsSjgc() ? 1 : 0;
    for (const auto& node : project->ZxgcNodes) {
        const QString key = QStringLiteral("P%1Zxgc%2").arg(project->FixedIndex).arg(node->Id);
        if (!FindTreeNode(key)) project->AddNodeToTree(*this, *node);
    }
    current = project.get();
    projects.push_back(std::move(project));
    return true;
}

std::vector<TreeNode*> TFrmMainFormModel::allNodes() const {
    std::vector<TreeNode*> out;
    std::vector<TreeNode*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

TreeNode* TFrmMainFormModel::GetProjectTopNode(int ProjectId) const {
    for (const auto& r : roots)
        if (r->data && r->data->ProjectId == ProjectId) return r.get();
    return nullptr;
}

namespace {
TreeNode* findBelow(TreeNode* top, int id) {
    std::vector<TreeNode*> stack{top};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        if (n->data && n->data->Id == id) return n;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}
}  // namespace

TreeNode* TFrmMainFormModel::GetZxgcNode(int GcId, int NodeId) const {
    TreeNode* top = GetProjectTopNode(GcId);
    return top ? findBelow(top, NodeId) : nullptr;
}

TreeNode* TFrmMainFormModel::FindTreeNode(const QString& Name) const {
    int n = 0, m = 0;
    if (!ParseTreeNodeKey(Name, n, m)) return nullptr;
    return GetZxgcNode(n, m);
}

void TFrmMainFormModel::AddZxgcNode(int GcId, int ParentId, int SiblingId, int NodeId, int Gclx, const QString& Caption, int SsState,
                                    int SjState) {
    TreeNode* parent = GetZxgcNode(GcId, ParentId);
    TreeNode* sibling = SiblingId >= 0 ? GetZxgcNode(GcId, SiblingId) : nullptr;
    auto node = std::make_unique<TreeNode>();
    node->text = Caption;
    node->data = std::make_unique<TTreeNodeRec>(TTreeNodeRec{GcId, NodeId, SsState, SjState, Gclx});
    node->expanded = true;
    TreeNode* raw = node.get();
    if (sibling) {
        auto& list = sibling->parent ? sibling->parent->children : roots;
        node->parent = sibling->parent;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == sibling; });
        list.insert(it, std::move(node));
    } else if (parent) {
        node->parent = parent;
        parent->children.push_back(std::move(node));
    } else {
        roots.push_back(std::move(node));
    }
    if (raw->parent) raw->parent->expanded = true;
    if (processMessages) processMessages();
}

void TFrmMainFormModel::FreeNodeData(TreeNode* Node, bool DeleteNode) {
    if (!Node) return;
    std::vector<TreeNode*> stack{Node};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        n->data.reset();
        for (auto& c : n->children) stack.push_back(c.get());
    }
    if (DeleteNode) {
        auto& list = Node->parent ? Node->parent->children : roots;
        std::erase_if(list, [&](const auto& p) { return p.get() == Node; });
    }
}

void TFrmMainFormModel::setChecked(TreeNode* node, bool checked) {
    std::vector<TreeNode*> stack{node};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        n->state = checked ? CheckState::Checked : CheckState::Unchecked;
        for (auto& c : n->children) stack.push_back(c.get());
    }
    for (TreeNode* p = node->parent; p; p = p->parent) {
        bool all = true, none = true;
        for (auto& c : p->children) {
            all &= c->state == CheckState::Checked;
            none &= c->state == CheckState::Unchecked;
        }
        p->state = all ? CheckState::Checked : none ? CheckState::Unchecked : CheckState::PartlyChecked;
    }
}

bool TFrmMainFormModel::writeExchange() {
    Exchange x(TargetFileName);
    bool success = false;
    if (!x.open()) return x.finish(false);
    try {
        qint64 jjbXh = 0, gfbXh = 0;
        for (TreeNode* node : allNodes()) {
            if (node->state != CheckState::Checked || !node->data || !current) continue;
            const auto it = std::find_if(current->ZxgcNodes.begin(), current->ZxgcNodes.end(),
                                         [&](const auto& z) { return z->Id == node->data->Id; });
            if (it == current->ZxgcNodes.end() || (*it)->Types != 2) continue;
            const TZxgcNode& z = **it;
            ClearGrid(JjbGrid);
            ClearGrid(clbGrid);
            ClearGrid(fybGrid);
            const QString form = QStringLiteral("P%1Zxgc%2").arg(current->FixedIndex).arg(z.Id);
            const int audit = current->SjgcId();
            SetupListGrid(clbGrid, materialFieldNames(), materialFieldStyles(), materialColumnMap(), TGridType::gtBase, form, 3007, z.Id,
                          audit);
            SetupListGrid(fybGrid, feeFieldNames(), feeFieldStyles(), feeColumnMap(), TGridType::gtTree, form, 3010, z.Id, audit);
            QString error;
            success = LoadGridFile(clbGrid, z.Id, audit, true, current->WorkName, 3007, error);
            if (success) success = LoadGridFile(fybGrid, z.Id, audit, true, current->WorkName, 3010, error);
            for (int code : {3003, 3004, 3005, 3006}) {
                if (!success) break;
                ClearGrid(JjbGrid);
                SetupJjbGrid(JjbGrid, form, 10, code, z.Id, audit);
                success = LoadGridFile(JjbGrid, z.Id, audit, true, current->WorkName, code, error);
                if (success) writeBillRows(x, jjbXh, JjbGrid, clbGrid, node->text, code);
                ClearGrid(JjbGrid);
            }
            if (success) writeFeeRows(x, gfbXh, fybGrid, node->text);
            if (!success) {
                LastErrorText() = error;
                break;
            }
        }
    } catch (...) {
        success = false;
    }
    ClearGrid(clbGrid);
    ClearGrid(fybGrid);
    return x.finish(success);
}

bool TFrmMainFormModel::Button1Click() {
    const auto nodes = allNodes();
    if (std::none_of(nodes.begin(), nodes.end(), [](TreeNode* n) { return n->state == CheckState::Checked; })) {
        ui_.ShowInfo(QStringLiteral("没有选择需要导入的节点"));
        return false;
    }
    Label1 = QStringLiteral("请稍侯正在处理数据...");
    Label1Visible = true;
    Button3Enabled = false;
    if (processMessages) processMessages();
    const bool ok = writeExchange();
    Button3Enabled = true;
    Label1Visible = false;
    ResValue = ok;
    return true;
}

// --- the window --------------------------------------------------------------------------------

TFrmMainForm::TFrmMainForm(QWidget* parent) : QDialog(parent), model_(*this) {
    setObjectName(QStringLiteral("TFrmMainForm"));
    setWindowTitle(QStringLiteral("导入宏业清单计价专家工程"));
    resize(460, 352);
    Button2 = new QPushButton(QStringLiteral("&O 打开工程"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    GcTree = new QTreeWidget(this);
    GcTree->setObjectName(QStringLiteral("GcTree"));
    GcTree->setHeaderHidden(true);
    Label1 = new QLabel(QStringLiteral("请稍侯正在处理数据..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->hide();
    Button3 = new QPushButton(QStringLiteral("&C 关闭"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1 = new QPushButton(QStringLiteral("&D 导入"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(Edit1, 1);
    top->addWidget(Button2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GcTree, 1);
    layout->addLayout(bottom);
    connect(Button2, &QPushButton::clicked, this, &TFrmMainForm::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TFrmMainForm::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    model_.processMessages = [] { QCoreApplication::processEvents(); };
}

void TFrmMainForm::ShowInfo(const QString& text) { QMessageBox::information(QApplication::activeWindow(), QStringLiteral("提示"), text); }

void TFrmMainForm::ShowError(const QString& text) { QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("出错提示"), text); }

void TFrmMainForm::Button2Click() {
    // Headless runs name the file instead of answering the dialog.
    const QString preset = qEnvironmentVariable("QUILLON_HEADLESS_OPEN_FILE");
    if (!preset.isEmpty()) {
        openChosen(preset);
        return;
    }
    QFileDialog dlg(this, QStringLiteral("导入数据文件"), QString(), QStringLiteral("工程文件(*.GCFX *.SGCFX)"));
    dlg.setObjectName(QStringLiteral("OpenDlg"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    openChosen(dlg.selectedFiles().first());
}

void TFrmMainForm::openChosen(const QString& path) {
    Label1->setText(QStringLiteral("正在打开工程……"));
    Label1->show();
    QCoreApplication::processEvents();
    model_.OpenChosenFile(path);
    Edit1->setText(model_.Edit1);
    rebuildTree();
    Button1->setEnabled(model_.Button1Enabled);
    Label1->setText(model_.Label1);
}

void TFrmMainForm::rebuildTree() {
    GcTree->clear();
    items_.clear();
    std::function<void(TreeNode*, QTreeWidgetItem*)> add = [&](TreeNode* n, QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(GcTree);
        item->setText(0, n->text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Unchecked);
        items_.emplace_back(item, n);
        for (auto& c : n->children) add(c.get(), item);
        item->setExpanded(true);
    };
    for (auto& r : model_.roots) add(r.get(), nullptr);
    if (GcTree->topLevelItemCount() > 0) GcTree->setCurrentItem(GcTree->topLevelItem(0));
}

void TFrmMainForm::syncChecks() {
    for (auto& [item, node] : items_) {
        const auto s = item->checkState(0);
        node->state = s == Qt::Checked            ? CheckState::Checked
                      : s == Qt::PartiallyChecked ? CheckState::PartlyChecked
                                                  : CheckState::Unchecked;
    }
}

void TFrmMainForm::Button1Click() {
    syncChecks();
    Label1->show();
    Button3->setEnabled(false);
    const bool close = model_.Button1Click();
    Button3->setEnabled(true);
    Label1->hide();
    if (close) accept();
}

}  // namespace veltrane::valuation
