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

std::uint64_t ParseSeed(const std::string& Option, const std::string& Text) {
    std::uint64_t value = 0;
    const char* end = Text.data() + Text.size();
    const auto result = std::from_chars(Text.data(), end, value);
    const bool digitsOnly = !Text.empty() && Text.find_first_not_of("0123456789") == Text.npos;
    if (!digitsOnly || result.ec != std::errc() || result.ptr != end) {
        throw EMeasureInput(Option + ": expected a whole number from 0 to " +
                            std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got '" +
                            Text + "'");
    }
    return value;
}

double ParseReal(const std::string& Option, const std::string& Text) {
    double value = 0;
    const char* end = Text.data() + Text.size();
    const auto result = std::from_chars(Text.data(), end, value);
    if (Text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        throw EMeasureInput(Option + ": expected a number, got '" + Text + "'");
    }
    if (std::fabs(value) > TScenario::MaxMagnitude) {
        throw EMeasureInput(Option + ": " + Text + " is larger than 1e12 in size");
    }
    return value;
}

void ParseSetting(const std::string& Text, TScenarioSettings& Settings) {
    const auto equals = Text.find('=');
    if (equals == std::string::npos) {
        throw EMeasureInput("--set: expected Name=Value, got '" + Text + "'");
    }
    const std::string name = Text.substr(0, equals);
    for (const auto& key : SettingKeys) {
        if (name == key.Name) {
            Settings.*key.Field = ParseReal("--set " + name, Text.substr(equals + 1));
            return;
        }
    }
    std::string names;
    for (const auto& key : SettingKeys) {
        names += names.empty() ? "" : ", ";
        names += key.Name;
    }
    throw EMeasureInput("--set: unknown setting '" + name + "' (one of " + names + ")");
}

TSeriesLog::TSeriesLog(const std::string& Path, std::ostream& StandardOutput) : m_path(Path) {
    if (Path == "-") {
        m_stream = &StandardOutput;
        m_path = "standard output";
    } else {
        m_fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            throw EFileError(Path + ": " + std::strerror(errno));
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

void TSeriesLog::Append(std::string_view Row) {
    if (m_stream != nullptr) {
        m_stream->write(Row.data(), static_cast<std::streamsize>(Row.size()));
        m_stream->flush();
        if (!*m_stream) {
            throw EFileError(m_path + ": the write failed");
        }
        return;
    }
    while (!Row.empty()) {
        const ssize_t written = ::write(m_fd, Row.data(), Row.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EFileError(m_path + ": " + std::strerror(errno));
        }
        Row.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool IsSeriesStep(std::int64_t Step, std::int64_t Every, std::int64_t Steps) noexcept {
    return Step == Steps || (Every > 0 && Step % Every == 0);
}

TSeriesRecorder::TSeriesRecorder(std::int64_t Every, std::int64_t Steps,
                                 std::optional<double> LinkDistance, TSink Sink)
    : m_every(Every), m_steps(Steps), m_sink(std::move(Sink)) {
    m_meter.LinkDistance = LinkDistance;
}

void TSeriesRecorder::operator()(std::int64_t Step, const TMovableEngine& Engine) {
    if (IsSeriesStep(Step, m_every, m_steps)) {
        m_sink(Step, m_meter.Measure(Engine));
    }
}

}  // namespace boids
