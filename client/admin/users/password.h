#pragma once
// Passwords and machine codes of the user administration.
// - PasswordDigest: the form a password is written to sys001.sPassword in (the server keeps it in
//   its own salted form): the MD5 digest of the GBK bytes of the text with its letters A-Z
//   lower-cased, as 32 lower-case hexadecimal digits; a text that is blank after trimming gives "".
// - TFrmChangePwd "修改密码": the own password, phone and QQ number of the logged-in user.
// - MachineOfLine: the machine code and mainboard id in a line of the server's connection list.

#include "veltrane/framework/context/module_context.h"

#include <QString>

#include <functional>
#include <optional>

namespace veltrane::dataset {
class RemoteServer;
}

namespace veltrane::admin {

QString PasswordDigest(const QString& password);

class TFrmChangePwd {
public:
    // The boxes: old password (Edit1), new password (Edit2), its repetition (Password), edtTel, edtQQ.
    QString Edit1, Edit2, Password, edtTel, edtQQ;
    bool MayClose = true;
    // The session and the server the rules work with (default: the running client's).
    framework::ModuleContext Context;
    // The data connection of the own row (unset: the context's RSVRService connection).
    std::function<dataset::RemoteServer*()> Connection;

    // Empties the password boxes and reads the own row (phone and QQ).
    void FormShow();
    // The checks, then the update; a failed check raises its message and keeps the dialog open. The
    // old password is checked by the server (OldPasswordSql), which never hands out a stored value.
    void OKBtnClick();
    void CancelBtnClick() { MayClose = true; }
    bool FormCloseQuery() const { return MayClose; }

    // The update of the own row, every value quoted.
    static QString UpdateSql(const QString& userId, const QString& digest, const QString& tel, const QString& qq);
    // The count of the own rows whose password is the old one (1 or 0).
    static QString OldPasswordSql(const QString& userId, const QString& oldText);
    // Raises "密码不正确,请重试!", "密码过短或过于简单,请重试!" or "两次输入密码不相同,请重试!".
    static void Check(bool oldMatches, const QString& newText, const QString& repeat);
};

struct MachineCode {
    QString machine;  // after "机器码"
    QString board;    // after "主板"
};

// The codes of a connection line: the text after the first "机器码" up to the first "主板", and after
// that up to the first "IP", each trimmed. A missing "主板" or "IP" ends the value at the next of
// the labels that follows, or at the line's end. Nothing without "机器码".
std::optional<MachineCode> MachineOfLine(const QString& line);

}  // namespace veltrane::admin
