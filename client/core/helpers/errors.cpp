#include "veltrane/core/helpers/errors.h"

#include "veltrane/buildinfo.h"

#include "veltrane/core/helpers/msgbox.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace veltrane::core {

Q_LOGGING_CATEGORY(lcErrors, "veltrane.errors")

Error::Error(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}

void Abort() { throw SilentAbort(); }

namespace {

enum class Result { Fixed, Incoming, FixedPlusIncoming, AfterServerPhrase };

struct Rule {
    const char* keys[3];  // UTF-8; English keys are compared without regard to case
    Result result;
    const char* text;
};

const char kLocated[] = "数据已经被其他用户修改，请关闭窗口，重新打开！";
const char kNoNetwork[] = "网络不通，请检查网络连接是否畅通或服务器是否正常工作！";

// In this order; the last rule that matches wins.
const Rule kRules[] = {
    {{"valid date"}, Result::Fixed, "日期输入错误，请重新输入！格式为\"年年年年－月月－日日\"\r\n按ESC取消输入！"},
    {{"dataset not in edit or insert"}, Result::Fixed, "没有在增加或修改状态，请按增加或修改！"},
    {{"invalid input value"}, Result::Fixed, "您输入的数据不符合格式，请重新输入！"},
    {{"column reference"}, Result::Incoming, nullptr},
    {{"table foreign key"}, Result::Incoming, nullptr},
    {{"table reference"}, Result::Incoming, nullptr},
    {{"column foreign key"}, Result::Fixed, "当前录入数据引用了不存在的数据信息，请重新录入！"},
    {{"rule_seeds_id"}, Result::Fixed, "缺少用户数据自动单号定义规则！"},
    {{"be locate"}, Result::Fixed, kLocated},
    {{"row cannot to be locate"}, Result::Fixed, kLocated},
    {{"printer"}, Result::Fixed, "找不到打印设备或者打印设备无法工作，请检查！"},
    {{"connect"}, Result::Fixed, "网络不通，请检查网络连接或服务器是否正常工作！"},
    {{"无法与服务器"}, Result::Fixed, kNoNetwork},
    {{"Must apply updates"}, Result::Fixed, "数据保存失败,请检查编号是否重复或数据是否正确！"},
    {{"超时"}, Result::Fixed, kNoNetwork},
    {{"address"}, Result::FixedPlusIncoming, "所操作的对象已经不存在，请检查！如果连续出现，请重新启动程序！"},
    {{"busy"}, Result::Fixed, "网络忙，请等待或者刷新！"},
    {{"server:"}, Result::AfterServerPhrase, nullptr},
    {{"NOT A VALID"}, Result::FixedPlusIncoming, "不是有效的数值！"},
    {{"Primary key", "重复", "唯一"}, Result::Fixed, "数据录入重复(可能是编号或者名称)，请检查！"},
    {{"Change"}, Result::Fixed, "数据需要重新读取,请刷新或重新打开窗口！"},
    {{"invalid variant operation"}, Result::FixedPlusIncoming, "数据转换错误！请重新操作!"},
    {{"invalid url format"}, Result::Fixed, "登陆的服务器连接设定错误!请检查网络设置！"},
    {{"Changed by another user"}, Result::Fixed, "数据被其它用户修改,需要重新读取,请刷新或重新打开窗口！"},
    {{"closed dataset"}, Result::FixedPlusIncoming, "数据被异常关闭或者无法与服务器连接,请尝试刷新或重新打开窗口！"},
    {{"重复的值"}, Result::Fixed, "数据重复,无法成功保存,请等待3秒操作或者检查重复的数据！"},
};

bool isAsciiText(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return false;
    return true;
}

// Position of the key in the text, or -1. English keys ignore case (only ASCII letters fold, so
// positions stay those of the incoming text); Chinese keys are compared as they stand.
qsizetype find(const QString& text, const char* key) {
    QString k = QString::fromUtf8(key);
    return text.indexOf(k, 0, isAsciiText(key) ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

const char* const kHidden[] = {"参数不正确", "visible", "ntdll"};

bool hasChinese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// A technical detail: words without Chinese, a phrase rather than a code or number the user reads
// ("(NO.001)" stays with the reason).
bool technical(const QString& text) { return !hasChinese(text) && text.trimmed().contains(QLatin1Char(' ')) && text.size() >= 12; }

// The server gives its reason in the user's words and its technical detail after it in
// parentheses ("会话不存在或已经结束，请重新登录！(session {…})"), or names the layer that refused
// before it ("SQL error: Access denied: 不允许修改高等级用户资料!"): the user reads the reason, the
// detail goes to the log. A text without Chinese keeps all its words.
UserMessage splitServerDetail(const QString& text) {
    UserMessage m{text, QString()};
    static const QRegularExpression trailing(QStringLiteral(R"(\s*\(([^()]*(\([^()]*\))?[^()]*)\)\s*$)"));
    if (const QRegularExpressionMatch t = trailing.match(m.text); t.hasMatch() && technical(t.captured(1))) {
        const QString reason = m.text.left(t.capturedStart(0));
        if (hasChinese(reason)) {
            m.detail = t.captured(1).trimmed();
            m.text = reason;
        }
    }
    static const QRegularExpression layer(
        QStringLiteral(R"(((?:SQL error|Access denied)\s*:\s*)+(?=[\x{3000}-\x{9FFF}\x{FF00}-\x{FFEF}\[]))"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch l = layer.match(m.text); l.hasMatch()) {
        m.detail = m.detail.isEmpty() ? l.captured(0).trimmed() : l.captured(0).trimmed() + QLatin1Char(' ') + m.detail;
        m.text.remove(l.capturedStart(0), l.capturedLength(0));
    }
    return m;
}

}  // namespace

QString TranslateErrorText(const QString& text) {
    QString result = text;
    for (const Rule& rule : kRules) {
        qsizetype at = -1;
        for (const char* key : rule.keys) {
            if (!key) break;
            at = find(text, key);
            if (at >= 0) break;
        }
        if (at < 0) continue;
        switch (rule.result) {
            case Result::Fixed:
                result = QString::fromUtf8(rule.text);
                break;
            case Result::Incoming:
                result = text;
                break;
            case Result::FixedPlusIncoming:
                result = QString::fromUtf8(rule.text) + text;
                break;
            case Result::AfterServerPhrase:
                result = text.mid(at + 8);
                break;  // "server:" and one more character
        }
    }
    return result;
}

HandledError PrepareAppException(const QString& message) {
    HandledError h;
    // the rules read the reason: a word of the detail ("connect", "Change") does not replace it
    const UserMessage server = splitServerDetail(message);
    h.text = TranslateErrorText(server.text);
    if (h.text.contains(QString::fromUtf8("找不到输入表"))) h.text = QString::fromUtf8("没有需要的数据！");
    h.shown = true;
    for (const char* hidden : kHidden)
        if (h.text.contains(QString::fromUtf8(hidden))) h.shown = false;
    if (h.shown) {
        // the log keeps the whole incoming text, the box the user's words
        const UserMessage m = SplitUserMessage(h.text);
        if (!m.detail.isEmpty() || !server.detail.isEmpty()) qCWarning(lcErrors).noquote() << message;
        h.text = m.text;
    }
    return h;
}

UserMessage SplitUserMessage(const QString& text) {
    UserMessage m = splitServerDetail(text);
    static const QRegularExpression provider(QStringLiteral(R"(The provider '([^']*)' has no command text\.?)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch p = provider.match(m.text); p.hasMatch()) {
        m.detail = m.text;
        m.text = QString::fromUtf8("读取数据失败：数据来源没有查询语句，请刷新或重新打开窗口！");
        return m;
    }
    if (!m.text.trimmed().isEmpty() && !hasChinese(m.text)) {
        m.detail = m.text;
        // the server's refusals name what the caller may not do
        static const QRegularExpression refused(
            QStringLiteral(R"(access denied|may not|is for (the )?(administrators|user administration))"),
            QRegularExpression::CaseInsensitiveOption);
        m.text = refused.match(m.text).hasMatch() ? QString::fromUtf8("您没有这项操作的权限，详细信息已记入日志！")
                                                  : QString::fromUtf8("操作没有完成，详细信息已记入日志！");
    }
    return m;
}

QString UserText(const QString& text) {
    const UserMessage m = SplitUserMessage(text);
    if (!m.detail.isEmpty()) qCWarning(lcErrors).noquote() << m.detail;
    return m.text;
}

namespace {

void showAppError(const QString& message) {
    HandledError h = PrepareAppException(message);
    if (!h.shown) return;
    // An error inside a long operation must not leave the hourglass behind.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    QString title = QGuiApplication::applicationDisplayName();
    ShowBox(nullptr, title, h.text, BoxIcon::Critical, BoxButtons::Ok);
}

}  // namespace

void HandleAppException(QObject*, const std::exception& e) {
    if (dynamic_cast<const SilentAbort*>(&e)) return;
    showAppError(QString::fromUtf8(e.what()));
}

void HandleCurrentException(QObject* sender) {
    try {
        throw;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        HandleAppException(sender, e);
    } catch (...) {
        showAppError(QString::fromUtf8("程序发生未知错误！"));
    }
}

ClientApplication::ClientApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationVersion(QString::fromLatin1(buildinfo::kVersionText));
}

bool ClientApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException(receiver);
    }
    return false;
}

}  // namespace veltrane::core
