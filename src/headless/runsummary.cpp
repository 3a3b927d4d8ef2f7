/*
 * Parses CSV text into a table and condenses it in two stages: the rows of a sweep to one row per
 * run, then those to one row per cell of equal parameters. ParseCsv comes first, as both stages
 * take its TCsvTable; the first returns CSV text, which has to be parsed again before the second
 * can read it. Both check the column layout before they write and stop with EMeasureInput at a bad
 * field. They share Moments and AppendStates for their statistics. An empty measure field is left
 * out of the statistics, not counted as zero.
 */
#include "headless/runsummary.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

#include "headless/series.h"

namespace boids {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::size_t MaxQuoted = 40;  // bytes of a field a message quotes

[[noreturn]] void Fail(const std::string& name, std::int64_t line, const std::string& what) {
    throw EMeasureInput(name + ": line " + std::to_string(line) + ": " + what);
}

std::string Quoted(std::string_view field) {
    if (field.size() <= MaxQuoted) {
        return "'" + std::string(field) + "'";
    }
    std::size_t cut = MaxQuoted;
    // A UTF-8 continuation byte has the bits 10xxxxxx, which the mask turns into 0x80. If a
    // two-byte character lies on bytes 39 and 40, field[40] is such a byte, so the cut moves to 39
    // and drops the whole character. The index is valid because the field is longer than
    // MaxQuoted.
    while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0u) == 0x80u) {
        --cut;  // never split a UTF-8 character
    }
    return "'" + std::string(field.substr(0, cut)) + "...'";
}

void AppendReal(std::string& out, double value) {
    // to_chars writes the shortest digits that read back as the same double, whatever the locale:
    // 0.1 stays "0.1". It adds no terminating zero, hence the end pointer; 32 bytes hold the
    // longest such text.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendOptional(std::string& out, const std::optional<double>& value) {
    out += ',';
    if (value) {
        AppendReal(out, *value);
    }
}

// A field as it was read: in double quotes (and its quotes doubled) where it holds a comma, a
// quote or a line end, so that the row keeps its number of fields.
void AppendField(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

// Takes the fields from `from` up to but not including `to`. Equal bounds write nothing, which
// AggregateRuns relies on for a table without parameters.
void AppendFields(std::string& out, const std::vector<std::string>& fields, std::size_t from,
                  std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            out += ',';
        }
        AppendField(out, fields[i]);
    }
}

/// A real field; nullopt for an empty one. Anything but a finite number fails.
std::optional<double> ReadReal(const std::string& field, const std::string& name, std::int64_t line,
                               std::string_view column) {
    if (field.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* end = field.data() + field.size();
    const auto result = std::from_chars(field.data(), end, value);
    // from_chars stops at the first character it cannot use, so the end must be checked, or "1.5x"
    // would pass as 1.5. It also reads "inf" and "nan", which would spoil a sum; isfinite turns
    // them away.
    if (result.ec != std::errc{} || result.ptr != end || !std::isfinite(value)) {
        Fail(name, line, Quoted(field) + " in column " + std::string(column) + " is not a number");
    }
    return value;
}

// Unlike in ReadReal, an empty field fails, because a row must have its run and step. So do "3.0"
// and a number too large for 64 bits.
std::int64_t ReadInteger(const std::string& field, const std::string& name, std::int64_t line,
                         std::string_view column) {
    std::int64_t value = 0;
    const char* end = field.data() + field.size();
    const auto result = std::from_chars(field.data(), end, value);
    if (field.empty() || result.ec != std::errc{} || result.ptr != end) {
        Fail(name, line,
             Quoted(field) + " in column " + std::string(column) + " is not a whole number");
    }
    return value;
}

/// Mean and sample standard deviation of the values so far, in their order.
struct TMoments {
    std::optional<double> Mean;
    std::optional<double> Deviation;
};

// For 1, 2, 3 and 4 the mean is 2.5, the squares add up to 5, and the deviation is sqrt(5 / 3),
// about 1.29. A single value has a mean but no deviation, as n - 1 would be 0; no values give
// neither.
TMoments Moments(const std::vector<double>& values) {
    TMoments moments;
    if (values.empty()) {
        return moments;
    }
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    const double mean = sum / static_cast<double>(values.size());
    moments.Mean = mean;
    if (values.size() >= 2) {
        double squares = 0.0;
        for (const double value : values) {
            squares += (value - mean) * (value - mean);
        }
        moments.Deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    return moments;
}

// The values 1, 2, 3, 4, 6 have half = 2: (4 + 6) / 2 - (1 + 2) / 2 = 3.5, and the 3 is in neither
// half. They must come in step order, which SummarizeRuns checks.
std::optional<double> Drift(const std::vector<double>& values) {
    const std::size_t half = values.size() / 2;
    if (half == 0) {
        return std::nullopt;
    }
    double first = 0.0;
    double last = 0.0;
    for (std::size_t i = 0; i < half; ++i) {
        first += values[i];
        last += values[values.size() - half + i];
    }
    return last / static_cast<double>(half) - first / static_cast<double>(half);
}

std::optional<std::size_t> StateIndex(const std::string& field, const std::string& name,
                                      std::int64_t line) {
    if (field.empty()) {
        return std::nullopt;
    }
    const auto* found = std::find(std::begin(SummaryStates), std::end(SummaryStates), field);
    if (found == std::end(SummaryStates)) {
        Fail(name, line, Quoted(field) + " is not a state");
    }
    return static_cast<std::size_t>(found - std::begin(SummaryStates));
}

/// The four shares and the most frequent state (a tie to the first) of Counts out of Total.
void AppendStates(std::string& out, const std::size_t (&counts)[std::size(SummaryStates)],
                  std::size_t total, bool withState) {
    // Only a larger count moves `best`, so the counts 3, 5, 5, 1 pick the second state. With no
    // counts at all it stays 0, and the check at the end leaves the state empty.
    std::size_t best = 0;
    for (std::size_t i = 0; i < std::size(SummaryStates); ++i) {
        out += ',';
        // Rows without a state are in `total` too: 6 rows of one state among 8 give 0.75, even if
        // the other 2 have none. A total of 0 leaves the shares empty instead of dividing by it.
        if (total > 0) {
            AppendReal(out, static_cast<double>(counts[i]) / static_cast<double>(total));
        }
        if (counts[i] > counts[best]) {
            best = i;
        }
    }
    if (withState) {
        out += ',';
        if (counts[best] > 0) {
            out += SummaryStates[best];
        }
    }
}

/// One run of a sweep table being summarised.
struct TRunRows {
    std::size_t First = 0;                    // its first row in the table
    std::size_t Count = 0;                    // its rows with step >= from
    std::vector<std::vector<double>> Values;  // by measure column but state, in step order
    std::size_t States[std::size(SummaryStates)] = {};
};

}  // namespace

// Reads character by character; the first row becomes Columns, and a later one must have as many
// fields. A blank line among the rows counts as one empty field, so it fails in a table with more
// columns.
TCsvTable ParseCsv(std::string_view text, const std::string& name) {
    TCsvTable table;
    std::vector<std::string> fields;
    std::string field;
    // `line` follows the newlines, also those inside quotes; `rowLine` stays at the line the row
    // began on, which is the one kept in Lines.
    std::int64_t line = 1;
    std::int64_t rowLine = 1;
    std::size_t i = 0;
    const auto endRow = [&] {
        fields.push_back(std::move(field));
        field.clear();
        if (table.Columns.empty()) {
            table.Columns = std::move(fields);
        } else {
            if (fields.size() != table.Columns.size()) {
                Fail(name, rowLine,
                     std::to_string(fields.size()) + " fields where the header has " +
                         std::to_string(table.Columns.size()));
            }
            table.Rows.push_back(std::move(fields));
            table.Lines.push_back(rowLine);
        }
        fields.clear();
    };
    while (i < text.size()) {
        const char c = text[i];
        // A quote opens a quoted field only at the field's start; in a"b it is an ordinary
        // character. Commas and line ends inside the quotes become part of the field, and two
        // quotes stand for one.
        if (c == '"' && field.empty()) {
            const std::int64_t quoteLine = line;
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    Fail(name, quoteLine, "a quoted field is not closed");
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n') {
                    ++line;
                }
                field += text[i++];
            }
            continue;
        }
        // Outside quotes both CRLF and a bare newline end a row; a carriage return without a
        // newline is data.
        if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            endRow();
            i += 2;
            rowLine = ++line;
        } else if (c == '\n') {
            endRow();
            ++i;
            rowLine = ++line;
        } else {
            field += c;
            ++i;
        }
    }
    // After a final line end both are empty, so no extra row arises.
    if (!field.empty() || !fields.empty()) {
        endRow();  // a last row without a line end
    }
    if (table.Columns.empty()) {
        throw EMeasureInput(name + ": no header");
    }
    return table;
}

std::size_t ColumnIndex(const TCsvTable& table, std::string_view column, const std::string& name) {
    const auto found = std::find(table.Columns.begin(), table.Columns.end(), column);
    if (found == table.Columns.end()) {
        throw EMeasureInput(name + ": no column '" + std::string(column) + "'");
    }
    return static_cast<std::size_t>(found - table.Columns.begin());
}

// Goes through the table once and holds the values of one run at a time, so a run's rows must
// stand together. The text of a run is written when the next run begins or the table ends.
std::string SummarizeRuns(const TCsvTable& table, const std::string& name, std::int64_t fromStep) {
    const std::size_t runColumn = ColumnIndex(table, "run", name);
    const std::size_t seedColumn = ColumnIndex(table, "seed", name);
    const std::size_t stepColumn = ColumnIndex(table, "step", name);
    const std::size_t stateColumn = ColumnIndex(table, "state", name);
    if (runColumn != 0 || seedColumn != 1 || stepColumn < 2 || stateColumn < stepColumn) {
        throw EMeasureInput(name + ": not a sweep table (run,seed,...,step, then the measures)");
    }
    // A column's place in this list is its slot in TRunRows::Values and fixes the order of the
    // output columns.
    std::vector<std::size_t> measures;  // the measure columns but state
    for (std::size_t c = stepColumn + 1; c < table.Columns.size(); ++c) {
        if (c != stateColumn) {
            measures.push_back(c);
        }
    }

    // The header must list its columns in the order in which writeRun fills them: parameters,
    // rows, a mean and an SD per measure, the shares, the state, the drifts.
    std::string out = "run,seed";
    for (std::size_t c = 2; c < stepColumn; ++c) {
        out += ',';
        AppendField(out, table.Columns[c]);
    }
    out += ",rows";
    for (const std::size_t c : measures) {
        out += ',' + table.Columns[c] + "_mean," + table.Columns[c] + "_sd";
    }
    for (const std::string_view state : SummaryStates) {
        out += ",state_";
        out += state;
    }
    out += ",state,polarisation_drift,milling_drift";
    out += LineEnd;

    const auto polarisation = std::find(table.Columns.begin(), table.Columns.end(), "polarisation");
    const auto milling = std::find(table.Columns.begin(), table.Columns.end(), "milling");
    // Turns a column into its slot in `measures`: with step at 4, state at 5 and polarisation at
    // 6, polarisation has slot 0. A column not found is the end iterator, whose index is the
    // number of columns; no slot holds that, so its drift stays empty.
    const auto measureSlot =
        [&](std::vector<std::string>::const_iterator column) -> std::optional<std::size_t> {
        const auto found = std::find(measures.begin(), measures.end(),
                                     static_cast<std::size_t>(column - table.Columns.begin()));
        if (found == measures.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(found - measures.begin());
    };
    const std::optional<std::size_t> polarisationSlot = measureSlot(polarisation);
    const std::optional<std::size_t> millingSlot = measureSlot(milling);

    // A run without a row from fromStep on still gets its line, with 0 rows and empty statistics.
    const auto writeRun = [&](const TRunRows& run) {
        const std::vector<std::string>& first = table.Rows[run.First];
        AppendFields(out, first, 0, stepColumn);
        out += ',';
        out += std::to_string(run.Count);
        for (const auto& values : run.Values) {
            const TMoments moments = Moments(values);
            AppendOptional(out, moments.Mean);
            AppendOptional(out, moments.Deviation);
        }
        AppendStates(out, run.States, run.Count, true);
        AppendOptional(out, polarisationSlot ? Drift(run.Values[*polarisationSlot]) : std::nullopt);
        AppendOptional(out, millingSlot ? Drift(run.Values[*millingSlot]) : std::nullopt);
        out += LineEnd;
    };

    std::map<std::int64_t, std::int64_t> seen;  // run -> the line of its first row
    std::optional<TRunRows> current;
    std::int64_t currentRun = 0;
    std::int64_t lastStep = 0;
    for (std::size_t r = 0; r < table.Rows.size(); ++r) {
        const std::vector<std::string>& row = table.Rows[r];
        const std::int64_t line = table.Lines[r];
        const std::int64_t run = ReadInteger(row[runColumn], name, line, "run");
        const std::int64_t step = ReadInteger(row[stepColumn], name, line, "step");
        // A new run number closes the run before. If the number was seen already, as in 0, 0, 1,
        // 0, the run's rows are split and would give two summaries, so this fails.
        if (!current || run != currentRun) {
            if (current) {
                writeRun(*current);
            }
            const auto [where, fresh] = seen.emplace(run, line);
            if (!fresh) {
                Fail(name, line,
                     "run " + std::to_string(run) + " again (its rows began at line " +
                         std::to_string(where->second) + ")");
            }
            current.emplace();
            current->First = r;
            current->Values.resize(measures.size());
            currentRun = run;
        } else {
            // Compared as text, from the seed to the last parameter, so "1" and "1.0" count as a
            // change.
            const std::vector<std::string>& first = table.Rows[current->First];
            if (!std::equal(row.begin() + 1, row.begin() + static_cast<std::ptrdiff_t>(stepColumn),
                            first.begin() + 1)) {
                Fail(name, line,
                     "the seed or a parameter of run " + std::to_string(run) + " changed");
            }
            // Steps must rise strictly: a repeated step would count twice, and a wrong order would
            // upset the halves in Drift.
            if (step <= lastStep) {
                Fail(name, line,
                     "step " + std::to_string(step) + " after step " + std::to_string(lastStep) +
                         " of the same run");
            }
        }
        lastStep = step;
        // State and measures are read before the step is compared with fromStep, so a bad field in
        // an early row fails as well.
        const std::optional<std::size_t> state = StateIndex(row[stateColumn], name, line);
        for (std::size_t m = 0; m < measures.size(); ++m) {
            const std::optional<double> value =
                ReadReal(row[measures[m]], name, line, table.Columns[measures[m]]);
            if (value && step >= fromStep) {
                current->Values[m].push_back(*value);
            }
        }
        if (step >= fromStep) {
            ++current->Count;
            if (state) {
                ++current->States[*state];
            }
        }
    }
    // No further row comes to close the last run. A table without rows gives the header alone.
    if (current) {
        writeRun(*current);
    }
    return out;
}

// Groups the summaries by their parameters and takes a run as one observation, however many rows
// it had: a run of 10 rows weighs as much in its cell as one of 1000.
std::string AggregateRuns(const TCsvTable& summaries, const std::string& name) {
    const std::size_t runColumn = ColumnIndex(summaries, "run", name);
    const std::size_t seedColumn = ColumnIndex(summaries, "seed", name);
    const std::size_t rowsColumn = ColumnIndex(summaries, "rows", name);
    const std::size_t stateColumn = ColumnIndex(summaries, "state", name);
    if (runColumn != 0 || seedColumn != 1 || rowsColumn < 2) {
        throw EMeasureInput(name + ": not a table of run summaries (run,seed,...,rows, ...)");
    }
    constexpr std::string_view MeanSuffix = "_mean";
    std::vector<std::size_t> means;
    for (std::size_t c = rowsColumn + 1; c < summaries.Columns.size(); ++c) {
        const std::string& column = summaries.Columns[c];
        if (column.size() > MeanSuffix.size() && column.ends_with(MeanSuffix)) {
            means.push_back(c);
        }
    }

    std::string out;
    AppendFields(out, summaries.Columns, 2, rowsColumn);
    // Without parameters the header starts at "runs", so the comma in front is dropped; the rows
    // below do the same.
    out += rowsColumn > 2 ? ",runs" : "runs";
    for (const std::size_t c : means) {
        const std::string base =
            summaries.Columns[c].substr(0, summaries.Columns[c].size() - MeanSuffix.size());
        out += ',' + base + "_mean," + base + "_sd," + base + "_ci95";
    }
    for (const std::string_view state : SummaryStates) {
        out += ",state_";
        out += state;
    }
    out += LineEnd;

    struct TCell {
        std::size_t First = 0;  // its first run's row
        std::size_t Runs = 0;
        std::vector<std::vector<double>> Values;  // by mean column
        std::size_t States[std::size(SummaryStates)] = {};
    };
    // Cells stand in the order in which their parameters first appear, not in the map's sorted
    // order. The map holds indexes, which stay good when the vector grows.
    std::vector<TCell> cells;
    std::map<std::vector<std::string>, std::size_t> cellOf;
    std::map<std::int64_t, std::int64_t> seen;  // run -> its line
    for (std::size_t r = 0; r < summaries.Rows.size(); ++r) {
        const std::vector<std::string>& row = summaries.Rows[r];
        const std::int64_t line = summaries.Lines[r];
        // A run counted twice (two files of summaries joined) would weigh double in its cell.
        const std::int64_t run = ReadInteger(row[runColumn], name, line, "run");
        if (const auto [where, fresh] = seen.emplace(run, line); !fresh) {
            Fail(name, line,
                 "run " + std::to_string(run) + " again (first at line " +
                     std::to_string(where->second) + ")");
        }
        // Run and seed stay out of the key, so repetitions with different seeds meet in one cell.
        // The text decides: "0.5" and "0.50" make two cells.
        std::vector<std::string> key(row.begin() + 2,
                                     row.begin() + static_cast<std::ptrdiff_t>(rowsColumn));
        const auto [where, fresh] = cellOf.emplace(std::move(key), cells.size());
        if (fresh) {
            cells.emplace_back();
            cells.back().First = r;
            cells.back().Values.resize(means.size());
        }
        // Taken after emplace_back, which can move the cells and leave an earlier reference
        // dangling.
        TCell& cell = cells[where->second];
        ++cell.Runs;
        for (std::size_t m = 0; m < means.size(); ++m) {
            if (const auto value =
                    ReadReal(row[means[m]], name, line, summaries.Columns[means[m]])) {
                cell.Values[m].push_back(*value);
            }
        }
        if (const auto state = StateIndex(row[stateColumn], name, line)) {
            ++cell.States[*state];
        }
    }

    for (const TCell& cell : cells) {
        AppendFields(out, summaries.Rows[cell.First], 2, rowsColumn);
        out += rowsColumn > 2 ? "," : "";
        out += std::to_string(cell.Runs);
        for (const auto& values : cell.Values) {
            const TMoments moments = Moments(values);
            AppendOptional(out, moments.Mean);
            AppendOptional(out, moments.Deviation);
            std::optional<double> interval;
            if (moments.Deviation) {
                // n counts the runs that have a mean, which can be fewer than Runs. A deviation
                // needs 2 values, so there is at least 1 degree of freedom. For n = 4 and an SD of
                // 0.2 the quantile is about 3.182 and the half-width 3.182 * 0.2 / 2, about 0.318.
                const auto n = static_cast<double>(values.size());
                const boost::math::students_t distribution(n - 1.0);
                interval =
                    boost::math::quantile(distribution, 0.975) * *moments.Deviation / std::sqrt(n);
            }
            AppendOptional(out, interval);
        }
        AppendStates(out, cell.States, cell.Runs, false);
        out += LineEnd;
    }
    return out;
}

}  // namespace boids
