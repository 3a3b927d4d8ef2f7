#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/flockmeasures.h"
#include "headless/scenario.h"

namespace boids {

class TMovableEngine;

/// A bad value of a measuring option or a bad sweep file: one line that names the option or
/// the file and the key, reported with exit code 2 before anything is written.
class EMeasureInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A seed from 0 to 2^64 - 1, in decimal digits. Throws EMeasureInput.
[[nodiscard]] std::uint64_t ParseSeed(const std::string& option, const std::string& text);

/// A finite real of at most TScenario::MaxMagnitude in size, in C notation ('.' as decimal
/// point, whatever the locale). Throws EMeasureInput.
[[nodiscard]] double ParseReal(const std::string& option, const std::string& text);

/// Reads "Name=Value", Name a scenario setting key (MaxSpeed, SpeedChange, ...), into
/// Settings; a later --set of the same name wins. Throws EMeasureInput.
void ParseSetting(const std::string& text, TScenarioSettings& settings);

/// Where a series goes: a file, created (or emptied) when the log is made, or a stream ("-"
/// stands for standard output). Each row is written whole as it comes, so a run that is
/// killed leaves the rows so far.
class TSeriesLog {
public:
    /// Creates the file and writes the header. Throws EFileError.
    TSeriesLog(const std::string& path, std::ostream& standardOutput);
    ~TSeriesLog();

    TSeriesLog(const TSeriesLog&) = delete;
    TSeriesLog& operator=(const TSeriesLog&) = delete;

    /// Appends one row, line end included. Throws EFileError.
    void Append(std::string_view row);

private:
    std::string m_path;
    std::ostream* m_stream = nullptr;  // standard output; or
    int m_fd = -1;                     // the file
};

/// The steps that a series of Steps steps measures every Every steps: 0, Every, 2 Every, ...
/// and the last one.
[[nodiscard]] bool IsSeriesStep(std::int64_t step, std::int64_t every, std::int64_t steps) noexcept;

/// Measures the engine at the series' steps and hands each measurement on; usable as the
/// observer of a run.
class TSeriesRecorder {
public:
    using TSink = std::function<void(std::int64_t step, const TFlockMeasures& measures)>;

    TSeriesRecorder(std::int64_t every, std::int64_t steps, std::optional<double> linkDistance,
                    TSink sink);

    void operator()(std::int64_t step, const TMovableEngine& engine);

private:
    std::int64_t m_every;
    std::int64_t m_steps;
    TFlockMeter m_meter;
    TSink m_sink;
};

}  // namespace boids
