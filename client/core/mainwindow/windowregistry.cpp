// The registry of window classes and the placeholder for classes not built yet.
#include "veltrane/core/mainwindow/windowregistry.h"

#include "veltrane/core/session/runvars.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace veltrane::core {

namespace {
// Builds windows from their class names: the registered form if there is one, otherwise a
// placeholder page listing the run parameters. CreateWindowOfClass then fills in a missing caption
// and object name and marks the window with its class. The descriptor source is one function
// shared by the whole program; it supplies captions as well as the placeholder's table, so it
// should be set before windows are created. While it is unset, both simply find no parameters.
DescriptorSource& descriptorSource() {
    static DescriptorSource s;
    return s;
}
}  // namespace

void RegisterWindowClass(const QString& className, WindowFactory factory) { RegisterFormClass(className, std::move(factory)); }

bool IsWindowClassRegistered(const QString& className) { return IsFormClassRegistered(className); }

// Only a capital T is dropped: "TFrmSelProj" gives "FrmSelProj". The result becomes the object
// name of windows that have none, and remembered window sizes are keyed by it.
QString FormNameOfClass(const QString& className) { return className.startsWith(QLatin1Char('T')) ? className.mid(1) : className; }

namespace {
QString descriptorCaption() {
    if (!descriptorSource()) return {};
    // The first CaptionName entry decides, even when its value is empty.
    for (const auto& [field, value] : descriptorSource()())
        if (field == QLatin1String("CaptionName")) return value;
    return {};
}
}  // namespace

QWidget* CreateWindowOfClass(const QString& className, const services::TRunVarStruct& descriptor) {
    // Named so that it lives until the window is built; a temporary would be gone before the next
    // statement.
    const HandOverRunVars handed(descriptor);
    return CreateWindowOfClass(className);
}

// The window has no parent, so the caller owns it and must free it or hand it on.
QWidget* CreateWindowOfClass(const QString& className) {
    QWidget* w = CreateRegisteredForm(className, nullptr);
    // An unregistered class still gives a window, so callers need no null check.
    if (!w) w = new TFrmPlaceholder(className);
    // A window without a caption of its own takes the one it was opened with, as the ancestor
    // window does: its tab and the rights of its caption need one.
    if (w->windowTitle().isEmpty()) {
        // The fixed captions come first, since the descriptor may still describe another action.
        QString caption = DesignCaption(className);
        if (caption.isEmpty()) caption = descriptorCaption();
        w->setWindowTitle(caption);
    }
    // A name the form gave itself is kept, because settings may be stored under it.
    if (w->objectName().isEmpty()) w->setObjectName(FormNameOfClass(className));
    w->setProperty("windowClass", className);
    return w;
}

void SetPlaceholderDescriptorSource(DescriptorSource source) { descriptorSource() = std::move(source); }

QString DesignCaption(const QString& className) {
    // Windows that are also opened from other windows and buttons, where the run descriptor still
    // holds the caption of the last action.
    static const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("TFrmSelProj"), QStringLiteral("消息提醒")},
        {QStringLiteral("TFrmSelectProj"), QStringLiteral("选择项目")},
        {QStringLiteral("TfrmCGComName"), QStringLiteral("往来单位信息")},
        {QStringLiteral("TFrmSysComName"), QStringLiteral("组织机构")},
        {QStringLiteral("TFrmMaterialInfo"), QStringLiteral("人材机资源")},
        {QStringLiteral("TfrmComClerkInfo"), QStringLiteral("项目员工")},
        {QStringLiteral("TfrmProjGroupName"), QStringLiteral("项目班组信息")},
    };
    // The match is exact, and the names mix "TFrm" and "Tfrm", so a new entry must be spelt as its
    // class is registered.
    for (const auto& [cls, caption] : captions)
        if (cls == className) return caption;
    return {};
}

TFrmPlaceholder::TFrmPlaceholder(const QString& className, QWidget* parent) : QWidget(parent), className_(className) {
    // Read once, at construction: the table and summary() both show the parameters the window was
    // opened with, not later ones.
    if (descriptorSource()) descriptor_ = descriptorSource()();
    QString caption = DesignCaption(className);
    // An empty CaptionName does not end the search; a later one that is filled can still be used.
    // Failing that, the class name serves as title.
    for (const auto& [field, value] : descriptor_)
        if (caption.isEmpty() && field == QLatin1String("CaptionName")) caption = value;
    setWindowTitle(caption.isEmpty() ? className : caption);
    resize(640, 420);

    auto* title = new QLabel(this);
    // The label shows rich text, so a caption containing "<" or "&" has to be escaped.
    title->setText(QStringLiteral("<b>%1</b>").arg(windowTitle().toHtmlEscaped()));
    auto* note = new QLabel(QStringLiteral("窗口 %1 尚未提供，下面是打开它时的运行参数。").arg(className), this);
    note->setWordWrap(true);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("TBCList"));
    tabs_->setExpanding(false);
    for (int i = 0; i < 8; ++i) tabs_->addTab(QStringLiteral("第%1页").arg(i + 1));

    table_ = new QTableWidget(static_cast<int>(descriptor_.size()), 2, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("参数"), QStringLiteral("值")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    for (int r = 0; r < descriptor_.size(); ++r) {
        table_->setItem(r, 0, new QTableWidgetItem(descriptor_[r].first));
        // Blanks matter in these values (SQL text): show them as they are, between quotes.
        auto* value = new QTableWidgetItem(QLatin1Char('"') + descriptor_[r].second + QLatin1Char('"'));
        // An empty value would be just a pair of quotes; grey sets it apart from a filled one.
        if (descriptor_[r].second.isEmpty()) value->setForeground(QColor(0x99, 0x99, 0x99));
        table_->setItem(r, 1, value);
    }
    table_->resizeColumnToContents(0);

    // Left empty here: openers set their properties after construction, so the text is made on
    // showing.
    props_ = new QLabel(this);
    props_->setWordWrap(true);

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(title);
    lay->addWidget(note);
    lay->addWidget(tabs_);
    lay->addWidget(table_, 1);
    lay->addWidget(props_);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(close);
    lay->addLayout(row);
}

// Lists the dynamic properties the opener has set, leaving out the class mark from
// CreateWindowOfClass and Qt's own "_q_" names. They are sorted so the text does not depend on the
// order of setting, and the label is hidden when there are none.
void TFrmPlaceholder::refreshProperties() {
    QStringList lines;
    for (const QByteArray& name : dynamicPropertyNames()) {
        if (name == "windowClass" || name.startsWith("_q_")) continue;
        lines << QString::fromUtf8(name) + QStringLiteral(" = ") + property(name.constData()).toString();
    }
    lines.sort();
    props_->setText(lines.isEmpty() ? QString() : QStringLiteral("打开者设置: ") + lines.join(QStringLiteral("; ")));
    props_->setVisible(!lines.isEmpty());
}

void TFrmPlaceholder::showEvent(QShowEvent* e) {
    // Done before the base class handles the event, and again on each showing, so properties
    // changed in between appear.
    refreshProperties();
    QWidget::showEvent(e);
}

// Class name and filled parameters on one line: class TFrmX with A=1, B empty and C=3 gives
// "TFrmX|A=1|C=3".
QString TFrmPlaceholder::summary() const {
    QStringList parts{className_};
    for (const auto& [field, value] : descriptor_)
        if (!value.isEmpty()) parts << field + QLatin1Char('=') + value;
    return parts.join(QLatin1Char('|'));
}

}  // namespace veltrane::core
