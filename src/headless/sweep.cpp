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

// A run under way in a child process, its rows arriving through a pipe.
struct TChild {
    pid_t Pid = -1;
    int Fd = -1;
    std::int64_t Run = 0;
    std::string Block;
};

[[noreturn]] void RunChild(const TSweep& sweep, std::int64_t run, int fd) {
    int code = 0;
    try {
        const std::string block = RunBlock(sweep, run);
        WriteAll(fd, block, "pipe");
    } catch (const std::exception& error) {
        const std::string message =
            "boids-headless: run " + std::to_string(run) + ": " + error.what() + "\n";
        (void)!::write(STDERR_FILENO, message.data(), message.size());
        code = 1;
    }
    ::_exit(code);
}

}  // namespace

TSweep ParseSweep(std::string_view text) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw EMeasureInput(std::string("not valid JSON: ") + error.what());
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
    const std::int64_t rows = RowsPerRun(sweep);
    std::size_t position = header.size();
    contents.KeepLength = position;
    std::int64_t blockRun = -1;
    std::int64_t blockRows = 0;
    std::string prefix;
    const auto fail = [&](const std::string& what) {
        throw EMeasureInput(name + ": " + what + "; the table is damaged");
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
    std::vector<TChild> children;
    std::map<std::int64_t, std::string> finished;  // blocks waiting for an earlier run
    std::size_t started = 0;
    std::size_t written = 0;
    const auto begin = std::chrono::steady_clock::now();
    const auto stopChildren = [&] {
        for (TChild& child : children) {
            ::kill(child.Pid, SIGTERM);
            ::close(child.Fd);
            int status = 0;
            while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        children.clear();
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
        while (written < pending.size()) {
            while (started < pending.size() && static_cast<int>(children.size()) < jobs) {
                int pipeFds[2];
                if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
                    throw std::runtime_error(std::string("cannot start a run: ") +
                                             std::strerror(errno));
                }
                err.flush();
                const pid_t pid = ::fork();
                if (pid < 0) {
                    ::close(pipeFds[0]);
                    ::close(pipeFds[1]);
                    throw std::runtime_error(std::string("cannot start a run: ") +
                                             std::strerror(errno));
                }
                if (pid == 0) {
                    ::close(pipeFds[0]);
                    RunChild(sweep, pending[started], pipeFds[1]);
                }
                ::close(pipeFds[1]);
                children.push_back({pid, pipeFds[0], pending[started], {}});
                ++started;
            }
            std::vector<pollfd> polls;
            for (const TChild& child : children) {
                polls.push_back({child.Fd, POLLIN, 0});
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
                TChild& child = children[i];
                char buffer[1 << 16];
                const ssize_t got = ::read(child.Fd, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got > 0) {
                    child.Block.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
                // The run has ended: its whole block has arrived.
                ::close(child.Fd);
                int status = 0;
                while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
                }
                const std::int64_t run = child.Run;
                std::string block = std::move(child.Block);
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    throw std::runtime_error("run " + std::to_string(run) + " failed");
                }
                finished.emplace(run, std::move(block));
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
        stopChildren();
        if (progress) {
            err << '\n';
        }
        throw;
    }
}

}  // namespace boids
