#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/progress.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace veltrane::core {
namespace {

MessageBoxes* g_boxes = nullptr;

QString g_supportLine = QStringLiteral("400-800-6789");

const NumberedMessage kMessages[] = {
    {1, "数据已经修改，是否保存？", BoxIcon::Question, BoxButtons::YesNoCancel},
    {3, "确定要删除选中的数据吗？", BoxIcon::Question, BoxButtons::OkCancel},
    {6, "是否立即查询数据？", BoxIcon::Question, BoxButtons::OkCancel},
    {7, "是否立即查询数据？", BoxIcon::Question, BoxButtons::OkCancel},
    {8, "是否立即查询数据？", BoxIcon::Question, BoxButtons::OkCancel},
    {9, "确定要取消全部修改吗？", BoxIcon::Question, BoxButtons::OkCancel},
    {11, "合同保存成功！", BoxIcon::Information, BoxButtons::Ok},
    {31, "合同条款金额合计超出合同总金额，请检查！", BoxIcon::Warning, BoxButtons::Ok},
    {32, "人员编号已经存在，请检查！", BoxIcon::Warning, BoxButtons::Ok},
    {77, "是否立即查询数据？", BoxIcon::Question, BoxButtons::OkCancel},
    {101, "有需要核对的数据，是否采用？", BoxIcon::Question, BoxButtons::YesNo},
};

QMessageBox::Icon qtIcon(BoxIcon i) {
    switch (i) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Critical:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Shows the programmer-error notice; never raises.
void showProgramError() {
    try {
        ShowBox(nullptr, QApplication::applicationDisplayName(), ProgramErrorMessage(), BoxIcon::None, BoxButtons::Ok);
    } catch (...) {
    }
}

}  // namespace

int QtMessageBoxes::show(const BoxRequest& r) {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (r.buttons) {
        case BoxButtons::Ok:
            buttons = QMessageBox::Ok;
            break;
        case BoxButtons::OkCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        case BoxButtons::YesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            escape = QMessageBox::No;
            break;
        case BoxButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
    }
    // on the heap under its owner: an owner destroyed while the box is open takes the box with it,
    // and the answer is then the box's escape (nothing chosen)
    QPointer<QMessageBox> box(new QMessageBox(qtIcon(r.icon), r.title, r.text, buttons, r.owner));
    box->setEscapeButton(escape);
    // Over its owner once it is shown with its size: Qt places a dialog before a long text has its
    // lines, which can put the box at a corner of the screen, away from the window it speaks of.
    if (r.owner)
        QTimer::singleShot(0, box, [b = box.data(), owner = QPointer<QWidget>(r.owner->window())] {
            if (!owner || !owner->isVisible()) return;
            QRect at = b->frameGeometry();
            at.moveCenter(owner->frameGeometry().center());
            if (QScreen* screen = owner->screen()) {
                const QRect area = screen->availableGeometry();
                at.moveLeft(std::clamp(at.left(), area.left(), std::max(area.left(), area.right() - at.width() + 1)));
                at.moveTop(std::clamp(at.top(), area.top(), std::max(area.top(), area.bottom() - at.height() + 1)));
            }
            if (at.topLeft() != b->frameGeometry().topLeft()) b->move(at.topLeft());
        });
    int answer = box->exec();
    if (box) delete box.data();
    else answer = escape;
    switch (answer) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            break;
    }
    switch (escape) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
    }
}

MessageBoxes& messageBoxes() {
    static QtMessageBoxes real;
    return g_boxes ? *g_boxes : real;
}

MessageBoxes* setMessageBoxes(MessageBoxes* boxes) {
    MessageBoxes* previous = g_boxes;
    g_boxes = boxes;
    return previous;
}

int ShowBox(QWidget* owner, const QString& title, const QString& text, BoxIcon icon, BoxButtons buttons) {
    BoxRequest r;
    // without an owner the box stands over the modal window shown (the login window), else the active one; a
    // box without either opens where the window system puts it, at the screen's corner. Without a widget
    // application (work run without windows, its boxes taken by a recorder) there is neither to ask.
    r.owner = owner;
    if (!r.owner && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        r.owner = QApplication::activeModalWidget();
        if (!r.owner) r.owner = QApplication::activeWindow();
    }
    r.title = title;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    // the result of long work is read with the progress window gone
    const ProgressWindowAside aside;
    return messageBoxes().show(r);
}

bool ReportsSuccess(const QString& text) {
    if (!text.contains(QString::fromUtf8("成功"))) return false;
    for (const char* failure : {"失败", "不成功", "没有", "未", "部分", "错误"})
        if (text.contains(QString::fromUtf8(failure))) return false;
    return true;
}

void WarnMsg(const QString& text) { WarnMsgTo(nullptr, text); }

void WarnMsgTo(QWidget* owner, const QString& text) {
    ShowBox(owner, QString::fromUtf8("提示"), text, ReportsSuccess(text) ? BoxIcon::Information : BoxIcon::Warning, BoxButtons::Ok);
}

int DllMyMsgBox(QWidget* owner, const QString& text, int kind) {
    try {
        if (kind == 0) return ShowBox(owner, QString::fromUtf8("提示"), text, BoxIcon::Information, BoxButtons::Ok);
        return ShowBox(owner, QString::fromUtf8("提示"), text, BoxIcon::Question, BoxButtons::OkCancel);
    } catch (...) {
        showProgramError();
        return 0;
    }
}

int DllMyMsgBoxEx(QWidget* owner, int number, int /*flag*/) {
    try {
        if (const NumberedMessage* m = FindNumberedMessage(number))
            return ShowBox(owner, QString::fromUtf8("提示"), QString::fromUtf8(m->text), m->icon, m->buttons);
        return ShowBox(owner, QString::fromUtf8("提示"), QString::fromUtf8("系统消息 %1").arg(number), BoxIcon::Information,
                       BoxButtons::Ok);
    } catch (...) {
        showProgramError();
        return 0;
    }
}

const NumberedMessage* FindNumberedMessage(int number) {
    for (const NumberedMessage& m : kMessages)
        if (m.number == number) return &m;
    return nullptr;
}

QString SupportLine() { return g_supportLine; }
void SetSupportLine(const QString& line) { g_supportLine = line; }

QString ProgramErrorMessage() { return QString::fromUtf8("程序错误,请联系开发商") + g_supportLine + QString::fromUtf8("！"); }

}  // namespace veltrane::core
