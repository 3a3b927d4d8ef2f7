// boids-headless: the command line, its help, and the commands it runs.
//
// Index of this file
//   [SECTION] The options' values             TOptions, WholeNumber, SetOnce
//   [SECTION] The options: OptionRules        one entry per option, the help's text included
//   [SECTION] The help text, made from OptionRules
//   [SECTION] Which options go together       ReadOptions, the Check...Command, ParseArguments
//   [SECTION] Output files                    writable, distinct, never an input (SameFile)
//   [SECTION] The commands                    --scenario, --boids, --sweep
//   [SECTION] RunHeadless                     errors to exit codes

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

#include "engine/colourmode.h"
#include "engine/movableengine.h"
#include "headless/flockrun.h"
#include "headless/inputfile.h"
#include "headless/outputfile.h"
#include "headless/pngwriter.h"
#include "headless/provenance.h"
#include "headless/runsummary.h"
#include "headless/scenario.h"
#include "headless/scenariorun.h"
#include "headless/series.h"
#include "headless/sweep.h"
#include "headless/sweepmerge.h"
#include "headless/trajectory.h"
#include "headless/videorecorder.h"
#include "platform/atomicfile.h"
#include "platform/programinfo.h"

namespace boids {

namespace {

// WholeNumber holds --boids to MaxFlockBoids, while a scenario file has its own limit in
// TScenario. Should the two drift apart, one command would refuse a flock the other accepts, so
// the build stops here instead.
static_assert(TScenario::MaxBoids == MaxFlockBoids, "a scenario holds as many boids as --boids");

// ---------------------------------------------------------------------------------------
// [SECTION] The options' values
// ---------------------------------------------------------------------------------------

/// Bad arguments or input: reported, exit code 2.
class EBadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An empty optional means that the option was not given, which is not the same as given with its
// default: "--fps 30" without --video is refused, although 30 is what a video would get anyway.
// The defaults are therefore filled in late, with value_or in the commands, once the checks have
// seen what was really typed.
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
    // One interval serves the series, the trajectory and the video of a run. CheckMeasureOptions
    // refuses it when none of the three is asked for.
    std::optional<std::int64_t> Every;
    std::optional<double> LinkDistance;
    std::optional<std::uint64_t> Seed;
    TScenarioSettings Settings;
    // Settings has no empty state that would show whether --set was used, so this flag records it
    // for CheckSweepCommand and CheckMeasureOptions.
    bool SettingsGiven = false;
    std::optional<std::int64_t> Width;
    std::optional<std::int64_t> Height;
    std::optional<std::string> Sweep;
    std::optional<std::int64_t> Jobs;
    std::optional<TRunRange> Run;
    // Empty means that --merge was not given: ReadOptions refuses the option without a value, so a
    // given --merge leaves at least one entry here.
    std::vector<std::string> Merge;  // the block files and folders of --merge
    bool Resume = false;
    bool Count = false;
    bool Header = false;
    // From table to answer.
    std::optional<std::string> Summarize;
    std::optional<std::int64_t> From;
    std::optional<std::string> Aggregate;
    // Holds the rule's long name even when the alias was typed, so "-h" is kept as "--help".
    // CheckTableCommand walks this list to refuse everything but a few options, without having to
    // test each field of this struct.
    std::vector<std::string> Given;  // every option given, by its name, in order
    // Trajectories.
    std::optional<std::string> Trajectory;    // --boids and --scenario: one file
    std::optional<std::string> Trajectories;  // --sweep: a folder, run-K.csv per run
    // Recording.
    std::optional<std::string> Video;
    std::optional<std::int64_t> Fps;
    std::optional<TColourMode> Colour;
};

/// The most threads `--threads` accepts.
constexpr std::int64_t MaxThreads = 1024;

/// The frame rate of --video without --fps.
constexpr std::int64_t DefaultVideoFps = 30;

// Decimal digits only, no sign or blanks, from `low` to `high`; the message states that range.
std::int64_t WholeNumber(const std::string& option, const std::string& text, std::int64_t low,
                         std::int64_t high) {
    // Builds the exception without throwing it; the throw stands at each call, so the compiler
    // sees that those paths end there.
    const auto fail = [&] {
        return EBadInput(option + ": expected a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", got '" + text + "'");
    };
    // Without this test an empty text would skip the loop and count as 0, which options such as
    // --steps and --boids accept.
    if (text.empty()) {
        throw fail();
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            throw fail();
        }
        // Leading zeros do no harm: "007" gives 0, 0, then 7.
        value = value * 10 + (c - '0');
        // Testing after every digit, not once at the end, keeps a long row of digits from
        // overflowing: value is at most `high` before the next digit is added. With a high of
        // 1024, "102400" grows 1, 10, 102, 1024 and is refused at 10240, its last digit unread.
        if (value > high) {
            throw fail();
        }
    }
    // The lower limit has to wait for the last digit, because the start of a number may be below
    // it. With a low of 1, "05" is 0 after its first digit and still passes as 5, while "0" is
    // refused.
    if (value < low) {
        throw fail();
    }
    return value;
}

// Stores the value of an option that may be given only once.
template <typename T>
void SetOnce(std::optional<T>& slot, const std::string& option, T value) {
    // A repeated option is refused even when both values are equal. The value is parsed before
    // this call, so in "--steps 5 --steps x" the complaint is about "x", not about the repetition.
    if (slot) {
        throw EBadInput(option + " is given more than once");
    }
    slot = std::move(value);
}

// ---------------------------------------------------------------------------------------
// [SECTION] The options: OptionRules
// ---------------------------------------------------------------------------------------

/// One command-line option: its names, the value that follows it, where and how the help
/// lists it, and what it does to the options. A new option is one more entry in
/// `OptionRules`, and the help lists it from there.
struct TOptionRule {
    // The exact word to type, and also the name put into TOptions::Given, which CheckTableCommand
    // compares with its own literals. Renaming an option here means changing it there and in the
    // messages of the Check functions too.
    const char* Name;
    const char* Alias;  // a short name ("-h"), or nullptr
    // More than help text: ReadOptions takes a following word only when this is set, and takes
    // several when it ends in "...". Rewording a value's name must keep that ending, or the option
    // stops taking a list.
    const char* Value;  // the value's name in the help ("N"); nullptr: no value follows
    // HelpText prints a heading whenever this pointer differs from the previous entry's, so
    // entries use the shared constants below, and neighbours in the table share one heading.
    const char* Group;  // the heading the help lists it under
    const char* Help;   // what it does: one paragraph, wrapped by the help
    // A plain function pointer, so the lambdas in the table cannot capture anything. `option` is
    // the word as typed, for the messages; `value` is an empty string for an option that takes
    // none. A bad value is reported by throwing.
    void (*Apply)(TOptions& options, const std::string& option, const std::string& value);
};

// One constant per heading, because HelpText compares the pointers and not the characters. The
// same text written out as a literal in an entry might have another address and so start a heading
// of its own.
constexpr const char* Running = "Running:";
constexpr const char* Measuring = "Measuring:";
constexpr const char* Sweeping = "Sweeps:";
constexpr const char* Summarising = "Summaries and cells:";
constexpr const char* Informing = "Information:";

// The order of the entries is the order of the help. Each Apply judges its own value alone; what
// goes with what cannot be decided here, since later words are still unread, and is left to the
// Check functions.
const TOptionRule OptionRules[] = {
    {"--scenario", nullptr, "IN.json", Running,
     "runs the scenario in IN.json: the area, the settings, the boids and the obstacles to "
     "start from; needs --out OUT.json.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Scenario, option, value);
     }},
    {"--boids", nullptr, "N", Running,
     "runs the program's own flock of N boids (0 to 1000000) on 528 x 387 pixels.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Boids, option, WholeNumber(option, value, 0, MaxFlockBoids));
     }},
    {"--steps", nullptr, "K", Running, "the steps to run (0 to 2147483647).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Steps, option, WholeNumber(option, value, 0, MaxSteps));
     }},
    {"--out", nullptr, "FILE", Running,
     "with --scenario: the boids, the obstacles and the last step's neighbour lists, as JSON; "
     "with --sweep: the table.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Out, option, value);
     }},
    {"--png", nullptr, "FRAME.png", Running, "writes the drawing area after the last step.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Png, option, value);
     }},
    {"--threads", nullptr, "N", Running,
     "steps on N threads (default: a count that follows the flock's size, one thread below 128 "
     "boids, up to the cores this process may run on; with --run, 1); the output is the same "
     "for every N.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         // The range starts at 1, so a typed 0 is an error and not a way to ask for the default;
         // that is had by leaving the option out.
         SetOnce(o.Threads, option, WholeNumber(option, value, 1, MaxThreads));
     }},
    {"--video", nullptr, "FILE.mp4", Running,
     "with --scenario or --boids: records the drawing area after every M steps (--every), as "
     "an MP4 (H.264, yuv420p, an odd size padded with a black row or column) for a name ending "
     "in .mp4, or as numbered PNG files for a name holding %d (frames/%05d.png: 00000.png, "
     "00001.png, ...). The MP4 is written as the run goes and plays up to its last whole frame "
     "at any moment.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Video, option, value);
     }},
    {"--fps", nullptr, "F", Running, "with --video: the frame rate of the MP4 (30).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Fps, option, WholeNumber(option, value, 1, MaxVideoFps));
     }},
    {"--colour", nullptr, "MODE", Running,
     "with --png or --video: colours the boids of the picture by action (the designed "
     "colours, the default), heading (a colour wheel: right red, down yellow-green, left "
     "cyan, up violet), group (the groups of the measures, each its colour, kept from frame "
     "to frame) or speed (half speed blue, full speed red); every other output stays the same.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         // The mode is looked up before SetOnce, so TOptions only holds modes that exist. The
         // names in the message are written out by hand and have to follow the ones
         // ColourModeByName knows.
         const std::optional<TColourMode> mode = ColourModeByName(value);
         if (!mode) {
             throw EBadInput(option + ": expected action, heading, group or speed, got '" + value +
                             "'");
         }
         SetOnce(o.Colour, option, *mode);
     }},
    {"--series", nullptr, "FILE.csv", Measuring,
     "with --scenario or --boids: the flock's measures at step 0, every M steps and after the "
     "last step, one CSV row each as it is measured; - for standard output (the --boids "
     "summary line is then left out).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Series, option, value);
     }},
    {"--every", nullptr, "M", Measuring,
     "with --series: measures every M steps (1); with --video: a frame every M steps (1).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Every, option, WholeNumber(option, value, 1, MaxSteps));
     }},
    {"--link-distance", nullptr, "L", Measuring,
     "with --series: L, at least 0, links boids into groups (default: the flock's "
     "SensorRange).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         const double link = ParseReal(option, value);
         // Zero passes, as the message says; only numbers below it are refused.
         if (link < 0) {
             throw EBadInput(option + ": expected a number of at least 0, got '" + value + "'");
         }
         SetOnce(o.LinkDistance, option, link);
     }},
    {"--seed", nullptr, "S", Measuring,
     "the generator starts from S (0 to 2^64 - 1), not its fixed seed.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         // WholeNumber does not fit here: it counts in a signed 64-bit number, which ends at 2^63
         // - 1, while a seed may go up to 2^64 - 1.
         SetOnce(o.Seed, option, ParseSeed(option, value));
     }},
    {"--set", nullptr, "Name=Value", Measuring,
     "with --boids: a flock setting by its scenario key, after the track bars' start values; "
     "repeatable.",
     [](TOptions& o, const std::string&, const std::string& value) {
         // SetOnce is left out on purpose, since --set may be repeated: each one is parsed into
         // the same Settings, next to what the earlier ones put there.
         ParseSetting(value, o.Settings);
         o.SettingsGiven = true;
     }},
    {"--width", nullptr, "W", Measuring, "with --boids: the area's width, pixels (528).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         // A side of 0 is allowed at this point, because a run without pictures can do with it.
         // CheckPngSize and TVideoRun refuse it once a picture is wanted.
         SetOnce(o.Width, option, WholeNumber(option, value, 0, TScenario::MaxSide));
     }},
    {"--height", nullptr, "H", Measuring, "with --boids: the area's height, pixels (387).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Height, option, WholeNumber(option, value, 0, TScenario::MaxSide));
     }},
    {"--trajectory", nullptr, "FILE.csv", Measuring,
     "with --scenario or --boids: every boid's step, id, X, Y, Heading, Speed and Color at "
     "step 0, every M steps and after the last step, as CSV; a name that ends in .gz is "
     "written gzipped.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Trajectory, option, value);
     }},
    {"--sweep", nullptr, "SWEEP.json", Sweeping,
     "the sweep: its boid counts, steps, seed and settings; with one of --out, --count, "
     "--header and --run.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Sweep, option, value);
     }},
    {"--jobs", nullptr, "N", Sweeping, "with --out: runs N runs at a time (default: the cores).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Jobs, option, WholeNumber(option, value, 1, MaxJobs));
     }},
    {"--resume", nullptr, nullptr, Sweeping,
     "with --out: skips the runs whose blocks TABLE.csv holds already.",
     [](TOptions& o, const std::string&, const std::string&) { o.Resume = true; }},
    {"--count", nullptr, nullptr, Sweeping, "prints the number of runs.",
     [](TOptions& o, const std::string&, const std::string&) { o.Count = true; }},
    {"--header", nullptr, nullptr, Sweeping, "prints the table's header.",
     [](TOptions& o, const std::string&, const std::string&) { o.Header = true; }},
    {"--run", nullptr, "K|A-B", Sweeping,
     "prints run K's rows alone, or those of runs A to B in run order; each run steps on one "
     "thread unless --threads says otherwise.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Run, option, ParseRunRange(option, value));
     }},
    {"--merge", nullptr, "PATH...", Sweeping,
     "with --out: writes the table from the blocks that --run printed, each PATH a file or a "
     "folder of *.csv files, in any order; exit 1 names the runs none of them holds.",
     [](TOptions& o, const std::string&, const std::string& value) { o.Merge.push_back(value); }},
    {"--summarize", nullptr, "TABLE.csv", Summarising,
     "one row per run of the sweep's table TABLE.csv, from step T0 on: the run's parameters, "
     "the rows, each measure's mean and sample SD, the shares of the states, the most frequent "
     "state and the drift of the polarisation and the milling; needs --out RUNS.csv.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Summarize, option, value);
     }},
    {"--from", nullptr, "T0", Summarising,
     "with --summarize: the first step of the steady state, 0 to 2147483647 (0).",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.From, option, WholeNumber(option, value, 0, MaxSteps));
     }},
    {"--aggregate", nullptr, "RUNS.csv", Summarising,
     "one row per cell (the runs with the same parameters) of the summaries RUNS.csv: the "
     "runs, each mean's mean over the runs, its sample SD and 95 % confidence interval, and "
     "the shares of the runs' states; needs --out CELLS.csv.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Aggregate, option, value);
     }},
    {"--trajectories", nullptr, "DIR", Sweeping,
     "with --out or --run: each run writes its trajectory to DIR/run-K.csv, at the steps "
     "of the table.",
     [](TOptions& o, const std::string& option, const std::string& value) {
         SetOnce(o.Trajectories, option, value);
     }},
    {"--help", "-h", nullptr, Informing, "prints this help.",
     [](TOptions& o, const std::string&, const std::string&) { o.Help = true; }},
    {"--version", "-v", nullptr, Informing, "prints the program's name and version.",
     [](TOptions& o, const std::string&, const std::string&) { o.Version = true; }},
};

// Only whole names match. "--step" is not taken as short for "--steps", and "--steps=5" is no
// known option either: the value has to be a word of its own.
const TOptionRule* FindOptionRule(const std::string& option) {
    for (const TOptionRule& rule : OptionRules) {
        // Most options have no alias, and comparing a std::string with a null pointer is
        // undefined, so the null test must come first.
        if (option == rule.Name || (rule.Alias != nullptr && option == rule.Alias)) {
            return &rule;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// [SECTION] The help text, made from OptionRules
// ---------------------------------------------------------------------------------------

// The help's lines fit a terminal of 80 columns; an option's text starts in one column, so
// that help2man keeps each option's paragraph whole on the manual page.
constexpr std::size_t HelpWidth = 79;
// AppendOptionHelp keeps two blanks between the names and the text, so names of up to 22
// characters, their indent included, share the line with it.
constexpr std::size_t HelpColumn = 24;

// The forms of the command line, for the synopsis.
constexpr const char* CommandForms[] = {
    "--scenario IN.json --steps K --out OUT.json [--png FRAME.png]",
    "--boids N --steps K [--png FRAME.png]",
    "--sweep SWEEP.json --out TABLE.csv [--jobs N] [--resume | --merge PATH...]",
    "--sweep SWEEP.json --count | --header | --run K | --run A-B",
    "--summarize TABLE.csv [--from T0] --out RUNS.csv",
    "--aggregate RUNS.csv --out CELLS.csv",
    "--help | --version",
};

// What the forms do; each is one paragraph.
constexpr const char* Description[] = {
    "With --scenario, runs the scenario in IN.json for K steps and writes the boids, the "
    "obstacles and the last step's neighbour lists to OUT.json.",
    "With --boids, runs the program's own flock of N boids for K steps and prints one line: "
    "steps, boids, polarisation and boid moves per second.",
    "With --sweep and --out, runs every run of the sweep, N at a time (default: the cores), "
    "and writes one table; --resume skips the runs whose blocks TABLE.csv holds already. "
    "With --count, --header or --run K, prints the number of runs, the table's header, or "
    "run K's rows alone; --run A-B prints the rows of runs A to B in run order. With --merge "
    "and --out, writes the table from the blocks that --run printed.",
    "With --summarize, writes one row per run of a sweep's table from step T0 on; with "
    "--aggregate, one row per cell of those summaries, with 95 % confidence intervals. Beside "
    "every table, summary and aggregate written to a file stands NAME.csv-metadata.json, its "
    "description in CSV on the Web: the columns, the program's version and what it was made "
    "from, with SHA-256 hashes.",
};

// Nothing ties these texts to the constants that RunHeadless returns, so a change to one needs a
// change to the other.
constexpr std::pair<const char*, const char*> ExitStatuses[] = {
    {"0", "done."},
    {"1",
     "a failure after the input was accepted: a file could not be written, memory ran "
     "out, a run of a sweep failed, or --merge found no block of some runs."},
    {"2", "bad arguments or input; nothing was written."},
};

// Appends `text` wrapped at HelpWidth, its first line from column `column` (where the text
// already stands), every further line indented to `indent`.
void AppendWrapped(std::string& out, std::string_view text, std::size_t column,
                   std::size_t indent) {
    // True while the current line holds no word yet. It keeps a blank from the start of a line,
    // and it lets a word that is too long for any line stand alone on one instead of breaking
    // before it again.
    bool lineStart = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // The case without a blank needs its own branch: npos + 1 wraps round to 0, so substr
        // would return the whole text again and the loop would not end.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // The 1 is the blank before the word. From column 70, a word of 8 characters ends at 79
        // and stays; one of 9 would end at 80 and moves to the next line.
        if (!lineStart && column + 1 + word.size() > HelpWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    // The closing line break is written here, even for an empty text, so callers add none of their
    // own.
    out += '\n';
}

// "  -h, --help", "  --boids N", ... and the text, from the help's column or below it.
void AppendOptionHelp(std::string& out, const TOptionRule& rule) {
    // The names are put together apart from `out`, because their length decides where the text
    // starts.
    std::string names = "  ";
    if (rule.Alias != nullptr) {
        names += std::string(rule.Alias) + ", ";
    }
    names += rule.Name;
    if (rule.Value != nullptr) {
        names += std::string(" ") + rule.Value;
    }
    out += names;
    // "  --boids N" has 11 characters, so 13 blanks lead to column 24. "  --summarize TABLE.csv"
    // has 23, which leaves less than the two-blank gap, so its text starts on the next line.
    if (names.size() + 2 <= HelpColumn) {
        out.append(HelpColumn - names.size(), ' ');
    } else {
        out += '\n';
        out.append(HelpColumn, ' ');
    }
    // Both branches above end at HelpColumn, so it is the starting column as well as the indent of
    // the lines that follow.
    AppendWrapped(out, rule.Help, HelpColumn, HelpColumn);
}

// The help in the layout help2man reads: the synopsis ("Usage:", "or:"), the description,
// "Options:" with a heading per group, and a section of its own for the exit status.
std::string HelpText() {
    std::string out;
    bool first = true;
    for (const char* form : CommandForms) {
        out += first ? "Usage: boids-headless " : "  or:  boids-headless ";
        out += form;
        out += '\n';
        first = false;
    }
    for (const char* paragraph : Description) {
        out += '\n';
        AppendWrapped(out, paragraph, 0, 0);
    }
    out += "\nOptions:\n";
    const char* group = nullptr;
    for (const TOptionRule& rule : OptionRules) {
        // Compares addresses, not text; `group` starts as null, so the first entry prints its
        // heading too.
        if (rule.Group != group) {
            group = rule.Group;
            // Every heading but that of the first group has a blank line above it; the first
            // stands directly under "Options:".
            out += std::string(group == OptionRules[0].Group ? "" : "\n") + group + '\n';
        }
        AppendOptionHelp(out, rule);
    }
    out += "\n*Exit status*\n";
    for (const auto& [code, meaning] : ExitStatuses) {
        // Two blanks, a code of one digit and three blanks make 6 columns, the 6 passed to
        // AppendWrapped below. A code of two digits would need another number there.
        out += std::string("  ") + code + "   ";
        AppendWrapped(out, meaning, 6, 6);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Which options go together
// ---------------------------------------------------------------------------------------

namespace {

// Reads the words into options; says nothing yet about which options go together.
TOptions ReadOptions(const std::vector<std::string>& arguments) {
    TOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const TOptionRule* rule = FindOptionRule(option);
        if (rule == nullptr) {
            // rfind with position 0 looks only at the start of the word, so this asks whether it
            // begins with "-". The distinction only picks the message: a mistyped option or a
            // stray word.
            if (option.rfind('-', 0) == 0) {
                throw EBadInput("unknown option '" + option + "' (see --help)");
            }
            throw EBadInput("unexpected argument '" + option + "' (see --help)");
        }
        // Recorded before the value is read, under the long name, so later checks need not know
        // the aliases.
        options.Given.emplace_back(rule->Name);
        // Apply takes its value by reference, and options without a value need something to refer
        // to; one shared empty string serves them all.
        static const std::string None;
        if (rule->Value == nullptr) {
            rule->Apply(options, option, None);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            throw EBadInput(option + " needs a value");
        }
        // The word after an option is its value whatever it looks like, which is what makes
        // "--series -" work. It also means that "--out --png" names a file "--png". The ++i steps
        // over the value, so the loop does not read it as an option.
        rule->Apply(options, option, arguments[++i]);
        // A value named "PATH..." takes every word up to the next option.
        while (std::string_view(rule->Value).ends_with("...") && i + 1 < arguments.size() &&
               arguments[i + 1].rfind('-', 0) != 0) {
            // In "--merge a b --out t.csv" the line above takes "a", this one takes "b", and
            // "--out" ends the list. Only the first path may therefore begin with "-"; a later one
            // has to be written as "./-name".
            rule->Apply(options, option, arguments[++i]);
        }
    }
    return options;
}

// A sweep does one of four things and takes everything else from its file.
void CheckSweepCommand(const TOptions& options) {
    // --out counts as an action like the others, so "--sweep S.json" alone gives 0 and "--out
    // T.csv --count" gives 2, and both are refused. After this test, --out being set means that no
    // other action is, which the tests below build on.
    const int actions = (options.Out ? 1 : 0) + (options.Count ? 1 : 0) + (options.Header ? 1 : 0) +
                        (options.Run ? 1 : 0);
    if (actions != 1) {
        throw EBadInput("--sweep needs one of --out TABLE.csv, --count, --header, --run K");
    }
    if ((options.Jobs || options.Resume) && !options.Out) {
        throw EBadInput("--jobs and --resume go with --sweep and --out");
    }
    // --merge is a variant of --out and no action of its own. It starts no runs, so the options
    // that say how runs are started are refused with it.
    if (!options.Merge.empty() && (!options.Out || options.Jobs || options.Resume)) {
        throw EBadInput("--merge goes with --sweep and --out, without --jobs and --resume");
    }
    if (options.Threads && !options.Run) {
        throw EBadInput(
            "--threads goes with --sweep and --run K; a sweep's runs take one thread each");
    }
    // --trajectory, --trajectories and --from are absent from this list because ParseArguments has
    // dealt with them before it comes here. A new option that belongs to the single runs has to be
    // added to the list, or a sweep would silently ignore it.
    if (options.Scenario || options.Boids || options.Steps || options.Png || options.Series ||
        options.Every || options.LinkDistance || options.Seed || options.SettingsGiven ||
        options.Width || options.Height || options.Video || options.Fps || options.Colour) {
        throw EBadInput(
            "--sweep takes its boids, steps, seed and settings from SWEEP.json; only --out, "
            "--jobs, --resume, --merge, --count, --header and --run go with it");
    }
}

// The measuring options, each with the command it belongs to.
void CheckMeasureOptions(const TOptions& options) {
    // Sweeps have left ParseArguments before this check runs, so any sweep option seen here
    // belongs to a --scenario or --boids command.
    if (options.Jobs || options.Resume || options.Count || options.Header || options.Run ||
        !options.Merge.empty()) {
        throw EBadInput("--jobs, --resume, --merge, --count, --header and --run go with --sweep");
    }
    if (options.Every && !options.Series && !options.Video && !options.Trajectory) {
        throw EBadInput(
            "--every goes with --series FILE.csv, --trajectory FILE.csv or --video FILE.mp4");
    }
    if (options.LinkDistance && !options.Series) {
        throw EBadInput("--link-distance goes with --series FILE.csv");
    }
    if ((options.SettingsGiven || options.Width || options.Height) && !options.Boids) {
        throw EBadInput("--set, --width and --height go with --boids; a scenario has its own");
    }
    if (options.Series) {
        if (options.Series->empty()) {
            throw EBadInput("an output file name is empty");
        }
        // A comparison of the typed names only, made without touching the disk. "a.csv" and
        // "./a.csv" pass here and are caught by CheckDistinctOutputs, which asks whether the names
        // lead to one file.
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
    // The run commands, OpenTrajectory, SeriesObserver and TVideoRun dereference Steps without a
    // test of their own, so they depend on this refusal. A typed 0 is fine and differs from no
    // value.
    if (!options.Steps) {
        throw EBadInput("--steps K is missing");
    }
    // RunScenarioCommand dereferences Out on its first line and relies on this check.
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

// --summarize and --aggregate read one table and write another; nothing else goes with them.
void CheckTableCommand(const TOptions& options) {
    if (options.Summarize && options.Aggregate) {
        throw EBadInput("--summarize and --aggregate cannot be used together");
    }
    // The caller has seen that one of the two is set, and the test above that not both are, so
    // asking for one of them settles which command it is.
    const char* command = options.Summarize ? "--summarize" : "--aggregate";
    for (const std::string& given : options.Given) {
        // Everything that is not on the short list is refused, so a new option needs no line here
        // to be kept out. --from passes only with --summarize.
        if (given != command && given != "--out" && (given != "--from" || !options.Summarize)) {
            throw EBadInput(std::string(command) + " takes only " +
                            (options.Summarize ? "--from and --out" : "--out") + ", not " + given);
        }
    }
    // RunTableCommand needs Out to be set even for standard output, which is asked for with "-"
    // and not by leaving the option out.
    if (!options.Out) {
        throw EBadInput(std::string(command) + " needs --out " +
                        (options.Summarize ? "RUNS.csv" : "CELLS.csv") +
                        " (- for standard output)");
    }
    if (options.Out->empty()) {
        throw EBadInput("an output file name is empty");
    }
}

// --trajectory goes with the two commands that run one flock, --trajectories with a sweep
// that runs.
void CheckTrajectoryOptions(const TOptions& options) {
    if (options.Trajectory && options.Sweep) {
        throw EBadInput(
            "--trajectory goes with --boids or --scenario; a sweep takes "
            "--trajectories DIR");
    }
    // With --count or --header a sweep runs nothing and so has no trajectory to write; the folder
    // is accepted only beside --out or --run.
    if (options.Trajectories && (!options.Sweep || !(options.Out || options.Run))) {
        throw EBadInput("--trajectories DIR goes with --sweep and --out or --run");
    }
    for (const auto& path : {options.Trajectory, options.Trajectories}) {
        if (path && path->empty()) {
            throw EBadInput("an output file name is empty");
        }
    }
    if (options.Trajectory) {
        for (const auto& other : {options.Out, options.Png, options.Series}) {
            if (other && *other == *options.Trajectory) {
                throw EBadInput("--trajectory names the same file as another output");
            }
        }
    }
}

// The video's name is one VideoKindOf accepts, and --fps goes with it.
void CheckVideoOptions(const TOptions& options) {
    if (options.Fps && !options.Video) {
        throw EBadInput("--fps goes with --video FILE.mp4");
    }
    // --png is enough for --colour: TVideoRun makes the painter without a recorder, and its last
    // picture then becomes the PNG.
    if (options.Colour && !options.Video && !options.Png) {
        throw EBadInput("--colour goes with --png FRAME.png or --video FILE.mp4");
    }
    if (!options.Video) {
        return;
    }
    // VideoKindOf reports a bad name as std::invalid_argument, which RunHeadless would treat as a
    // failure of the run. Turned into EBadInput, it gets the exit code for bad arguments.
    // VideoFirstFile can later call VideoKindOf on a name that has already passed.
    try {
        (void)VideoKindOf(*options.Video);
    } catch (const std::invalid_argument& error) {
        throw EBadInput(std::string("--video: ") + error.what());
    }
    for (const auto& other : {options.Out, options.Png, options.Series}) {
        if (other && *other == *options.Video) {
            throw EBadInput("--video names the same file as another output");
        }
    }
}

// The order of the checks carries meaning. Each family of commands leaves as soon as its own check
// is done, so a later check may assume that the earlier families are gone, and the commands may
// dereference the options that their check demands.
TOptions ParseArguments(const std::vector<std::string>& arguments) {
    TOptions options = ReadOptions(arguments);
    // Help and version win over any combination of the other options, but ReadOptions has run
    // first: "--help --bogus" is still an error.
    if (options.Help || options.Version) {
        return options;
    }
    if (options.Summarize || options.Aggregate) {
        CheckTableCommand(options);
        return options;
    }
    // The table commands have returned by now, so a --from that is still here has no --summarize
    // to go with.
    if (options.From) {
        throw EBadInput("--from goes with --summarize");
    }
    // Has to come before the sweep branch, which returns: --trajectory with --sweep is refused
    // here and nowhere later.
    CheckTrajectoryOptions(options);
    if (options.Sweep) {
        CheckSweepCommand(options);
        return options;
    }
    CheckCommand(options);
    CheckMeasureOptions(options);
    CheckVideoOptions(options);
    CheckOutputNames(options);
    return options;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Output files
// ---------------------------------------------------------------------------------------

namespace {

// Refuses, before any work, an output that WriteFileAtomically would refuse at the end.
void CheckWritable(const std::string& option, const std::string& path) {
    // WhyNotWritable answers with the reason, and an empty answer means that nothing stands in the
    // way. Throwing EBadInput makes this an error of the arguments, reported before any time is
    // spent on a run.
    if (const std::string why = WhyNotWritable(path); !why.empty()) {
        throw EBadInput(option + " " + path + ": cannot write: " + why);
    }
}

// Whether two names lead to one file: the same device and inode when the file exists, else
// the same folder (by its device and inode) and the same name in it.
bool SameFile(const std::string& firstGiven, const std::string& secondGiven) {
    // A write goes through symbolic links to the file at their end, which need not exist yet.
    const std::string first = LinkTarget(firstGiven);
    const std::string second = LinkTarget(secondGiven);
    struct stat a {};
    struct stat b {};
    // Both files exist, so device and inode settle it, and two hard links to one file count as the
    // same even though their names differ.
    if (::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    // The part after the last slash, or the whole path when there is none.
    const auto nameOf = [](const std::string& path) {
        const auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    // At least one file does not exist yet, so its place is compared instead. For "out/a.json" and
    // "./out/a.json" the names are equal and both folders lead to one inode, hence the same file.
    // A folder that cannot be looked up counts as different. The calls reuse `a` and `b`, which
    // now describe the folders.
    if (nameOf(first) != nameOf(second) || ::stat(FolderOf(first).c_str(), &a) != 0 ||
        ::stat(FolderOf(second).c_str(), &b) != 0) {
        return false;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The MP4, or the first frame's file of a PNG sequence.
std::string VideoFirstFile(const std::string& video) {
    // For frames/%05d.png this is frames/00000.png. That one file stands for the sequence in the
    // checks; the later frames are not compared with the other outputs.
    return VideoKindOf(video) == TVideoKind::PngSequence ? FrameFileName(video, 0) : video;
}

// The files the command writes and those it reads, each with its option. The series on
// standard output ("-") is no file.
std::vector<std::pair<const char*, std::string>> OutputsOf(const TOptions& options) {
    std::vector<std::pair<const char*, std::string>> outputs;
    // Only the two table commands take "--out -" as standard output here; for the other commands
    // the name stays in the list like any file.
    const bool tableToStandardOutput =
        (options.Summarize || options.Aggregate) && options.Out && *options.Out == "-";
    if (options.Out && !tableToStandardOutput) {
        outputs.emplace_back("--out", *options.Out);
        // These commands write a second file beside the table whose name the user did not type.
        // Listing it keeps an input that happens to bear that name from being replaced.
        if (options.Sweep || options.Summarize || options.Aggregate) {
            outputs.emplace_back("--out's metadata", MetadataPath(*options.Out));
        }
    }
    if (options.Png) {
        outputs.emplace_back("--png", *options.Png);
    }
    if (options.Series && *options.Series != "-") {
        outputs.emplace_back("--series", *options.Series);
    }
    if (options.Trajectory) {
        outputs.emplace_back("--trajectory", *options.Trajectory);
    }
    if (options.Video) {
        outputs.emplace_back("--video", VideoFirstFile(*options.Video));
    }
    return outputs;
}

// ParseArguments lets at most one of these four options through, so the list holds one entry or,
// for --boids, none.
std::vector<std::pair<const char*, std::string>> InputsOf(const TOptions& options) {
    std::vector<std::pair<const char*, std::string>> inputs;
    if (options.Scenario) {
        inputs.emplace_back("--scenario", *options.Scenario);
    }
    if (options.Sweep) {
        inputs.emplace_back("--sweep", *options.Sweep);
    }
    if (options.Summarize) {
        inputs.emplace_back("--summarize", *options.Summarize);
    }
    if (options.Aggregate) {
        inputs.emplace_back("--aggregate", *options.Aggregate);
    }
    return inputs;
}

// No file is written twice, and no input is written over: the input would be lost (and a
// sweep file replaced by its table could never be resumed).
void CheckDistinctOutputs(const TOptions& options) {
    if (options.Out && options.Png && SameFile(*options.Out, *options.Png)) {
        throw EBadInput("--out and --png name the same file");
    }
    // The "-" of the series is skipped here as in OutputsOf, since SameFile would look for a file
    // of that name.
    if (options.Series && *options.Series != "-") {
        for (const auto& other : {options.Out, options.Png}) {
            if (other && SameFile(*other, *options.Series)) {
                throw EBadInput("--series names the same file as another output");
            }
        }
    }
    if (options.Video) {
        // Worked out once for the loop: SameFile needs a real file name, not the pattern of a PNG
        // sequence.
        const std::string video = VideoFirstFile(*options.Video);
        for (const auto& other : {options.Out, options.Png, options.Series}) {
            if (other && *other != "-" && SameFile(*other, video)) {
                throw EBadInput("--video names the same file as another output");
            }
        }
    }
    // Compares each output with the input as files, so "--aggregate RUNS.csv --out ./RUNS.csv" is
    // refused, as is a symbolic link that leads to the input. The trajectory is compared with the
    // input here and with the other outputs in OpenTrajectory.
    for (const auto& [output, outputPath] : OutputsOf(options)) {
        for (const auto& [input, inputPath] : InputsOf(options)) {
            if (SameFile(outputPath, inputPath)) {
                throw EBadInput(std::string(output) + " names the input file of " + input);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] The commands
// ---------------------------------------------------------------------------------------

namespace {

// Flushes `out` and throws when any write to it failed (a closed or full standard output).
void CheckWritten(std::ostream& out) {
    // Text may still sit in the stream's buffer, and a full disk or a closed pipe shows only when
    // it is pushed out. Testing the state without the flush could miss that.
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write to the standard output");
    }
}

// A scenario or --width and --height may have a side of 0, which is fine for the boids but leaves
// no picture to encode. The commands call this before the run, so the mistake does not cost a
// simulation first.
void CheckPngSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw EBadInput("--png: the bitmap is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels, a PNG needs at least 1 x 1");
    }
}

TThreading Threading(const TOptions& options) {
    TThreading threading;
    // Without --threads this is the upper limit, not the count itself: ByFlockSize below then lets
    // the flock's size choose. The cast cannot lose anything, as the option goes up to 1024.
    threading.Threads = options.Threads ? static_cast<int>(*options.Threads) : AvailableCores();
    threading.ByFlockSize = !options.Threads;  // --threads N forces N
    return threading;
}

// The series log of --series, created now that the input has been checked.
std::unique_ptr<TSeriesLog> OpenSeries(const TOptions& options, std::ostream& out) {
    return options.Series ? std::make_unique<TSeriesLog>(*options.Series, out) : nullptr;
}

// Returns an empty observer when there is no series; WithTrajectory and TVideoRun::With test for
// that before they call it. The recorder keeps the bare pointer `log`, so the log has to outlive
// the run, which the commands ensure by holding it in a local.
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

// The trajectory of --trajectory: checked before any work, written as the run goes.
std::unique_ptr<TTrajectoryWriter> OpenTrajectory(const TOptions& options) {
    if (!options.Trajectory) {
        return nullptr;
    }
    CheckWritable("--trajectory", *options.Trajectory);
    // CheckMeasureOptions and its neighbours compare names as typed; this compares the files
    // behind them. It stands before the writer is made, so a clash is refused before the
    // trajectory is opened.
    for (const auto& other : {options.Out, options.Png, options.Series}) {
        if (other && *other != "-" && SameFile(*other, *options.Trajectory)) {
            throw EBadInput("--trajectory names the same file as another output");
        }
    }
    return std::make_unique<TTrajectoryWriter>(*options.Trajectory, options.Every.value_or(1),
                                               *options.Steps);
}

// The observer of a run: the series' and the trajectory's, either of which may be missing.
TStepObserver WithTrajectory(TStepObserver series, TTrajectoryWriter* trajectory) {
    if (trajectory == nullptr) {
        return series;
    }
    // The series sees a step before the trajectory does. The trajectory is held by a bare pointer
    // and must live until the run has ended.
    return
        [series = std::move(series), trajectory](std::int64_t step, const TMovableEngine& engine) {
            if (series) {
                series(step, engine);
            }
            (*trajectory)(step, engine);
        };
}

// The recorder of --video, opened now that the input has been checked, and the observer
// that gives it a frame after every M steps.
struct TVideoRun {
    // Null without --video; With and Finish both test for it.
    std::unique_ptr<TVideoRecorder> Recorder;
    std::int64_t Every = 1;
    std::int64_t Steps = 0;
    // --colour other than action: the pictures are painted again after the step.
    std::unique_ptr<TColourPainter> Painter;

    TVideoRun(const TOptions& options, int width, int height) {
        Steps = *options.Steps;
        // Made even without --video, because --png may want the colours too. The action colours
        // are what the engine draws itself, so that mode needs no painter.
        if (options.Colour && *options.Colour != TColourMode::Action) {
            Painter = std::make_unique<TColourPainter>(*options.Colour);
        }
        if (!options.Video) {
            return;
        }
        // The size is tested before the file is, and both before OpenVideo, so a refused command
        // has not started a recording.
        if (width <= 0 || height <= 0) {
            throw EBadInput("--video: the bitmap is " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels, a video needs at least 1 x 1");
        }
        CheckWritable("--video", VideoFirstFile(*options.Video));
        Every = options.Every.value_or(1);
        Recorder = OpenVideo(*options.Video, width, height,
                             static_cast<int>(options.Fps.value_or(DefaultVideoFps)));
    }

    // Frames after steps M, 2 M, ...; the start, drawn by no step, is no frame. A painter
    // paints every step where trails build up (no blanking), else the pictures wanted.
    [[nodiscard]] TStepObserver With(TStepObserver then) const {
        // With neither a recorder nor a painter the given observer is handed back as it is, and
        // the run pays for no extra call per step.
        if (!Recorder && !Painter) {
            return then;
        }
        // The lambda holds bare pointers into this object, so the TVideoRun must outlive the
        // observer. Both run commands keep it in a local until the run is over.
        return [recorder = Recorder.get(), painter = Painter.get(), every = Every, steps = Steps,
                then = std::move(then)](std::int64_t step, const TMovableEngine& engine) {
            if (then) {
                then(step, engine);
            }
            // A run without a canvas has nothing to paint or record, though `then` has still been
            // called, so measures and trajectories go on.
            if (step == 0 || engine.Canvas == nullptr) {
                return;
            }
            // With --every 3 and 10 steps the frames come after steps 3, 6 and 9. Step 10 is no
            // frame, unlike in the series and the trajectory, which add the last step.
            const bool frame = recorder != nullptr && step % every == 0;
            // The last step is painted even when it is no frame, since Picture hands out the
            // painter's image for --png. In the example above that is step 10.
            if (painter != nullptr && (frame || step == steps || !engine.Blanking)) {
                painter->Paint(engine);
            }
            if (frame) {
                recorder->AddFrame(painter != nullptr ? painter->Frame() : engine.Canvas->Bitmap());
            }
        };
    }

    // The picture of --png: the engine's own, or the painter's after the last step.
    [[nodiscard]] const TBitmap& Picture(const TBitmap& drawn) const {
        // After 0 steps the painter has painted nothing, because the observer skips step 0, so the
        // engine's own picture is used.
        return Painter && Steps > 0 ? Painter->Frame() : drawn;
    }

    void Finish() const {
        if (Recorder) {
            Recorder->Finish();
        }
    }
};

// Everything that can be refused is looked at before the run: output paths, clashes between files,
// the scenario itself, the picture's size. Only then are the trajectory, the video and the series
// opened, so bad input leaves no half-made files behind.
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
        // Gives a faulty scenario the exit code for bad input; left as it is, the error would be
        // reported as a failure of the run.
        throw EBadInput(error.what());
    }
    if (options.Png) {
        CheckPngSize(scenario.Width, scenario.Height);
    }
    const std::unique_ptr<TTrajectoryWriter> trajectory = OpenTrajectory(options);
    const TVideoRun video(options, scenario.Width, scenario.Height);
    const std::unique_ptr<TSeriesLog> series = OpenSeries(options, out);
    // The observers are nested: the video's calls the trajectory's, which calls the series'. They
    // point into the locals above, which is why those are made first and live until the function
    // returns.
    const TScenarioOutcome outcome = RunScenario(
        scenario, *options.Steps, Threading(options), options.Seed.value_or(TRandom::DefaultSeed),
        video.With(WithTrajectory(SeriesObserver(options, series.get()), trajectory.get())));
    // Stands before any Commit, so an error while the recording is closed leaves the old --out,
    // --png and trajectory files in place.
    video.Finish();
    // Every output is written whole before any of them replaces its old file.
    if (trajectory) {
        trajectory->Finish();
    }
    TOutputFile json(*options.Out);
    WriteOutcome(outcome, [&json](std::string_view piece) { json.Write(piece); });
    json.Finish();
    // Declared outside the branch so that the finished PNG survives until the commits; an
    // exception while encoding it comes before the JSON has replaced its old file.
    std::optional<TOutputFile> png;
    if (options.Png) {
        png.emplace(*options.Png);
        png->Write(EncodePng(video.Picture(outcome.Frame)));
        png->Finish();
    }
    json.Commit();
    if (png) {
        png->Commit();
    }
    if (trajectory) {
        trajectory->Commit();
    }
    return ExitSuccess;
}

int RunFlockCommand(const TOptions& options, std::ostream& out) {
    if (options.Png) {
        CheckWritable("--png", *options.Png);
    }
    TFlockSetup setup;
    // The cast is exact, because the option's rule has already held the number to MaxFlockBoids.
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
    // Waits until the paths have been found writable, and comes before OpenTrajectory, TVideoRun
    // and OpenSeries, which open files. A clash found after them could already have cost the user
    // an input.
    CheckDistinctOutputs(options);
    const std::unique_ptr<TTrajectoryWriter> trajectory = OpenTrajectory(options);
    const TVideoRun video(options, setup.Width, setup.Height);
    const std::unique_ptr<TSeriesLog> series = OpenSeries(options, out);
    const TFlockOutcome outcome = RunFlock(
        setup, *options.Steps,
        video.With(WithTrajectory(SeriesObserver(options, series.get()), trajectory.get())));
    video.Finish();
    // The frame and the trajectory replace their old files only when the summary could be
    // written as well.
    if (trajectory) {
        trajectory->Finish();
    }
    std::optional<TOutputFile> png;
    if (options.Png) {
        png.emplace(*options.Png);
        png->Write(EncodePng(video.Picture(outcome.Frame)));
        png->Finish();
    }
    if (!options.Series || *options.Series != "-") {
        // Unless standard output holds the series, it gets the summary line.
        out << FormatFlockSummary(outcome) << '\n';
    }
    // Runs even when standard output carries the series and no summary is printed: if the reader
    // has gone away, the command fails here and the commits below do not happen.
    CheckWritten(out);
    if (png) {
        png->Commit();
    }
    if (trajectory) {
        trajectory->Commit();
    }
    return ExitSuccess;
}

int RunSweepCommand(const TOptions& options, std::ostream& out, std::ostream& err) {
    // Only --out and --merge write a table; --count, --header and --run print, and have no file to
    // test.
    if (options.Out) {
        CheckWritable("--out", *options.Out);
        CheckWritable("--out", MetadataPath(*options.Out));
    }
    CheckDistinctOutputs(options);
    TSweep sweep = ReadSweepFile(*options.Sweep);
    if (options.Trajectories) {
        // The folder is probed through one run's file name, that of run 0, before any run starts.
        CheckWritable("--trajectories", TrajectoryPath(*options.Trajectories, 0));
        sweep.TrajectoryFolder = *options.Trajectories;
    }
    // Filled only by --count and --header, which share the printing at the end. The other branches
    // write for themselves and return.
    std::string text;
    if (options.Count) {
        text = std::to_string(CountRuns(sweep)) + '\n';
    } else if (options.Header) {
        AppendSweepHeader(text, sweep);
    } else if (options.Run) {
        // Runs started by a scheduler side by side take a core each, not every core each.
        TThreading threading;
        threading.Threads = static_cast<int>(options.Threads.value_or(1));
        // Receives `out` directly, so the rows do not pass through `text`.
        RunRange(sweep, *options.Run, threading, out);
        return ExitSuccess;
    } else if (!options.Merge.empty()) {
        // MergeBlocks returns the runs it found no block for. That is an expected outcome and no
        // exception, so the message is written here and the failure code returned directly.
        const std::vector<std::int64_t> missing = MergeBlocks(sweep, options.Merge, *options.Out);
        if (!missing.empty()) {
            err << "boids-headless: missing runs: " << DescribeRuns(missing) << '\n';
            err.flush();
            return ExitFailure;
        }
        return ExitSuccess;
    } else {
        // The default is capped like a typed value: on a machine with more than MaxJobs cores,
        // MaxJobs runs go at a time.
        const auto jobs =
            static_cast<int>(options.Jobs.value_or(std::min(AvailableCores(), MaxJobs)));
        // The terminal test looks at the process's descriptor 2 and not at `err`, so the answer
        // fits only when `err` is the standard error.
        RunSweep(sweep, *options.Out, jobs, options.Resume, ::isatty(STDERR_FILENO) == 1, err);
        return ExitSuccess;
    }
    out << text;
    CheckWritten(out);
    return ExitSuccess;
}

// The most bytes of a table that --summarize and --aggregate read.
constexpr std::size_t MaxTableBytes = std::size_t{1} << 30;

// --summarize and --aggregate: the table read whole, the result and, for a file, its
// metadata, both written before either replaces its old file.
int RunTableCommand(const TOptions& options, std::ostream& out) {
    const bool toFile = *options.Out != "-";
    if (toFile) {
        CheckWritable("--out", *options.Out);
        CheckWritable("--out", MetadataPath(*options.Out));
    }
    CheckDistinctOutputs(options);
    // CheckTableCommand has made sure that exactly one of the two is set. The reference points
    // into `options`, which outlives this function.
    const std::string& inputPath = options.Summarize ? *options.Summarize : *options.Aggregate;
    std::string input;
    try {
        input = ReadInputFile(inputPath, MaxTableBytes);
    } catch (const EInputFile& error) {
        // An input that cannot be read, or is over the limit, counts as bad input and not as a
        // failed run.
        throw EBadInput(error.what());
    }
    const TCsvTable table = ParseCsv(input, inputPath);
    const std::string result = options.Summarize
                                   ? SummarizeRuns(table, inputPath, options.From.value_or(0))
                                   : AggregateRuns(table, inputPath);
    // Standard output gets the table alone: there is no file name for metadata to stand beside.
    if (!toFile) {
        out << result;
        CheckWritten(out);
        return ExitSuccess;
    }
    TTableSource source;
    source.SourceName = inputPath;
    // Hashes the bytes already in memory, the ones the result was made from. Reading the file
    // again could hash another version if it had changed in the meantime.
    source.SourceSha256 = Sha256Hex(input);
    // Stays 0 for --aggregate, because CheckTableCommand refuses --from there.
    source.FromStep = options.From.value_or(0);
    // The first line without its line break. Should the result hold no line break, find returns
    // npos and substr takes all of it.
    const std::string header = result.substr(0, result.find('\n'));
    TOutputFile file(*options.Out);
    file.Write(result);
    file.Finish();
    TOutputFile metadata(MetadataPath(*options.Out));
    metadata.Write(TableMetadata(options.Summarize ? TTableKind::Summaries : TTableKind::Cells,
                                 *options.Out, header, source));
    metadata.Finish();
    file.Commit();
    metadata.Commit();
    return ExitSuccess;
}

// A message from a file name or the input may hold line breaks; the report is one line.
std::string OneLine(std::string text) {
    for (char& c : text) {
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative
        // there, hence below 0x20, and would turn into question marks. With it "é", the bytes C3
        // A9, is kept, while a tab or an escape is replaced.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] RunHeadless
// ---------------------------------------------------------------------------------------

void OccupyClosedStandardDescriptors() noexcept {
    // Has to run before the program opens files of its own. With descriptor 1 closed, the next
    // file opened could receive that number, and text meant for standard output would end up in
    // it. Going upwards matters, since open returns the lowest free number.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // Opened for reading only, so a write to a descriptor filled this way fails, and
            // CheckWritten can still report a closed standard output instead of losing the text
            // unnoticed.
            const int opened = ::open("/dev/null", O_RDONLY);
            // Usually open returns `fd` itself and nothing is left to do. Otherwise the descriptor
            // is copied to its place and the spare one closed.
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

// Turns each std::exception thrown below into one line on `err` and an exit code, so the commands
// simply throw. The handlers go from the special to the general: EBadInput is a
// std::runtime_error, and behind the std::exception handler it would no longer get its own code.
int RunHeadless(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Hands the code back so that each handler can report and return in one statement.
    const auto report = [&err](const std::string& message, int code) {
        err << "boids-headless: " << OneLine(message) << '\n';
        err.flush();
        return code;
    };
    try {
        const TOptions options = ParseArguments(arguments);
        if (options.Help) {
            out << HelpText();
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
        if (options.Summarize || options.Aggregate) {
            return RunTableCommand(options, out);
        }
        // ParseArguments lets a command through to this point only with --scenario or --boids, so
        // without a scenario the count of boids is set.
        return options.Scenario ? RunScenarioCommand(options, out) : RunFlockCommand(options, out);
    } catch (const EBadInput& error) {
        return report(error.what(), ExitBadInput);
    } catch (const EMeasureInput& error) {
        return report(error.what(), ExitBadInput);
    } catch (const EFileError& error) {
        // The exception's text completes the sentence, so the words before it are added here. The
        // code is that of a failure, because the input had been accepted.
        return report(std::string("cannot write ") + error.what(), ExitFailure);
    } catch (const std::bad_alloc&) {
        // Has its own handler because what() of std::bad_alloc is left to the library and need not
        // tell the user that memory ran out.
        return report("out of memory", ExitFailure);
    } catch (const std::exception& error) {
        return report(error.what(), ExitFailure);
    }
}

}  // namespace boids
