#pragma once
// Errors of the client, their translation into messages a user understands, and the
// application-wide handler that shows an error no window handled.

#include <QApplication>
#include <QString>

#include <exception>
#include <stdexcept>
#include <utility>

namespace veltrane::core {

// An error with a message for the user; what() holds it as UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The silent abort: it cancels the post, insert, edit, delete or button action in progress,
// and no one reports it.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
[[noreturn]] void Abort();

// Rewrites the messages of the data layer, the network and the server into fixed Chinese
// texts. Every rule that matches overwrites the result, so the last matching rule wins. A text
// that matches no rule comes back unchanged.
QString TranslateErrorText(const QString& text);

// What the application's handler does with an error message: the translated text, or no text
// at all for messages that are never shown.
struct HandledError {
    QString text;
    bool shown = false;
};
HandledError PrepareAppException(const QString& message);

// What a user is shown of a message, and the technical detail that goes to the program's log
// (warnings of the category "veltrane.errors") instead: the raw session id the server names, a
// provider without command text, a text without a single Chinese character (the system's or a
// library's own words). Anything else comes back as it stands, with an empty detail.
struct UserMessage {
    QString text;
    QString detail;
};
UserMessage SplitUserMessage(const QString& text);
// The user's part of a message; its technical detail, if any, is written to the log.
QString UserText(const QString& text);

// The application-wide handler: translates the message, drops the ones that are never shown,
// sets the arrow cursor and shows the rest in the standard error box (title: the application's
// name, error icon). A SilentAbort shows nothing.
void HandleAppException(QObject* sender, const std::exception& e);
// The same for the exception being handled now; call it only inside a catch block.
void HandleCurrentException(QObject* sender = nullptr);

// The client's application object: an exception that escapes any event handler ends in
// HandleAppException instead of ending the program.
class ClientApplication : public QApplication {
    Q_OBJECT
public:
    ClientApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Wraps a slot so that an exception it raises goes to the application's handler right where it
// happens, without crossing Qt's own frames: connect(button, &QPushButton::clicked, Guarded(...)).
// The slot takes no arguments (Qt drops the signal's).
template <typename F>
auto Guarded(F f) {
    return [f = std::move(f)]() {
        try {
            f();
        } catch (...) {
            HandleCurrentException();
        }
    };
}

}  // namespace veltrane::core
