#include "engine/preset.h"

#include <utility>

#include "platform/conversions.h"
#include "platform/trunc.h"

namespace boids {

namespace {

const char* const BoidCountKey = "boidcount";
const char* const ObstacleCountKey = "obstacle count";

// A value that no INI line can hold, to tell a missing key from an empty value.
const char* const MissingValue = "\n";

std::string ObstacleKey(std::int32_t index) {
    return "obstacle " + std::to_string(index);
}

// Runs `convert` on `text`; when it fails on a long text, the same error again with the
// quoted text cut short.
template <typename Convert>
auto Converted(std::string_view text, Convert convert) {
    try {
        return convert(text);
    } catch (const EConvertError& error) {
        if (text.size() <= QuotedValueLength) {
            throw;
        }
        std::string message = error.what();
        const std::string whole = "'" + std::string(text) + "'";
        const std::size_t at = message.find(whole);
        if (at != std::string::npos) {
            message.replace(at, whole.size(), "'" + QuotedValue(text) + "'");
        }
        throw EConvertError(message);
    }
}

TPresetObstacle ParseObstacle(const std::string& line) {
    const std::string rest = TextAfter(',', line);
    TPresetObstacle obstacle;
    obstacle.X = Trunc(TextToReal(TextBefore(',', line)));
    obstacle.Y = Trunc(TextToReal(TextBefore(',', rest)));
    obstacle.Radius = Trunc(TextToReal(TextAfter(',', rest)));
    return obstacle;
}

}  // namespace

void CheckBoidCount(std::int32_t count) {
    if (count > MaxBoidCount) {
        throw EBoidCountError(std::to_string(count) +
                              " boids are too many: the number of boids must be at most " +
                              std::to_string(MaxBoidCount));
    }
}

std::string QuotedValue(std::string_view value) {
    if (value.size() <= QuotedValueLength) {
        return std::string(value);
    }
    std::size_t end = QuotedValueLength;
    // Back up over the continuation bytes of a character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(value.substr(0, end)) + "...";
}

std::int32_t TextToInteger(std::string_view text) {
    return Converted(text, [](std::string_view t) { return StrToInt(t); });
}

double TextToReal(std::string_view text) {
    return Converted(text, [](std::string_view t) { return StrToFloat(t); });
}

TPreset TPreset::Read(const TIniFile& file, std::string_view name,
                      const TTrackBarPositions& current, bool withObstacles) {
    TPreset preset;
    for (std::size_t i = 0; i < TrackBarCount; ++i) {
        const TTrackBarInfo& bar = TrackBars()[i];
        preset.Positions[i] = bar.Clamp(file.ReadInteger(name, bar.Name, current[i]));
    }
    preset.BoidCount = file.ReadInteger(name, BoidCountKey, DefaultBoidCount);
    CheckBoidCount(preset.BoidCount);
    preset.ObstacleCount = file.ReadInteger(name, ObstacleCountKey, 0);
    if (!withObstacles) {
        return preset;
    }
    for (std::int32_t i = 0; i < preset.ObstacleCount; ++i) {
        const std::string line = file.ReadString(name, ObstacleKey(i), MissingValue);
        if (line == MissingValue) {
            continue;  // promised by the count but not in the file: skip it
        }
        try {
            preset.Obstacles.push_back(ParseObstacle(line));
        } catch (const EConvertError&) {
            preset.ObstacleError = std::current_exception();
            break;
        }
    }
    return preset;
}

void TPreset::Write(TIniFile& file, std::string_view name) const {
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 0; i < TrackBarCount; ++i) {
        values.emplace_back(std::string(TrackBars()[i].Name), std::to_string(Positions[i]));
    }
    values.emplace_back(BoidCountKey, std::to_string(BoidCount));
    for (std::size_t i = 0; i < Obstacles.size(); ++i) {
        const TPresetObstacle& o = Obstacles[i];
        values.emplace_back(ObstacleKey(static_cast<std::int32_t>(i)),
                            FloatToStr(o.X) + "," + FloatToStr(o.Y) + "," + FloatToStr(o.Radius));
    }
    values.emplace_back(ObstacleCountKey, std::to_string(Obstacles.size()));
    file.WriteStrings(name, values);
}

}  // namespace boids
