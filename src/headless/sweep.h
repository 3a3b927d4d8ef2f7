#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/flockrun.h"
#include "headless/scenario.h"
#include "headless/series.h"
#include "platform/random.h"

namespace boids {

/// One setting of a sweep with the values it takes, in the order given.
struct TSweepSetting {
    const TFlockSetting* Key = nullptr;  // an entry of FlockSettings
    std::vector<double> Values;
};

/// What `boids-headless --sweep` reads:
///
///     {"boids": [250, 1000], "steps": 2000, "every": 50, "repetitions": 5, "seed": 1,
///      "link_distance": 30, "width": [264, 528], "height": 387,
///      "obstacles": [[], [{"X": 264, "Y": 193, "Radius": 40}]],
///      "settings": {"MaxSpeed": 6, "TurnRate": [0.02, 0.05],
///                   "SensorRange": {"from": 20, "to": 100, "by": 20}}}
///
/// `boids` and `steps` are required; `every` defaults to 1, `repetitions` to 1, `seed` to the
/// program's fixed seed and `link_distance` to each run's SensorRange. A range holds from,
/// from + by, from + 2 by, ... up to `to` (a last value within 1e-9 by of `to` counts).
/// `width` and `height` (0 to 16384 pixels, a number or a list, as `boids`) default to the
/// program's 528 x 387; `obstacles` is a list of obstacle sets, each a list of obstacles as a
/// scenario gives them (an empty set for none), and defaults to no obstacles. Each of the
/// three that the sweep names adds a column to the table.
struct TSweep {
    static constexpr std::int64_t MaxRuns = 2147483647;
    static constexpr std::size_t MaxValues = 1000000;  // values of one setting

    std::vector<int> Boids;
    std::int64_t Steps = 0;
    std::int64_t Every = 1;
    std::int64_t Repetitions = 1;
    std::uint64_t Seed = TRandom::DefaultSeed;
    std::optional<double> LinkDistance;
    std::vector<TSweepSetting> Settings;                       // in the order of FlockSettings
    std::vector<int> Widths;                                   // empty: not swept, FlockWidth
    std::vector<int> Heights;                                  // empty: not swept, FlockHeight
    std::vector<std::vector<TScenarioObstacle>> ObstacleSets;  // empty: not swept, none

    /// Not from the file: where each run writes its trajectory, "FOLDER/run-K.csv", every
    /// `Every` steps (--trajectories); empty for none.
    std::string TrajectoryFolder;
};

/// One run of a sweep.
struct TSweepRun {
    std::int64_t Run = 0;
    std::uint64_t Seed = 0;
    int Boids = 0;
    int Width = FlockWidth;
    int Height = FlockHeight;
    std::optional<std::size_t> ObstacleSet;  // the index in ObstacleSets; none: not swept
    TScenarioSettings Settings;              // the swept settings with this run's values
};

/// Reads a sweep from JSON text. Throws EMeasureInput; the message names the key.
[[nodiscard]] TSweep ParseSweep(std::string_view json);
/// Reads the file and parses it; the messages begin with the file's name.
[[nodiscard]] TSweep ReadSweepFile(const std::string& path);

/// The number of runs: every combination of the boid counts, widths, heights, obstacle sets
/// and the settings' values, times the repetitions.
[[nodiscard]] std::int64_t CountRuns(const TSweep& sweep) noexcept;

/// Run K of the sweep. The runs are numbered from 0 with the repetition changing fastest,
/// then the last setting of FlockSettings' order that is swept, ... then the first, then the
/// obstacle set, the height, the width, and the boid count slowest (the reverse of the
/// table's columns); repetition k starts the generator from seed + k (modulo 2^64).
[[nodiscard]] TSweepRun DescribeRun(const TSweep& sweep, std::int64_t index);

/// Rows of one run in a table: Steps / Every + 1, and one more when Every does not divide
/// Steps.
[[nodiscard]] std::int64_t RowsPerRun(const TSweep& sweep) noexcept;

/// "run,seed,boids,", then "width,", "height," and "obstacles," when the sweep names them,
/// then each swept setting, then "step,polarisation,...,avoiding", line end included.
void AppendSweepHeader(std::string& out, const TSweep& sweep);

/// Where run K of a sweep writes its trajectory: "FOLDER/run-K.csv".
[[nodiscard]] std::string TrajectoryPath(const std::string& folder, std::int64_t run);

/// Runs run K in this process and returns its rows; the rows are the same for any Threading.
/// With a TrajectoryFolder the run's trajectory replaces FOLDER/run-K.csv when the run ends.
[[nodiscard]] std::string RunBlock(const TSweep& sweep, std::int64_t index,
                                   const TThreading& threading = {});

/// The rows of one run that stand together in a table or a block file.
struct TBlockSpan {
    std::int64_t Run = -1;
    std::size_t Begin = 0;  // the offset of its first row
    std::size_t End = 0;    // just past its last row's line end
    std::int64_t Line = 0;  // the line of its first row, from 1
    std::int64_t Rows = 0;  // RowsPerRun when the block is whole
};

/// A row that cannot stand where it stands; Line() is its line, Reason() what is wrong.
class EBadRow : public EMeasureInput {
public:
    EBadRow(std::int64_t line, const std::string& reason)
        : EMeasureInput("line " + std::to_string(line) + ": " + reason),
          m_line(line),
          m_reason(reason) {}
    [[nodiscard]] std::int64_t Line() const noexcept { return m_line; }
    [[nodiscard]] const std::string& Reason() const noexcept { return m_reason; }

private:
    std::int64_t m_line;
    std::string m_reason;
};

/// Reads the rows of a table (after its header) or of a block file, one block after the
/// other. Each row is checked: a run of this sweep, that run's seed, boids and settings, the
/// header's number of fields, the step that belongs where it stands (0, every, 2 every, ...,
/// the last step) and a value each column can hold. A block ends where another run begins,
/// where it has all its rows (so a run written twice in a row is two blocks), or at the end.
class TBlockScanner {
public:
    /// `text` from `position` on, whose first line is line `line`. The sweep and the text
    /// must outlive the scanner.
    TBlockScanner(const TSweep& sweep, std::string_view text, std::size_t position,
                  std::int64_t line);
    /// The next block, whole or not; false at the end of the text. A last row without its
    /// line end is no row (CutRow() then tells). Throws EBadRow.
    bool Next(TBlockSpan& block);
    /// Whether the text ends inside a row; its line is NextLine().
    [[nodiscard]] bool CutRow() const noexcept { return m_cutRow; }
    [[nodiscard]] std::int64_t NextLine() const noexcept { return m_line; }

private:
    const TSweep& m_sweep;
    std::string_view m_text;
    std::size_t m_position;
    std::int64_t m_line;
    std::string m_header;
    std::vector<std::string_view> m_columns;  // in m_header
    std::int64_t m_rows;
    bool m_cutRow = false;
};

/// What a table already holds: the runs whose blocks are complete, where each stands, and
/// how many of its bytes to keep (a last block cut short by a crash is dropped). Throws
/// EMeasureInput for a table of another sweep, a damaged row, a run twice, or a short block
/// followed by others.
struct TTableContents {
    std::vector<bool> Done;          // by run
    std::vector<TBlockSpan> Blocks;  // the whole blocks, in the table's order
    std::size_t KeepLength = 0;      // 0: nothing worth keeping, the header included
};
[[nodiscard]] TTableContents ReadTable(const TSweep& sweep, std::string_view text,
                                       const std::string& name);

/// Runs First to Last of a sweep (`--run A-B`; `--run K` is K-K).
struct TRunRange {
    std::int64_t First = 0;
    std::int64_t Last = 0;
};

/// Reads "K" or "A-B" (A <= B), each a whole number from 0 to TSweep::MaxRuns - 1. Throws
/// EMeasureInput whose message begins with `option`.
[[nodiscard]] TRunRange ParseRunRange(const std::string& option, const std::string& text);

/// Writes the blocks of runs First to Last, in run order, each whole to `out` (flushed) as
/// soon as it has run. Throws EMeasureInput when Last is beyond the sweep's last run (before
/// anything runs), std::runtime_error when `out` cannot take a block.
void RunRange(const TSweep& sweep, TRunRange range, const TThreading& threading, std::ostream& out);

/// The most runs --jobs runs at a time.
inline constexpr int MaxJobs = 4096;

/// Runs the sweep, Jobs runs at a time, each in a child process of its own (the generator is
/// one per process), and writes TablePath: the header, then each run's block whole, in run
/// order. The table goes through a TOutputFile and replaces TablePath when the sweep ends,
/// or, with the whole runs so far, when a run fails or SIGINT or SIGTERM arrives (the sweep
/// then ends by that signal, after one line on Err that tells what the table holds); a reader
/// sees the old table until then. With Resume the runs whose blocks TablePath already holds
/// are kept and the others run; the table then holds every block in run order. With Progress
/// a line on Err tells the runs done and the time left. Throws EMeasureInput (a table it cannot
/// trust, left as it is), EFileError, or std::runtime_error when a run fails.
void RunSweep(const TSweep& sweep, const std::string& tablePath, int jobs, bool resume,
              bool progress, std::ostream& err);

}  // namespace boids
