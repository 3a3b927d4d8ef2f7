// Provenance: the SHA-256 of a file, the resolved sweep, and the CSV on the Web metadata
// (https://www.w3.org/TR/tabular-metadata/) that stands beside every table the runner writes.

#include "headless/provenance.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/flockmeasures.h"
#include "engine/flocksettings.h"
#include "engine/programflock.h"
#include "headless/outputfile.h"
#include "headless/runsummary.h"
#include "headless/sweep.h"
#include "platform/programinfo.h"

namespace boids {

namespace {

using Json = nlohmann::json;

constexpr std::string_view MetadataSuffix = "-metadata.json";

/// What the metadata says of one column.
struct TColumnText {
    std::string Title;
    Json Datatype;
    std::string Description;
};

// A state's name: CSVW checks a string's format as a regular expression.
Json StateDatatype() {
    // The names are joined with '|', the "or" of a regular expression: two states a and b give
    // "a|b". The separator is left out while the string is still empty, since a leading '|' would
    // also let an empty string match.
    std::string states;
    for (const std::string_view state : SummaryStates) {
        states += (states.empty() ? "" : "|") + std::string(state);
    }
    return Json{{"base", "string"}, {"format", states}};
}

const TMeasureColumn* FindMeasureColumn(std::string_view name) {
    const auto* found = std::find_if(std::begin(MeasureColumns), std::end(MeasureColumns),
                                     [name](const TMeasureColumn& c) { return c.Name == name; });
    return found == std::end(MeasureColumns) ? nullptr : found;
}

// The columns a run of a sweep is described by, and the rows' step and measures.
std::optional<TColumnText> TableColumn(std::string_view name) {
    if (name == "run") {
        return TColumnText{"Run", "nonNegativeInteger", "the run's number in the sweep; from 0"};
    }
    if (name == "seed") {
        return TColumnText{"Seed", "nonNegativeInteger",
                           "the seed the run's generator started from (the sweep's seed plus the "
                           "repetition); 0 to 2^64 - 1"};
    }
    if (name == "boids") {
        return TColumnText{"Boids", "nonNegativeInteger", "boids of the run's flock; a count"};
    }
    if (name == "width" || name == "height") {
        return TColumnText{name == "width" ? "Width" : "Height", "nonNegativeInteger",
                           "the run's area, " + std::string(name) + "; pixels"};
    }
    if (name == "obstacles") {
        return TColumnText{"Obstacles", "nonNegativeInteger",
                           "the run's set of obstacles: its index in the sweep's list of sets; "
                           "from 0"};
    }
    if (const TFlockSetting* setting = FindFlockSetting(name)) {
        return TColumnText{setting->Name, "double",
                           "the run's flock setting " + std::string(setting->Name) + ": " +
                               std::string(setting->Meaning) + "; " + std::string(setting->Unit)};
    }
    if (const TMeasureColumn* column = FindMeasureColumn(name)) {
        Json datatype = "double";
        // A measure is a real number unless its format says otherwise: Count becomes a whole
        // number from 0 up, State a string limited to the known names.
        if (column->Format == TColumnFormat::Count) {
            datatype = "nonNegativeInteger";
        } else if (column->Format == TColumnFormat::State) {
            datatype = StateDatatype();
        }
        return TColumnText{std::string(column->Title), datatype, std::string(column->Meaning)};
    }
    return std::nullopt;
}

// The measure a column of summaries or cells is a statistic of: "polarisation" for
// "polarisation_mean".
std::optional<TColumnText> MeasureOf(std::string_view name, std::string_view suffix) {
    // The name must be longer than the suffix, or "_mean" alone would leave an empty name to look
    // up. For "polarisation_mean" the 17 characters less the 5 of "_mean" leave the first 12,
    // "polarisation".
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    return TableColumn(name.substr(0, name.size() - suffix.size()));
}

// Three states a, b and c give "a, b and c". The order is that of SummaryStates, which is also the
// order in which AppendStates breaks ties, so the tie rule in the state column's description
// holds.
std::string StatesInOrder() {
    std::string states;
    for (std::size_t i = 0; i < std::size(SummaryStates); ++i) {
        states += (i == 0                              ? ""
                   : i + 1 == std::size(SummaryStates) ? " and "
                                                       : ", ") +
                  std::string(SummaryStates[i]);
    }
    return states;
}

// Summaries and cells both have these columns; `ofWhat` says what is counted, rows for the one and
// runs for the other. The name must be exactly "state_" plus a state, so plain "state" gives
// nullopt.
std::optional<TColumnText> StateShareColumn(std::string_view name, std::string_view ofWhat) {
    for (const std::string_view state : SummaryStates) {
        if (name == "state_" + std::string(state)) {
            std::string title(state);
            // Turns 'm' (109) into 'M' (77) by 109 - 97 + 65; a state's name must therefore begin
            // with a letter from a to z.
            title[0] = static_cast<char>(title[0] - 'a' + 'A');
            return TColumnText{title + " (share)", "double",
                               "share of " + std::string(ofWhat) + " whose state is " +
                                   std::string(state) + "; 0 to 1"};
        }
    }
    return std::nullopt;
}

// Tries the exact names, then the suffixes, and last TableColumn, which describes the parameters
// copied from the sweep table. "state" has to be caught before that: in a summary it is the most
// frequent state of many rows, not the state of one step. The texts restate what SummarizeRuns
// computes, so a change to either needs a change to the other.
std::optional<TColumnText> SummaryColumn(std::string_view name) {
    constexpr std::string_view Rows = "the run's rows from the first step on (see from)";
    if (name == "rows") {
        return TColumnText{"Rows", "nonNegativeInteger",
                           "rows of the run whose step is at least the first step (see from); a "
                           "count"};
    }
    if (name == "state") {
        return TColumnText{"State", StateDatatype(),
                           "the most frequent state of " + std::string(Rows) +
                               " (a tie goes to the first of " + StatesInOrder() +
                               "); empty without states"};
    }
    if (auto share = StateShareColumn(name, Rows)) {
        return share;
    }
    if (auto measure = MeasureOf(name, "_mean")) {
        return TColumnText{measure->Title + " (mean)", "double",
                           "mean over " + std::string(Rows) +
                               " where it is not empty of: " + measure->Description};
    }
    if (auto measure = MeasureOf(name, "_sd")) {
        return TColumnText{
            measure->Title + " (SD)", "double",
            "sample standard deviation (n - 1) over " + std::string(Rows) +
                " where it is not empty, empty below 2 values, of: " + measure->Description};
    }
    // With n = 5, floor(n/2) is 2: the last two values against the first two, with the middle one
    // left out, as Drift computes it.
    if (auto measure = MeasureOf(name, "_drift")) {
        return TColumnText{measure->Title + " (drift)", "double",
                           "mean of the last floor(n/2) of the n values of " + std::string(Rows) +
                               " minus the mean of the first floor(n/2), near 0 in a run that "
                               "has settled, empty below 2 values, of: " +
                               measure->Description};
    }
    return TableColumn(name);
}

// Like SummaryColumn, but the statistics run over the cell's runs. There is no "_drift" case
// because AggregateRuns carries on only the "_mean" columns. "_sd" means something else here: the
// spread between the runs' means, not that of the rows within a run.
std::optional<TColumnText> CellColumn(std::string_view name) {
    constexpr std::string_view Runs = "the cell's runs (the runs with these parameters)";
    if (name == "runs") {
        return TColumnText{"Runs", "nonNegativeInteger",
                           "runs of the cell: the summaries with these parameters; a count"};
    }
    if (auto share = StateShareColumn(name, Runs)) {
        return share;
    }
    if (auto measure = MeasureOf(name, "_mean")) {
        return TColumnText{
            measure->Title + " (mean)", "double",
            "mean over " + std::string(Runs) + " of each run's mean of: " + measure->Description};
    }
    if (auto measure = MeasureOf(name, "_sd")) {
        return TColumnText{
            measure->Title + " (SD)", "double",
            "sample standard deviation (n - 1) over " + std::string(Runs) +
                " of each run's mean, empty below 2 values, of: " + measure->Description};
    }
    if (auto measure = MeasureOf(name, "_ci95")) {
        return TColumnText{measure->Title + " (95 % CI)", "double",
                           "half-width of the 95 % confidence interval of the mean over " +
                               std::string(Runs) +
                               ": Student's t quantile 0.975 with n - 1 degrees of freedom "
                               "times the SD / sqrt(n), empty below 2 values, of: " +
                               measure->Description};
    }
    return TableColumn(name);
}

// Splits at each comma without reading quotes, after taking off the line end: "run,seed\r\n" gives
// "run" and "seed". An empty header gives one empty name, since the loop stores a piece before it
// looks for the end.
std::vector<std::string> HeaderColumns(std::string_view header) {
    while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) {
        header.remove_suffix(1);
    }
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = header.find(',', start);
        // For the last name `comma` is npos; the length is then far too large, and substr cuts it
        // at the end of the header.
        columns.emplace_back(header.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return columns;
        }
        start = comma + 1;
    }
}

// The kind picks the describing function, because one name can mean different things: "state"
// belongs to one step in a sweep table and to a whole run in a summary. The order of the header is
// kept.
Json Columns(TTableKind kind, std::string_view header) {
    Json columns = Json::array();
    for (const std::string& name : HeaderColumns(header)) {
        std::optional<TColumnText> text = kind == TTableKind::Sweep       ? TableColumn(name)
                                          : kind == TTableKind::Summaries ? SummaryColumn(name)
                                                                          : CellColumn(name);
        if (!text) {
            // A column this program does not know of (a table from elsewhere): named, no more.
            text = TColumnText{name, "string", "a column of the source table"};
        }
        // A reader of CSV on the Web matches the header's cells with the titles: the name
        // stands first.
        Json titles = Json::array({name});
        if (text->Title != name) {
            titles.push_back(text->Title);
        }
        columns.push_back(Json{{"name", name},
                               {"titles", titles},
                               {"datatype", text->Datatype},
                               {"dc:description", text->Description}});
    }
    return columns;
}

// The metadata stands beside its table, so the bare name is enough for a relative `url`:
// "out/table.csv" gives "table.csv". It also keeps directories out of the document, so the same
// table written elsewhere gets the same bytes.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Nettle takes the bytes in one update and writes a 32-byte digest. A byte then gives two digits,
// the high half first: 0x3F becomes "3f".
std::string Sha256Hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0xF];
    }
    return hex;
}

std::string MetadataPath(const std::string& csvPath) {
    return csvPath + std::string(MetadataSuffix);
}

// nlohmann::json keeps an object's keys sorted, so the order in which they are filled in here does
// not change the result. TableMetadata hashes this text: a key added, renamed or written in
// another form gives the same sweep another SHA-256.
std::string ResolvedSweepText(const TSweep& sweep) {
    Json settings = Json::object();
    for (const TSweepSetting& setting : sweep.Settings) {
        settings[setting.Key->Name] = setting.Values;
    }
    TProgramFlock flock;
    // A flock made just for this supplies an engine with the start settings, which are then read
    // through each setting's member pointer. The values are thus the engine's own and not a second
    // list that would have to be kept in step.
    const auto engine = flock.StartRun(0, nullptr);
    Json start = Json::object();
    for (const TFlockSetting& setting : FlockSettings) {
        start[setting.Name] = (*engine).*setting.Engine;
    }
    // The area and the obstacles as every run has them when the sweep does not name them.
    const Json widths = sweep.Widths.empty() ? Json(FlockWidth) : Json(sweep.Widths);
    const Json heights = sweep.Heights.empty() ? Json(FlockHeight) : Json(sweep.Heights);
    // The sets keep their order, because the table's "obstacles" column refers to a set by its
    // index in this list.
    Json obstacleSets = Json::array();
    for (const auto& set : sweep.ObstacleSets) {
        Json obstacles = Json::array();
        for (const TScenarioObstacle& obstacle : set) {
            obstacles.push_back({{"X", obstacle.X},
                                 {"Y", obstacle.Y},
                                 {"Radius", obstacle.Radius},
                                 {"Visible", obstacle.Visible}});
        }
        obstacleSets.push_back(std::move(obstacles));
    }
    if (obstacleSets.empty()) {
        obstacleSets.push_back(Json::array());  // one set: no obstacles
    }
    // Braces around pairs that begin with a string make a JSON object, not an array. An unset
    // LinkDistance is written as null and not left out.
    const Json resolved{
        {"boids", sweep.Boids},
        {"width", widths},
        {"height", heights},
        {"obstacles", obstacleSets},
        {"steps", sweep.Steps},
        {"every", sweep.Every},
        {"repetitions", sweep.Repetitions},
        {"seed", sweep.Seed},
        {"link_distance", sweep.LinkDistance ? Json(*sweep.LinkDistance) : Json(nullptr)},
        {"settings", settings},
        {"start_settings", start},
    };
    return resolved.dump();
}

// What `source` must hold depends on the kind: Sweep for a sweep table, SourceName and
// SourceSha256 for the other two, and FromStep for summaries alone. Fields that the kind does not
// use are ignored.
std::string TableMetadata(TTableKind kind, const std::string& csvName, std::string_view header,
                          const TTableSource& source) {
    Json used = Json::array();
    std::string title;
    switch (kind) {
        case TTableKind::Sweep: {
            title = "a sweep's table: one row per measured step of each run";
            // Kept in one variable, so that the text and its SHA-256 below come from the same
            // bytes. The hash is of the text as a JSON reader gets it back, without the
            // backslashes that the document puts before its quotes. A null Sweep gives an empty
            // text.
            const std::string sweep =
                source.Sweep != nullptr ? ResolvedSweepText(*source.Sweep) : "";
            used.push_back(
                Json{{"@type", "schema:Dataset"},
                     {"schema:name", "the resolved sweep"},
                     {"schema:description",
                      "the sweep with every key and its default filled in (link_distance "
                      "null: each run's SensorRange; start_settings: the settings every "
                      "run starts from before the swept ones); schema:sha256 is the "
                      "SHA-256 of schema:text"},
                     {"schema:encodingFormat", "application/json"},
                     {"schema:text", sweep},
                     {"schema:sha256", Sha256Hex(sweep)}});
            break;
        }
        case TTableKind::Summaries:
            title = "summaries: one row per run of a sweep's table, from the first step on";
            break;
        case TTableKind::Cells:
            title = "cells: one row per cell (the runs with the same parameters) of the summaries";
            break;
    }
    // SourceSha256 is written as the caller gives it, not computed here. It has to be the hash of
    // the very bytes that were parsed, or the document points at another table.
    if (kind != TTableKind::Sweep) {
        used.push_back(Json{{"@id", BaseName(source.SourceName)},
                            {"@type", "schema:Dataset"},
                            {"schema:name", "the source table"},
                            {"schema:sha256", source.SourceSha256}});
    }
    if (kind == TTableKind::Summaries) {
        used.push_back(Json{{"@type", "schema:PropertyValue"},
                            {"schema:name", "from"},
                            {"schema:value", source.FromStep},
                            {"schema:description",
                             "the first step: each run is summarised over its rows whose step "
                             "is at least this one"}});
    }
    const Json metadata{
        {"@context", "http://www.w3.org/ns/csvw"},
        {"url", BaseName(csvName)},
        {"dc:title", title},
        {"prov:wasGeneratedBy",
         Json{{"@type", "prov:Activity"},
              {"prov:wasAssociatedWith", Json{{"@type", "prov:SoftwareAgent"},
                                              {"schema:name", "boids-headless"},
                                              {"schema:softwareVersion", ProgramVersion}}},
              {"prov:used", used}}},
        {"tableSchema", Json{{"columns", Columns(kind, header)}}},
    };
    return metadata.dump(2) + "\n";
}

// The header is built from the sweep and not read from the table, so the table need not be there
// yet. `source` points at the caller's sweep, which is used only within this call.
void WriteSweepMetadata(const TSweep& sweep, const std::string& tablePath) {
    std::string header;
    AppendSweepHeader(header, sweep);
    TTableSource source;
    source.Sweep = &sweep;
    WriteFileAtomically(MetadataPath(tablePath),
                        TableMetadata(TTableKind::Sweep, tablePath, header, source));
}

}  // namespace boids
