// boids-headless --sweep: the sweep file, its runs and their rows, the table and --resume,
// and the worker processes that run a sweep.
//
// Index of this file
//   [SECTION] Reading the sweep file      ParseSweep, ReadSweepFile
//   [SECTION] Runs and their rows         CountRuns, DescribeRun, AppendSweepHeader, RunBlock
//   [SECTION] Reading a table to resume   ReadTable: whole blocks, damaged rows
//   [SECTION] The worker processes        TSweepWorkers: one process per job, run after run
//   [SECTION] The table as it grows, and the progress line
//   [SECTION] RunSweep                    reads the table, runs the workers, writes the table

#include "headless/sweep.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "engine/flockmeasures.h"
#include "headless/flockrun.h"
#include "headless/inputfile.h"
#include "headless/outputfile.h"
#include "headless/provenance.h"
#include "headless/scenariorun.h"
#include "headless/series.h"
#include "headless/trajectory.h"
#include "platform/atomicfile.h"

namespace boids {

// ---------------------------------------------------------------------------------------
// [SECTION] Reading the sweep file
// ---------------------------------------------------------------------------------------

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw EMeasureInput(where + ": " + what);
}

std::uint64_t ReadWhole(const Json& value, const std::string& where, std::uint64_t low,
                        std::uint64_t high) {
    std::string got = JsonKindOf(value);
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number >= low && number <= high) {
            return number;
        }
        got = std::to_string(number);
    } else if (value.is_number_integer()) {
        got = std::to_string(value.get<std::int64_t>());
    }
    Fail(where, "expected a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", got " + got);
}

double ReadNumber(const Json& value, const std::string& where) {
    if (!value.is_number()) {
        Fail(where, "expected a number, got " + JsonKindOf(value));
    }
    const auto number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > TScenario::MaxMagnitude) {
        Fail(where, "expected a finite number of at most 1e12 in size");
    }
    return number;
}

std::vector<double> ReadRange(const Json& range, const std::string& where) {
    std::optional<double> from;
    std::optional<double> to;
    std::optional<double> by;
    for (const auto& [key, value] : range.items()) {
        const std::string inner = where + "." + key;
        if (key == "from") {
            from = ReadNumber(value, inner);
        } else if (key == "to") {
            to = ReadNumber(value, inner);
        } else if (key == "by") {
            by = ReadNumber(value, inner);
        } else {
            Fail(where, "unknown key \"" + key + "\" (a range has from, to and by)");
        }
    }
    if (!from || !to || !by) {
        Fail(where, "a range needs from, to and by");
    }
    if (!(*by > 0)) {
        Fail(where + ".by", "expected a number greater than 0");
    }
    if (*to < *from) {
        Fail(where, "to is less than from");
    }
    const double steps = std::floor((*to - *from) / *by + 1e-9);
    if (steps + 1 > static_cast<double>(TSweep::MaxValues)) {
        Fail(where, "more than " + std::to_string(TSweep::MaxValues) + " values");
    }
    std::vector<double> values;
    for (double k = 0; k <= steps; ++k) {
        values.push_back(*from + k * *by);
    }
    return values;
}

std::vector<double> ReadValues(const Json& value, const std::string& where) {
    if (value.is_object()) {
        return ReadRange(value, where);
    }
    if (value.is_array()) {
        if (value.empty()) {
            Fail(where, "an empty list");
        }
        if (value.size() > TSweep::MaxValues) {
            Fail(where, "more than " + std::to_string(TSweep::MaxValues) + " values");
        }
        std::vector<double> values;
        for (std::size_t i = 0; i < value.size(); ++i) {
            values.push_back(ReadNumber(value[i], where + "[" + std::to_string(i) + "]"));
        }
        return values;
    }
    if (value.is_number()) {
        return {ReadNumber(value, where)};
    }
    Fail(where, "expected a number, a list of numbers or {\"from\", \"to\", \"by\"}, got " +
                    JsonKindOf(value));
}

// A whole number or a non-empty list of them, as `boids`, `width` and `height` take them.
std::vector<int> ReadCounts(const Json& value, const std::string& key, std::uint64_t high) {
    std::vector<int> counts;
    if (!value.is_array()) {
        counts.push_back(static_cast<int>(ReadWhole(value, key, 0, high)));
        return counts;
    }
    if (value.empty()) {
        Fail(key, "an empty list");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        counts.push_back(
            static_cast<int>(ReadWhole(value[i], key + "[" + std::to_string(i) + "]", 0, high)));
    }
    return counts;
}

// A non-empty list of obstacle sets, each a list of obstacles as a scenario holds them.
std::vector<std::vector<TScenarioObstacle>> ReadObstacleSets(const Json& value,
                                                             const std::string& key) {
    if (!value.is_array()) {
        Fail(key, "expected a list of obstacle sets, got " + JsonKindOf(value));
    }
    if (value.empty()) {
        Fail(key, "an empty list");
    }
    if (value.size() > TSweep::MaxValues) {
        Fail(key, "more than " + std::to_string(TSweep::MaxValues) + " values");
    }
    std::vector<std::vector<TScenarioObstacle>> sets;
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            sets.push_back(ReadObstacleList(value[i], key + "[" + std::to_string(i) + "]"));
        } catch (const EScenarioError& error) {
            throw EMeasureInput(error.what());
        }
    }
    return sets;
}

void ReadSettings(const Json& object, TSweep& sweep) {
    if (!object.is_object()) {
        Fail("settings", "expected an object, got " + JsonKindOf(object));
    }
    for (const auto& [key, value] : object.items()) {
        const TFlockSetting* found = FindFlockSetting(key);
        if (found == nullptr) {
            Fail("settings", "unknown setting \"" + key.substr(0, 40) + "\"");
        }
        sweep.Settings.push_back({found, ReadValues(value, "settings." + key)});
    }
    std::sort(sweep.Settings.begin(), sweep.Settings.end(),
              [](const TSweepSetting& a, const TSweepSetting& b) { return a.Key < b.Key; });
}

std::string ReadText(const std::string& path) {
    try {
        return ReadInputFile(path, TScenario::MaxFileSize);
    } catch (const EInputFile& error) {
        throw EMeasureInput(error.what());
    }
}

}  // namespace

TSweep ParseSweep(std::string_view text) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::out_of_range& error) {
        // The parser refuses a number too large for a double (1e400) with this error.
        throw EMeasureInput("not a finite number: " + JsonErrorText(error.what()));
    } catch (const Json::exception& error) {
        throw EMeasureInput("not valid JSON: " + JsonErrorText(error.what()));
    }
    if (!json.is_object()) {
        Fail("sweep", "expected an object, got " + JsonKindOf(json));
    }
    TSweep sweep;
    bool steps = false;
    for (const auto& [key, value] : json.items()) {
        if (key == "boids") {
            sweep.Boids = ReadCounts(value, key, MaxFlockBoids);
        } else if (key == "width") {
            sweep.Widths = ReadCounts(value, key, TScenario::MaxSide);
        } else if (key == "height") {
            sweep.Heights = ReadCounts(value, key, TScenario::MaxSide);
        } else if (key == "obstacles") {
            sweep.ObstacleSets = ReadObstacleSets(value, key);
        } else if (key == "steps") {
            sweep.Steps = static_cast<std::int64_t>(ReadWhole(value, key, 0, MaxSteps));
            steps = true;
        } else if (key == "every") {
            sweep.Every = static_cast<std::int64_t>(ReadWhole(value, key, 1, MaxSteps));
        } else if (key == "repetitions") {
            sweep.Repetitions =
                static_cast<std::int64_t>(ReadWhole(value, key, 1, TSweep::MaxRuns));
        } else if (key == "seed") {
            sweep.Seed = ReadWhole(value, key, 0, std::numeric_limits<std::uint64_t>::max());
        } else if (key == "link_distance") {
            sweep.LinkDistance = ReadNumber(value, key);
            if (*sweep.LinkDistance < 0) {
                Fail(key, "expected a number of at least 0");
            }
        } else if (key == "settings") {
            ReadSettings(value, sweep);
        } else {
            Fail("sweep", "unknown key \"" + key.substr(0, 40) + "\"");
        }
    }
    if (sweep.Boids.empty()) {
        Fail("sweep", "boids is missing");
    }
    if (!steps) {
        Fail("sweep", "steps is missing");
    }
    double runs = static_cast<double>(sweep.Boids.size()) * static_cast<double>(sweep.Repetitions);
    for (const std::size_t values :
         {sweep.Widths.size(), sweep.Heights.size(), sweep.ObstacleSets.size()}) {
        runs *= static_cast<double>(std::max<std::size_t>(values, 1));
    }
    for (const TSweepSetting& setting : sweep.Settings) {
        runs *= static_cast<double>(setting.Values.size());
    }
    if (runs > static_cast<double>(TSweep::MaxRuns)) {
        Fail("sweep", "more than " + std::to_string(TSweep::MaxRuns) + " runs");
    }
    return sweep;
}

TSweep ReadSweepFile(const std::string& path) {
    const std::string text = ReadText(path);
    try {
        return ParseSweep(text);
    } catch (const EMeasureInput& error) {
        throw EMeasureInput(path + ": " + error.what());
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Runs and their rows
// ---------------------------------------------------------------------------------------

namespace {

// The values a run takes from one list of the sweep: one, when the sweep does not name it.
std::int64_t ValueCount(std::size_t listed) noexcept {
    return std::max<std::int64_t>(static_cast<std::int64_t>(listed), 1);
}

// The columns between "boids" and "step": width, height and obstacles when named, then the
// swept settings.
std::size_t SweptColumns(const TSweep& sweep) noexcept {
    return (sweep.Widths.empty() ? 0 : 1) + (sweep.Heights.empty() ? 0 : 1) +
           (sweep.ObstacleSets.empty() ? 0 : 1) + sweep.Settings.size();
}

// "run,seed,boids,<width,height,obstacles,><settings>," for run K.
std::string RowPrefix(const TSweep& sweep, const TSweepRun& run) {
    std::string prefix = std::to_string(run.Run) + ',' + std::to_string(run.Seed) + ',' +
                         std::to_string(run.Boids) + ',';
    if (!sweep.Widths.empty()) {
        prefix += std::to_string(run.Width) + ',';
    }
    if (!sweep.Heights.empty()) {
        prefix += std::to_string(run.Height) + ',';
    }
    if (run.ObstacleSet) {
        prefix += std::to_string(*run.ObstacleSet) + ',';
    }
    for (const TSweepSetting& setting : sweep.Settings) {
        AppendCsvReal(prefix, *run.Settings[*setting.Key]);
        prefix += ',';
    }
    return prefix;
}

}  // namespace

std::int64_t CountRuns(const TSweep& sweep) noexcept {
    auto runs = static_cast<std::int64_t>(sweep.Boids.size()) * sweep.Repetitions;
    runs *= ValueCount(sweep.Widths.size()) * ValueCount(sweep.Heights.size()) *
            ValueCount(sweep.ObstacleSets.size());
    for (const TSweepSetting& setting : sweep.Settings) {
        runs *= static_cast<std::int64_t>(setting.Values.size());
    }
    return runs;
}

TSweepRun DescribeRun(const TSweep& sweep, std::int64_t index) {
    TSweepRun run;
    run.Run = index;
    std::int64_t rest = index;
    run.Seed = sweep.Seed + static_cast<std::uint64_t>(rest % sweep.Repetitions);
    rest /= sweep.Repetitions;
    for (auto setting = sweep.Settings.rbegin(); setting != sweep.Settings.rend(); ++setting) {
        const auto count = static_cast<std::int64_t>(setting->Values.size());
        run.Settings[*setting->Key] = setting->Values[static_cast<std::size_t>(rest % count)];
        rest /= count;
    }
    // Each of these takes the value `rest % count` of its list and leaves the slower ones the
    // rest; a list the sweep does not name has the one value `none`.
    const auto take = [&rest](const auto& list, auto& value, auto none) {
        const std::int64_t count = ValueCount(list.size());
        const auto at = static_cast<std::size_t>(rest % count);
        rest /= count;
        value = list.empty() ? none : list[at];
    };
    if (!sweep.ObstacleSets.empty()) {
        const auto count = static_cast<std::int64_t>(sweep.ObstacleSets.size());
        run.ObstacleSet = static_cast<std::size_t>(rest % count);
        rest /= count;
    }
    take(sweep.Heights, run.Height, FlockHeight);
    take(sweep.Widths, run.Width, FlockWidth);
    run.Boids = sweep.Boids[static_cast<std::size_t>(rest)];
    return run;
}

std::int64_t RowsPerRun(const TSweep& sweep) noexcept {
    return sweep.Steps / sweep.Every + 1 + (sweep.Steps % sweep.Every != 0 ? 1 : 0);
}

void AppendSweepHeader(std::string& out, const TSweep& sweep) {
    out += "run,seed,boids,";
    for (const auto& [named, column] :
         {std::pair{!sweep.Widths.empty(), "width,"}, std::pair{!sweep.Heights.empty(), "height,"},
          std::pair{!sweep.ObstacleSets.empty(), "obstacles,"}}) {
        if (named) {
            out += column;
        }
    }
    for (const TSweepSetting& setting : sweep.Settings) {
        out += setting.Key->Name;
        out += ',';
    }
    out += SeriesColumns[0];  // step; the run's boids stand before the settings
    for (std::size_t i = 2; i < std::size(SeriesColumns); ++i) {
        out += ',';
        out += SeriesColumns[i];
    }
    out += CsvLineEnd;
}

std::string TrajectoryPath(const std::string& folder, std::int64_t run) {
    return folder + "/run-" + std::to_string(run) + ".csv";
}

std::string RunBlock(const TSweep& sweep, std::int64_t index, const TThreading& threading) {
    const TSweepRun run = DescribeRun(sweep, index);
    const std::string prefix = RowPrefix(sweep, run);
    TFlockSetup setup;
    setup.Count = run.Boids;
    setup.Seed = run.Seed;
    setup.Width = run.Width;
    setup.Height = run.Height;
    if (run.ObstacleSet) {
        setup.Obstacles = sweep.ObstacleSets[*run.ObstacleSet];
    }
    setup.Settings = run.Settings;
    setup.Threading = threading;
    setup.Drawing = false;  // a sweep makes no picture: a quarter of a small run's time
    std::string block;
    TSeriesRecorder recorder(sweep.Every, sweep.Steps, sweep.LinkDistance,
                             [&](std::int64_t step, const TFlockMeasures& measures) {
                                 block += prefix;
                                 block += std::to_string(step);
                                 block += ',';
                                 AppendMeasureFields(block, measures);
                                 block += CsvLineEnd;
                             });
    if (sweep.TrajectoryFolder.empty()) {
        (void)RunFlock(setup, sweep.Steps, std::ref(recorder));
        return block;
    }
    TTrajectoryWriter trajectory(TrajectoryPath(sweep.TrajectoryFolder, index), sweep.Every,
                                 sweep.Steps);
    (void)RunFlock(setup, sweep.Steps, [&](std::int64_t step, const TMovableEngine& engine) {
        recorder(step, engine);
        trajectory(step, engine);
    });
    trajectory.Commit();
    return block;
}

namespace {

std::int64_t RunNumber(const std::string& option, const std::string& text,
                       std::string_view digits) {
    std::int64_t run = -1;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), run);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+' ||
        parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() ||
        run > TSweep::MaxRuns - 1) {
        throw EMeasureInput(
            option + ": expected a run K or runs A-B, each a whole number from 0 to " +
            std::to_string(TSweep::MaxRuns - 1) + ", got '" + text.substr(0, 40) + "'");
    }
    return run;
}

}  // namespace

TRunRange ParseRunRange(const std::string& option, const std::string& text) {
    const std::string_view all(text);
    const std::size_t dash = all.find('-');
    TRunRange range;
    range.First = RunNumber(option, text, all.substr(0, dash));
    range.Last = dash == std::string_view::npos ? range.First
                                                : RunNumber(option, text, all.substr(dash + 1));
    if (range.Last < range.First) {
        throw EMeasureInput(option + " " + text + ": the last run is before the first");
    }
    return range;
}

void RunRange(const TSweep& sweep, TRunRange range, const TThreading& threading,
              std::ostream& out) {
    const std::int64_t runs = CountRuns(sweep);
    if (range.Last >= runs) {
        throw EMeasureInput("--run " + std::to_string(range.Last) + ": the sweep has " +
                            std::to_string(runs) + " runs, numbered from 0");
    }
    for (std::int64_t run = range.First; run <= range.Last; ++run) {
        const std::string block = RunBlock(sweep, run, threading);
        // One write per block, so that a task killed between runs leaves whole blocks.
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.flush();
        if (!out) {
            throw std::runtime_error("cannot write to the standard output");
        }
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Reading a table to resume
// ---------------------------------------------------------------------------------------

namespace {

// The fields of a CSV row without quotes, as the runner writes them.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(comma + 1);
    }
}

// Whether a field holds what its measure column holds: nothing (an empty measure), a state's
// name in "state", a whole number in "groups", a finite real in C notation elsewhere.
bool IsMeasureValue(std::string_view column, std::string_view field) {
    if (field.empty()) {
        return true;
    }
    if (column == "state") {
        for (const TFlockState state : {TFlockState::Polarised, TFlockState::Milling,
                                        TFlockState::Swarm, TFlockState::Transition}) {
            if (field == FlockStateName(state)) {
                return true;
            }
        }
        return false;
    }
    const char* end = field.data() + field.size();
    if (column == "groups") {
        int whole = 0;
        const auto parsed = std::from_chars(field.data(), end, whole);
        return parsed.ec == std::errc() && parsed.ptr == end && whole >= 0;
    }
    double real = 0;
    const auto parsed = std::from_chars(field.data(), end, real);
    return parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(real);
}

// A field of the input as a message quotes it: cut short, one line.
std::string Quote(std::string_view field) {
    constexpr std::size_t Shown = 40;
    return "'" + std::string(field.substr(0, Shown)) + (field.size() > Shown ? "...'" : "'");
}

// What is wrong with row `index` of a run whose columns up to the step are right: the field
// count, the step (0, every, 2 every, ... and the last step), a value its column cannot hold.
// Empty when nothing is.
std::string WhyNotARow(const TSweep& sweep, const std::vector<std::string_view>& columns,
                       std::string_view line, std::int64_t index) {
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() != columns.size()) {
        return "has " + std::to_string(fields.size()) + " fields, not the header's " +
               std::to_string(columns.size());
    }
    const std::size_t step = 3 + SweptColumns(sweep);  // after run, seed, boids, the swept
    const std::int64_t expected = std::min(index * sweep.Every, sweep.Steps);
    if (fields[step] != std::to_string(expected)) {
        return "has step " + Quote(fields[step]) + " where step " + std::to_string(expected) +
               " belongs";
    }
    for (std::size_t i = step + 1; i < fields.size(); ++i) {
        if (!IsMeasureValue(columns[i], fields[i])) {
            return "has " + Quote(fields[i]) + " as its " + std::string(columns[i]);
        }
    }
    return {};
}

}  // namespace

TBlockScanner::TBlockScanner(const TSweep& sweep, std::string_view text, std::size_t position,
                             std::int64_t line)
    : m_sweep(sweep), m_text(text), m_position(position), m_line(line), m_rows(RowsPerRun(sweep)) {
    AppendSweepHeader(m_header, sweep);
    m_columns =
        SplitFields(std::string_view(m_header).substr(0, m_header.size() - CsvLineEnd.size()));
}

bool TBlockScanner::Next(TBlockSpan& block) {
    const std::int64_t runs = CountRuns(m_sweep);
    block = TBlockSpan();
    std::string prefix;
    while (m_position < m_text.size()) {
        const std::size_t lineEnd = m_text.find(CsvLineEnd, m_position);
        if (lineEnd == std::string_view::npos) {
            m_cutRow = true;  // a last row cut short
            break;
        }
        const std::string_view line = m_text.substr(m_position, lineEnd - m_position);
        std::int64_t run = -1;
        const auto comma = line.find(',');
        const auto parsed =
            std::from_chars(line.data(), line.data() + std::min(comma, line.size()), run);
        if (comma == std::string_view::npos || parsed.ec != std::errc() ||
            parsed.ptr != line.data() + comma || run < 0 || run >= runs) {
            throw EBadRow(m_line, "a row does not begin with a run of this sweep: '" +
                                      std::string(line.substr(0, 60)) + "'");
        }
        if (block.Run >= 0 && (run != block.Run || block.Rows == m_rows)) {
            return true;  // the next row begins another block
        }
        if (block.Run < 0) {
            block.Run = run;
            block.Begin = m_position;
            block.Line = m_line;
            prefix = RowPrefix(m_sweep, DescribeRun(m_sweep, run));
        }
        if (line.substr(0, prefix.size()) != prefix) {
            throw EBadRow(m_line, "a row of run " + std::to_string(run) +
                                      " has other seed, boids or settings");
        }
        const std::string why = WhyNotARow(m_sweep, m_columns, line, block.Rows);
        if (!why.empty()) {
            throw EBadRow(m_line, "a row of run " + std::to_string(run) + " " + why);
        }
        ++block.Rows;
        m_position = lineEnd + CsvLineEnd.size();
        block.End = m_position;
        ++m_line;
    }
    return block.Run >= 0;
}

TTableContents ReadTable(const TSweep& sweep, std::string_view text, const std::string& name) {
    TTableContents contents;
    contents.Done.assign(static_cast<std::size_t>(CountRuns(sweep)), false);
    std::string header;
    AppendSweepHeader(header, sweep);
    if (text.size() <= header.size() && std::string_view(header).substr(0, text.size()) == text) {
        return contents;  // empty, or a header cut short
    }
    if (text.substr(0, header.size()) != header) {
        throw EMeasureInput(name + ": its header is not this sweep's; give another --out");
    }
    contents.KeepLength = header.size();
    const auto fail = [&](const std::string& what) {
        throw EMeasureInput(name + ": " + what + "; the table is damaged");
    };
    const std::int64_t rows = RowsPerRun(sweep);
    std::vector<std::int64_t> firstLine(contents.Done.size(), 0);
    TBlockScanner scanner(sweep, text, header.size(), 2);
    TBlockSpan block;
    std::optional<TBlockSpan> cutBlock;
    try {
        while (scanner.Next(block)) {
            if (cutBlock) {
                fail("line " + std::to_string(cutBlock->Line) + ": run " +
                     std::to_string(cutBlock->Run) + " has " + std::to_string(cutBlock->Rows) +
                     " of its " + std::to_string(rows) + " rows");
            }
            const auto run = static_cast<std::size_t>(block.Run);
            if (contents.Done[run]) {
                fail("line " + std::to_string(block.Line) + ": run " + std::to_string(block.Run) +
                     " appears twice (first at line " + std::to_string(firstLine[run]) + ")");
            }
            if (block.Rows < rows) {
                cutBlock = block;  // cut short by a crash if nothing follows: run again
                continue;
            }
            contents.Done[run] = true;
            firstLine[run] = block.Line;
            contents.Blocks.push_back(block);
            contents.KeepLength = block.End;
        }
    } catch (const EBadRow& error) {
        fail(error.what());
    }
    return contents;
}

// ---------------------------------------------------------------------------------------
// [SECTION] The worker processes
// ---------------------------------------------------------------------------------------

namespace {

using TBlockLength = std::uint64_t;

// Writes the whole text into a pipe; false when its reader has gone (EPIPE).
[[nodiscard]] bool WriteAll(int fd, std::string_view text, const std::string& name) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                return false;
            }
            throw EFileError(name + ": " + std::strerror(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A worker process: it takes run numbers through one pipe and sends back each run's whole
// block, after its length, through another. A process of its own gives every run a fresh
// generator and keeps a run that fails from taking the sweep's table with it; keeping the
// process for many runs saves a process start and its memory's first touches per run.
struct TWorker {
    pid_t Pid = -1;
    int Tasks = -1;         // to the worker: run numbers; -1 once closed (no more runs)
    int Results = -1;       // from the worker: length, then block, per run
    std::int64_t Run = -1;  // the run under way; -1: none
    std::string Received;   // bytes of the run under way so far
};

// Reads one run number; false at the end of the pipe.
bool ReadRunNumber(int fd, std::int64_t& run) {
    char bytes[sizeof run];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    std::memcpy(&run, bytes, sizeof run);
    return true;
}

[[noreturn]] void RunWorker(const TSweep& sweep, int tasks, int results) {
    int code = 0;
    std::int64_t run = -1;
    try {
        while (ReadRunNumber(tasks, run)) {
            const std::string block = RunBlock(sweep, run);
            const TBlockLength length = block.size();
            if (!WriteAll(results,
                          std::string_view(reinterpret_cast<const char*>(&length), sizeof length),
                          "pipe") ||
                !WriteAll(results, block, "pipe")) {
                ::_exit(1);  // the sweep has gone, and says so itself
            }
        }
    } catch (const std::exception& error) {
        const std::string message =
            "boids-headless: run " + std::to_string(run) + ": " + error.what() + "\n";
        (void)!::write(STDERR_FILENO, message.data(), message.size());
        code = 1;
    }
    ::_exit(code);
}

// Ignores SIGPIPE while it lives, so that a write to a worker that died fails with EPIPE
// instead of ending the program.
class TIgnoreBrokenPipes {
public:
    TIgnoreBrokenPipes() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &m_previous);
    }
    ~TIgnoreBrokenPipes() { ::sigaction(SIGPIPE, &m_previous, nullptr); }
    TIgnoreBrokenPipes(const TIgnoreBrokenPipes&) = delete;
    TIgnoreBrokenPipes& operator=(const TIgnoreBrokenPipes&) = delete;

private:
    struct sigaction m_previous {};
};

// Ends the wait for the workers when SIGINT or SIGTERM arrives, so that the sweep can keep
// its whole runs before it ends by that signal: while it lives, each of the two signals that
// is not ignored writes its number into a pipe that the wait watches.
class TInterruptPipe {
public:
    TInterruptPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error(std::string("cannot start the sweep: ") +
                                     std::strerror(errno));
        }
        m_read = ends[0];
        s_write = ends[1];
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            struct sigaction previous {};
            ::sigaction(Signals[i], nullptr, &previous);
            m_previous[i] = previous;
            if (previous.sa_handler == SIG_IGN) {
                continue;  // as nohup asks: the sweep goes on
            }
            struct sigaction note {};
            note.sa_handler = Note;
            sigemptyset(&note.sa_mask);
            ::sigaction(Signals[i], &note, nullptr);
        }
    }
    ~TInterruptPipe() {
        Restore();
        ::close(m_read);
        ::close(s_write);
        s_write = -1;
    }
    TInterruptPipe(const TInterruptPipe&) = delete;
    TInterruptPipe& operator=(const TInterruptPipe&) = delete;

    [[nodiscard]] int Fd() const noexcept { return m_read; }
    /// The signal that arrived, or 0; waits up to `waitMs` milliseconds for one.
    [[nodiscard]] int Arrived(int waitMs = 0) const noexcept {
        if (waitMs > 0) {
            pollfd readable{m_read, POLLIN, 0};
            (void)::poll(&readable, 1, waitMs);
        }
        unsigned char signal = 0;
        return ::read(m_read, &signal, 1) == 1 ? signal : 0;
    }
    /// Gives the signals their earlier handlers back.
    void Restore() noexcept {
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], &m_previous[i], nullptr);
        }
    }
    /// For a worker: SIGINT (which a terminal sends to every process of the sweep) is the
    /// sweep's to handle; SIGTERM, by which the sweep stops a worker, ends it.
    static void ForWorker() noexcept {
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_DFL);
    }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM};

    static void Note(int signal) {
        const int saved = errno;
        const auto byte = static_cast<unsigned char>(signal);
        (void)!::write(s_write, &byte, 1);
        errno = saved;
    }

    static inline volatile sig_atomic_t s_write = -1;
    int m_read = -1;
    struct sigaction m_previous[std::size(Signals)]{};
};

/// SIGINT or SIGTERM arrived during the sweep.
struct TInterrupted {
    int Signal;
};

// How long the sweep waits for its own signal when a worker was ended by one that was not the
// sweep's, milliseconds: a signal to the process group reaches every process of it at once.
constexpr int SignalGrace = 500;

// The worker processes of a sweep: each takes run after run from the list, and hands back
// each run's block when the run has ended.
class TSweepWorkers {
public:
    /// Starts min(jobs, runs) workers. `interrupt` ends a wait with TInterrupted.
    TSweepWorkers(const TSweep& sweep, std::vector<std::int64_t> runs, int jobs,
                  const TInterruptPipe& interrupt)
        : m_sweep(sweep), m_runs(std::move(runs)), m_interrupt(interrupt) {
        const std::size_t count =
            std::min(m_runs.size(), static_cast<std::size_t>(std::max(jobs, 1)));
        try {
            while (m_workers.size() < count) {
                Start();
            }
        } catch (...) {
            Stop();
            throw;
        }
    }
    /// Stops every worker still running and waits for it.
    ~TSweepWorkers() { Stop(); }
    TSweepWorkers(const TSweepWorkers&) = delete;
    TSweepWorkers& operator=(const TSweepWorkers&) = delete;

    /// Waits for a run to end and hands over its number and block; false once every run has
    /// been handed over and every worker has ended. Throws std::runtime_error when a worker
    /// dies in the middle of a run or fails, TInterrupted when a signal arrives.
    bool Next(std::int64_t& run, std::string& block) {
        while (m_ready.empty()) {
            if (m_workers.empty()) {
                return false;
            }
            Wait();
        }
        run = m_ready.front().first;
        block = std::move(m_ready.front().second);
        m_ready.pop_front();
        return true;
    }

private:
    static void Close(int& descriptor) noexcept {
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }

    static int WaitFor(pid_t pid) noexcept {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    void Start() {
        int tasks[2];
        int results[2];
        const auto fail = [] {
            throw std::runtime_error(std::string("cannot start a run: ") + std::strerror(errno));
        };
        if (::pipe2(tasks, O_CLOEXEC) != 0) {
            fail();
        }
        if (::pipe2(results, O_CLOEXEC) != 0) {
            const int error = errno;
            ::close(tasks[0]);
            ::close(tasks[1]);
            errno = error;
            fail();
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            const int error = errno;
            for (const int end : {tasks[0], tasks[1], results[0], results[1]}) {
                ::close(end);
            }
            errno = error;
            fail();
        }
        if (pid == 0) {
            TInterruptPipe::ForWorker();
            // A worker ends with the sweep, also when the sweep is killed outright, rather
            // than run on and find no one to take its block.
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != m_parent) {
                ::_exit(1);
            }
            // Only the parent may hold the other workers' pipes, or they would never see the
            // end of their runs.
            for (TWorker& other : m_workers) {
                Close(other.Tasks);
                Close(other.Results);
            }
            ::close(tasks[1]);
            ::close(results[0]);
            RunWorker(m_sweep, tasks[0], results[1]);
        }
        ::close(tasks[0]);
        ::close(results[1]);
        TWorker& worker = m_workers.emplace_back();
        worker.Pid = pid;
        worker.Tasks = tasks[1];
        worker.Results = results[0];
        Assign(worker);
    }

    // The next run for a worker, or the end of its runs.
    void Assign(TWorker& worker) {
        if (m_started == m_runs.size()) {
            worker.Run = -1;
            Close(worker.Tasks);
            return;
        }
        worker.Run = m_runs[m_started++];
        worker.Received.clear();
        // A worker that has died cannot take its run; the end of its results says so.
        (void)WriteAll(
            worker.Tasks,
            std::string_view(reinterpret_cast<const char*>(&worker.Run), sizeof worker.Run),
            "pipe");
    }

    // Waits until a worker sends something or ends, or a signal arrives.
    void Wait() {
        std::vector<pollfd> polls;
        for (const TWorker& worker : m_workers) {
            polls.push_back({worker.Results, POLLIN, 0});
        }
        polls.push_back({m_interrupt.Fd(), POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) {
                return;
            }
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (polls.back().revents != 0) {
            if (const int signal = m_interrupt.Arrived(); signal != 0) {
                throw TInterrupted{signal};
            }
        }
        for (std::size_t i = m_workers.size(); i-- > 0;) {
            if (polls[i].revents != 0) {
                Receive(i);
            }
        }
    }

    // Reads what worker `index` sent: part of a block, or the end of the worker.
    void Receive(std::size_t index) {
        TWorker& worker = m_workers[index];
        char buffer[1 << 16];
        const ssize_t got = ::read(worker.Results, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            return;
        }
        if (got > 0) {
            worker.Received.append(buffer, static_cast<std::size_t>(got));
            TBlockLength length = 0;
            if (worker.Received.size() >= sizeof length) {
                std::memcpy(&length, worker.Received.data(), sizeof length);
                if (worker.Received.size() - sizeof length > length) {
                    throw std::runtime_error("run " + std::to_string(worker.Run) +
                                             " sent more than its block");
                }
                if (worker.Received.size() - sizeof length == length) {
                    // The run has ended: its whole block has arrived.
                    m_ready.emplace_back(worker.Run, worker.Received.substr(sizeof length));
                    Assign(worker);
                }
            }
            return;
        }
        // The worker has ended, after its last run or in the middle of one.
        Close(worker.Results);
        Close(worker.Tasks);
        const int status = WaitFor(worker.Pid);
        const std::int64_t run = worker.Run;
        m_workers.erase(m_workers.begin() + static_cast<std::ptrdiff_t>(index));
        if (run >= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // A signal to the whole process group (a scheduler's, or timeout's) ends the
            // workers too; the sweep then ends by it rather than by the run it ended.
            const bool stopped =
                WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT ||
                                        WTERMSIG(status) == SIGHUP);
            if (const int signal = m_interrupt.Arrived(stopped ? SignalGrace : 0); signal != 0) {
                throw TInterrupted{signal};
            }
            throw std::runtime_error(run >= 0 ? "run " + std::to_string(run) + " failed"
                                              : "a worker of the sweep failed");
        }
    }

    void Stop() noexcept {
        for (TWorker& worker : m_workers) {
            ::kill(worker.Pid, SIGTERM);
            Close(worker.Tasks);
            Close(worker.Results);
            (void)WaitFor(worker.Pid);
        }
        m_workers.clear();
    }

    const TSweep& m_sweep;
    const std::vector<std::int64_t> m_runs;  // in the order they are handed out
    const TInterruptPipe& m_interrupt;
    const TIgnoreBrokenPipes m_ignoreBrokenPipes;
    const pid_t m_parent = ::getpid();
    std::size_t m_started = 0;
    std::vector<TWorker> m_workers;
    std::deque<std::pair<std::int64_t, std::string>> m_ready;  // blocks not handed over yet
};

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] The table as it grows, and the progress line
// ---------------------------------------------------------------------------------------

namespace {

// The table: the header, then every run's block in run order, a block kept from the table
// before or a new one as soon as it and every run before it have ended. It is written into a
// TOutputFile, which replaces the table on Commit, so a reader sees the old table or the new
// one, and a resume never cuts the table it reads.
class TTableWriter {
public:
    /// `kept`: the blocks of the table before, by run; their text must outlive the writer.
    TTableWriter(const std::string& path, std::string_view header,
                 std::map<std::int64_t, std::string_view> kept, std::int64_t runs)
        : m_file(path), m_kept(std::move(kept)), m_runs(runs) {
        m_file.Write(header);
        WriteReady();
    }

    /// Takes a new run's block; writes it and those that waited for it when their turn has
    /// come.
    void Add(std::int64_t run, std::string block) {
        m_waiting.emplace(run, std::move(block));
        WriteReady();
    }

    /// The new runs written so far.
    [[nodiscard]] std::size_t Written() const noexcept { return m_written; }
    /// The runs in the table so far, kept or new.
    [[nodiscard]] std::size_t Blocks() const noexcept { return m_blocks; }

    /// Puts the table in place with every block it has, in run order, also those whose turn
    /// has not come: a run that never ended leaves a gap, which --resume fills.
    void Commit() {
        for (auto& [run, text] : m_kept) {
            m_waiting.emplace(run, std::string(text));
        }
        m_kept.clear();
        for (const auto& [run, block] : m_waiting) {
            m_file.Write(block);
            ++m_blocks;
        }
        m_waiting.clear();
        m_file.Finish();
        m_file.Commit();
    }

private:
    void WriteReady() {
        for (; m_next < m_runs; ++m_next) {
            if (const auto kept = m_kept.find(m_next); kept != m_kept.end()) {
                m_file.Write(kept->second);
                m_kept.erase(kept);
                ++m_blocks;
            } else if (const auto next = m_waiting.find(m_next); next != m_waiting.end()) {
                m_file.Write(next->second);
                m_waiting.erase(next);
                ++m_written;
                ++m_blocks;
            } else {
                break;
            }
        }
    }

    TOutputFile m_file;
    std::map<std::int64_t, std::string_view> m_kept;  // blocks from before, not written yet
    const std::int64_t m_runs;
    std::int64_t m_next = 0;  // the run whose block comes next
    std::size_t m_written = 0;
    std::size_t m_blocks = 0;
    std::map<std::int64_t, std::string> m_waiting;  // new blocks whose turn has not come
};

std::string Duration(double seconds) {
    const auto total = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

// The progress line on a terminal: runs done, total, time left.
class TProgress {
public:
    TProgress(bool shown, std::ostream& err, std::int64_t runs, std::size_t pending)
        : m_shown(shown), m_err(err), m_runs(runs), m_pending(pending) {}

    void Show(std::size_t written) {
        if (!m_shown) {
            return;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_begin;
        const double left = written == 0 ? 0.0
                                         : elapsed.count() / static_cast<double>(written) *
                                               static_cast<double>(m_pending - written);
        m_err << "\rboids-headless: " << (m_runs - static_cast<std::int64_t>(m_pending - written))
              << " of " << m_runs << " runs done, " << Duration(left) << " left  ";
        if (written == m_pending) {
            m_err << '\n';
        }
        m_err.flush();
    }

    // Ends the line when the sweep ends early.
    void Break() {
        if (m_shown) {
            m_err << '\n';
            m_err.flush();
        }
    }

private:
    const bool m_shown;
    std::ostream& m_err;
    const std::int64_t m_runs;
    const std::size_t m_pending;
    const std::chrono::steady_clock::time_point m_begin = std::chrono::steady_clock::now();
};

// What the table holds already: with Resume, its whole blocks in `text`.
TTableContents ReadTableToResume(const TSweep& sweep, const std::string& tablePath, bool resume,
                                 std::string& text) {
    TTableContents contents;
    contents.Done.assign(static_cast<std::size_t>(CountRuns(sweep)), false);
    if (resume && ReadWholeFile(tablePath, text)) {
        contents = ReadTable(sweep, text, tablePath);
    }
    return contents;
}

std::vector<std::int64_t> PendingRuns(const TTableContents& contents) {
    std::vector<std::int64_t> pending;
    for (std::size_t run = 0; run < contents.Done.size(); ++run) {
        if (!contents.Done[run]) {
            pending.push_back(static_cast<std::int64_t>(run));
        }
    }
    return pending;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] RunSweep
// ---------------------------------------------------------------------------------------

void RunSweep(const TSweep& sweep, const std::string& tablePath, int jobs, bool resume,
              bool progress, std::ostream& err) {
    std::string before;
    const TTableContents contents = ReadTableToResume(sweep, tablePath, resume, before);
    std::map<std::int64_t, std::string_view> kept;
    for (const TBlockSpan& block : contents.Blocks) {
        kept.emplace(block.Run,
                     std::string_view(before).substr(block.Begin, block.End - block.Begin));
    }
    std::string header;
    AppendSweepHeader(header, sweep);
    const std::vector<std::int64_t> pending = PendingRuns(contents);
    TTableWriter table(tablePath, header, std::move(kept), CountRuns(sweep));
    TProgress shown(progress, err, CountRuns(sweep), pending.size());
    TInterruptPipe interrupt;
    try {
        err.flush();  // or the workers would write what the stream holds once more
        TSweepWorkers workers(sweep, pending, jobs, interrupt);
        shown.Show(0);
        std::int64_t run = -1;
        std::string block;
        while (workers.Next(run, block)) {
            table.Add(run, std::move(block));
            shown.Show(table.Written());
        }
    } catch (const TInterrupted& interrupted) {
        // The workers have stopped. The whole runs so far are kept, and the sweep ends by
        // the signal, as it would have without a handler.
        shown.Break();
        table.Commit();
        err << "boids-headless: " << (interrupted.Signal == SIGINT ? "SIGINT" : "SIGTERM")
            << ": the sweep stopped; " << tablePath << " holds " << table.Blocks() << " of "
            << CountRuns(sweep) << " runs, and --resume runs the others\n";
        err.flush();
        interrupt.Restore();
        ::raise(interrupted.Signal);
        throw std::runtime_error("interrupted");
    } catch (...) {
        // A run failed: the table keeps the runs before it, for --resume. If even that cannot
        // be written, the old table stays as it was.
        shown.Break();
        try {
            table.Commit();
        } catch (const std::exception&) {
        }
        throw;
    }
    table.Commit();
    WriteSweepMetadata(sweep, tablePath);
    if (const int signal = interrupt.Arrived(); signal != 0) {
        interrupt.Restore();  // came after the last run: the table is whole, the signal holds
        ::raise(signal);
    }
}

}  // namespace boids
