#pragma once

#include <functional>
#include <string>

#include "platform/application.h"
#include "support/calllog.h"

namespace boids::test {

/// An application object whose message processing runs the test's own handler, the way the
/// main window's handlers run inside step 4 of RunStep.
class TScriptedApplication : public TApplication {
public:
    TScriptedApplication() = default;
    explicit TScriptedApplication(TCallLog& log) : m_log(&log) {}

    void ProcessMessages() override {
        ++Calls;
        if (m_log != nullptr) {
            m_log->Add("messages");
        }
        if (OnProcessMessages) {
            OnProcessMessages();
        }
    }

    std::function<void()> OnProcessMessages;
    int Calls = 0;

private:
    TCallLog* m_log = nullptr;
};

}  // namespace boids::test
