#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "headless/outputfile.h"

namespace boids {

class TMovable;
class TMovableEngine;

/// The header of a trajectory, line end included.
inline constexpr std::string_view TrajectoryHeader = "step,id,X,Y,Heading,Speed,Color\r\n";

/// Appends the trajectory's rows of one step, "step,id,X,Y,Heading,Speed,Color" with CRLF
/// line ends: one per movable of the engine's list, in the order of their Id (the order of
/// creation, whatever the sort did to the list). Reals are in the shortest form that reads
/// back to the same double, as the series writes them; Color is the 32-bit integer of the
/// colour (low byte red), as --out writes it. `order` is scratch, kept by the caller so that
/// a steady flock allocates nothing.
void AppendTrajectoryRows(std::string& out, std::int64_t step, const TMovableEngine& Engine,
                          std::vector<const TMovable*>& order);

/// A trajectory file, `boids-headless --trajectory` and `--trajectories`: the header, then
/// the rows of step 0, every `every` steps and the last step (IsSeriesStep), written as they
/// come through a TOutputFile, so that the file replaces its old one only at Commit and a run
/// that is killed or fails leaves the old file (or none). A name ending in ".gz" is written
/// as gzip (zlib's deflate, its fastest level; no name and no time in the gzip header, so
/// the same run gives the same bytes). Throws EFileError.
class TTrajectoryWriter {
public:
    TTrajectoryWriter(const std::string& path, std::int64_t every, std::int64_t steps);
    ~TTrajectoryWriter();

    TTrajectoryWriter(const TTrajectoryWriter&) = delete;
    TTrajectoryWriter& operator=(const TTrajectoryWriter&) = delete;

    /// The observer of a run: the rows of the steps the trajectory holds.
    void operator()(std::int64_t step, const TMovableEngine& Engine);
    /// Writes what is left and flushes the file to disk.
    void Finish();
    /// Puts the file in place (Finish first if it was not called).
    void Commit();

    [[nodiscard]] static bool IsCompressed(std::string_view path) noexcept;

private:
    class TDeflater;
    void Flush(bool last);

    TOutputFile m_file;
    std::unique_ptr<TDeflater> m_deflater;  // none for plain text
    std::int64_t m_every;
    std::int64_t m_steps;
    std::string m_text;  // rows not yet written
    std::vector<const TMovable*> m_order;
    bool m_finished = false;
};

}  // namespace boids
