#pragma once
// A message-box layer for tests: records every box and answers from a queue.

#include "veltrane/core/helpers/msgbox.h"

#include <deque>
#include <vector>

namespace veltrane::core {

class RecordingMessageBoxes : public MessageBoxes {
public:
    // Installs itself for its lifetime.
    RecordingMessageBoxes() : previous_(setMessageBoxes(this)) {}
    ~RecordingMessageBoxes() override { setMessageBoxes(previous_); }
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    int show(const BoxRequest& request) override {
        shown.push_back(request);
        if (!answers.empty()) {
            int a = answers.front();
            answers.pop_front();
            return a;
        }
        // Without a queued answer: the first button (OK or Yes).
        return request.buttons == BoxButtons::YesNo || request.buttons == BoxButtons::YesNoCancel ? IDYES : IDOK;
    }

    const BoxRequest& last() const { return shown.back(); }

    std::vector<BoxRequest> shown;
    std::deque<int> answers;

private:
    MessageBoxes* previous_;
};

}  // namespace veltrane::core
