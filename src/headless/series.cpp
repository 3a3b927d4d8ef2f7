/*
 * Reads the values of measuring options and carries a run's measurements towards a file or stream.
 * The parsers return a checked number or throw EMeasureInput quoting the option and its text.
 * TSeriesRecorder is called with a step and the engine, lets IsSeriesStep decide whether that step
 * counts, and passes the measures to its sink. TSeriesLog writes its header on construction and
 * then whatever rows Append is given; the two classes meet only through the sink a caller
 * supplies.
 */
#include "headless/series.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <utility>

#include "platform/atomicfile.h"

namespace boids {

std::uint64_t ParseSeed(const std::string& option, const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
    // Each test catches its own case: 18446744073709551616 is out of range, and "12x" stops before
    // the end.
    if (!digitsOnly || result.ec != std::errc() || result.ptr != end) {
        throw EMeasureInput(option + ": expected a whole number from 0 to " +
                            std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got '" +
                            text + "'");
    }
    return value;
}

double ParseReal(const std::string& option, const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars accepts "inf" and "nan", so finiteness needs its own test; "1e400" already fails
    // as out of range.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        throw EMeasureInput(option + ": expected a number, got '" + text + "'");
    }
    if (std::fabs(value) > TScenario::MaxMagnitude) {
        throw EMeasureInput(option + ": " + text + " is larger than 1e12 in size");
    }
    return value;
}

void ParseSetting(const std::string& text, TScenarioSettings& settings) {
    // The first equals sign splits the text, so "MaxSpeed=3=4" leaves "3=4" as the value, which
    // ParseReal refuses.
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
        throw EMeasureInput("--set: expected Name=Value, got '" + text + "'");
    }
    const std::string name = text.substr(0, equals);
    if (const TFlockSetting* setting = FindFlockSetting(name)) {
        settings[*setting] = ParseReal("--set " + name, text.substr(equals + 1));
        return;
    }
    throw EMeasureInput("--set: unknown setting '" + name + "' (one of " + FlockSettingNames() +
                        ")");
}

TSeriesLog::TSeriesLog(const std::string& path, std::ostream& standardOutput) : m_path(path) {
    if (path == "-") {
        // The stream is borrowed: m_fd stays -1, so the destructor closes nothing.
        m_stream = &standardOutput;
        m_path = "standard output";
    } else {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            throw EFileError(path + ": " + std::strerror(errno));
        }
    }
    std::string header;
    AppendSeriesHeader(header);
    Append(header);
}

TSeriesLog::~TSeriesLog() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void TSeriesLog::Append(std::string_view row) {
    if (m_stream != nullptr) {
        m_stream->write(row.data(), static_cast<std::streamsize>(row.size()));
        // Without the flush, rows still in the stream's buffer would be lost if the run were
        // killed.
        m_stream->flush();
        if (!*m_stream) {
            throw EFileError(m_path + ": the write failed");
        }
        return;
    }
    while (!row.empty()) {
        const ssize_t written = ::write(m_fd, row.data(), row.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EFileError(m_path + ": " + std::strerror(errno));
        }
        // A write may take only part of the row; the loop goes on with the rest.
        row.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool IsSeriesStep(std::int64_t step, std::int64_t every, std::int64_t steps) noexcept {
    // With every 4 and 10 steps this picks 0, 4, 8 and 10. With every 0 only the last step counts,
    // and the test before the remainder avoids dividing by zero.
    return step == steps || (every > 0 && step % every == 0);
}

TSeriesRecorder::TSeriesRecorder(std::int64_t every, std::int64_t steps,
                                 std::optional<double> linkDistance, TSink sink)
    : m_every(every), m_steps(steps), m_sink(std::move(sink)) {
    m_meter.LinkDistance = linkDistance;
}

void TSeriesRecorder::operator()(std::int64_t step, const TMovableEngine& engine) {
    if (IsSeriesStep(step, m_every, m_steps)) {
        m_sink(step, m_meter.Measure(engine));
    }
}

}  // namespace boids
