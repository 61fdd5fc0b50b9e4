/*
 * Lets tests run actions without a window system: calls that would open or start something are
 * appended to one list in the order they came, while tabs, button clicks and program arguments go
 * to lists of their own. The recorder reads the run descriptor through a reference, so the
 * descriptor must outlive it.
 */
#pragma once
// A stand-in for the window side of the actions: records what would open, with the run descriptor
// as it stood at that moment.

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/operation.h"

#include <QSet>
#include <QString>

#include <ostream>
#include <string>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace veltrane::core::testing {

struct Call {
    std::string kind;  // "modal", "child", "plain", "directory", "password", ...
    QString cls;
    std::map<RunField, QString> run;
};

class RecordingWindows : public OperationWindows {
public:
    explicit RecordingWindows(SimpleRunDescriptor& run) : run_(run) {}

    void showModal(const QString& cls) override {
        // Thrown before the record is made, so a failed window leaves no entry in calls.
        if (failModal) throw Error(QStringLiteral("创建窗口失败"));
        record("modal", cls);
    }
    // Returns whether the class was open already. Nothing here takes a class out of the set again,
    // so a test that plays a closed window removes it itself.
    bool openChild(const QString& cls) override {
        const bool was = open.contains(cls);
        open.insert(cls);
        record("child", cls);
        return was;
    }
    void selectTab(const QString&, int tab) override { tabs.push_back(tab); }
    void clickButton(const QString&, const QString& button) override { clicks.push_back(button); }
    void showPlainTabbed(const QString& cls, const std::vector<int>& hidden, int tab) override {
        record("plain", cls);
        hiddenTabs = hidden;
        tabs.push_back(tab);
    }
    // The entry in calls holds the descriptor before beforeShow has run, and runAtShow holds it
    // afterwards; comparing the two shows what the callback set.
    void showDirectory(const QString& dirClass, const std::function<void()>& beforeShow) override {
        record("directory", dirClass);
        if (beforeShow) beforeShow();
        runAtShow = run_.values();
    }
    void showChangePassword() override { record("password", {}); }
    void showProjectSelect() override { record("projectSelect", {}); }
    void showValuationImport(const QString& easyId, int page) override {
        // Id and page share one text: id "E1" and page 3 are recorded as "E1@3".
        record("valuation", easyId + QLatin1Char('@') + QString::number(page));
    }
    void startProgram(const QString& path, const QStringList& args) override {
        record("program", path);
        programArgs = args;
    }
    void switchUser() override { record("switchUser", {}); }
    void closeMainWindow() override { record("closeMain", {}); }
    void endProgress() override { ++endProgresses; }

    std::vector<Call> calls;
    std::vector<int> tabs;
    std::vector<int> hiddenTabs;
    std::vector<QString> clicks;
    std::map<RunField, QString> runAtShow;
    QStringList programArgs;
    QSet<QString> open;
    int endProgresses = 0;
    bool failModal = false;

private:
    void record(const char* kind, const QString& cls) { calls.push_back({kind, cls, run_.values()}); }
    SimpleRunDescriptor& run_;
};

}  // namespace veltrane::core::testing
