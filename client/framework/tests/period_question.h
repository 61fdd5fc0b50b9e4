#pragma once
// A new bill that copies the header of a bill of another month asks "年月(..)和当前年月不一致，是否
// 需要调整为一致？". The bills' main paths run three ways: on a clock pinned to the demo bill's month
// (no question), and on the real clock with the question answered 是 and once 否. The question is
// a real modal message box with its own event loop, answered by a click on its button as a user
// answers it; every other box goes to the recording layer below it.

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/msgbox_recorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace veltrane::framework::test {

enum class PeriodClock { DemoMonth, TodayYes, TodayNo };

inline const char* PeriodClockName(PeriodClock c) {
    switch (c) {
        case PeriodClock::DemoMonth:
            return "DemoMonth";
        case PeriodClock::TodayYes:
            return "TodayAnsweredYes";
        case PeriodClock::TodayNo:
            return "TodayAnsweredNo";
    }
    return "?";
}
inline std::ostream& operator<<(std::ostream& os, PeriodClock c) { return os << PeriodClockName(c); }

inline bool IsPeriodQuestion(const QString& text) { return text.contains(QStringLiteral("和当前年月不一致，是否需要调整为一致？")); }

// The clock of a case: pinned to a day of the demo bill's month, or the real one (nothing set).
inline std::unique_ptr<core::ScopedClock> PeriodCaseClock(PeriodClock c, const QDate& demoDay) {
    if (c == PeriodClock::DemoMonth) return std::make_unique<core::ScopedClock>(demoDay);
    return std::make_unique<core::ScopedClock>(QDateTime());
}

// The accounting month of a day (a day after the 25th belongs to the next month, as the demo's
// company keeps its books).
inline int AccountingMonthOf(const QDate& d) {
    const QDate m = d.day() > 25 ? d.addMonths(1) : d;
    return m.year() * 100 + m.month();
}

class PeriodQuestionBoxes : public core::MessageBoxes {
public:
    // `below` records every box (the question too) and answers the others.
    PeriodQuestionBoxes(core::RecordingMessageBoxes& below, PeriodClock c)
        : below_(below), yes_(c != PeriodClock::TodayNo), previous_(core::setMessageBoxes(this)) {}
    ~PeriodQuestionBoxes() override { core::setMessageBoxes(previous_); }
    PeriodQuestionBoxes(const PeriodQuestionBoxes&) = delete;
    PeriodQuestionBoxes& operator=(const PeriodQuestionBoxes&) = delete;

    int show(const core::BoxRequest& r) override {
        if (!IsPeriodQuestion(r.text)) return below_.show(r);
        below_.shown.push_back(r);
        ++asked;
        // the box is up when the application's modal widget is a message box: then what the test
        // looks at behind it, and the click on 是 or 否
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            if (whileAsked) whileAsked();
            QAbstractButton* button = box->button(yes_ ? QMessageBox::Yes : QMessageBox::No);
            if (button) QTest::mouseClick(button, Qt::LeftButton);
        });
        poll.start();
        return core::QtMessageBoxes().show(r);
    }

    int asked = 0;
    // Run inside the question's event loop, before it is answered.
    std::function<void()> whileAsked;

private:
    core::RecordingMessageBoxes& below_;
    bool yes_;
    core::MessageBoxes* previous_;
};

}  // namespace veltrane::framework::test
