#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace boids {

/// Exit codes of boids-headless.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;   // an output could not be written, or memory ran out
inline constexpr int ExitBadInput = 2;  // bad arguments or a bad scenario; nothing written

/// Opens /dev/null for reading on each of the standard descriptors 0, 1 and 2 that is
/// closed, so that no file the runner opens later takes its number and receives what was
/// meant for the standard output. Writes to such a descriptor fail and are reported.
void OccupyClosedStandardDescriptors() noexcept;

/// Runs boids-headless with the arguments that follow the program's name:
///
///     --scenario IN.json --steps K --out OUT.json [--png FRAME.png]
///     --boids N --steps K [--png FRAME.png]
///     --sweep SWEEP.json --out TABLE.csv [--jobs N] [--resume]
///     --sweep SWEEP.json --count | --header | --run K
///     --help | --version
///
/// and the options that --help lists (made from the option table). Errors are one line on
/// `Err`, "boids-headless: ...". Nothing is written before the arguments and the input have
/// been checked (no output may name an input), and every file is written whole or not at
/// all. Returns the exit code.
[[nodiscard]] int RunHeadless(const std::vector<std::string>& arguments, std::ostream& out,
                              std::ostream& err);

}  // namespace boids
