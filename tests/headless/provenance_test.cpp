/*
 * Checks the JSON metadata written beside a result table, and the SHA-256 digest that ties it to
 * its source. Each metadata test gives TableMetadata a table kind, a file name, the table's CSV
 * header and a TTableSource, then parses the text it returns and looks at the columns and at what
 * the table was made from. For a sweep table that source is the resolved sweep; for summaries and
 * cells it is another table, named and hashed. The header string decides which columns are
 * described and in what order.
 */
#include "headless/provenance.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/flockmeasures.h"
#include "headless/runsummary.h"
#include "headless/sweep.h"
#include "platform/programinfo.h"
#include "platform/random.h"

namespace boids {
namespace {

// The lengths matter more than the text. SHA-256 works on blocks of 64 bytes and appends at least
// 9 bytes of padding, so the 56-byte message comes to 65 bytes and spills into a second block. A
// million bytes fill 15625 blocks exactly, so the padding takes a block of its own.
TEST(ProvenanceTest, Sha256GivesTheStandardsTestVectors) {
    // FIPS 180-4's examples and one message of two blocks whose padding needs a third.
    const struct {
        std::string Message;
        const char* Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // The size names the failing case; printing the message itself would put a million letters
        // in the log.
        EXPECT_EQ(Sha256Hex(c.Message), c.Digest) << c.Message.size() << " bytes";
    }
}

TEST(ProvenanceTest, ASweepTablesMetadataNamesEveryColumnAndTheResolvedSweep) {
    // The range 0.01 to 0.05 by 0.02 stands for the three values 0.01, 0.03 and 0.05, while
    // MaxSpeed is a single value. The checks below rely on both forms.
    const TSweep sweep = ParseSweep(R"({"boids": [10, 20], "steps": 4,
        "settings": {"TurnRate": {"from": 0.01, "to": 0.05, "by": 0.02}, "MaxSpeed": 3}})");
    std::string header;
    AppendSweepHeader(header, sweep);
    TTableSource source;
    // The source holds a pointer to the sweep, so the sweep has to outlive the calls that use it.
    source.Sweep = &sweep;
    const std::string text = TableMetadata(TTableKind::Sweep, "out/table.csv", header, source);
    // The same arguments must give the same text, so nothing that differs between two calls, such
    // as the time of day, may enter the metadata.
    EXPECT_EQ(text, TableMetadata(TTableKind::Sweep, "out/table.csv", header, source));
    const auto metadata = nlohmann::json::parse(text);
    EXPECT_EQ(metadata.at("@context"), "http://www.w3.org/ns/csvw");
    EXPECT_EQ(metadata.at("url"), "table.csv");  // beside its metadata
    const auto& agent = metadata.at("prov:wasGeneratedBy").at("prov:wasAssociatedWith");
    EXPECT_EQ(agent.at("schema:softwareVersion"), ProgramVersion);

    const auto& columns = metadata.at("tableSchema").at("columns");
    // The settings stand in the order MaxSpeed, TurnRate although the JSON gave TurnRate first.
    // The numeric indices further down count along this header, from run at 0 to avoiding at 15.
    ASSERT_EQ(header,
              "run,seed,boids,MaxSpeed,TurnRate,step,polarisation,milling,state,"
              "mean_speed,nearest_neighbour,groups,largest_group,faster,slower,"
              "avoiding\r\n");
    // Stops the test on a wrong count, because indexing a constant JSON array past its end is
    // undefined.
    ASSERT_EQ(columns.size(), 16u);
    std::string names;
    for (const auto& column : columns) {
        names += column.at("name").get<std::string>() + ',';
        EXPECT_EQ(column.at("titles").at(0), column.at("name")) << column;  // the header's cell
        EXPECT_NE(column.at("dc:description"), "a column of the source table") << column;
    }
    // The loop leaves a comma after the last name too, so the header gets one put in before its
    // line end to match.
    EXPECT_EQ(names + "\r\n", header.substr(0, header.size() - 2) + ",\r\n");
    EXPECT_EQ(columns[0].at("datatype"), "nonNegativeInteger");
    EXPECT_EQ(columns[4].at("datatype"), "double");
    EXPECT_EQ(columns[4].at("dc:description"),
              "the run's flock setting TurnRate: largest change of Heading in one turn; radians");
    EXPECT_EQ(columns[8].at("datatype").at("format"), "polarised|milling|swarm|transition");
    EXPECT_EQ(columns[11].at("datatype"), "nonNegativeInteger");  // groups
    EXPECT_EQ(columns[6].at("dc:description"), MeasureColumns[2].Meaning);

    // Every key with its default filled in, the range written out; the hash is of the text.
    const auto& used = metadata.at("prov:wasGeneratedBy").at("prov:used").at(0);
    const std::string resolvedText = used.at("schema:text");
    EXPECT_EQ(resolvedText, ResolvedSweepText(sweep));
    EXPECT_EQ(used.at("schema:sha256"), Sha256Hex(resolvedText));
    const auto resolved = nlohmann::json::parse(resolvedText);
    EXPECT_EQ(resolved.at("every"), 1);
    EXPECT_EQ(resolved.at("repetitions"), 1);
    EXPECT_EQ(resolved.at("seed").get<std::uint64_t>(), TRandom::DefaultSeed);
    // A missing key would make at() throw, so the unset value has to be written out as null and
    // not left off.
    EXPECT_TRUE(resolved.at("link_distance").is_null());
    EXPECT_EQ(resolved.at("settings").at("TurnRate").size(), 3u);
    EXPECT_EQ(resolved.at("settings").at("MaxSpeed"), nlohmann::json::array({3.0}));
    EXPECT_EQ(resolved.at("start_settings").size(), 9u);
    EXPECT_EQ(resolved.at("start_settings").at("TooCloseInner"), 17.0);  // the track bars'
    EXPECT_EQ(resolved.at("width"), 528);  // the area and the obstacles every run has
    EXPECT_EQ(resolved.at("height"), 387);
    // One set of obstacles that is itself empty, which is not the same as an empty list of sets.
    EXPECT_EQ(resolved.at("obstacles"), nlohmann::json::parse("[[]]"));
    const auto swept = nlohmann::json::parse(ResolvedSweepText(ParseSweep(
        R"({"boids": 10, "steps": 4, "width": [100, 200],
            "obstacles": [[], [{"X": 5, "Y": 6, "Radius": 7, "Visible": false}]]})")));
    // A swept width stays a list, where the width that was not given above came out as a single
    // number.
    EXPECT_EQ(swept.at("width"), nlohmann::json::parse("[100, 200]"));
    EXPECT_EQ(swept.at("obstacles").at(1).at(0).at("Radius"), 7);
    EXPECT_EQ(swept.at("obstacles").at(1).at(0).at("Visible"), false);
    // This sweep differs from the first one in "every" alone, so a resolved text that dropped that
    // key would be caught here.
    EXPECT_NE(ResolvedSweepText(ParseSweep(R"({"boids": [10, 20], "steps": 4, "every": 2,
        "settings": {"TurnRate": {"from": 0.01, "to": 0.05, "by": 0.02}, "MaxSpeed": 3}})")),
              resolvedText);
}

TEST(ProvenanceTest, SummariesAndCellsDescribeTheirStatisticsAndTheirSource) {
    const std::string runsHeader =
        "run,seed,boids,TurnRate,rows,polarisation_mean,polarisation_sd,state_polarised,"
        "state,polarisation_drift\r\n";
    TTableSource source;
    source.SourceName = "data/table.csv";
    source.SourceSha256 = Sha256Hex("table");
    source.FromStep = 250;
    const auto runs =
        nlohmann::json::parse(TableMetadata(TTableKind::Summaries, "runs.csv", runsHeader, source));
    const auto& used = runs.at("prov:wasGeneratedBy").at("prov:used");
    // The folder is cut off, as it is for the table's own url.
    EXPECT_EQ(used.at(0).at("@id"), "table.csv");
    EXPECT_EQ(used.at(0).at("schema:sha256"), Sha256Hex("table"));
    EXPECT_EQ(used.at(1).at("schema:name"), "from");
    EXPECT_EQ(used.at(1).at("schema:value"), 250);
    const auto& columns = runs.at("tableSchema").at("columns");
    ASSERT_EQ(columns.size(), 10u);
    EXPECT_EQ(columns[5].at("titles").at(1), "Polarisation (mean)");
    // The description of a statistic only has to contain the meaning of its measure, as it also
    // has to tell which statistic it is.
    EXPECT_NE(columns[5].at("dc:description").get<std::string>().find(MeasureColumns[2].Meaning),
              std::string::npos);
    EXPECT_EQ(columns[8].at("datatype").at("base"), "string");
    EXPECT_EQ(columns[9].at("titles").at(1), "Polarisation (drift)");

    // This header has no line end, unlike the ones above, and its last column must still be read
    // as "extra".
    const auto cells = nlohmann::json::parse(TableMetadata(
        TTableKind::Cells, "cells.csv", "TurnRate,runs,milling_ci95,state_swarm,extra", source));
    // The source still carries FromStep 250 from above; for cells it must not be listed, which
    // leaves the source table alone.
    EXPECT_EQ(cells.at("prov:wasGeneratedBy").at("prov:used").size(), 1u);  // no first step
    const auto& cellColumns = cells.at("tableSchema").at("columns");
    EXPECT_EQ(cellColumns[1].at("datatype"), "nonNegativeInteger");
    EXPECT_EQ(cellColumns[2].at("titles").at(1), "Milling (95 % CI)");
    EXPECT_EQ(cellColumns[3].at("titles").at(1), "Swarm (share)");
    EXPECT_EQ(cellColumns[4].at("datatype"), "string");  // unknown: named and no more
    EXPECT_EQ(cellColumns[4].at("titles"), nlohmann::json::array({"extra"}));
}

}  // namespace
}  // namespace boids
