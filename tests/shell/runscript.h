#pragma once

// Driving the main window's run step by step from a test.

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/boidengine.h"
#include "platform/application.h"
#include "platform/random.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmstatistics.h"

namespace boids::test {

/// Takes the engine's message processing in the middle of every step: calls AtStep with the
/// number of the step under way (1 for the run's first), then processes pending events as
/// the window's own message processing does.
class TStepScript final : public TApplication {
public:
    TStepScript(TfrmBoids& window, std::function<void(std::int64_t)> atStep)
        : m_window(window), m_atStep(std::move(atStep)) {}

    void ProcessMessages() override {
        if (QTest::currentTestFailed()) {
            m_window.cmdStopClick();  // a failed check in a step ends the run
        }
        m_atStep(m_window.Statistics().Sampler.Step() + 1);
        QCoreApplication::processEvents();
    }

private:
    TfrmBoids& m_window;
    std::function<void(std::int64_t)> m_atStep;
};

/// Starts a run from the generator's fixed seed with `script` in the engine from the first
/// events on, and returns when the run has ended.
inline void RunScripted(TfrmBoids& window, TStepScript& script) {
    window.Flock.Random().Reset();
    QTimer::singleShot(0, &window, [&window, &script] {
        if (window.Engine) {
            window.Engine->Application = &script;
        }
    });
    window.RunBoids();
}

/// Runs `body` `ms` milliseconds from now, inside the run; a failed check in it ends the run.
inline void Later(TfrmBoids& window, int ms, std::function<void()> body) {
    QTimer::singleShot(ms, &window, [&window, body = std::move(body)] {
        body();
        if (QTest::currentTestFailed()) {
            window.cmdStopClick();
        }
    });
}

/// The boids' positions in ascending order: a step's sort reorders the list, the positions
/// stay.
inline std::vector<std::pair<double, double>> SortedPositions(const TBoidEngine& engine) {
    std::vector<std::pair<double, double>> result;
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        result.emplace_back(engine.MovableList[i]->X, engine.MovableList[i]->Y);
    }
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace boids::test
