#include "engine/preset.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "platform/conversions.h"
#include "platform/trunc.h"

namespace boids {

namespace {

const char* const BoidCountKey = "boidcount";
const char* const ObstacleCountKey = "obstacle count";
const char* const AreaWidthKey = "areawidth";
const char* const AreaHeightKey = "areaheight";

// A value that no INI line can hold, to tell a missing key from an empty value.
const char* const MissingValue = "\n";

std::string ObstacleKey(std::int32_t index) {
    return "obstacle " + std::to_string(index);
}

// The index that `key`, as ReadSection lists it, stands for as an obstacle line: i when a
// lookup of ObstacleKey(i) finds it. Only the spelling ObstacleKey gives counts, in any
// letter case: "obstacle 01" or "obstacle +1" is no obstacle line.
std::optional<std::int32_t> ObstacleIndexOf(std::string_view key) {
    constexpr std::size_t PrefixLength = std::string_view("obstacle ").size();
    constexpr std::size_t MaxDigits = 10;  // of 2147483647, the largest index
    if (key.size() <= PrefixLength || key.size() > PrefixLength + MaxDigits) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : key.substr(PrefixLength)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::int32_t>(value);
    if (!ini::SameKey(key, ObstacleKey(index))) {
        return std::nullopt;
    }
    return index;
}

// The indices from 0 to count - 1 that have an obstacle line in section `name`, in
// increasing order, each once. Found from the section's key names, so that the time goes
// with the size of the section and not with the count, which the file may set to anything.
std::vector<std::int32_t> ObstacleIndices(const TIniFile& file, std::string_view name,
                                          std::int32_t count) {
    std::vector<std::string> keys;
    file.ReadSection(name, keys);
    std::vector<std::int32_t> indices;
    for (const std::string& key : keys) {
        const auto index = ObstacleIndexOf(key);
        if (index && *index < count) {
            indices.push_back(*index);
        }
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

bool HoldsKey(const TIniFile& file, std::string_view name, const char* key) {
    return file.ReadString(name, key, MissingValue) != MissingValue;
}

void ReadArea(const TIniFile& file, std::string_view name, TPreset& preset) {
    preset.HasArea = HoldsKey(file, name, AreaWidthKey) || HoldsKey(file, name, AreaHeightKey);
    if (!preset.HasArea) {
        return;
    }
    preset.AreaWidth =
        std::clamp(file.ReadInteger(name, AreaWidthKey, FlockWidth), FlockWidth, MaxAreaSide);
    preset.AreaHeight =
        std::clamp(file.ReadInteger(name, AreaHeightKey, FlockHeight), FlockHeight, MaxAreaSide);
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

TPreset TPreset::Read(const TIniFile& file, std::string_view name,
                      const TTrackBarPositions& current, bool withObstacles) {
    TPreset preset;
    for (std::size_t i = 0; i < TrackBarCount; ++i) {
        const TTrackBarInfo& bar = TrackBars()[i];
        preset.Positions[i] = bar.Clamp(file.ReadInteger(name, bar.Name, current[i]));
    }
    preset.BoidCount = file.ReadInteger(name, BoidCountKey, DefaultBoidCount);
    try {
        CheckBoidCount(preset.BoidCount);
    } catch (const EBoidCountError& error) {
        preset.BoidCountError = error.what();
        preset.BoidCount = DefaultBoidCount;
    }
    preset.ObstacleCount = file.ReadInteger(name, ObstacleCountKey, 0);
    ReadArea(file, name, preset);
    if (!withObstacles || preset.ObstacleCount <= 0) {
        return preset;
    }
    // Indices that the count promises but the file lacks are skipped.
    for (const std::int32_t i : ObstacleIndices(file, name, preset.ObstacleCount)) {
        const std::string line = file.ReadString(name, ObstacleKey(i), MissingValue);
        if (line == MissingValue) {
            continue;  // gone since the key names were read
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
    const bool designedArea = AreaWidth == FlockWidth && AreaHeight == FlockHeight;
    if (!designedArea || HoldsKey(file, name, AreaWidthKey) ||
        HoldsKey(file, name, AreaHeightKey)) {
        values.emplace_back(AreaWidthKey, std::to_string(AreaWidth));
        values.emplace_back(AreaHeightKey, std::to_string(AreaHeight));
    }
    file.WriteStrings(name, values);
}

}  // namespace boids
