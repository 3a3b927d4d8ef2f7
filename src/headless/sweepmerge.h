#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "headless/sweep.h"

namespace boids {

/// `boids-headless --sweep SWEEP.json --merge PATH... --out TABLE.csv`: gathers the blocks
/// that `--run` printed, as a scheduler leaves them, into the sweep's table.
///
/// Each path is a file of blocks (`--run` output, or a table of this sweep, whose header is
/// skipped) or a folder, whose files ending in ".csv" are read (not those beginning with a
/// dot, as a shell's `*.csv` leaves them out). Blocks may stand in any order and grouping;
/// the same run twice with the same bytes counts once. TablePath gets the header and every
/// run's block in run order, written through a TOutputFile (TablePath may be one of the
/// inputs: everything is read first). Returns the runs that no file holds, in order.
///
/// Refused with EMeasureInput, whose message names the file and the line, before anything is
/// written: a row that is no row of this sweep (another sweep's header or runs, a damaged
/// field, a step out of its run's sequence), a block cut short, a last row without its line
/// end, and a run twice with other bytes. EFileError when the table cannot be written.
[[nodiscard]] std::vector<std::int64_t> MergeBlocks(const TSweep& sweep,
                                                    const std::vector<std::string>& paths,
                                                    const std::string& tablePath);

/// The runs in ranges, "3, 17-20", for a message; after 50 ranges the rest is counted.
[[nodiscard]] std::string DescribeRuns(const std::vector<std::int64_t>& runs);

}  // namespace boids
