// The navigation window: its pages, pictures, timers and buttons.
#include "veltrane/core/mainwindow/navrun.h"

#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/family.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltrane::core {

// ---- pages as data ----

QStringList NavPageNames() {
    // The position is the page number. NavPageTitles, the page field of each control and the nine
    // pages made by the constructor all follow this order, so a new page needs a place in each.
    return {QStringLiteral("beg"), QStringLiteral("ctl"), QStringLiteral("xc"), QStringLiteral("sc"), QStringLiteral("zj"),
            QStringLiteral("fx"),  QStringLiteral("sys"), QStringLiteral("cz"), QStringLiteral("ht")};
}

QStringList NavPageTitles() {
    // Same order as the names. buildPage also compares a group's heading with the title here and
    // leaves the heading out when they are equal.
    return {QStringLiteral("工程信息"), QStringLiteral("成本预算"), QStringLiteral("现场施工"),
            QStringLiteral("生产管理"), QStringLiteral("资金费用"), QStringLiteral("成本分析"),
            QStringLiteral("系统管理"), QStringLiteral("产值"),     QStringLiteral("合同管理")};
}

namespace {

// The last argument means an action name or a menu path depending on the target. For ProjectSelect
// and ChangeQuantity it is dropped, which is why those calls pass an empty string.
NavControl pic(int page, const char* name, const char* caption, NavTarget target, const char* what) {
    NavControl c;
    c.page = page;
    c.picture = true;
    c.name = QString::fromLatin1(name);
    c.caption = QString::fromUtf8(caption);
    c.target = target;
    if (target == NavTarget::Action) c.action = QString::fromLatin1(what);
    if (target == NavTarget::Menu) c.menuPath = QString::fromUtf8(what);
    return c;
}

// Same data as a picture, but buildPage makes a text link of it in the row at the foot of the
// page.
NavControl lbl(int page, const char* name, const char* caption, NavTarget target, const char* what) {
    NavControl c = pic(page, name, caption, target, what);
    c.picture = false;
    return c;
}

// The order of the entries is the order on the page. Pictures of one menu path must stand next to
// each other, because buildPage starts a new group whenever the path changes.
std::vector<NavControl> buildControls() {
    using T = NavTarget;
    std::vector<NavControl> v;
    // 0: project basics
    v.push_back(pic(0, "imgB", "建设项目", T::Action, "actProjUnitInfo"));
    // Opens the project window directly instead of going through RunAction, so no check of the
    // action's enabled flag comes first.
    v.push_back(pic(0, "imgC", "项目信息", T::ProjectSelect, ""));
    v.push_back(pic(0, "imgA", "组织机构", T::Action, "DM.actComInfo"));
    v.push_back(pic(0, "imgZbys", "中标预算清单", T::Action, "Actdrhyqdjj"));
    v.push_back(pic(0, "imgTsys", "图算预算清单", T::Action, "Actdrhyts"));
    v.push_back(pic(0, "imgSgfa", "施工方案", T::Action, "actSGZZFA"));
    v.push_back(lbl(0, "lblCGCom", "往来单位信息", T::Action, "ACreateFormCGComName"));
    v.push_back(lbl(0, "lblGroup", "项目班组信息", T::Action, "ACreateFormProjGroupID"));
    v.push_back(lbl(0, "lblMaterial", "人材机资源信息", T::Action, "actMaterialInfo"));
    v.push_back(lbl(0, "lblClerk", "项目人员信息", T::Action, "ACreateFormfrmComClerkInfo"));
    // 1: cost budget and variations
    const char* targets[] = {"人工费指标", "材料费指标", "机械费指标", "分包费指标", "辅材费指标",
                             "周转材指标", "措施费指标", "间接费指标", "其它直接费", "财务费指标"};
    int i = 0;
    for (const char* t : targets) {
        // Gives imgCtl1 to imgCtl10. The name also decides which picture file in the pic directory
        // belongs to the tile.
        const std::string name = "imgCtl" + std::to_string(++i);
        // The caption does double duty: it is the text on the tile and the key that
        // clickChildrenWithCaption compares with the menu entries under this path. A text changed
        // here alone would no longer click anything.
        v.push_back(pic(1, name.c_str(), t, T::Menu, "成本预算/成本控制分表"));
    }
    v.push_back(pic(1, "imgCtlEx", "二次预算清单", T::Action, "ActDRQYDE"));
    v.push_back(lbl(1, "lblBgList", "变更单据列表", T::Action, "actBGDList"));
    v.push_back(lbl(1, "lblBgAdd", "增加变更项", T::Action, "ActiBGQZQY"));
    v.push_back(lbl(1, "lblBgCl", "材料变更", T::Action, "ActBGCL"));
    v.push_back(lbl(1, "lblBgQt", "其他变更", T::Action, "actZBBG_QT"));
    // Which action this runs is decided at the click, in activate, as it depends on the
    // installation mode.
    v.push_back(lbl(1, "lblBgGcl", "变更工程量", T::ChangeQuantity, ""));
    // This link and the next share a path; only the caption tells which entry of the submenu gets
    // clicked.
    v.push_back(lbl(1, "lblZbys", "中标预算收入", T::Menu, "成本预算/成本预算"));
    v.push_back(lbl(1, "lblCbys", "成本预算支出", T::Menu, "成本预算/成本预算"));
    // 2: site
    struct Group {
        const char* path;
        std::vector<const char*> captions;
    };
    // Numbers the tiles from 1 for each group: the prefix imgRg with three captions gives imgRg1,
    // imgRg2 and imgRg3. Inserting a caption in the middle shifts the later names and with them
    // the picture files they load.
    auto group = [&](int page, const char* prefix, const Group& g) {
        int n = 0;
        for (const char* c : g.captions) {
            const std::string name = std::string(prefix) + std::to_string(++n);
            v.push_back(pic(page, name.c_str(), c, T::Menu, g.path));
        }
    };
    group(2, "imgRg", {"现场施工/人工管理", {"人工费暂结单", "人工费补结单", "分项暂结明细"}});
    group(
        2, "imgCl",
        {"现场施工/材料管理", {"材料出库", "材料入库", "周材租赁", "周材还租", "材料收发台帐", "收发存月报", "直进直出", "周材月结统计"}});
    group(2, "imgJx", {"现场施工/机械管理", {"机械临设租赁", "机械临设还租"}});
    group(2, "imgFb", {"现场施工/分包管理", {"分包暂结算单", "分包补结算单"}});
    // 3: production
    group(3, "imgSc",
          {"生产管理",
           {"单位工程月报", "施工生产快报", "施工完成情况", "产值计划分析", "单位工程产值", "项目产值月报", "竣工完成分析", "每月计划产值",
            "季度计划产值", "年度计划产值"}});
    // 4: funds
    group(
        4, "imgZj",
        {"资金费用/资金管理",
         {"其它发生费用", "财务收付凭证", "其它费用台帐", "收付统计台帐", "应收应付总帐", "应收应付月报", "应收应付明细", "收付统计汇总"}});
    // 5: cost analysis
    group(5, "imgFx", {"成本分析", {"财务统计成本", "实际成本明细", "综合月结成本", "综合成本分析"}});
    // 6: system
    group(6, "imgSys", {"系统管理", {"系统用户", "系统用户组", "系统参数"}});
    // 7: output
    v.push_back(pic(7, "imgCz1", "工程施工产值", T::Action, "actndczjh"));
    // 8: contracts
    group(
        8, "imgHt",
        {"合同管理",
         {"建设施工合同", "材料采购合同", "劳务分包合同", "工程分包合同", "项目管理合同", "周材租赁合同", "设备租赁合同", "设备安装合同"}});
    return v;
}

}  // namespace

const std::vector<NavControl>& NavControls() {
    // Built once, on the first call. The list is const and stays for the life of the program, so
    // references to it remain valid.
    static const std::vector<NavControl> controls = buildControls();
    return controls;
}

// ---- the model ----

bool NavRunModel::moveTick(bool hasProject) {
    // The old value is tested, so the prompt comes on the tick that moves the count from 7 to 8,
    // and only without a project.
    const int old = moveCount_;
    ++moveCount_;
    const bool prompt = old == 7 && !hasProject;
    // The count runs from -31 up to 29 and then starts over, 61 steps in all. While no project is
    // chosen the prompt therefore returns once every 61 ticks; ticks are counted with a project
    // too.
    if (moveCount_ == 30) moveCount_ = -31;
    return prompt;
}

QString NavRunModel::takeTips(const std::vector<std::pair<QString, QString>>& rows) {
    QString text;
    // Name and memo are joined without a space between them, and each row ends with a line break,
    // the last one included.
    for (const auto& [name, memo] : rows) text += name + memo + QStringLiteral("\r\n");
    // Each fetch lengthens the wait before the next one, even when no rows came back. The caller
    // must pass tipInterval() on to the timer for this to take effect.
    tipInterval_ += kTipStepMs;
    return text;
}

// Names the mode that a click leads to, not the current one, so the text has to be set again after
// each switch.
QString NavRunModel::classicButtonText(bool treeMode) { return treeMode ? QStringLiteral("经典") : QStringLiteral("目录"); }

QString TipQuery(const QString& comId, const QString& projId) {
    // Both ids pass through QuotedStr because they become part of the statement's text.
    return QStringLiteral("Exec GetTipMsg ") + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId);
}

// ---- pictures ----

namespace {
QColor pageColour(int page) {
    static const QColor colours[] = {QColor(0x2f, 0x7d, 0xc4), QColor(0xd9, 0x7a, 0x1f), QColor(0x2f, 0x9e, 0x5a),
                                     QColor(0x8e, 0x44, 0xad), QColor(0xc0, 0x39, 0x2b), QColor(0x16, 0xa0, 0x85),
                                     QColor(0x5d, 0x6d, 0x7e), QColor(0xb7, 0x95, 0x0b), QColor(0x1f, 0x5f, 0x9e)};
    // Folds any page number into the nine colours, negative ones too: page 9 gives 0, and page -1
    // gives -1, then 8 after adding 9. The 9 has to match the length of the array.
    return colours[(page % 9 + 9) % 9];
}
}  // namespace

QImage NavButtonPicture(const QString& caption, int page, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the rounded rectangle leaves the corners uncovered,
    // so they must be cleared first.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor base = pageColour(page);
    const qreal m = size * 0.06;
    const QRectF r(m, m, size - 2 * m, size - 2 * m);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(1, base.darker(110));
    p.setPen(QPen(base.darker(140), size / 48.0));
    p.setBrush(g);
    p.drawRoundedRect(r, size * 0.2, size * 0.2);
    // A soft shine over the upper half.
    QPainterPath shine;
    shine.addRoundedRect(QRectF(r.left() + m, r.top() + m, r.width() - 2 * m, r.height() * 0.42), size * 0.16, size * 0.16);
    // Mostly transparent white, laid over the gradient but before the letter, so the letter keeps
    // its full white.
    p.fillPath(shine, QColor(255, 255, 255, 46));
    // The caption's first character.
    QFont f = QApplication::font();
    f.setPixelSize(static_cast<int>(size * 0.46));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // An empty caption simply leaves the tile without a letter.
    p.drawText(r, Qt::AlignCenter, caption.left(1));
    return img;
}

QImage NavBannerPicture(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x3a, 0x8f, 0xd6));
    // Covers the whole image, so no fill is needed before it.
    p.fillRect(img.rect(), g);
    // A row of simple building outlines on the right.
    p.setPen(QPen(QColor(255, 255, 255, 70), 2));
    p.setBrush(QColor(255, 255, 255, 28));
    const int base = height - 8;
    const int blocks[][2] = {{70, 38}, {40, 62}, {55, 48}, {32, 74}, {60, 42}};
    // The blocks take 257 pixels in all, so the row starting 300 from the right edge ends short of
    // that edge. Below a width of 300 it would begin outside the picture.
    int x = width - 300;
    for (const auto& b : blocks) {
        // Each pair is a step width and a height. Six pixels of the step stay free as a gap, and
        // the rectangle stands on base, so the taller block reaches further up.
        p.drawRect(x, base - b[1], b[0] - 6, b[1]);
        x += b[0];
    }
    // The emblem and the program's name.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(24, height / 2.0 - 24, 48, 48), 10, 10);
    p.setBrush(QColor(0x1f, 0x4e, 0x8c));
    QPolygonF roof;
    // The roof and the body below meet at the same height, 2 pixels under the middle, so the
    // emblem stays centred at any banner height.
    roof << QPointF(32, height / 2.0 + 2) << QPointF(48, height / 2.0 - 14) << QPointF(64, height / 2.0 + 2);
    p.drawPolygon(roof);
    p.drawRect(QRectF(38, height / 2.0 + 2, 20, 14));
    QFont f = QApplication::font();
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Aligned to the bottom of the upper 62 percent while the line below starts at 64 percent. At
    // height 110 that is about 68 and 70, which keeps the two lines close without overlapping.
    p.drawText(QRectF(88, 0, width - 100, height * 0.62), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Dunmarel 工程项目管理"));
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(QRectF(90, height * 0.64, width - 100, height * 0.3), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("成本 · 合同 · 材料 · 现场 一体化管理"));
    return img;
}

// ---- the window ----

namespace {

// A picture button with its label below; both run the control's target.
class NavTile : public QToolButton {
public:
    // Sets up looks and name only; buildPage connects the click, since the tile keeps no copy of
    // the control.
    NavTile(const NavControl& c, QWidget* parent) : QToolButton(parent) {
        setObjectName(c.name);
        setProperty("Tag", 1);
        setToolTip(c.caption);
        setText(c.caption);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setAutoRaise(true);
        setIconSize(QSize(48, 48));
        setFixedSize(108, 78);
        QImage img;
        const QString file = AppPath() + QStringLiteral("pic/") + c.name + QStringLiteral(".png");
        if (QFileInfo::exists(file)) img.load(file);  // installation pictures; errors ignored
        // Covers both a missing file and one that failed to load. The picture is drawn at 112 for
        // an icon of 48, so it is scaled down, not up.
        if (img.isNull()) img = NavButtonPicture(c.caption, c.page, 112);
        setIcon(QIcon(QPixmap::fromImage(img)));
    }
};

}  // namespace

// Builds the window from top to bottom in one fixed panel. main and op may be null: the methods
// that use them test first. The page titles and the stack must exist before setPage is called near
// the end.
TfrmNavRun::TfrmNavRun(TFrmClientMain* main, TDMC_Operation* op, QWidget* parent) : QWidget(parent), main_(main), op_(op) {
    setObjectName(QStringLiteral("frmNavRun"));
    setWindowTitle(QStringLiteral("操作导航"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xe9, 0xee, 0xf3));
    setPalette(pal);

    panelMain_ = new QWidget(this);
    panelMain_->setObjectName(QStringLiteral("Panelmain"));
    // The panel keeps this size whatever the window does; placeCentrePanel only moves it.
    panelMain_->setFixedSize(1000, 660);
    panelMain_->setAutoFillBackground(true);
    QPalette pp = panelMain_->palette();
    pp.setColor(QPalette::Window, Qt::white);
    panelMain_->setPalette(pp);
    auto* lay = new QVBoxLayout(panelMain_);
    lay->setContentsMargins(0, 0, 0, 8);
    lay->setSpacing(6);

    // The top picture: the installation's own when present, else ours.
    logo_ = new QLabel(panelMain_);
    logo_->setObjectName(QStringLiteral("imgLogo"));
    logo_->setFixedHeight(110);
    logo_->setScaledContents(true);
    QImage top;
    for (const char* f : {"qylogo/logotop.JPG", "pic/logoTopbg.JPG"}) {
        const QString path = AppPath() + QString::fromLatin1(f);
        // A file that exists but cannot be read does not end the search; the next one is tried,
        // and the drawn banner comes last.
        if (QFileInfo::exists(path) && top.load(path)) break;
    }
    if (top.isNull()) top = NavBannerPicture(1000, 110);
    logo_->setPixmap(QPixmap::fromImage(top));
    logo_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so clicks on the logo, and on lbl1_ further down, are caught
    // in eventFilter.
    logo_->installEventFilter(this);
    lay->addWidget(logo_);

    auto* info = new QHBoxLayout();
    info->setContentsMargins(16, 0, 16, 0);
    label1_ = new QLabel(panelMain_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->hide();
    label4_ = new QLabel(QStringLiteral("--还没有选择项目"), panelMain_);
    label4_->setObjectName(QStringLiteral("Label4"));
    QFont bf = label4_->font();
    bf.setPointSizeF(bf.pointSizeF() * 1.15);
    bf.setBold(true);
    label4_->setFont(bf);
    label6_ = new QLabel(panelMain_);
    label6_->setObjectName(QStringLiteral("Label6"));
    label6_->hide();
    pageTitle_ = new QLabel(panelMain_);
    pageTitle_->setObjectName(QStringLiteral("lblPage"));
    QFont tf = pageTitle_->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    pageTitle_->setFont(tf);
    info->addWidget(pageTitle_);
    info->addStretch();
    info->addWidget(label1_);
    info->addWidget(label4_);
    info->addWidget(label6_);
    lay->addLayout(info);

    pgcNav_ = new QStackedWidget(panelMain_);
    pgcNav_->setObjectName(QStringLiteral("PgcNav"));
    // Pages are added in number order, so the index in the stack is the page number that setPage
    // and page() use.
    for (int p = 0; p < 9; ++p) pgcNav_->addWidget(buildPage(p));
    lay->addWidget(pgcNav_, 1);

    panel2_ = new QWidget(panelMain_);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    panel2_->hide();

    lblTip_ = new QLabel(panelMain_);
    lblTip_->setObjectName(QStringLiteral("lblTip"));
    lblTip_->setWordWrap(true);
    lblTip_->setIndent(16);
    lblTip_->setStyleSheet(QStringLiteral("color:#8a5a00;"));
    lay->addWidget(lblTip_);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 0, 16, 0);
    lbl1_ = new QLabel(kNoProjectLine, panelMain_);
    lbl1_->setObjectName(QStringLiteral("lbl1"));
    lbl1_->setStyleSheet(QStringLiteral("color:#b03a2e;"));
    lbl1_->setCursor(Qt::PointingHandCursor);
    lbl1_->installEventFilter(this);
    // Without a main window the mode counts as not tree.
    btnClasic_ = new QPushButton(NavRunModel::classicButtonText(main_ && main_->model().treeMode()), panelMain_);
    btnClasic_->setObjectName(QStringLiteral("btnClasic"));
    btnMsg_ = new QPushButton(QStringLiteral("消息"), panelMain_);
    btnMsg_->setObjectName(QStringLiteral("btnMsg"));
    bottom->addWidget(lbl1_, 1);
    bottom->addWidget(btnClasic_);
    bottom->addWidget(btnMsg_);
    lay->addLayout(bottom);
    connect(btnClasic_, &QPushButton::clicked, this, Guarded([this] { toggleClassic(); }));
    connect(btnMsg_, &QPushButton::clicked, this, Guarded([this] { showReminder(); }));

    tmrMove_ = new QTimer(this);
    tmrMove_->setObjectName(QStringLiteral("tmrMove"));
    tmrMove_->setInterval(NavRunModel::kMoveIntervalMs);
    connect(tmrMove_, &QTimer::timeout, this, Guarded([this] { moveTimerTick(); }));
    tmrTip_ = new QTimer(this);
    tmrTip_->setObjectName(QStringLiteral("tmrTip"));
    // The interval comes from the model, which lengthens it with each fetch; tipTimerTick and
    // projectChanged set it again.
    tmrTip_->setInterval(model_.tipInterval());
    connect(tmrTip_, &QTimer::timeout, this, Guarded([this] { tipTimerTick(); }));

    // FormCreate: page 0, the family library's look at this window, the timers.
    setPage(0);
    // Comes after the child widgets have been created and named, so they are there to be found
    // from this object.
    FamilyGetObject(QCoreApplication::instance(), this);
    tmrMove_->start();
    tmrTip_->start();
}

TfrmNavRun::~TfrmNavRun() = default;

// Makes one page from the controls with that number: pictures go into grids of eight columns,
// links are collected in one row and placed last.
QWidget* TfrmNavRun::buildPage(int page) {
    auto* w = new QWidget(pgcNav_);
    w->setObjectName(NavPageNames()[page]);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(24, 4, 24, 4);
    outer->setSpacing(2);
    // Pictures in groups: those that click entries of one menu share a heading with its name.
    QGridLayout* grid = nullptr;
    // A value no menu path has, so it cannot be taken for a real group before the first picture.
    QString group = QStringLiteral("\n");
    int n = 0;
    auto* links = new QHBoxLayout();
    links->setSpacing(22);
    bool anyLink = false;
    for (const NavControl& c : NavControls()) {
        if (c.page != page) continue;
        if (!c.picture) {
            auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(c.caption.toHtmlEscaped()), w);
            l->setObjectName(c.name);
            l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
            // The control is captured by value, so the handler does not depend on the loop
            // variable.
            connect(l, &QLabel::linkActivated, this, [this, c](const QString&) { Guarded([this, c] { activate(c); })(); });
            links->addWidget(l);
            anyLink = true;
            continue;
        }
        // The last part of the path names the group: "现场施工/人工管理" gives 人工管理. A picture that runs
        // an action has an empty group.
        const QString g = c.target == NavTarget::Menu ? c.menuPath.section(QLatin1Char('/'), -1) : QString();
        // Only a change from the previous picture is noticed. On page 1 the ten targets share one
        // grid under 成本控制分表, and imgCtlEx, which runs an action, then starts a second grid without
        // a heading.
        if (!grid || g != group) {
            group = g;
            // No heading for actions, and none where it would repeat the page title, as with 成本分析
            // on page 5.
            const bool headed = !g.isEmpty() && g != NavPageTitles()[page];
            if (headed) {
                auto* h = new QLabel(g, w);
                // The layout's item count grows with each heading and grid, so the numbers differ
                // within a page, though they are not consecutive.
                h->setObjectName(QStringLiteral("lblGroup%1").arg(outer->count()));
                h->setStyleSheet(QStringLiteral("color:#5d6d7e; font-weight:bold; border-bottom:1px solid #d5dde5;"));
                outer->addWidget(h);
            }
            grid = new QGridLayout();
            grid->setHorizontalSpacing(8);
            grid->setVerticalSpacing(2);
            grid->setAlignment(Qt::AlignLeft);
            outer->addLayout(grid);
            n = 0;
        }
        auto* tile = new NavTile(c, w);
        connect(tile, &QToolButton::clicked, this, Guarded([this, c] { activate(c); }));
        // Eight to a row: the tenth tile, n = 9, goes to row 1, column 1. Eight tiles of 108 with
        // gaps of 8 take 920 pixels, which fits the 952 left between the margins.
        grid->addWidget(tile, n / 8, n % 8);
        ++n;
    }
    if (anyLink) {
        links->setContentsMargins(4, 12, 0, 0);
        links->addStretch();
        outer->addLayout(links);
    } else {
        delete links;  // a page without links: nothing owns the empty row
    }
    // Takes up the remaining height so that the groups stay at the top.
    outer->addStretch();
    return w;
}

int TfrmNavRun::page() const { return pgcNav_->currentIndex(); }

void TfrmNavRun::setPage(int page) {
    // A number out of range is ignored and the current page stays, so NavPageTitles is not read
    // past its end.
    if (page < 0 || page >= pgcNav_->count()) return;
    pgcNav_->setCurrentIndex(page);
    pageTitle_->setText(NavPageTitles()[page]);
}

void TfrmNavRun::RunAction(const QString& action) {
    // The window is disabled while the action runs, so a second click cannot start another one in
    // the meantime. Each way out, the exception included, has to enable it again.
    setEnabled(false);
    try {
        const ActionState* s = op_ ? op_->state(action) : nullptr;
        // A missing operation object, an unknown action and a disabled one all end in the same
        // notice.
        if (s && s->enabled) op_->execute(action);
        else WarnMsg(kNoRightNotice);
    } catch (...) {
        setEnabled(true);
        // Passed on after the window has been enabled, so the caller's error handling still sees
        // it.
        throw;
    }
    setEnabled(true);
}

void TfrmNavRun::ClickMenuEntry(const QString& caption, MenuEntry* entry) {
    // findByPath gives null for a path that is not in the menu; the click then does nothing and
    // shows no message.
    if (!entry || !main_) return;
    // Uses the main menu, not the tree's, even in tree mode. Disabled entries are passed over by
    // clickChildrenWithCaption, and the number of clicks is not used.
    main_->model().mainMenu().clickChildrenWithCaption(*entry, caption, [this](MenuEntry& e) { main_->clickEntry(&e); });
}

void TfrmNavRun::activate(const NavControl& c) {
    switch (c.target) {
        case NavTarget::Action:
            RunAction(c.action);
            return;
        case NavTarget::Menu:
            if (main_) ClickMenuEntry(c.caption, main_->model().mainMenu().findByPath(c.menuPath));
            return;
        case NavTarget::ProjectSelect:
            openProjectSelect();
            return;
        case NavTarget::ChangeQuantity:
            // Without the installMode hook the ordinary action is run.
            RunAction(hooks_.installMode && hooks_.installMode() ? QStringLiteral("ActNBBGQZ") : QStringLiteral("actbggcl"));
            return;
    }
}

// Used by the tile and by the move timer. Disabling the window here works as in RunAction, but the
// action's enabled flag is not asked.
void TfrmNavRun::openProjectSelect() {
    setEnabled(false);
    try {
        if (op_) op_->execute(QStringLiteral("OtherProjBaseInfo"));
    } catch (...) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
}

void TfrmNavRun::toggleClassic() {
    if (!main_) return;
    main_->model().toggleMode();
    main_->applyMode();
    // Read after the switch, so the button and the stored setting both get the new mode.
    const bool tree = main_->model().treeMode();
    btnClasic_->setText(NavRunModel::classicButtonText(tree));
    ClientSettings().setTreeMode(tree ? 1 : 0);
}

void TfrmNavRun::showReminder() {
    // A reference into the window registry's own slot, so the assignment below is what makes the
    // next call see the window as open.
    QPointer<QWidget>& ref = FormRef(QStringLiteral("TFrmSelProj"));
    if (ref) return;
    ref = CreateWindowOfClass(QStringLiteral("TFrmSelProj"));
    QWidget* host = main_ ? static_cast<QWidget*>(main_) : nullptr;
    if (host) {
        // setParent hides a widget, so show() has to come after it. The position is then counted
        // from the main window: 60 pixels from its right edge and 30 from its top.
        ref->setParent(host, Qt::SubWindow);
        ref->move(host->width() - ref->width() - 60, 30);
    }
    ref->show();
    if (hooks_.setMainCaption) hooks_.setMainCaption(windowTitle());
    ref->raise();
    ref->activateWindow();
    // Called by name, so Timer1Timer must be a slot or invokable there; if it is not, Qt only
    // prints a warning and nothing is loaded.
    QMetaObject::invokeMethod(ref.data(), "Timer1Timer");
}

void TfrmNavRun::moveTimerTick() {
    // A missing hook counts as no project, so the prompt can then come up.
    const bool hasProject = hooks_.hasProject ? hooks_.hasProject() : false;
    if (model_.moveTick(hasProject)) openProjectSelect();
}

void TfrmNavRun::tipTimerTick() {
    const bool hasProject = hooks_.hasProject ? hooks_.hasProject() : false;
    // Leaves before takeTips, so the interval does not grow while there is no project.
    if (!hasProject || !hooks_.loadTips) return;
    const QString com = hooks_.comId ? hooks_.comId() : QString();
    const QString proj = hooks_.projId ? hooks_.projId() : QString();
    const auto rows = hooks_.loadTips(TipQuery(com, proj));
    lblTip_->setText(model_.takeTips(rows));
    // takeTips has just lengthened the interval; setting it on a running timer also starts the
    // wait anew.
    tmrTip_->setInterval(model_.tipInterval());
}

// Tips of the former project are cleared at once, and starting the timer again makes the new
// project wait the full first interval.
void TfrmNavRun::projectChanged() {
    lblTip_->clear();
    model_.resetTips();
    tmrTip_->setInterval(model_.tipInterval());
    tmrTip_->start();
}

void TfrmNavRun::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The size may have changed since the constructor, so the panel is placed on showing as well
    // as on resizing.
    placeCentrePanel();
}

void TfrmNavRun::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeCentrePanel();
}

void TfrmNavRun::placeCentrePanel() {
    // At width 1200 the panel starts at 97. In a window narrower than the panel the result would
    // be negative; it is held at 0, so the left edge stays in view and the right side is cut off.
    const int left = std::max((width() - panelMain_->width()) / 2 - 3, 0);
    const int top = std::max((height() - panelMain_->height()) / 2, 0);
    panelMain_->move(left, top);
}

void TfrmNavRun::closeEvent(QCloseEvent* e) {
    // The start page lives until the program ends.
    e->ignore();
}

// Handles the two labels that act as buttons. Returning true ends the event here; everything else
// goes on to the base class.
bool TfrmNavRun::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease) {
        if (watched == lbl1_) {
            // The model's flag is switched first and then read, so the timer follows the new
            // state. Stopping it keeps the count, which goes on from there when the timer starts
            // again.
            model_.toggleMoveTimer();
            if (model_.moveTimerOn()) tmrMove_->start();
            else tmrMove_->stop();
            return true;
        }
        if (watched == logo_) {
            if (hooks_.openWebSite) Guarded([this] { hooks_.openWebSite(); })();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace veltrane::core
