#include "headless/commandline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "headless/flockrun.h"
#include "headless/outputfile.h"
#include "headless/pngwriter.h"
#include "headless/scenario.h"
#include "headless/scenariorun.h"
#include "headless/series.h"
#include "headless/sweep.h"
#include "platform/atomicfile.h"
#include "platform/programinfo.h"

namespace boids {

namespace {

static_assert(TScenario::MaxBoids == MaxFlockBoids, "a scenario holds as many boids as --boids");

constexpr const char* Usage =
    "Usage:\n"
    "  boids-headless --scenario IN.json --steps K --out OUT.json [--png FRAME.png]\n"
    "      Runs the scenario in IN.json for K steps and writes the boids, the obstacles and\n"
    "      the last step's neighbour lists to OUT.json.\n"
    "  boids-headless --boids N --steps K [--png FRAME.png]\n"
    "      Runs the program's own flock of N boids for K steps and prints one line:\n"
    "      steps, boids, polarisation and boid moves per second.\n"
    "  --png FRAME.png writes the drawing area after the last step.\n"
    "  --threads N steps on N threads (default: the cores this process may run on); the\n"
    "      output is the same for every N.\n"
    "Measuring:\n"
    "  --series FILE.csv [--every M] [--link-distance L]\n"
    "      With --scenario or --boids: the flock's measures at step 0, every M steps (1)\n"
    "      and after the last step, one CSV row each as it is measured; - for standard\n"
    "      output (the --boids summary line is then left out). L links boids into groups\n"
    "      (default: the flock's SensorRange).\n"
    "  --seed S          the generator starts from S (0 to 2^64 - 1), not its fixed seed.\n"
    "  --set Name=Value  with --boids: a flock setting by its scenario key, after the\n"
    "                    track bars' start values; repeatable.\n"
    "  --width W --height H  with --boids: the area, pixels (528 x 387).\n"
    "  boids-headless --sweep SWEEP.json --out TABLE.csv [--jobs N] [--resume]\n"
    "      Runs every run of the sweep, N at a time (default: the cores), and writes one\n"
    "      table; --resume skips the runs whose blocks TABLE.csv holds already.\n"
    "  boids-headless --sweep SWEEP.json --count | --header | --run K\n"
    "      Prints the number of runs, the table's header, or run K's rows alone.\n"
    "  boids-headless --help | --version\n"
    "      Prints this help, or the program's name and version.\n"
    "Exit codes: 0 done, 1 a file could not be written, 2 bad arguments or input.\n";

/// Bad arguments or input: reported, exit code 2.
class EBadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOptions {
    bool Help = false;
    bool Version = false;
    std::optional<std::string> Scenario;
    std::optional<std::string> Out;
    std::optional<std::string> Png;
    std::optional<std::int64_t> Steps;
    std::optional<std::int64_t> Boids;
    std::optional<std::int64_t> Threads;
    // Measuring, seeds and sweeps.
    std::optional<std::string> Series;
    std::optional<std::int64_t> Every;
    std::optional<double> LinkDistance;
    std::optional<std::uint64_t> Seed;
    TScenarioSettings Settings;
    bool SettingsGiven = false;
    std::optional<std::int64_t> Width;
    std::optional<std::int64_t> Height;
    std::optional<std::string> Sweep;
    std::optional<std::int64_t> Jobs;
    std::optional<std::int64_t> Run;
    bool Resume = false;
    bool Count = false;
    bool Header = false;
};

/// The most threads `--threads` accepts.
constexpr std::int64_t MaxThreads = 1024;

// Decimal digits only, no sign or blanks, from 0 to `high`.
std::int64_t WholeNumber(const std::string& option, const std::string& text, std::int64_t high) {
    const auto fail = [&] {
        return EBadInput(option + ": expected a whole number from 0 to " + std::to_string(high) +
                         ", got '" + text + "'");
    };
    if (text.empty()) {
        throw fail();
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            throw fail();
        }
        value = value * 10 + (c - '0');
        if (value > high) {
            throw fail();
        }
    }
    return value;
}

// Stores the value of an option that may be given only once.
template <typename T>
void SetOnce(std::optional<T>& slot, const std::string& option, T value) {
    if (slot) {
        throw EBadInput(option + " is given more than once");
    }
    slot = std::move(value);
}

/// One command-line option: its name, whether a value follows it, and what it does to the
/// options. A new option is one more entry in `OptionRules`.
struct TOptionRule {
    const char* Name;
    bool TakesValue;
    void (*Apply)(TOptions& options, const std::string& option, const std::string& Value);
};

const TOptionRule OptionRules[] = {
    {"--help", false, [](TOptions& o, const std::string&, const std::string&) { o.Help = true; }},
    {"-h", false, [](TOptions& o, const std::string&, const std::string&) { o.Help = true; }},
    {"--version", false,
     [](TOptions& o, const std::string&, const std::string&) { o.Version = true; }},
    {"-v", false, [](TOptions& o, const std::string&, const std::string&) { o.Version = true; }},
    {"--scenario", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Scenario, option, value);
     }},
    {"--out", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Out, option, value);
     }},
    {"--png", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Png, option, value);
     }},
    {"--steps", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Steps, option, WholeNumber(option, value, MaxSteps));
     }},
    {"--boids", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Boids, option, WholeNumber(option, value, MaxFlockBoids));
     }},
    {"--series", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Series, option, value);
     }},
    {"--every", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         const std::int64_t every = WholeNumber(option, value, MaxSteps);
         if (every == 0) {
             throw EBadInput(option + ": expected a whole number from 1 to " +
                             std::to_string(MaxSteps) + ", got '" + value + "'");
         }
         SetOnce(o.Every, option, every);
     }},
    {"--link-distance", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         const double link = ParseReal(option, value);
         if (link < 0) {
             throw EBadInput(option + ": expected a number of at least 0, got '" + value + "'");
         }
         SetOnce(o.LinkDistance, option, link);
     }},
    {"--seed", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Seed, option, ParseSeed(option, value));
     }},
    {"--set", true,
     [](TOptions& o, const std::string&, const std::string& value) {
         ParseSetting(value, o.Settings);
         o.SettingsGiven = true;
     }},
    {"--width", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Width, option, WholeNumber(option, value, TScenario::MaxSide));
     }},
    {"--height", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Height, option, WholeNumber(option, value, TScenario::MaxSide));
     }},
    {"--sweep", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Sweep, option, value);
     }},
    {"--jobs", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         const std::int64_t jobs = WholeNumber(option, value, MaxJobs);
         if (jobs == 0) {
             throw EBadInput(option + ": expected a whole number from 1 to " +
                             std::to_string(MaxJobs) + ", got '" + value + "'");
         }
         SetOnce(o.Jobs, option, jobs);
     }},
    {"--run", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Run, option, WholeNumber(option, value, TSweep::MaxRuns - 1));
     }},
    {"--resume", false,
     [](TOptions& o, const std::string&, const std::string&) { o.Resume = true; }},
    {"--count", false, [](TOptions& o, const std::string&, const std::string&) { o.Count = true; }},
    {"--header", false,
     [](TOptions& o, const std::string&, const std::string&) { o.Header = true; }},
    {"--threads", true,
     [](TOptions& o, const std::string& option, const std::string& value) {
         const std::int64_t threads = WholeNumber(option, value, MaxThreads);
         if (threads < 1) {
             throw EBadInput(option + ": expected a whole number from 1 to " +
                             std::to_string(MaxThreads) + ", got '" + value + "'");
         }
         SetOnce(o.Threads, option, threads);
     }},
};

const TOptionRule* FindOptionRule(const std::string& option) {
    for (const TOptionRule& rule : OptionRules) {
        if (option == rule.Name) {
            return &rule;
        }
    }
    return nullptr;
}

// Reads the words into options; says nothing yet about which options go together.
TOptions ReadOptions(const std::vector<std::string>& arguments) {
    TOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const TOptionRule* rule = FindOptionRule(option);
        if (rule == nullptr) {
            if (option.rfind('-', 0) == 0) {
                throw EBadInput("unknown option '" + option + "' (see --help)");
            }
            throw EBadInput("unexpected argument '" + option + "' (see --help)");
        }
        static const std::string None;
        if (!rule->TakesValue) {
            rule->Apply(options, option, None);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            throw EBadInput(option + " needs a value");
        }
        rule->Apply(options, option, arguments[++i]);
    }
    return options;
}

// A sweep does one of four things and takes everything else from its file.
void CheckSweepCommand(const TOptions& options) {
    const int actions = (options.Out ? 1 : 0) + (options.Count ? 1 : 0) + (options.Header ? 1 : 0) +
                        (options.Run ? 1 : 0);
    if (actions != 1) {
        throw EBadInput("--sweep needs one of --out TABLE.csv, --count, --header, --run K");
    }
    if ((options.Jobs || options.Resume) && !options.Out) {
        throw EBadInput("--jobs and --resume go with --sweep and --out");
    }
    if (options.Threads && !options.Run) {
        throw EBadInput(
            "--threads goes with --sweep and --run K; a sweep's runs take one thread each");
    }
    if (options.Scenario || options.Boids || options.Steps || options.Png || options.Series ||
        options.Every || options.LinkDistance || options.Seed || options.SettingsGiven ||
        options.Width || options.Height) {
        throw EBadInput(
            "--sweep takes its boids, steps, seed and settings from SWEEP.json; only --out, "
            "--jobs, --resume, --count, --header and --run go with it");
    }
}

// The measuring options, each with the command it belongs to.
void CheckMeasureOptions(const TOptions& options) {
    if (options.Jobs || options.Resume || options.Count || options.Header || options.Run) {
        throw EBadInput("--jobs, --resume, --count, --header and --run go with --sweep");
    }
    if ((options.Every || options.LinkDistance) && !options.Series) {
        throw EBadInput("--every and --link-distance go with --series FILE.csv");
    }
    if ((options.SettingsGiven || options.Width || options.Height) && !options.Boids) {
        throw EBadInput("--set, --width and --height go with --boids; a scenario has its own");
    }
    if (options.Series) {
        if (options.Series->empty()) {
            throw EBadInput("an output file name is empty");
        }
        for (const auto& other : {options.Out, options.Png}) {
            if (other && *other == *options.Series) {
                throw EBadInput("--series names the same file as another output");
            }
        }
    }
}

// Exactly one command, with the options it needs and none that belong to the other one.
void CheckCommand(const TOptions& options) {
    if (options.Scenario && options.Boids) {
        throw EBadInput("--scenario and --boids cannot be used together");
    }
    if (!options.Scenario && !options.Boids) {
        throw EBadInput("give --scenario IN.json or --boids N (see --help)");
    }
    if (!options.Steps) {
        throw EBadInput("--steps K is missing");
    }
    if (options.Scenario && !options.Out) {
        throw EBadInput("--scenario needs --out OUT.json");
    }
    if (options.Boids && options.Out) {
        throw EBadInput("--out goes with --scenario; --boids prints its summary");
    }
}

// Output names that can never be written: empty, or one file named twice.
void CheckOutputNames(const TOptions& options) {
    if (options.Out && options.Png && *options.Out == *options.Png) {
        throw EBadInput("--out and --png name the same file");
    }
    for (const auto& path : {options.Out, options.Png}) {
        if (path && path->empty()) {
            throw EBadInput("an output file name is empty");
        }
    }
}

TOptions ParseArguments(const std::vector<std::string>& arguments) {
    TOptions options = ReadOptions(arguments);
    if (options.Help || options.Version) {
        return options;
    }
    if (options.Sweep) {
        CheckSweepCommand(options);
        return options;
    }
    CheckCommand(options);
    CheckMeasureOptions(options);
    CheckOutputNames(options);
    return options;
}

// Refuses, before any work, an output that WriteFileAtomically would refuse at the end.
void CheckWritable(const std::string& option, const std::string& path) {
    if (const std::string why = WhyNotWritable(path); !why.empty()) {
        throw EBadInput(option + " " + path + ": cannot write: " + why);
    }
}

// Whether two names lead to one file: the same device and inode when the file exists, else
// the same folder (by its device and inode) and the same name in it.
bool SameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    const auto nameOf = [](const std::string& path) {
        const auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    if (nameOf(first) != nameOf(second) || ::stat(FolderOf(first).c_str(), &a) != 0 ||
        ::stat(FolderOf(second).c_str(), &b) != 0) {
        return false;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CheckDistinctOutputs(const TOptions& options) {
    if (options.Out && options.Png && SameFile(*options.Out, *options.Png)) {
        throw EBadInput("--out and --png name the same file");
    }
    if (options.Series && *options.Series != "-") {
        for (const auto& other : {options.Out, options.Png}) {
            if (other && SameFile(*other, *options.Series)) {
                throw EBadInput("--series names the same file as another output");
            }
        }
    }
}

// Flushes `out` and throws when any write to it failed (a closed or full standard output).
void CheckWritten(std::ostream& out) {
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write to the standard output");
    }
}

void CheckPngSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw EBadInput("--png: the bitmap is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels, a PNG needs at least 1 x 1");
    }
}

TThreading Threading(const TOptions& options) {
    TThreading threading;
    threading.Threads = options.Threads ? static_cast<int>(*options.Threads) : AvailableCores();
    threading.ByFlockSize = !options.Threads;  // --threads N forces N
    return threading;
}

// The series log of --series, created now that the input has been checked.
std::unique_ptr<TSeriesLog> OpenSeries(const TOptions& options, std::ostream& out) {
    return options.Series ? std::make_unique<TSeriesLog>(*options.Series, out) : nullptr;
}

TStepObserver SeriesObserver(const TOptions& options, TSeriesLog* log) {
    if (log == nullptr) {
        return {};
    }
    return TSeriesRecorder(options.Every.value_or(1), *options.Steps, options.LinkDistance,
                           [log](std::int64_t step, const TFlockMeasures& measures) {
                               std::string row;
                               AppendSeriesRow(row, step, measures);
                               log->Append(row);
                           });
}

int RunScenarioCommand(const TOptions& options, std::ostream& out) {
    CheckWritable("--out", *options.Out);
    if (options.Png) {
        CheckWritable("--png", *options.Png);
    }
    if (options.Series && *options.Series != "-") {
        CheckWritable("--series", *options.Series);
    }
    CheckDistinctOutputs(options);
    TScenario scenario;
    try {
        scenario = ReadScenarioFile(*options.Scenario);
    } catch (const EScenarioError& error) {
        throw EBadInput(error.what());
    }
    if (options.Png) {
        CheckPngSize(scenario.Width, scenario.Height);
    }
    const std::unique_ptr<TSeriesLog> series = OpenSeries(options, out);
    const TScenarioOutcome outcome = RunScenario(scenario, *options.Steps, Threading(options),
                                                 options.Seed.value_or(TRandom::DefaultSeed),
                                                 SeriesObserver(options, series.get()));
    // Every output is written whole before any of them replaces its old file.
    TOutputFile json(*options.Out);
    WriteOutcome(outcome, [&json](std::string_view piece) { json.Write(piece); });
    json.Finish();
    std::optional<TOutputFile> png;
    if (options.Png) {
        png.emplace(*options.Png);
        png->Write(EncodePng(outcome.Frame));
        png->Finish();
    }
    json.Commit();
    if (png) {
        png->Commit();
    }
    return ExitSuccess;
}

int RunFlockCommand(const TOptions& options, std::ostream& out) {
    if (options.Png) {
        CheckWritable("--png", *options.Png);
    }
    TFlockSetup setup;
    setup.Count = static_cast<int>(*options.Boids);
    setup.Seed = options.Seed.value_or(TRandom::DefaultSeed);
    setup.Width = static_cast<int>(options.Width.value_or(FlockWidth));
    setup.Height = static_cast<int>(options.Height.value_or(FlockHeight));
    setup.Settings = options.Settings;
    setup.Threading = Threading(options);
    if (options.Png) {
        CheckPngSize(setup.Width, setup.Height);
    }
    if (options.Series && *options.Series != "-") {
        CheckWritable("--series", *options.Series);
    }
    CheckDistinctOutputs(options);
    const std::unique_ptr<TSeriesLog> series = OpenSeries(options, out);
    const TFlockOutcome outcome =
        RunFlock(setup, *options.Steps, SeriesObserver(options, series.get()));
    // The frame replaces its old file only when the summary could be written as well.
    std::optional<TOutputFile> png;
    if (options.Png) {
        png.emplace(*options.Png);
        png->Write(EncodePng(outcome.Frame));
        png->Finish();
    }
    if (!options.Series || *options.Series != "-") {
        // Unless standard output holds the series, it gets the summary line.
        out << FormatFlockSummary(outcome) << '\n';
    }
    CheckWritten(out);
    if (png) {
        png->Commit();
    }
    return ExitSuccess;
}

int RunSweepCommand(const TOptions& options, std::ostream& out, std::ostream& err) {
    if (options.Out) {
        CheckWritable("--out", *options.Out);
    }
    const TSweep sweep = ReadSweepFile(*options.Sweep);
    std::string text;
    if (options.Count) {
        text = std::to_string(CountRuns(sweep)) + '\n';
    } else if (options.Header) {
        AppendSweepHeader(text, sweep);
    } else if (options.Run) {
        if (*options.Run >= CountRuns(sweep)) {
            throw EBadInput("--run " + std::to_string(*options.Run) + ": the sweep has " +
                            std::to_string(CountRuns(sweep)) + " runs, numbered from 0");
        }
        text = RunBlock(sweep, *options.Run, Threading(options));
    } else {
        const auto jobs =
            static_cast<int>(options.Jobs.value_or(std::min(AvailableCores(), MaxJobs)));
        RunSweep(sweep, *options.Out, jobs, options.Resume, ::isatty(STDERR_FILENO) == 1, err);
        return ExitSuccess;
    }
    out << text;
    CheckWritten(out);
    return ExitSuccess;
}

// A message from a file name or the input may hold line breaks; the report is one line.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

}  // namespace

void OccupyClosedStandardDescriptors() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

int RunHeadless(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const auto report = [&err](const std::string& message, int code) {
        err << "boids-headless: " << OneLine(message) << '\n';
        err.flush();
        return code;
    };
    try {
        const TOptions options = ParseArguments(arguments);
        if (options.Help) {
            out << Usage;
            CheckWritten(out);
            return ExitSuccess;
        }
        if (options.Version) {
            out << "boids-headless " << ProgramVersion << '\n';
            CheckWritten(out);
            return ExitSuccess;
        }
        if (options.Sweep) {
            return RunSweepCommand(options, out, err);
        }
        return options.Scenario ? RunScenarioCommand(options, out) : RunFlockCommand(options, out);
    } catch (const EBadInput& error) {
        return report(error.what(), ExitBadInput);
    } catch (const EMeasureInput& error) {
        return report(error.what(), ExitBadInput);
    } catch (const EFileError& error) {
        return report(std::string("cannot write ") + error.what(), ExitFailure);
    } catch (const std::bad_alloc&) {
        return report("out of memory", ExitFailure);
    } catch (const std::exception& error) {
        return report(error.what(), ExitFailure);
    }
}

}  // namespace boids
