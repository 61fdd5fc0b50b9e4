#pragma once
// Message boxes. Every box of the client goes through one replaceable layer (MessageBoxes), so
// tests can record the boxes and give the answers; the real layer shows QMessageBoxes.
// Answers are the Windows dialog codes the callers compare against: 1 OK, 2 Cancel, 6 Yes, 7 No.

#include <QString>

class QWidget;

namespace veltrane::core {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum class BoxIcon { None, Information, Warning, Critical, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };

struct BoxRequest {
    QWidget* owner = nullptr;  // nullptr: the application window
    QString title;
    QString text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and returns the answer: one of the codes above that its buttons allow.
    virtual int show(const BoxRequest& request) = 0;
};

// The real layer: a modal QMessageBox. Closing the box without a button gives Cancel where the
// box has one, No for Yes/No, and OK for a notice.
class QtMessageBoxes : public MessageBoxes {
public:
    int show(const BoxRequest& request) override;
};

// The layer in use (QtMessageBoxes unless replaced).
MessageBoxes& messageBoxes();
// Replaces the layer and returns the previous one; nullptr puts the real layer back.
// The caller keeps ownership.
MessageBoxes* setMessageBoxes(MessageBoxes* boxes);

// One box through the layer. A null owner means the application's active window.
int ShowBox(QWidget* owner, const QString& title, const QString& text, BoxIcon icon, BoxButtons buttons);

// Notice box titled "提示" with an OK button, on the application window / on the given window: a
// text that reports a success (ReportsSuccess) carries the information icon, any other the warning
// icon.
void WarnMsg(const QString& text);
void WarnMsgTo(QWidget* owner, const QString& text);
// The text says something succeeded ("成功") and names no failure ("失败", "不成功", "没有", "未",
// "部分", "错误").
bool ReportsSuccess(const QString& text);

// The client's standard boxes, our own form of the family's message library.
// Kind 0: a notice with OK (answer 1). Any other kind (every caller passes 1): a question with
// OK and Cancel (answer 1 or 2). Questions continue only on 1.
int DllMyMsgBox(QWidget* owner, const QString& text, int kind);
// The numbered standard message (table below). The flag (every caller passes 1) is accepted and
// not used. A number outside the table shows a notice naming the number and answers 1.
int DllMyMsgBoxEx(QWidget* owner, int number, int flag);

struct NumberedMessage {
    int number;
    const char* text;  // UTF-8
    BoxIcon icon;
    BoxButtons buttons;
};
// nullptr for a number outside the table.
const NumberedMessage* FindNumberedMessage(int number);

// The maker's support line named in the programmer-error message (a setting; has a default).
QString SupportLine();
void SetSupportLine(const QString& line);
// "程序错误,请联系开发商" + the support line + "！".
QString ProgramErrorMessage();

}  // namespace veltrane::core
