/*
 * Shows server text lists as lines and passes the machine codes of the chosen line to a callback.
 * FormShow and btnRefreshClick replace Lines and reset Selected together, so an index never
 * outlives the list it was picked from. btnWriteClick depends on both.
 */
#include "conntlist.h"

#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

#include <QRegularExpression>

namespace veltrane::admin {

namespace {

QStringList linesOf(const QString& text) {
    QStringList out;
    for (const QString& l : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) out << l;
    return out;
}

}  // namespace

TFrmConntList::TFrmConntList(framework::ModuleContext context) : Context(std::move(context)) {
    ConnectList = [] {
        QString list;
        core::GetServerConnectList(list);
        return list;
    };
    UserList = [this] { return Context.Server().userList(0); };
}

void TFrmConntList::FormShow() {
    Lines = linesOf(ConnectList());
    Selected = -1;
    CountText = QStringLiteral("当前共") + QString::number(Lines.size()) + QStringLiteral("个连接");
}

void TFrmConntList::btnRefreshClick() {
    FormShow();
    // FormShow has already run, so CountText keeps the number of connections even though Lines now
    // holds users.
    if (History) {
        Lines = linesOf(UserList());
        Selected = -1;
    }
}

void TFrmConntList::btnWriteClick() {
    // Selected of -1, an index past the end and a line without the label all end in the same
    // message.
    const std::optional<MachineCode> codes = Selected >= 0 && Selected < Lines.size() ? MachineOfLine(Lines[Selected]) : std::nullopt;
    if (!codes) {
        core::ShowBox(nullptr, QStringLiteral("写入失败"), QStringLiteral("没有找到机器码，请检查！"), core::BoxIcon::Critical,
                      core::BoxButtons::Ok);
        return;
    }
    // An unset or refusing writer ends silently and leaves the window open for another try.
    if (!WriteToUser || !WriteToUser(*codes)) return;
    core::ShowBox(nullptr, QStringLiteral("写入成功"), QStringLiteral("机器码已经写入，请提交！"), core::BoxIcon::Information,
                  core::BoxButtons::Ok);
    Closed = true;
}

}  // namespace veltrane::admin
