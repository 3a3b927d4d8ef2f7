#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/flockmeasures.h"
#include "engine/programflock.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "python/tables.h"

namespace boids::python {

/// A whole number from Python in [low, high]; ValueError in the runner's words otherwise
/// ("boids: expected a whole number from 0 to 1000000, got -1"), TypeError for a value that
/// is no whole number.
[[nodiscard]] std::int64_t WholeArgument(const py::handle& value, const char* name,
                                         std::int64_t low, std::int64_t high);

/// Steps `step` until it says it is done, with the GIL released, taking the GIL back about
/// every SignalCheckInterval to look for Ctrl+C (KeyboardInterrupt is raised between steps).
void StepWithoutGil(const std::function<bool()>& step);

/// How often a long step or series takes the GIL back to look for signals: often enough for
/// Ctrl+C to feel immediate, seldom enough to cost nothing (it may wait for another thread).
inline constexpr std::chrono::milliseconds SignalCheckInterval{20};

/// The flock behind quorin_boids.Flock: the program's own flock or a scenario's, its
/// bitmap, the measures and the boids' ids.
class TPythonFlock {
public:
    TPythonFlock(const py::object& boids, const py::object& scenario, const py::object& seed,
                 const py::object& settings, const py::object& width, const py::object& height,
                 const py::object& threads);

    void Step(const py::object& count);
    [[nodiscard]] std::int64_t Steps() const noexcept { return m_steps; }
    [[nodiscard]] int Boids() const noexcept { return m_engine->MovableList.Count(); }

    [[nodiscard]] py::dict Settings() const;
    [[nodiscard]] double Setting(const std::string& name) const;
    void SetSetting(const std::string& name, const py::object& value);
    void SetSettings(const py::dict& values);

    void AddObstacle(const py::object& x, const py::object& y, const py::object& radius,
                     bool visible);
    void Resize(const py::object& count);

    [[nodiscard]] py::dict Measures(const py::object& linkDistance);
    [[nodiscard]] py::object Series(const py::object& steps, const py::object& every,
                                    const py::object& linkDistance, bool asFrame);
    [[nodiscard]] py::dict Positions() const;
    [[nodiscard]] py::array Frame() const;
    [[nodiscard]] int Threads() const noexcept { return m_engine->ThreadCount(); }
    [[nodiscard]] std::string Repr() const;

private:
    /// TypeError-free guard: a RuntimeError while another thread steps this flock.
    void CheckIdle() const;
    [[nodiscard]] std::optional<double> LinkDistance(const py::object& value) const;

    TBitmap m_frame;
    std::unique_ptr<TCanvas> m_canvas;
    TProgramFlock m_flock;  // the generator; outlives the engine
    TNoMessages m_messages;
    std::unique_ptr<TBoidEngine> m_engine;
    TFlockMeter m_meter;
    std::int64_t m_steps = 0;
    bool m_busy = false;  // a step runs without the GIL
};

/// Adds the class Flock to the module.
void BindFlock(py::module_& module);

}  // namespace boids::python
