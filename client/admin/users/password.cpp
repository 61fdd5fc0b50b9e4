/*
 * Changes the logged-in user's password and contact data, and cuts machine codes out of connection
 * lines. FormShow loads the phone and QQ boxes, and OKBtnClick runs Check before UpdateSql.
 * Passwords enter both SQL texts only as PasswordDigest results, so the comparison and the update
 * rely on the same conversion.
 */
#include "password.h"

#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/session.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/gbk.h"

#include <QCryptographicHash>

namespace veltrane::admin {

QString PasswordDigest(const QString& password) {
    // Trimming serves this test only; in other texts leading and trailing blanks count towards the
    // digest.
    if (password.trimmed().isEmpty()) return QString();
    QByteArray bytes = os::toGbk(password);
    // This works on bytes, not characters: the second byte of a GBK character may also lie between
    // A and Z and is then shifted too. Lower-casing the QString beforehand would give such texts a
    // different digest.
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void TFrmChangePwd::Check(bool oldMatches, const QString& newText, const QString& repeat) {
    if (!oldMatches) throw core::Error(QStringLiteral("密码不正确,请重试!"));
    // Five characters are refused, six pass.
    if (newText.size() < 6) throw core::Error(QStringLiteral("密码过短或过于简单,请重试!"));
    if (newText != repeat) throw core::Error(QStringLiteral("两次输入密码不相同,请重试!"));
}

QString TFrmChangePwd::OldPasswordSql(const QString& userId, const QString& oldText) {
    using core::QuotedStr;
    return QStringLiteral("select count(*) from sys001 where UserID=") + QuotedStr(userId) + QStringLiteral(" and sPassword=") +
           QuotedStr(PasswordDigest(oldText));
}

QString TFrmChangePwd::UpdateSql(const QString& userId, const QString& digest, const QString& tel, const QString& qq) {
    using core::QuotedStr;
    return QStringLiteral("Update Sys001 set sPassWord=") + QuotedStr(digest) + QStringLiteral(",tel=") + QuotedStr(tel) +
           QStringLiteral(",qq=") + QuotedStr(qq) + QStringLiteral("  where   UserID=") + QuotedStr(userId) + QLatin1Char(' ');
}

void TFrmChangePwd::FormShow() {
    Edit1.clear();
    Edit2.clear();
    Password.clear();
    MayClose = true;
    // The dataset lives only for this call. Without a matching row both boxes become empty instead
    // of keeping earlier text.
    dataset::ClientDataSet user;
    user.setProviderName(QStringLiteral("DSP_Sys_User"));
    user.setRemoteServer(Connection ? Connection() : Context.Server().connection(QStringLiteral("RODataSnapCnt")));
    Context.Server().openSql(
        user, QStringLiteral("select * from sys001 where  UserID=") + core::QuotedStr(Context.Session().UserID) + QLatin1Char(' '));
    user.first();
    edtTel = user.isEmpty() ? QString() : user.fieldByName(QStringLiteral("tel")).asString();
    edtQQ = user.isEmpty() ? QString() : user.fieldByName(QStringLiteral("qq")).asString();
}

void TFrmChangePwd::OKBtnClick() {
    // Cleared first, so that an exception from Check or the server leaves FormCloseQuery answering
    // false until a later success or Cancel.
    MayClose = false;
    const QString user = Context.Session().UserID;
    const framework::ServerFacade& server = Context.Server();
    // The server query is an argument of Check, so it runs even when the new texts will fail.
    Check(server.lookupCount(OldPasswordSql(user, Edit1)) > 0, Edit2, Password);
    server.exec(UpdateSql(user, PasswordDigest(Password), edtTel, edtQQ));
    MayClose = true;
    core::ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("密码修改成功!"), core::BoxIcon::Information, core::BoxButtons::Ok);
}

// Labels are located first and values cut between them: "机器码A1主板B2IP10" has labels at 0, 5 and 9,
// which gives machine "A1" and board "B2".
std::optional<MachineCode> MachineOfLine(const QString& line) {
    const QString machineLabel = QStringLiteral("机器码"), boardLabel = QStringLiteral("主板"), ipLabel = QStringLiteral("IP");
    const int m = line.indexOf(machineLabel);
    if (m < 0) return std::nullopt;
    const int b = line.indexOf(boardLabel);
    const int ip = line.indexOf(ipLabel);
    // The end of a value: the first of the given label positions after its start, else the line end.
    auto endAfter = [&](int from, std::initializer_list<int> labels) {
        int end = line.size();
        // A missing label has position -1 and one in front of the value lies below from, so
        // neither can end it. This also lets "主板" stand before "机器码".
        for (int at : labels)
            if (at >= from && at < end) end = at;
        return end;
    };
    MachineCode out;
    const int mFrom = m + machineLabel.size();
    out.machine = line.mid(mFrom, endAfter(mFrom, {b, ip}) - mFrom).trimmed();
    if (b >= 0) {
        const int bFrom = b + boardLabel.size();
        out.board = line.mid(bFrom, endAfter(bFrom, {ip, m}) - bFrom).trimmed();
    }
    return out;
}

}  // namespace veltrane::admin
