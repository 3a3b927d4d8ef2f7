#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boids {

/// A CSV table read whole (RFC 4180: commas, CRLF or LF line ends, fields in double quotes
/// where they hold commas, quotes or line ends). Every row has as many fields as the header.
struct TCsvTable {
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::int64_t> Lines;  // the line number of each row in the text, from 1
};

/// Reads a table. Throws EMeasureInput, "NAME: line N: ..." for an unclosed quote or a row
/// with another number of fields than the header, "NAME: no header" for an empty text.
[[nodiscard]] TCsvTable ParseCsv(std::string_view text, const std::string& name);

/// The index of Column in Table's header. Throws EMeasureInput "NAME: no column 'C'".
[[nodiscard]] std::size_t ColumnIndex(const TCsvTable& table, std::string_view column,
                                      const std::string& name);

/// The states of the measures' `state` column, in the order the share columns take.
inline constexpr std::string_view SummaryStates[] = {"polarised", "milling", "swarm", "transition"};

/// One row per run of a sweep table (`run,seed`, the parameter columns between `seed` and
/// `step`, then the measures): `run,seed`, the parameter columns, `rows` (the rows with
/// step >= FromStep), then for each measure m but `state` `m_mean` and `m_sd` (the mean and
/// the sample standard deviation over those rows where m is not empty; the SD is empty below
/// 2 values), `state_polarised` ... `state_transition` (shares of the rows), `state` (the most
/// frequent; a tie goes to the first of those four), `polarisation_drift` and `milling_drift`
/// (mean of the last floor(n/2) values minus the mean of the first floor(n/2); empty below
/// 2 values). A run's rows must stand together, each with the run's seed and parameters, in
/// rising steps. The result is CSV with CRLF line ends, reals in their shortest form.
/// Throws EMeasureInput naming the table and the line.
[[nodiscard]] std::string SummarizeRuns(const TCsvTable& table, const std::string& name,
                                        std::int64_t fromStep);

/// One row per cell of a summaries table (the parameter columns between `seed` and `rows`),
/// in the order of each cell's first run: the parameter columns, `runs`, then for each
/// `m_mean` column `m_mean` (the mean over the cell's runs where it is not empty), `m_sd`
/// (their sample SD) and `m_ci95` (Student's t quantile 0.975 with n - 1 degrees of freedom
/// times sd / sqrt(n), n the values; both empty below 2 values), and `state_polarised` ...
/// `state_transition` (the shares of the cell's runs whose `state` is that one). Throws
/// EMeasureInput naming the table and the line.
[[nodiscard]] std::string AggregateRuns(const TCsvTable& summaries, const std::string& name);

}  // namespace boids
