#include "headless/commandline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
#include "platform/atomicfile.h"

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
    "Exit codes: 0 done, 1 a file could not be written, 2 bad arguments or input.\n";

/// Bad arguments or input: reported, exit code 2.
class EBadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOptions {
    bool Help = false;
    std::optional<std::string> Scenario;
    std::optional<std::string> Out;
    std::optional<std::string> Png;
    std::optional<std::int64_t> Steps;
    std::optional<std::int64_t> Boids;
    std::optional<std::int64_t> Threads;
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
    void (*Apply)(TOptions& Options, const std::string& Option, const std::string& Value);
};

const TOptionRule OptionRules[] = {
    {"--help", false, [](TOptions& o, const std::string&, const std::string&) { o.Help = true; }},
    {"-h", false, [](TOptions& o, const std::string&, const std::string&) { o.Help = true; }},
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
        static const std::string none;
        if (!rule->TakesValue) {
            rule->Apply(options, option, none);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            throw EBadInput(option + " needs a value");
        }
        rule->Apply(options, option, arguments[++i]);
    }
    return options;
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
    if (options.Help) {
        return options;
    }
    CheckCommand(options);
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
    return threading;
}

int RunScenarioCommand(const TOptions& options) {
    CheckWritable("--out", *options.Out);
    if (options.Png) {
        CheckWritable("--png", *options.Png);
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
    const TScenarioOutcome outcome = RunScenario(scenario, *options.Steps, Threading(options));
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
    const TFlockOutcome outcome =
        RunFlock(static_cast<int>(*options.Boids), *options.Steps, Threading(options));
    // The frame replaces its old file only when the summary could be written as well.
    std::optional<TOutputFile> png;
    if (options.Png) {
        png.emplace(*options.Png);
        png->Write(EncodePng(outcome.Frame));
        png->Finish();
    }
    out << FormatFlockSummary(outcome) << '\n';
    CheckWritten(out);
    if (png) {
        png->Commit();
    }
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

int RunHeadless(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
    const auto report = [&Err](const std::string& message, int code) {
        Err << "boids-headless: " << OneLine(message) << '\n';
        Err.flush();
        return code;
    };
    try {
        const TOptions options = ParseArguments(Arguments);
        if (options.Help) {
            Out << Usage;
            CheckWritten(Out);
            return ExitSuccess;
        }
        return options.Scenario ? RunScenarioCommand(options) : RunFlockCommand(options, Out);
    } catch (const EBadInput& error) {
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
