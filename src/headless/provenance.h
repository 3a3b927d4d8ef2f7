#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace boids {

struct TSweep;

/// The SHA-256 of `bytes` (FIPS 180-4) as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string Sha256Hex(std::string_view bytes);

/// The metadata file that describes the CSV file at `csvPath`: its name with
/// "-metadata.json" appended ("table.csv" gives "table.csv-metadata.json"), where a reader of
/// CSV on the Web looks for it.
[[nodiscard]] std::string MetadataPath(const std::string& csvPath);

/// The sweep with every key and its default filled in, as compact JSON with its keys in
/// sorted order: `boids`, `every`, `link_distance` (null: each run's SensorRange), `repetitions`,
/// `seed`, `settings` (each swept setting with its values, ranges written out), `start_settings`
/// (the nine settings every run starts from before the swept ones: the track bars' start
/// values) and `steps`. The same sweep gives the same bytes.
[[nodiscard]] std::string ResolvedSweepText(const TSweep& sweep);

/// What a metadata document says of the table it describes beyond its columns.
struct TTableSource {
    /// The sweep of a sweep table; null for summaries and aggregates.
    const TSweep* Sweep = nullptr;
    /// The table the summaries or the aggregate were made from: its name and its SHA-256.
    std::string SourceName;
    std::string SourceSha256;
    /// The first step of the summaries (--from); only for summaries.
    std::int64_t FromStep = 0;
};

/// The kinds of table the runner writes.
enum class TTableKind : std::uint8_t { Sweep, Summaries, Cells };

/// A W3C CSV on the Web metadata document (JSON, keys in sorted order, two-space indent, a
/// line end at the end) for the CSV file named `csvName` (written as the relative `url`)
/// whose header row is `header` (line end optional): every column in order with its `name`,
/// `titles`, `datatype` and `dc:description` (meaning and unit), the program and its version
/// in `prov:wasGeneratedBy`, and what the table was made from in its `prov:used`: the
/// resolved sweep (ResolvedSweepText) and its SHA-256 for a sweep table; the source table's
/// name and SHA-256, and for summaries the first step, for the others. No clock time: the
/// same inputs give the same bytes.
[[nodiscard]] std::string TableMetadata(TTableKind kind, const std::string& csvName,
                                        std::string_view header, const TTableSource& source);

/// Writes the metadata of the sweep table at `tablePath` beside it (MetadataPath), through
/// the atomic writer. Throws EFileError.
void WriteSweepMetadata(const TSweep& sweep, const std::string& tablePath);

}  // namespace boids
