#include "headless/sweep.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "engine/flockmeasures.h"
#include "headless/flockrun.h"
#include "headless/inputfile.h"
#include "headless/scenariorun.h"
#include "headless/series.h"
#include "platform/atomicfile.h"

namespace boids {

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

void ReadSettings(const Json& object, TSweep& sweep) {
    if (!object.is_object()) {
        Fail("settings", "expected an object, got " + JsonKindOf(object));
    }
    for (const auto& [key, value] : object.items()) {
        const std::string& name = key;  // clang 14 cannot capture a structured binding
        const auto* found = std::find_if(std::begin(SettingKeys), std::end(SettingKeys),
                                         [&name](const auto& k) { return name == k.Name; });
        if (found == std::end(SettingKeys)) {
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

// "run,seed,boids,<settings>," for run K.
std::string RowPrefix(const TSweep& sweep, const TSweepRun& run) {
    std::string prefix = std::to_string(run.Run) + ',' + std::to_string(run.Seed) + ',' +
                         std::to_string(run.Boids) + ',';
    for (const TSweepSetting& setting : sweep.Settings) {
        AppendCsvReal(prefix, *(run.Settings.*setting.Key->Field));
        prefix += ',';
    }
    return prefix;
}

void WriteAll(int fd, std::string_view text, const std::string& name) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EFileError(name + ": " + std::strerror(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string Duration(double seconds) {
    const auto total = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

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
    const std::size_t step = 3 + sweep.Settings.size();  // after run, seed, boids, settings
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

using TBlockLength = std::uint64_t;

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
            WriteAll(results,
                     std::string_view(reinterpret_cast<const char*>(&length), sizeof length),
                     "pipe");
            WriteAll(results, block, "pipe");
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
            if (value.is_array()) {
                if (value.empty()) {
                    Fail(key, "an empty list");
                }
                for (std::size_t i = 0; i < value.size(); ++i) {
                    sweep.Boids.push_back(static_cast<int>(ReadWhole(
                        value[i], key + "[" + std::to_string(i) + "]", 0, MaxFlockBoids)));
                }
            } else {
                sweep.Boids.push_back(static_cast<int>(ReadWhole(value, key, 0, MaxFlockBoids)));
            }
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

std::int64_t CountRuns(const TSweep& sweep) noexcept {
    auto runs = static_cast<std::int64_t>(sweep.Boids.size()) * sweep.Repetitions;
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
        run.Settings.*setting->Key->Field = setting->Values[static_cast<std::size_t>(rest % count)];
        rest /= count;
    }
    run.Boids = sweep.Boids[static_cast<std::size_t>(rest)];
    return run;
}

std::int64_t RowsPerRun(const TSweep& sweep) noexcept {
    return sweep.Steps / sweep.Every + 1 + (sweep.Steps % sweep.Every != 0 ? 1 : 0);
}

void AppendSweepHeader(std::string& out, const TSweep& sweep) {
    out += "run,seed,boids,";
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

std::string RunBlock(const TSweep& sweep, std::int64_t index, const TThreading& threading) {
    const TSweepRun run = DescribeRun(sweep, index);
    const std::string prefix = RowPrefix(sweep, run);
    TFlockSetup setup;
    setup.Count = run.Boids;
    setup.Seed = run.Seed;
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
    (void)RunFlock(setup, sweep.Steps, std::ref(recorder));
    return block;
}

TTableContents ReadTable(const TSweep& sweep, std::string_view text, const std::string& name) {
    TTableContents contents;
    const std::int64_t runs = CountRuns(sweep);
    contents.Done.assign(static_cast<std::size_t>(runs), false);
    std::string header;
    AppendSweepHeader(header, sweep);
    if (text.size() <= header.size() && std::string_view(header).substr(0, text.size()) == text) {
        return contents;  // empty, or a header cut short
    }
    if (text.substr(0, header.size()) != header) {
        throw EMeasureInput(name + ": its header is not this sweep's; give another --out");
    }
    const std::vector<std::string_view> columns =
        SplitFields(std::string_view(header).substr(0, header.size() - CsvLineEnd.size()));
    const std::int64_t rows = RowsPerRun(sweep);
    std::size_t position = header.size();
    std::int64_t lineNumber = 1;
    contents.KeepLength = position;
    std::int64_t blockRun = -1;
    std::int64_t blockRows = 0;
    std::string prefix;
    const auto fail = [&](const std::string& what) {
        throw EMeasureInput(name + ": " + what + "; the table is damaged");
    };
    const auto failAtLine = [&](const std::string& what) {
        fail("line " + std::to_string(lineNumber) + ": " + what);
    };
    const auto endBlock = [&](bool last) {
        if (blockRun < 0) {
            return;
        }
        if (blockRows != rows) {
            if (!last) {
                fail("run " + std::to_string(blockRun) + " has " + std::to_string(blockRows) +
                     " of its " + std::to_string(rows) + " rows");
            }
            return;  // cut short by a crash: dropped and run again
        }
        if (contents.Done[static_cast<std::size_t>(blockRun)]) {
            fail("run " + std::to_string(blockRun) + " appears twice");
        }
        contents.Done[static_cast<std::size_t>(blockRun)] = true;
        contents.KeepLength = position;
    };
    while (position < text.size()) {
        const std::size_t lineEnd = text.find(CsvLineEnd, position);
        if (lineEnd == std::string_view::npos) {
            break;  // a last row cut short
        }
        ++lineNumber;
        const std::string_view line = text.substr(position, lineEnd - position);
        std::int64_t run = -1;
        const auto comma = line.find(',');
        const auto parsed =
            std::from_chars(line.data(), line.data() + std::min(comma, line.size()), run);
        if (comma == std::string_view::npos || parsed.ec != std::errc() ||
            parsed.ptr != line.data() + comma || run < 0 || run >= runs) {
            fail("a row does not begin with a run of this sweep: '" +
                 std::string(line.substr(0, 60)) + "'");
        }
        if (run != blockRun) {
            endBlock(false);
            blockRun = run;
            blockRows = 0;
            prefix = RowPrefix(sweep, DescribeRun(sweep, run));
        }
        if (line.substr(0, prefix.size()) != prefix) {
            fail("a row of run " + std::to_string(run) + " has other seed, boids or settings");
        }
        ++blockRows;
        if (blockRows > rows) {
            fail("run " + std::to_string(run) + " has more than its " + std::to_string(rows) +
                 " rows");
        }
        const std::string why = WhyNotARow(sweep, columns, line, blockRows - 1);
        if (!why.empty()) {
            failAtLine("a row of run " + std::to_string(run) + " " + why);
        }
        position = lineEnd + CsvLineEnd.size();
    }
    endBlock(true);
    return contents;
}

void RunSweep(const TSweep& sweep, const std::string& tablePath, int jobs, bool resume,
              bool progress, std::ostream& err) {
    const std::int64_t runs = CountRuns(sweep);
    TTableContents contents;
    contents.Done.assign(static_cast<std::size_t>(runs), false);
    if (resume) {
        std::string text;
        if (ReadWholeFile(tablePath, text)) {
            contents = ReadTable(sweep, text, tablePath);
        }
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC);
    const int fd = ::open(tablePath.c_str(), flags, 0666);
    if (fd < 0) {
        throw EFileError(tablePath + ": " + std::strerror(errno));
    }
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    if (::ftruncate(fd, static_cast<off_t>(contents.KeepLength)) != 0 ||
        ::lseek(fd, 0, SEEK_END) < 0) {
        throw EFileError(tablePath + ": " + std::strerror(errno));
    }
    if (contents.KeepLength == 0) {
        std::string header;
        AppendSweepHeader(header, sweep);
        WriteAll(fd, header, tablePath);
    }

    std::vector<std::int64_t> pending;
    for (std::int64_t run = 0; run < runs; ++run) {
        if (!contents.Done[static_cast<std::size_t>(run)]) {
            pending.push_back(run);
        }
    }
    std::vector<TWorker> workers;
    std::map<std::int64_t, std::string> finished;  // blocks waiting for an earlier run
    std::size_t started = 0;
    std::size_t written = 0;
    const auto begin = std::chrono::steady_clock::now();
    const TIgnoreBrokenPipes ignoreBrokenPipes;
    const auto closeFd = [](int& descriptor) {
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    };
    const auto stopWorkers = [&] {
        for (TWorker& worker : workers) {
            ::kill(worker.Pid, SIGTERM);
            closeFd(worker.Tasks);
            closeFd(worker.Results);
            int status = 0;
            while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        workers.clear();
    };
    // The next run for a worker, or the end of its runs.
    const auto assign = [&](TWorker& worker) {
        if (started == pending.size()) {
            worker.Run = -1;
            closeFd(worker.Tasks);
            return;
        }
        worker.Run = pending[started++];
        worker.Received.clear();
        WriteAll(worker.Tasks,
                 std::string_view(reinterpret_cast<const char*>(&worker.Run), sizeof worker.Run),
                 "pipe");
    };
    const auto showProgress = [&] {
        if (!progress) {
            return;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        const double left = written == 0 ? 0.0
                                         : elapsed.count() / static_cast<double>(written) *
                                               static_cast<double>(pending.size() - written);
        err << "\rboids-headless: " << (runs - static_cast<std::int64_t>(pending.size() - written))
            << " of " << runs << " runs done, " << Duration(left) << " left  ";
        if (written == pending.size()) {
            err << '\n';
        }
        err.flush();
    };
    try {
        showProgress();
        const std::size_t workerCount =
            std::min(pending.size(), static_cast<std::size_t>(std::max(jobs, 1)));
        while (workers.size() < workerCount) {
            int tasks[2];
            int results[2];
            if (::pipe2(tasks, O_CLOEXEC) != 0) {
                throw std::runtime_error(std::string("cannot start a run: ") +
                                         std::strerror(errno));
            }
            if (::pipe2(results, O_CLOEXEC) != 0) {
                ::close(tasks[0]);
                ::close(tasks[1]);
                throw std::runtime_error(std::string("cannot start a run: ") +
                                         std::strerror(errno));
            }
            err.flush();
            const pid_t pid = ::fork();
            if (pid < 0) {
                for (const int end : {tasks[0], tasks[1], results[0], results[1]}) {
                    ::close(end);
                }
                throw std::runtime_error(std::string("cannot start a run: ") +
                                         std::strerror(errno));
            }
            if (pid == 0) {
                // Only the parent may hold the other workers' pipes, or they would never
                // see the end of their runs.
                for (TWorker& other : workers) {
                    closeFd(other.Tasks);
                    closeFd(other.Results);
                }
                ::close(tasks[1]);
                ::close(results[0]);
                RunWorker(sweep, tasks[0], results[1]);
            }
            ::close(tasks[0]);
            ::close(results[1]);
            TWorker& worker = workers.emplace_back();
            worker.Pid = pid;
            worker.Tasks = tasks[1];
            worker.Results = results[0];
            assign(worker);
        }
        while (!workers.empty()) {
            std::vector<pollfd> polls;
            for (const TWorker& worker : workers) {
                polls.push_back({worker.Results, POLLIN, 0});
            }
            if (::poll(polls.data(), polls.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            }
            for (std::size_t i = polls.size(); i-- > 0;) {
                if (polls[i].revents == 0) {
                    continue;
                }
                TWorker& worker = workers[i];
                char buffer[1 << 16];
                const ssize_t got = ::read(worker.Results, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) {
                    continue;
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
                            finished.emplace(worker.Run, worker.Received.substr(sizeof length));
                            assign(worker);
                        }
                    }
                    continue;
                }
                // The worker has ended, after its last run or in the middle of one.
                closeFd(worker.Results);
                closeFd(worker.Tasks);
                int status = 0;
                while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
                }
                const std::int64_t run = worker.Run;
                workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
                if (run >= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    throw std::runtime_error(run >= 0 ? "run " + std::to_string(run) + " failed"
                                                      : "a worker of the sweep failed");
                }
            }
            while (written < pending.size() && finished.count(pending[written]) != 0) {
                const auto entry = finished.find(pending[written]);
                WriteAll(fd, entry->second, tablePath);
                finished.erase(entry);
                ++written;
                showProgress();
            }
        }
    } catch (...) {
        stopWorkers();
        if (progress) {
            err << '\n';
        }
        throw;
    }
}

}  // namespace boids
