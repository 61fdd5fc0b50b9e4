/*
 * Runs the resource catalogue: a directory tree in one dataset and a paged resource list in
 * another, both read from base008 and narrowed to one library (company and project code) and one
 * class tab. A list request builds SQL, keeps it in pageSql_, fetches a page and hands it to
 * showPage, which sets row numbers, total and session cache; saveResources replays that SQL so the
 * view survives a save. FormCreate must run first, since it chooses the library and hooks the
 * dataset events that fill and check rows before a post. Loading is held while code moves the
 * tree, so DirectoryClick does not take the move for a user's click.
 */
#include "veltrane/materials/material_info.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/import/drsjanc.h"

#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/materials/materials_common.h"
#include "veltrane/materials/res_input.h"
#include "veltrane/os/gbk.h"

#include <QScopedValueRollback>

namespace veltrane::materials {

using core::Abort;
using core::QuotedLike;
using core::QuotedStr;
using dataset::DataSetState;
using framework::ControlKind;
using framework::ControlState;

namespace {

// Set at the end of FormCreate and cleared by FormDestroy or the destructor, but only while it
// still points at the window going away. A window closed late therefore cannot wipe the entry of a
// newer one.
TFrmMaterialInfo* g_catalogue = nullptr;

// Serves as both company and project code of the system library. CopyCurrent also compares
// LibComID with it to choose the number series.
const QString kSystem = QStringLiteral("def");

// A new row counts as editing too, so callers do not call edit() on a row that is still being
// inserted.
bool editing(const ClientDataSet& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

// Used before field reads, so that an empty list does not reach them.
bool hasRow(const ClientDataSet& ds) { return HasCurrentRow(&ds); }

// A LIKE pattern that finds the typed text anywhere, as one literal: a "%", "_" or "\" typed is
// matched as itself.
QString containsPattern(const QString& typed) {
    // The escaping is done before QuotedLike, so wildcards that are part of the finished pattern
    // keep their meaning. Typed 50% becomes 50\% and the escape clause is added; typed abc has
    // nothing to escape and gets no clause. The backslash has to be escaped as well because it is
    // the escape character itself.
    QString escaped;
    bool special = false;
    for (QChar c : typed) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
            special = true;
        }
        escaped += c;
    }
    const QString literal = QuotedLike(escaped);
    return special ? literal + QStringLiteral(" escape '\\'") : literal;
}

}  // namespace

// ================================================================================================
// free rules

LibraryChoice ChooseLibrary(const QString& resSelectIn, bool isAZ, const QString& typeCode, const QString& comId, const QString& projId,
                            bool isSingleProj, const QString& parentProjId) {
    // The rules override each other in order. isAZ forces "0", then a type code of "1" or above 2
    // forces "9", even over isAZ, and an empty choice also becomes "9". With choice "1" and code
    // "3" the result is the system library; with code "2" or none, choice "1" stays the company
    // library. A code that is not a number converts to 0 and changes nothing.
    QString r = resSelectIn.trimmed();
    if (isAZ) r = QStringLiteral("0");
    const QString code = typeCode.trimmed();
    if (!code.isEmpty() && (code == QLatin1String("1") || code.toInt() > 2)) r = QStringLiteral("9");
    if (r.isEmpty()) r = QStringLiteral("9");
    LibraryChoice c;
    c.resSelect = r;
    if (r == QLatin1String("0")) {
        c.comId = comId;
        // A single project uses its parent's resources, but only when a parent is known; otherwise
        // it falls back to its own code.
        c.projId = isSingleProj && !parentProjId.isEmpty() ? parentProjId : projId;
        c.caption = QStringLiteral("项目库");
    } else if (r == QLatin1String("1")) {
        c.comId = c.projId = comId;
        c.caption = QStringLiteral("公司库");
    } else {
        // Every value other than "0" and "1" ends here, while resSelect keeps the value as it came
        // out of the rules above.
        c.comId = c.projId = kSystem;
        c.caption = QStringLiteral("系统库");
    }
    return c;
}

// The position counts from 1 within its page. Page 3 with 150 rows a page and position 7 gives (3
// - 1) * 150 + 7 = 307; a page below 1 counts as page 1.
int ListRowNumber(int page, int pageSize, int position) { return (std::max(page, 1) - 1) * pageSize + position; }

// The order is tied to TabIndex: type codes 1 to 4 open tabs 0 to 3, and TabCaption reads this
// list by index. An index outside the list gives an empty caption there.
QStringList CatalogueTabCaptions() {
    return {QStringLiteral("人工(分包)"), QStringLiteral("材料"), QStringLiteral("机械/临设"), QStringLiteral("周转材")};
}

QStringList TreeListNameChoices() {
    return {QStringLiteral("钢筋制作绑扎"), QStringLiteral("模板安拆"),     QStringLiteral("脚手架搭拆"), QStringLiteral("砼浇筑"),
            QStringLiteral("砌砖"),         QStringLiteral("抹灰"),         QStringLiteral("防水"),       QStringLiteral("保温"),
            QStringLiteral("栽树"),         QStringLiteral("人工挖填土方"), QStringLiteral("人工运土方")};
}

// ================================================================================================
// creation

std::optional<QByteArray> RunResourceImportWizard(const framework::ModuleContext& context) {
    framework::TFrmDRSJ wizard(context);
    wizard.SetImportMode(2);
    // Any result other than 1 counts as cancelled. The caller gets the same nullopt for a
    // cancelled wizard and for one that produced no rows.
    if (core::ExecModal(&wizard) != 1) return std::nullopt;
    dataset::ClientDataSet& rows = wizard.CdsBudgetMaterial();
    if (!rows.active() || rows.isEmpty()) return std::nullopt;
    // The dataset belongs to the local wizard and ends with it, so the rows leave as a packet and
    // not as a reference.
    return rows.data();
}

TFrmMaterialInfo::TFrmMaterialInfo(const framework::AncestorEnvironment& env) : TfrmAncestorEX(env) {
    Caption = QStringLiteral("人材机资源");
    FormName = QStringLiteral("FrmMaterialInfo");
    MaterialInfoDir.setName(QStringLiteral("MaterialInfoDir"));
    MaterialInfoDir.setProviderName(QStringLiteral("DSP_MaterialDir"));
    MaterialInfo.setName(QStringLiteral("MaterialInfo"));
    MaterialInfo.setProviderName(QStringLiteral("DSP_MaterialInfo"));
    // Not stored: the row number across pages and the name of the row's directory.
    MaterialInfo.addCalculatedField(QStringLiteral("RecNo"), dataset::DataType::Integer);
    // The name is looked up in the directory dataset by matching the row's ParentID to a
    // directory's MaterialID, so it depends on the tree being loaded with that directory.
    MaterialInfo.addLookupField(QStringLiteral("DirName"), dataset::DataType::String, 50, QStringLiteral("ParentID"), &MaterialInfoDir,
                                QStringLiteral("MaterialID"), QStringLiteral("SName"));
    // The row number comes from positions_, keyed by MachID, and not from the cursor. On a page
    // with offset 150 the row at position 7 shows 157. A row whose MachID is not in the map, such
    // as a new one, shows a blank number.
    MaterialInfo.onCalcFields = [this](ClientDataSet& ds) {
        auto it = positions_.find(ds.fieldByName(QStringLiteral("MachID")).asString());
        Field& no = ds.fieldByName(QStringLiteral("RecNo"));
        if (it == positions_.end()) no.clear();
        else no.setAsInteger(PageOffset + it->second);
    };
    // Makes the resource list, not the tree, the dataset that the ancestor's master operations
    // work on.
    DSMaster = &MaterialInfo;
    GridDisplayFormats.push_back({QStringLiteral("Price"), QStringLiteral("###0.00000")});  // the reference price to five places
    declareLayout();
}

TFrmMaterialInfo::~TFrmMaterialInfo() {
    if (g_catalogue == this) g_catalogue = nullptr;
}

TFrmMaterialInfo* TFrmMaterialInfo::Current() { return g_catalogue; }

void TFrmMaterialInfo::declareLayout() {
    using K = ControlKind;
    framework::ControlSet& c = Controls;
    c.setVisible(QStringLiteral("ToolBarCell"), false);
    for (const char* name : {"btnAudi", "BtnReAudi", "btnOK"}) c.setVisible(QString::fromLatin1(name), true);
    ControlState& child = c.add(QStringLiteral("BtnAddChild"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("增下级"));
    child.onClick = [this] { AddChildClick(); };
    ControlState& exp = c.add(QStringLiteral("BtnExport"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("导出"));
    // GridCommand is optional: with no handler attached the button does nothing.
    exp.onClick = [this] {
        if (GridCommand) GridCommand(framework::GridAction::ColumnSetup);
    };

    // the query bar
    c.add(QStringLiteral("pnlQuery"), K::Panel, QString());
    auto add = [&](const char* name, K kind, const char* caption, std::function<void()> fn = {}) -> ControlState& {
        ControlState& s = c.add(QString::fromLatin1(name), kind, QStringLiteral("pnlQuery"), QString::fromUtf8(caption));
        s.onClick = std::move(fn);
        return s;
    };
    add("EasyID", K::Combo, "拼音/编号/名称").tag = 0;
    add("edt3", K::Combo, "规格型号").tag = 0;
    // The same 150 is the fallback in PageSize() when this box holds no usable number.
    add("EdtPageSize", K::Edit, "每页").text = QStringLiteral("150");
    add("EdtPage", K::Edit, "页").text = QStringLiteral("1");
    add("BtnPirPage", K::Button, "上一页", [this] { BtnPirPageClick(); });
    add("BtnNextPage", K::Button, "下一页", [this] { BtnNextPageClick(); });
    add("btnQryEx", K::Button, "查询(&F)", [this] { btnQryExClick(); });
    add("BtnClearQryInfo", K::Button, "清空(&G)", [this] { BtnClearQryInfoClick(); });
    add("ChkDir", K::Check, "当前目录中查询或翻页");
    ControlState& lib = add("RGClk", K::Combo, "材料库选择");
    // The order matters: ChooseLibraryClick takes the index into this list, 0 for project, 1 for
    // company and anything else for system.
    lib.items = {QStringLiteral("项目库"), QStringLiteral("公司库"), QStringLiteral("系统库")};
    add("BtnMerge", K::Button, "合并材料", [this] { MergeMaterialsClick(); });
    add("BtnImport", K::Button, "导入Excel", [this] { ImportSpreadsheetClick(); });
    add("lblTotal", K::Label, "");

    // the input panel
    c.add(QStringLiteral("PnlAdd"), K::Panel, QString()).visible = false;
    // Ties each input control to a field of the resource list, so typing goes into the current row
    // and passes through the dataset's events.
    auto input = [&](const char* name, K kind, const char* caption, const char* field) -> ControlState& {
        ControlState& s = c.add(QString::fromLatin1(name), kind, QStringLiteral("PnlAdd"), QString::fromUtf8(caption));
        s.dataSet = &MaterialInfo;
        s.field = QString::fromLatin1(field);
        return s;
    };
    input("DBEdtResID", K::Edit, "定额编号", "ResID");
    input("DBEdtSName", K::Edit, "名    称", "SName");
    input("DBCmbUnit", K::Combo, "计量单位", "TheUnit").items = {
        QStringLiteral("m"),  QStringLiteral("kg"), QStringLiteral("m3"), QStringLiteral("t"),  QStringLiteral("m2"),
        QStringLiteral("升"), QStringLiteral("张"), QStringLiteral("个"), QStringLiteral("条"), QStringLiteral("套"),
        QStringLiteral("组"), QStringLiteral("副"), QStringLiteral("块")};
    input("DBEdtEasyID", K::Edit, "拼音码", "EasyID");
    input("DBEdtMaterialID", K::Edit, "编    号", "MaterialID");
    input("DBCmbType", K::Combo, "规格型号", "TheType").items = {
        QStringLiteral("Φ"),       QStringLiteral("Φ102×12"), QStringLiteral("Φ114×12"), QStringLiteral("Φ127×14"),
        QStringLiteral("Φ152×14"), QStringLiteral("Φ219×14"), QStringLiteral("δ>10"),    QStringLiteral("δ≤5"),
        QStringLiteral("＞Ι18"),   QStringLiteral("∠40~50"),  QStringLiteral("≤")};
    input("DBEdtPrice", K::Edit, "单    价", "Price");
    input("DBEdtParentID", K::Edit, "所属目录", "ParentID");
    input("lblDirName", K::Label, "", "DirName");
    ControlState& pick = c.add(QStringLiteral("BtnPickDir"), K::Button, QStringLiteral("PnlAdd"), QStringLiteral("查询记录"));
    pick.onClick = [this] { PickRowDirectory(); };
    input("DBEdtMachID", K::Edit, "公共编码", "MachID");
    input("DBChkAudi", K::Check, "审核", "IsAudi");
    ControlState& zc = c.add(QStringLiteral("RadioGroupZC"), K::Combo, QStringLiteral("PnlAdd"), QStringLiteral("主材/辅材"));
    zc.items = {QStringLiteral("主材"), QStringLiteral("辅材")};
    c.add(QStringLiteral("chkDRBZ"), K::Check, QStringLiteral("PnlAdd"), QStringLiteral("同一目录"));

    // the resource list
    c.add(QStringLiteral("pnlGRID"), K::Panel, QString());
    // the resource list (DBGrid1), under the name the ancestors' print and export look for
    ControlState& grid = c.add(QStringLiteral("DBGEHMaster"), K::Grid, QStringLiteral("pnlGRID"));
    grid.dataSet = &MaterialInfo;
    // Starts locked. FormCreate opens it when the user may edit, and showInputPanel locks or
    // unlocks it from then on.
    grid.readOnly = true;

    // the directory tree's menu
    c.add(QStringLiteral("PopupMenuDir"), K::Menu, QString());
    auto item = [&](const char* name, const char* caption, std::function<void()> fn) -> ControlState& {
        ControlState& m = c.add(QString::fromLatin1(name), K::MenuItem, QStringLiteral("PopupMenuDir"), QString::fromUtf8(caption));
        m.onClick = std::move(fn);
        return m;
    };
    item("mnuRefreshDir", "刷新目录", [this] { RefreshDirectories(); });
    item("mnuEditDir", "编辑目录", [this] { EditDirectoriesClick(); });
    item("mnuExtract", "提取材料", [this] { ExtractMaterialsClick(); }).hint = QStringLiteral("提取表单中材料到该目录");
}

QString TFrmMaterialInfo::TabCaption() const { return CatalogueTabCaptions().value(TabIndex); }

void TFrmMaterialInfo::FormCreate() {
    RightsObjectName = QStringLiteral("人材机资源");
    UseConnection(MaterialInfoDir, QStringLiteral("RODSBase"));
    UseConnection(MaterialInfo, QStringLiteral("RODSBase"));
    TfrmAncestorEX::FormCreate();
    const core::TGVar& g = Session();
    const LibraryChoice lib = ChooseLibrary(g.ResSelect, g.IsAZ, g.TypeCode, GetComID(), GetProjID(), g.IsSingleProj, g.DataProjID);
    // The settled choice is written back to the session, so a choice that was empty or overridden
    // there is replaced by the one actually used.
    Store().Update([&](core::TGVar& s) { s.ResSelect = lib.resSelect; });
    LibComID = lib.comId;
    LibProjID = lib.projId;
    Controls.setText(QStringLiteral("RGClk"), lib.caption);
    KeyFieldName = QStringLiteral("MaterialID");
    Controls.setEnabled(QStringLiteral("BtnAddChild"), CanAdd);
    Controls.setEnabled(QStringLiteral("mnuEditDir"), CanAdd);
    Controls[QStringLiteral("DBGEHMaster")].readOnly = !CanEdit;
    CloseAllowed = true;
    const QString code = g.TypeCode.trimmed();
    // Type codes 1 to 4 map to tabs 0 to 3; an empty code or one outside that range leaves the tab
    // as it is.
    if (!code.isEmpty() && code.toInt() >= 1 && code.toInt() <= 4) TabIndex = code.toInt() - 1;
    // The handlers call Abort to refuse an operation. Rows written by code, as in the import or
    // the audit loop, pass through them just like rows typed by the user.
    MaterialInfo.beforePost = [this](ClientDataSet& ds) { MaterialBeforePost(ds); };
    MaterialInfo.afterScroll = [this](ClientDataSet&) { MaterialAfterScroll(); };
    MaterialInfoDir.beforePost = [this](ClientDataSet& ds) { DirectoryBeforePost(ds); };
    // The directory editor is looked up at the moment of the event, so its rules apply only while
    // it is open. Without it this handler does nothing.
    MaterialInfoDir.beforeEdit = [](ClientDataSet& ds) {
        if (TFrmResInput* editor = TFrmResInput::Current()) editor->DataSetBeforeEdit(ds);
    };
    MaterialInfoDir.beforeDelete = [](ClientDataSet& ds) {
        if (TFrmResInput* editor = TFrmResInput::Current()) editor->DataSetBeforeDelete(ds);
    };
    // Published last, once library, rights and events are set, so code that reaches the window
    // through Current() does not meet it half prepared.
    g_catalogue = this;
}

void TFrmMaterialInfo::FormDestroy() {
    TfrmAncestorEX::FormDestroy();
    if (g_catalogue == this) g_catalogue = nullptr;
}

// A null IsDir is read as 0, so such a row counts as a resource and stays out of the tree. The
// text has a leading blank because callers append it straight to the table name.
QString TFrmMaterialInfo::DirectoryWhere() const {
    return QStringLiteral(" where ComID=") + QuotedStr(LibComID) + QStringLiteral("  and projid=") + QuotedStr(LibProjID) +
           QStringLiteral(" and isnull(IsDir,0)<>0 and TheClass=") + ClassText();
}

QString TFrmMaterialInfo::DirectorySql() const {
    QString sql = QStringLiteral(" select * from base008 where ComID=") + QuotedStr(LibComID) + QStringLiteral("  and projid=") +
                  QuotedStr(LibProjID) + QStringLiteral(" and TheClass=") + ClassText() + QStringLiteral(" and isnull(IsDir,0)<>0");
    const QString code = Session().TypeCode.trimmed();
    if (!code.isEmpty()) sql += QStringLiteral(" and TheClass=") + QString::number(code.toInt());
    return sql + QStringLiteral(" order by sname");
}

// Takes only rows lying directly in the directory, by an equal ParentID, unlike the directory
// condition in QuerySql, which matches by prefix.
QString TFrmMaterialInfo::DirectoryListSql(const QString& dirCode) const {
    return QStringLiteral("select * from base008  where isnull(IsDir,0)=0 and ComID=") + QuotedStr(LibComID) +
           QStringLiteral(" and projid=") + QuotedStr(LibProjID) + QStringLiteral(" and TheClass=") + ClassText() +
           QStringLiteral(" and ParentID=") + QuotedStr(dirCode);
}

// Has no directory condition, so the first page can be shown before the user has chosen one.
QString TFrmMaterialInfo::FirstPageSql() const {
    return QStringLiteral("select * from base008 where isnull(IsDir,0)=0 and ComID=") + QuotedStr(LibComID) +
           QStringLiteral(" and projid=") + QuotedStr(LibProjID) + QStringLiteral(" and TheClass=") + ClassText();
}

QString TFrmMaterialInfo::QuerySql() const {
    QString where = QStringLiteral(" where ComID=") + QuotedStr(LibComID) + QStringLiteral("  and projid=") + QuotedStr(LibProjID) +
                    QStringLiteral(" and isnull(IsDir,0)=0  ");
    // The directory is matched by prefix: current directory 01 brings rows whose parent is 01 and
    // also those under 0103. An empty code leaves just the wildcard, which matches every parent
    // that is not null.
    if (Controls.checked(QStringLiteral("ChkDir")))
        where += QStringLiteral(" and parentid like ") + QuotedStr(CurrentDirectoryCode() + QLatin1Char('%')) + QLatin1Char(' ');
    where += QStringLiteral(" and TheClass=") + ClassText();
    const QString search = Controls.text(QStringLiteral("EasyID")).trimmed();
    // One search text is tried against pinyin code, number and name. The parentheses keep the "or"
    // parts together; without them a hit on the name alone would let in rows of other libraries
    // and classes.
    if (!search.isEmpty()) {
        const QString p = containsPattern(search);
        where += QStringLiteral(" and  (EasyID like ") + p + QStringLiteral(" or   MaterialID like ") + p +
                 QStringLiteral(" or  sName like ") + p + QLatin1Char(')');
    }
    // The specification is joined with "and", so it narrows the result of the search text further.
    const QString model = Controls.text(QStringLiteral("edt3")).trimmed();
    if (!model.isEmpty()) where += QStringLiteral(" and  TheType like ") + containsPattern(model);
    return QStringLiteral("select * from base008 ") + where;
}

// ================================================================================================
// showing and listing

namespace {
void openSql(framework::AncestorEnvironment& env, ClientDataSet& ds, const QString& sql) { OpenWithProgress(env, ds, sql); }
}  // namespace

void TFrmMaterialInfo::FormShow() {
    TfrmAncestorEX::FormShow();
    const core::TGVar& g = Session();
    // Held until the method returns, by whatever path, so that filling the tree does not set off
    // DirectoryClick and fetch a second list.
    const QScopedValueRollback<bool> loading(Loading, true);
    const QString code = g.TypeCode.trimmed();
    if (!code.isEmpty() && code.toInt() >= 1 && code.toInt() <= 4) TabIndex = code.toInt() - 1;
    Controls.setVisible(QStringLiteral("RadioGroupZC"), materialsTab());
    bool opened = false;
    // A directory list cached in the session wins, even over a tree that is already open. Only
    // with no cache and no open tree is the server asked. With no cache and an open tree, opened
    // stays false and the resource list is left untouched.
    if (!g.MaterialDirData.isEmpty()) {
        MaterialInfoDir.setData(g.MaterialDirData);
        // The rows come from the cache here and not from an open, so the query text has to be set
        // separately.
        MaterialInfoDir.setCommandText(DirectorySql());
        opened = true;
    } else if (!MaterialInfoDir.active()) {
        openSql(Env, MaterialInfoDir, DirectorySql());
        Store().SetMaterialDirData(MaterialInfoDir.data());
        opened = true;
    }
    // After a query by the user the list is kept as it is when the window is shown again;
    // btnQryExClick sets the flag.
    if (opened && !QueryDone) {
        if (!g.MaterialData.isEmpty()) {
            // This path leaves pageSql_ as it was. While that is empty, saveResources has no query
            // to replay and skips its reload.
            MaterialInfo.setData(g.MaterialData);
            RecordTotal = MaterialInfo.recordCount();
            PageOffset = 0;
            positions_.clear();
            int pos = 0;
            for (MaterialInfo.first(); !MaterialInfo.eof(); MaterialInfo.next())
                positions_[MaterialInfo.fieldByName(QStringLiteral("MachID")).asString()] = ++pos;
            // The counting loop ends past the last row, so the cursor is brought back to the
            // first.
            MaterialInfo.first();
            Controls.setCaption(QStringLiteral("lblTotal"),
                                QStringLiteral("已列出%1条;共%2条").arg(MaterialInfo.recordCount()).arg(RecordTotal));
        } else {
            // nothing cached: the first page of the library's resources of the class, so the
            // catalogue (and every pick of resources) opens with rows to choose from
            pageSql_ = FirstPageSql();
            // The fixed first page is requested without reading the page boxes, and the same
            // numbers go to showPage so that a later reload asks for the same page.
            const framework::RecordPage p = Env.recordPage(pageSql_, kFirstPageSize, 1);
            showPage(p.packet, p.total, 1, kFirstPageSize);
        }
    }
    if (FocusControl) FocusControl(QStringLiteral("EasyID"));
}

int TFrmMaterialInfo::PageSize() const {
    // Text that is not a number converts to 0, so an empty box, "abc", "0" and "-5" all give 150.
    const int n = Controls.text(QStringLiteral("EdtPageSize")).trimmed().toInt();
    return n > 0 ? n : 150;
}

// Falls back to page 1 in the same way, which keeps a page below 1 from being requested.
int TFrmMaterialInfo::Page() const {
    const int n = Controls.text(QStringLiteral("EdtPage")).trimmed().toInt();
    return n > 0 ? n : 1;
}

void TFrmMaterialInfo::showPage(const QByteArray& packet, int total, int page, int pageSize) {
    // Page and size are remembered as fetched. saveResources reads them from here, because the
    // boxes may have been changed since without a query.
    page_ = page;
    pageSize_ = pageSize;
    // The number of rows before this page: page 3 with 150 rows gives 300, so its first row is
    // numbered 301.
    PageOffset = (std::max(page, 1) - 1) * pageSize;
    positions_.clear();
    {
        // A scratch dataset walks the packet first, since the calculated RecNo of the visible list
        // reads positions_. The map has to be complete before the packet is loaded below.
        ClientDataSet scan;
        scan.setData(packet);
        int pos = 0;
        for (scan.first(); !scan.eof(); scan.next()) positions_[scan.fieldByName(QStringLiteral("MachID")).asString()] = ++pos;
    }
    MaterialInfo.setData(packet);
    RecordTotal = total;
    // The page becomes the session's cached list, which FormShow can display without asking the
    // server.
    Store().SetMaterialData(MaterialInfo.data());
    Controls.setCaption(QStringLiteral("lblTotal"), QStringLiteral("已列出%1条;共%2条").arg(MaterialInfo.recordCount()).arg(total));
}

QString TFrmMaterialInfo::CurrentDirectoryCode() const { return core::CurrentFieldText(MaterialInfoDir, "MaterialID"); }

void TFrmMaterialInfo::DirectoryClick() {
    // Ignores moves of the tree made by code, which hold Loading, and an empty tree.
    if (Loading || !hasRow(MaterialInfoDir)) return;
    // A newly chosen directory starts on its first page, whatever page the previous list was on.
    Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    pageSql_ = DirectoryListSql(CurrentDirectoryCode().trimmed());
    const framework::RecordPage p = Env.recordPage(pageSql_, PageSize(), 1);
    showPage(p.packet, p.total, 1, PageSize());
}

void TFrmMaterialInfo::btnQryExClick() {
    // Tells FormShow not to replace this result when the window is shown again.
    QueryDone = true;
    // Both boxes are read once, so the page requested and the page remembered by showPage are the
    // same.
    const int page = Page(), size = PageSize();
    pageSql_ = QuerySql();
    const framework::RecordPage p = Env.recordPage(pageSql_, size, page);
    showPage(p.packet, p.total, page, size);
    if (!MaterialInfo.isEmpty()) {
        MaterialInfo.first();
        // The tree follows the first row found. locateDirectory holds Loading meanwhile; otherwise
        // the move could count as a click and replace the query's result.
        locateDirectory(MaterialInfo.fieldByName(QStringLiteral("ParentID")).asString());
    }
}

void TFrmMaterialInfo::BtnNextPageClick() {
    // The page box is the only carrier of the new page number. The query then reads it back
    // together with the conditions now in the query bar, so paging rebuilds pageSql_ and does not
    // reuse it.
    Controls.setText(QStringLiteral("EdtPage"), QString::number(Page() + 1));
    btnQryExClick();
}

void TFrmMaterialInfo::BtnPirPageClick() {
    // Reads the box directly because Page() would turn bad text into 1. From "3" it goes to 2 and
    // queries; from "1" or an empty box the result is below 1, so the box is set to 1 and no query
    // runs.
    const int page = Controls.text(QStringLiteral("EdtPage")).trimmed().toInt() - 1;
    if (page < 1) {
        Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
        return;
    }
    Controls.setText(QStringLiteral("EdtPage"), QString::number(page));
    btnQryExClick();
}

void TFrmMaterialInfo::BtnClearQryInfoClick() {
    // Empties the search combos only. The library combo sits on the same panel but is left out by
    // name, since clearing it would leave LibComID and LibProjID in force with no caption to show
    // for it.
    for (ControlState& c : Controls.all())
        if (c.kind == ControlKind::Combo && c.parent == QLatin1String("pnlQuery") && c.tag < 1 && c.name != QLatin1String("RGClk"))
            c.text.clear();
}

void TFrmMaterialInfo::RefreshDirectories() {
    openSql(Env, MaterialInfoDir, QStringLiteral("select * from base008") + DirectoryWhere());
    // The cache is renewed along with the tree, otherwise the next FormShow would bring the old
    // directories back.
    Store().SetMaterialDirData(MaterialInfoDir.data());
}

void TFrmMaterialInfo::TabChange(int index) {
    if (index == TabIndex) return;
    // Checked before TabIndex changes, so a refusal leaves the window on its old tab with the
    // unsaved rows still there.
    if (core::DataSetHasChanges(&MaterialInfo)) {
        WarnMessageBox(QStringLiteral("请先保存数据!"));
        Abort();
    }
    // Kept within 0 to 3, the range of the four tab captions: 7 becomes 3 and -1 becomes 0.
    TabIndex = std::clamp(index, 0, 3);
    Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    const QScopedValueRollback<bool> loading(Loading, true);
    openSql(Env, MaterialInfoDir, QStringLiteral("select * from base008") + DirectoryWhere());
    Controls.setVisible(QStringLiteral("RadioGroupZC"), materialsTab());
}

// Sets the two codes that go into every list query and onto each posted row, then reloads the tree
// for them. Unlike FormCreate, it does not write the choice to the session.
void TFrmMaterialInfo::ChooseLibraryClick(int index) {
    if (index == 0) {
        LibComID = GetComID();
        LibProjID = GetProjID();
    } else if (index == 1) {
        LibComID = LibProjID = GetComID();
    } else {
        LibComID = LibProjID = kSystem;
    }
    Controls.setText(QStringLiteral("RGClk"), Controls[QStringLiteral("RGClk")].items.value(index));
    RefreshDirectories();
}

void TFrmMaterialInfo::locateDirectory(const QString& code) {
    if (!MaterialInfoDir.active() || code.isEmpty()) return;
    // Marks the move as the program's own, so that it does not trigger DirectoryClick and a new
    // fetch.
    const QScopedValueRollback<bool> loading(Loading, true);
    MaterialInfoDir.locate(QStringLiteral("MaterialID"), code);
}

void TFrmMaterialInfo::MaterialAfterScroll() {
    const bool dir = hasRow(MaterialInfo) && MaterialInfo.fieldByName(QStringLiteral("IsDir")).asBoolean();
    // A directory is no valid choice of resource, so closing is barred while the cursor stands on
    // one. BtnExitClick lifts the bar for a user who just wants to leave.
    CloseAllowed = !dir;
    Controls.setVisible(QStringLiteral("RadioGroupZC"), materialsTab());
    // The tree follows the list, except during an edit. MaterialBeforePost reads the tree's
    // current directory for the default parent and for its checks, so it must not move under an
    // unfinished row.
    if (hasRow(MaterialInfo) && !editing(MaterialInfo)) locateDirectory(core::CurrentFieldText(MaterialInfo, "ParentID"));
}

void TFrmMaterialInfo::DataSetAfterOpen(ClientDataSet& ds) {
    // The keys are lower case because field names are lowered before the lookup. A field without
    // an entry is hidden, so a column that is to appear in the grid needs a caption here.
    static const std::map<QString, QString> captions = {
        {QStringLiteral("recno"), QStringLiteral("序号")},         {QStringLiteral("isaudi"), QStringLiteral("审核")},
        {QStringLiteral("materialid"), QStringLiteral("编号")},    {QStringLiteral("sname"), QStringLiteral("名称")},
        {QStringLiteral("thetype"), QStringLiteral("规格型号")},   {QStringLiteral("theunit"), QStringLiteral("单位")},
        {QStringLiteral("price"), QStringLiteral("参考价")},       {QStringLiteral("resid"), QStringLiteral("定额编号")},
        {QStringLiteral("easyid"), QStringLiteral("拼音码")},      {QStringLiteral("parentid"), QStringLiteral("所属目录")},
        {QStringLiteral("dirname"), QStringLiteral("目录名称")},   {QStringLiteral("operaterid"), QStringLiteral("操作员")},
        {QStringLiteral("updatetime"), QStringLiteral("修改时间")}};
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field& f = ds.field(i);
        auto it = captions.find(f.fieldName().toLower());
        f.setVisible(it != captions.end());
        if (it != captions.end()) f.setDisplayLabel(it->second);
    }
}

void TFrmMaterialInfo::tmrQryTimer() {
    // The count goes up before the test, so the first tick paints the button red, the second
    // green, and so on in turn.
    ++BlinkCount;
    Controls[QStringLiteral("btnQryEx")].fontColor = BlinkCount % 2 ? QColor(255, 0, 0) : QColor(0, 128, 0);
}

bool TFrmMaterialInfo::DirectoryHasChildren(const QString& code) const { return HasChildRow(MaterialInfoDir, code); }

// ================================================================================================
// editing

void TFrmMaterialInfo::showInputPanel(bool on) {
    Controls.setVisible(QStringLiteral("PnlAdd"), on);
    // The grid takes typing only while the input panel is open and the user may edit; opening the
    // panel gives no right by itself.
    Controls[QStringLiteral("DBGEHMaster")].readOnly = !on || !CanEdit;
}

// With this check on, MaterialBeforePost takes the parent from the tree, skips the duplicate
// searches and asks no questions. The import switches it on for its own run.
bool TFrmMaterialInfo::sameDirectory() const { return Controls.checked(QStringLiteral("chkDRBZ")); }

// The directory is written through the resource dataset, saved, and only then read into the tree,
// which gets its rows from the server. On the second tab it is named "材料目录".
void TFrmMaterialInfo::createFirstDirectory() {
    MaterialInfo.append();
    // Has to be set before the post: the row has no parent yet, and MaterialBeforePost demands one
    // from any row that is not a directory.
    MaterialInfo.fieldByName(QStringLiteral("IsDir")).setAsBoolean(true);
    MaterialInfo.fieldByName(QStringLiteral("SName")).setAsString(TabCaption() + QStringLiteral("目录"));
    // Filled in advance so that MaterialBeforePost does not have to ask about main or auxiliary
    // material on the materials tab.
    MaterialInfo.fieldByName(QStringLiteral("IsMajor")).setAsInteger(1);
    MaterialInfo.fieldByName(QStringLiteral("Total")).setAsInteger(1);
    MaterialInfo.post();
    saveResources();
    RefreshDirectories();
}

void TFrmMaterialInfo::BtnInsertClick() {
    showInputPanel(true);
    if (FocusControl) FocusControl(QStringLiteral("DBEdtSName"));
    // A resource needs a directory to lie in. With none present this click makes the first
    // directory, and a second click is needed to add a resource.
    if (!MaterialInfoDir.active() || MaterialInfoDir.isEmpty()) {
        createFirstDirectory();
        return;
    }
    // The condition is never true, so this brings the columns without any rows, which is enough to
    // append to.
    if (!MaterialInfo.active()) openSql(Env, MaterialInfo, QStringLiteral("select * from base008 where 1=0"));
    MaterialInfo.checkBrowseMode();
    // With no row to copy from, the question about copying is left out.
    if (MaterialInfo.isEmpty()) {
        MaterialInfo.append();
        return;
    }
    if (Ask(QStringLiteral("是否复制当前记录？"), core::BoxButtons::YesNo, core::BoxIcon::Question) == core::IDYES) CopyCurrent();
    else MaterialInfo.append();
}

void TFrmMaterialInfo::AddChildClick() {
    // The code is taken from the tree and put on the new row directly, so MaterialBeforePost finds
    // the parent filled and does not depend on the "same directory" check.
    ParentDirID = CurrentDirectoryCode().trimmed();
    showInputPanel(true);
    if (!MaterialInfo.active()) openSql(Env, MaterialInfo, QStringLiteral("select * from base008 where 1=0"));
    MaterialInfo.append();
    MaterialInfo.fieldByName(QStringLiteral("ParentID")).setAsString(ParentDirID);
}

void TFrmMaterialInfo::CopyCurrent() {
    if (!CanAdd) return;
    MaterialInfo.checkBrowseMode();
    if (core::CurrentFieldText(MaterialInfo, "SName").trimmed().isEmpty()) {
        WarnMessageBox(QStringLiteral("不能复制数据!"));
        Abort();
    }
    // The values are collected before insert(), because from then on the field reads return the
    // new blank row. The directory code below is read early for the same reason.
    std::vector<std::pair<QString, QVariant>> values;
    for (int i = 0; i < MaterialInfo.fieldCount(); ++i) {
        Field& f = MaterialInfo.field(i);
        // Calculated and lookup fields hold nothing of their own to copy. AID is left out so that
        // the copy does not carry the number of its source.
        if (f.role() != dataset::FieldRole::Data || f.fieldName().compare(QStringLiteral("AID"), Qt::CaseInsensitive) == 0) continue;
        values.emplace_back(f.fieldName(), f.value());
    }
    const QString dir = core::CurrentFieldText(MaterialInfo, "ParentID").trimmed();
    MaterialInfo.insert();
    for (const auto& [name, v] : values) MaterialInfo.fieldByName(name).setValue(v);
    // The copy has not been checked by anyone, so it starts unaudited even when its source was
    // audited.
    MaterialInfo.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(false);
    // The number series is kept per directory, and apart for the system library. For directory
    // 0103 the series is "材料名称0103"; if the server hands out 007, the new code is 0103007.
    const QString type = (LibComID == kSystem ? QStringLiteral("N材料名称") : QStringLiteral("材料名称")) + dir;
    const QString code = dir + Ctx().Server().nextNumber(type, 3);
    MaterialInfo.fieldByName(QStringLiteral("MaterialID")).setAsString(code);
    MaterialInfo.fieldByName(QStringLiteral("sNO")).setAsString(code);
    // MachID identifies the row in positions_, in the reload after saving and in the duplicate
    // searches, so the copy must not share its source's. The row is then left in insert state for
    // the user to finish.
    MaterialInfo.fieldByName(QStringLiteral("MachID")).setAsString(Env.newGuid());
    MaterialInfo.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
}

void TFrmMaterialInfo::BtnEditClick() {
    showInputPanel(true);
    if (FocusControl) FocusControl(QStringLiteral("DBEdtSName"));
    TfrmAncestorEX::BtnEditClick();
}

void TFrmMaterialInfo::BtnRollClick() {
    // The ancestor's rollback comes first, so the input panel is closed on a row that is no longer
    // being edited.
    TfrmAncestorEX::BtnRollClick();
    showInputPanel(false);
}

void TFrmMaterialInfo::BtnApplyClick() {
    saveResources();
    enable(QStringLiteral("BtnApply"), true);
    showInputPanel(false);
    // Caches the lists even when saveResources did not reload them, as when no query text is kept.
    cacheLists();
}

bool TFrmMaterialInfo::saveResources() {
    // Read before saving, since a successful save leaves no changes behind to tell whether there
    // was anything to send.
    const bool pendingBefore = core::DataSetHasChanges(&MaterialInfo);
    const bool saved = ApplyMasterUpdates();
    // The list is fetched again only after real changes were saved and when a query is known to
    // fetch with; the caller gets the result of the save in either case.
    if (!saved || !pendingBefore || pageSql_.isEmpty()) return saved;
    // showPage replaces all rows and the cursor with them, so the row is remembered by its MachID
    // and sought again afterwards.
    const QString key = core::CurrentFieldText(MaterialInfo, "MachID");
    const framework::RecordPage p = Env.recordPage(pageSql_, pageSize_, page_);
    showPage(p.packet, p.total, page_, pageSize_);
    if (!key.isEmpty()) MaterialInfo.locate(QStringLiteral("MachID"), key);
    return saved;
}

void TFrmMaterialInfo::cacheLists() {
    const core::TGVar& g = Session();
    if (MaterialInfo.active()) Store().SetMaterialData(MaterialInfo.data());
    if (MaterialInfoDir.active()) Store().SetMaterialDirData(MaterialInfoDir.data());
}

void TFrmMaterialInfo::DataSetBeforeEdit(ClientDataSet& ds) {
    if (!CanEdit) {
        WarnMessageBox(QStringLiteral("警告：您没有编辑数据的权限！"));
        Abort();
    }
    // Below data level 10, and with the re-audit right, an audited resource stays editable.
    if (!hasRow(ds) || !ds.fieldByName(QStringLiteral("IsAudi")).asBoolean()) return;
    // Both conditions must hold for a refusal. Level 12 without the re-audit right is stopped,
    // while level 12 with it and level 5 without it may edit.
    if (Session().UserDataLevel >= 10 && !CanReAudit) {
        WarnMessageBox(QStringLiteral("错误：数据已经审核,不允许修改!"));
        Abort();
    }
}

void TFrmMaterialInfo::DataSetBeforeDelete(ClientDataSet& ds) {
    if (!CanDel) {
        WarnMessageBox(QStringLiteral("警告：您没有删除数据的权限！"));
        Abort();
    }
    // Stricter than editing: an audited row is refused here whatever the user's data level or
    // re-audit right.
    if (hasRow(ds) && ds.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
        WarnMessageBox(QStringLiteral("系统提示：该材料已审核，不允许删除！"));
        Abort();
    }
    // Asked on the server because stock movements are not held in this window. A single movement
    // with this code is enough to refuse.
    const QVariant used = Ctx().Server().lookup(QStringLiteral("select count(*) from oper0021 where materialID=") +
                                                QuotedStr(core::CurrentFieldText(ds, "MaterialID")));
    if (used.toInt() > 0) {
        core::ShowBox(Owner, QStringLiteral("警告"),
                      QStringLiteral("系统提示：该材料在出入库中已经有使用数据，删除将影响统计，不允许删除！"), core::BoxIcon::Warning,
                      core::BoxButtons::Ok);
        Abort();
    }
}

// Fills and checks a row in numbered steps before it is posted; an Abort in any step leaves it
// unposted. The order carries weight: MachID must exist before the duplicate searches use it to
// leave the row itself out, and the number must be settled before it is copied to sNO and ResID.
void TFrmMaterialInfo::MaterialBeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    const bool same = sameDirectory();
    // 1
    showInputPanel(true);
    Field& mach = ds.fieldByName(QStringLiteral("MachID"));
    if (mach.asString().trimmed().isEmpty()) mach.setAsString(Env.newGuid());
    // 2
    Field& parent = ds.fieldByName(QStringLiteral("ParentID"));
    // The tree's directory is filled in only with "same directory" on. Otherwise a missing parent
    // is left empty, so that the check in step 4 reports it.
    if (parent.asString().trimmed().isEmpty() && MaterialInfoDir.active() && !MaterialInfoDir.isEmpty() && same)
        parent.setAsString(CurrentDirectoryCode());
    // 3
    ds.fieldByName(QStringLiteral("ComID")).setAsString(LibComID);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(LibProjID);
    // 4
    const bool isDir = ds.fieldByName(QStringLiteral("IsDir")).asBoolean();
    // Directories skip both rules, the required parent and the lowest-level directory; otherwise
    // the first directory could not be made.
    if (!isDir) {
        RequireFieldAs(parent, QStringLiteral("材料所属目录"), QStringLiteral("DBEdtParentID"));
        if (DirectoryHasChildren(CurrentDirectoryCode())) {
            WarnMessageBox(QStringLiteral("系统提示： 只能在最末级目录增加材料！"));
            Abort();
        }
    }
    // 5
    Field& code = ds.fieldByName(QStringLiteral("MaterialID"));
    // A number that is empty or "0" is replaced by 10000 plus the highest aid: with 2345 it
    // becomes 12345. An empty table gives no maximum, which counts as 0, so the number is 10000.
    const QString c = code.asString().trimmed();
    if (c.isEmpty() || c == QLatin1String("0"))
        code.setAsString(QString::number(10000 + Ctx().Server().lookup(QStringLiteral("select max(aid) from base008")).toLongLong()));
    // 6
    if (!same) {
        // Excludes the row itself, without which saving an existing resource again would find its
        // own stored record and be refused.
        const QString mine = QStringLiteral(" and MachID<>") + QuotedStr(mach.asString());
        // The number is searched for in the whole table, across libraries and classes, while the
        // search for the same name, specification and unit below stays within the current library.
        const QString taken = QStringLiteral("select count(*) from base008 where   materialID=") + QuotedStr(code.asString()) + mine;
        if (Ctx().Server().lookup(taken).toInt() > 0) {
            WarnMessageBox(QStringLiteral("系统提示： 资源编号重复！请检查修改编号！"));
            if (FocusControl) FocusControl(QStringLiteral("DBEdtMaterialID"));
            Abort();
        }
        // Null and empty specification or unit are treated alike, so a resource stored with a null
        // unit still collides with a new one whose unit is blank.
        const QString sql = QStringLiteral("select count(*) from base008 where comid=") + QuotedStr(LibComID) +
                            QStringLiteral(" and ProjID=") + QuotedStr(LibProjID) + QStringLiteral(" and  sName=") +
                            QuotedStr(core::CurrentFieldText(ds, "SName")) +
                            QStringLiteral(" and isnull(isdir,0)<>1 and isnull(thetype,'')=") +
                            QuotedStr(core::CurrentFieldText(ds, "TheType")) + QStringLiteral(" and isnull(theunit,'')=") +
                            QuotedStr(core::CurrentFieldText(ds, "TheUnit")) + mine;
        if (Ctx().Server().lookup(sql).toInt() > 0) {
            WarnMessageBox(QStringLiteral("系统提示： 系统中已经有相同名称规格单位的资源！请检查修改！"));
            if (FocusControl) FocusControl(QStringLiteral("DBEdtSName"));
            Abort();
        }
    }
    // 7
    for (const char* name : {"sNO", "ResID"}) {
        // Only blanks are filled, so numbers typed by the user or copied from the source stay.
        Field& f = ds.fieldByName(QString::fromLatin1(name));
        if (f.asString().trimmed().isEmpty()) f.setAsString(code.asString());
    }
    // Tests for null and not for false, so a resource deliberately marked as not in use keeps that
    // mark.
    if (ds.fieldByName(QStringLiteral("IsUse")).isNull()) ds.fieldByName(QStringLiteral("IsUse")).setAsBoolean(true);
    if (ds.fieldByName(QStringLiteral("TheClass")).isNull()) ds.fieldByName(QStringLiteral("TheClass")).setAsInteger(ClassCode());
    // 8
    RequireFieldAs(code, QStringLiteral("资源编号"), QStringLiteral("DBEdtMaterialID"));
    // 9
    if (materialsTab()) {
        Field& major = ds.fieldByName(QStringLiteral("IsMajor"));
        // With "same directory" on, the value becomes 2 without a question, also over an earlier
        // value. Otherwise the user is asked only when it is blank: yes stores 1 for main
        // material, no stores 2.
        if (same) major.setAsInteger(2);
        else if (major.isNull() || major.asString().trimmed().isEmpty())
            major.setAsInteger(Ask(QStringLiteral("该材料是否主材?"), core::BoxButtons::YesNo, core::BoxIcon::Question) == core::IDYES ? 1
                                                                                                                                       : 2);
        RequireFieldAs(major, QStringLiteral("主材辅材必选项"), QStringLiteral("RadioGroupZC"));
        // A directory with a PHBH value takes main material only, so a row with 2 is refused there
        // after a notice.
        if (major.asInteger() != 1 && !core::CurrentFieldText(MaterialInfoDir, "PHBH").trimmed().isEmpty()) {
            core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("该目录为主材数据目录，不允许加入辅材!"), core::BoxIcon::Warning,
                          core::BoxButtons::Ok);
            Abort();
        }
    }
    // 10
    RequireField(ds.fieldByName(QStringLiteral("SName")), QStringLiteral("DBEdtSName"));
    ds.fieldByName(QStringLiteral("EasyID"))
        .setAsString(core::SetPinyinField(core::CurrentFieldText(ds, "SName"), core::CurrentFieldText(ds, "EasyID")));
    StampRecord(ds);
    // 11: a new resource is confirmed by the user (administrators are not asked); a summing
    // directory keeps one unit for all its resources.
    if (ds.state() == DataSetState::Insert && !same) {
        if (!g.IsAdmin()) {
            // The looked-up name can be empty, as when no directory matches the row's parent; the
            // question then names the tree's current directory.
            QString dirName = core::CurrentFieldText(ds, "DirName");
            if (dirName.isEmpty()) dirName = core::CurrentFieldText(MaterialInfoDir, "SName");
            const QString question = QStringLiteral("在目录 【") + dirName + QStringLiteral("】下添加材料 ") +
                                     core::CurrentFieldText(ds, "SName") + core::CurrentFieldText(ds, "TheType") +
                                     core::CurrentFieldText(ds, "TheUnit") + QStringLiteral("；如果核定无误，请点确定！");
            if (Ask(question, core::BoxButtons::OkCancel, core::BoxIcon::Question) != core::IDOK) Abort();
        }
        // With directory unit "t" and a new resource in "kg", the user gets a notice, the unit is
        // changed to "t" and the post goes on. A directory that has no unit or is not marked in
        // use leaves the row's unit alone.
        const QString unit = core::CurrentFieldText(MaterialInfoDir, "TheUnit").trimmed();
        if (!isDir && hasRow(MaterialInfoDir) && MaterialInfoDir.fieldByName(QStringLiteral("IsUse")).asBoolean() && !unit.isEmpty() &&
            unit != core::CurrentFieldText(ds, "TheUnit").trimmed()) {
            core::ShowBox(Owner, QStringLiteral("提示"),
                          QStringLiteral("该材料目录为汇总材料目录，当前材料单位不统一，强行统一为[") + unit + QStringLiteral("]！"),
                          core::BoxIcon::Warning, core::BoxButtons::Ok);
            ds.fieldByName(QStringLiteral("TheUnit")).setAsString(unit);
        }
    }
}

void TFrmMaterialInfo::btnAudiClick() {
    TfrmAncestorEX::btnAudiClick();
    // An open edit is posted first, so both branches below start from a row at rest.
    if (editing(MaterialInfo)) MaterialInfo.post();
    if (!MaterialInfo.active() || MaterialInfo.isEmpty()) return;
    // "No" does not cancel: it audits the current row alone, while "Yes" audits the rows now
    // loaded in the list.
    if (Ask(QStringLiteral("是否需要审核当前显示的全部数据？"), core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES) {
        MaterialInfo.edit();
        MaterialInfo.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
        MaterialInfo.post();
        return;
    }
    MaterialInfo.disableControls();
    // Turns the controls on again even when a post in the loop is aborted; otherwise the list
    // would stay frozen.
    struct Enable {
        ClientDataSet& ds;
        ~Enable() { ds.enableControls(); }
    } enable{MaterialInfo};
    for (MaterialInfo.first(); !MaterialInfo.eof(); MaterialInfo.next()) {
        // Audited rows are passed over, so they do not run into the edit check or become changes
        // to save.
        if (MaterialInfo.fieldByName(QStringLiteral("IsAudi")).asBoolean()) continue;
        MaterialInfo.edit();
        MaterialInfo.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
        MaterialInfo.post();
    }
}

void TFrmMaterialInfo::btnOKClick() {
    // Choosing a resource audits it as well. The post goes through MaterialBeforePost, so a row
    // that breaks a rule cannot be chosen.
    if (hasRow(MaterialInfo) && !MaterialInfo.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
        if (!editing(MaterialInfo)) MaterialInfo.edit();
        MaterialInfo.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
        MaterialInfo.post();
    }
    if (core::DataSetHasChanges(&MaterialInfo)) {
        saveResources();
        // The save has just cached its page again. The cache is emptied so that the next window to
        // open fetches a fresh list from the server.
        Store().SetMaterialData(QByteArray());
    }
    // Changes still pending here mean the save did not go through, and a resource the server does
    // not have must not be handed to the caller.
    CloseAllowed = !core::DataSetHasChanges(&MaterialInfo);
    if (!CloseAllowed) {
        WarnMessageBox(QStringLiteral("系统提示：未保存或未审核，不能选用！"));
        Abort();
    }
    // Set before closing, because the result is what tells the caller that a row was chosen.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TFrmMaterialInfo::BtnExitClick() {
    // Lifts the bar that MaterialAfterScroll puts up on a directory row, so leaving without a
    // choice stays possible.
    CloseAllowed = true;
    TfrmAncestorEX::BtnExitClick();
}

// ================================================================================================
// server operations and the directory editor

void TFrmMaterialInfo::MergeMaterialsClick() {
    // Irreversible and over all data: only for users who may edit the catalogue.
    if (!CanEdit) {
        WarnMessageBox(QStringLiteral("警告：您没有编辑数据的权限！"));
        Abort();
    }
    if (!hasRow(MaterialInfo)) return;
    if (core::ShowBox(Owner, QStringLiteral("警告"), QStringLiteral("系统提示：该操作不可逆转，影响所有数据，确定要这样操作吗？"),
                      core::BoxIcon::Warning, core::BoxButtons::YesNo) != core::IDYES)
        return;
    // This second question only sets the reach of the merge, 1 for everything and 0 otherwise.
    // "No" does not stop it; the warning before is the last point to turn back.
    const int scope = Ask(QStringLiteral("是否全项目全部材料操作？"), core::BoxButtons::YesNo, core::BoxIcon::Question) == core::IDYES ? 1
                                                                                                                                       : 0;
    // The procedure takes its arguments by position, so their order must stay as it is. The texts
    // go through QuotedStr, which keeps a quote inside a name from ending the literal.
    const QString sql = QStringLiteral("Exec UpdateHBCL ") + QuotedStr(core::CurrentFieldText(MaterialInfo, "ComID")) + QLatin1Char(',') +
                        QuotedStr(core::CurrentFieldText(MaterialInfo, "ProjID")) + QLatin1Char(',') +
                        QuotedStr(core::CurrentFieldText(MaterialInfo, "MaterialID")) + QLatin1Char(',') +
                        QuotedStr(core::CurrentFieldText(MaterialInfo, "SName")) + QLatin1Char(',') +
                        QuotedStr(core::CurrentFieldText(MaterialInfo, "TheType")) + QLatin1Char(',') +
                        QuotedStr(core::CurrentFieldText(MaterialInfo, "TheUnit")) + QLatin1Char(',') + QString::number(scope);
    Env.execSql(sql);
}

void TFrmMaterialInfo::ExtractMaterialsClick() {
    if (!hasRow(MaterialInfoDir)) return;
    Env.execSql(QStringLiteral("exec ReMakeCLB ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
                QuotedStr(CurrentDirectoryCode()) + QStringLiteral(",0"));
    WarnMsgTo(QStringLiteral("提取完成！"));
    // The extraction happens on the server, so the directory is listed again to show the new rows.
    DirectoryClick();
}

void TFrmMaterialInfo::EditDirectoriesClick() {
    // Drops the parent remembered by an earlier "增下级", so it does not carry over into this visit
    // to the editor.
    ParentDirID.clear();
    if (Env.pick) Env.pick(QStringLiteral("TFrmResInput"), {QStringLiteral("MaterialID")});
}

void TFrmMaterialInfo::PickRowDirectory() {
    if (!Env.pick) return;
    const std::optional<QStringList> code = Env.pick(QStringLiteral("TFrmResInput"), {QStringLiteral("MaterialID")});
    // A cancelled pick, an empty one or a closed list leaves the row as it was, without opening an
    // edit.
    if (!code || code->isEmpty() || !MaterialInfo.active()) return;
    if (!editing(MaterialInfo)) MaterialInfo.edit();
    MaterialInfo.fieldByName(QStringLiteral("ParentID")).setAsString(code->first());
}

void TFrmMaterialInfo::ImportSpreadsheetClick() {
    // Imported rows take their parent from the tree, so there has to be a directory before the
    // first one is posted.
    if (!MaterialInfoDir.active() || MaterialInfoDir.isEmpty()) createFirstDirectory();
    // A set ImportWizard takes the place of the built-in dialog; either way the rows arrive as a
    // packet, and an empty one ends the import.
    const std::optional<QByteArray> packet = ImportWizard ? ImportWizard() : RunResourceImportWizard(Ctx());
    if (!packet || packet->isEmpty()) return;
    ClientDataSet rows;
    rows.setData(*packet);
    if (rows.isEmpty()) return;
    if (Ask(QStringLiteral("确定开始导入数据?"), core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES) return;
    if (!MaterialInfo.active()) openSql(Env, MaterialInfo, QStringLiteral("select * from base008 where 1=0"));
    if (Env.beginProgress) Env.beginProgress();
    // Lets the rows post unattended: MaterialBeforePost then uses the tree's directory and leaves
    // out the duplicate searches and the questions.
    Controls.setChecked(QStringLiteral("chkDRBZ"), true);
    // Undoes the progress display, the check and the frozen controls on every way out, also when a
    // post is aborted in mid-import. If the check stayed on, rows typed later would skip the
    // duplicate searches as well.
    struct Done {
        TFrmMaterialInfo& w;
        ~Done() {
            if (w.Env.endProgress) w.Env.endProgress();
            w.Controls.setChecked(QStringLiteral("chkDRBZ"), false);
            w.MaterialInfo.enableControls();
            if (w.MaterialInfo.active()) w.MaterialInfo.first();
        }
    } done{*this};
    MaterialInfo.disableControls();
    // A column missing from the spreadsheet reads as empty text, so the loop needs no separate
    // test for it.
    auto cell = [&rows](const char* name) {
        Field* f = rows.findField(QString::fromLatin1(name));
        return f ? f->asString().trimmed() : QString();
    };
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString name = cell("ResName");
        if (name.isEmpty()) continue;
        const QString type = cell("ResType"), unit = cell("ResUnit");
        bool found = false;
        // Looks for the same specification, name and unit among the rows loaded in the list,
        // including those this import has already added. A line that occurs twice in the
        // spreadsheet therefore updates its first copy and adds no second row.
        for (MaterialInfo.first(); !MaterialInfo.eof(); MaterialInfo.next())
            if (core::CurrentFieldText(MaterialInfo, "TheType").trimmed() == type &&
                core::CurrentFieldText(MaterialInfo, "SName").trimmed() == name &&
                core::CurrentFieldText(MaterialInfo, "TheUnit").trimmed() == unit) {
                found = true;
                break;
            }
        if (found) MaterialInfo.edit();
        else MaterialInfo.append();
        MaterialInfo.fieldByName(QStringLiteral("MaterialID")).setAsString(cell("ResID"));
        MaterialInfo.fieldByName(QStringLiteral("sNO")).setAsString(cell("ResID"));
        MaterialInfo.fieldByName(QStringLiteral("TheType")).setAsString(type);
        MaterialInfo.fieldByName(QStringLiteral("SName")).setAsString(name);
        MaterialInfo.fieldByName(QStringLiteral("TheUnit")).setAsString(unit);
        // An empty cell leaves the stored price alone when an existing row is updated. Text that
        // is not a number converts to 0.
        if (!cell("ResPrice").isEmpty()) MaterialInfo.fieldByName(QStringLiteral("Price")).setAsFloat(cell("ResPrice").toDouble());
        if (!cell("ResTotal").isEmpty()) MaterialInfo.fieldByName(QStringLiteral("Total")).setAsFloat(cell("ResTotal").toDouble());
        // Posts into the dataset only. Nothing in this loop sends the rows to the server; that
        // happens with the next save.
        MaterialInfo.post();
    }
}

void TFrmMaterialInfo::DirectoryBeforePost(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("EasyID"))
        .setAsString(core::SetPinyinField(core::CurrentFieldText(ds, "SName"), core::CurrentFieldText(ds, "EasyID")));
    // With the directory editor open, the library codes are set first and the row is then handed
    // over, so the editor's own checks already see the right library. Without it, the pinyin code
    // and the library codes are all that is filled in.
    if (TFrmResInput* editor = TFrmResInput::Current()) {
        ds.fieldByName(QStringLiteral("ComID")).setAsString(LibComID);
        ds.fieldByName(QStringLiteral("ProjID")).setAsString(LibProjID);
        editor->DirectoryBeforePost(ds, true);
        return;
    }
    ds.fieldByName(QStringLiteral("ComID")).setAsString(LibComID);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(LibProjID);
}

}  // namespace veltrane::materials
