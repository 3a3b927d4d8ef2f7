/*
 * Calls RunHeadless with a list of arguments and two streams of the test's own in place of
 * standard output and standard error, then checks the exit code and the text left on each.
 * Refusals come from a table that one loop walks, while help, version, a short flock run and a
 * failing output stream have a test apiece. Streams are made anew for each call, so no text
 * carries over from one case to the next.
 */
#include "headless/commandline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/programinfo.h"

namespace boids {
namespace {

// One refused command line. Message leaves out the program's prefix and the line end, which the
// loop below adds before comparing for equality, so a reworded error has to be changed here too.
struct TBadArguments {
    std::vector<std::string> Arguments;
    const char* Message;
};

// Argument errors are found before any file is touched, so no file here needs to exist.
const TBadArguments BadArguments[] = {
    {{}, "give --scenario IN.json or --boids N (see --help)"},
    {{"--boids", "10", "--steps", "5", "--speed", "3"}, "unknown option '--speed' (see --help)"},
    {{"-x"}, "unknown option '-x' (see --help)"},
    {{"--boids", "10", "stray"}, "unexpected argument 'stray' (see --help)"},
    {{"--boids", "10", "--steps"}, "--steps needs a value"},
    {{"--boids", "10", "--steps", "x"},
     "--steps: expected a whole number from 0 to 2147483647, got 'x'"},
    {{"--boids", "10", "--steps", "-3"},
     "--steps: expected a whole number from 0 to 2147483647, got '-3'"},
    {{"--boids", "10", "--steps", "2147483648"},
     "--steps: expected a whole number from 0 to 2147483647, got '2147483648'"},
    {{"--boids", "10", "--steps", " 5"},
     "--steps: expected a whole number from 0 to 2147483647, got ' 5'"},
    {{"--boids", "", "--steps", "5"}, "--boids: expected a whole number from 0 to 1000000, got ''"},
    {{"--boids", "1000001", "--steps", "5"},
     "--boids: expected a whole number from 0 to 1000000, got '1000001'"},
    {{"--boids", "1", "--boids", "2", "--steps", "5"}, "--boids is given more than once"},
    // The range stated is the range accepted, also where 0 is refused.
    {{"--boids", "10", "--steps", "5", "--threads", "10000"},
     "--threads: expected a whole number from 1 to 1024, got '10000'"},
    {{"--boids", "10", "--steps", "5", "--threads", "0"},
     "--threads: expected a whole number from 1 to 1024, got '0'"},
    {{"--jobs", "5000"}, "--jobs: expected a whole number from 1 to 4096, got '5000'"},
    {{"--every", "x"}, "--every: expected a whole number from 1 to 2147483647, got 'x'"},
    {{"--boids", "10"}, "--steps K is missing"},
    {{"--scenario", "in.json", "--steps", "1"}, "--scenario needs --out OUT.json"},
    {{"--scenario", "in.json", "--boids", "3", "--steps", "1"},
     "--scenario and --boids cannot be used together"},
    {{"--boids", "3", "--steps", "1", "--out", "out.json"},
     "--out goes with --scenario; --boids prints its summary"},
    {{"--scenario", "in.json", "--steps", "1", "--out", "x", "--png", "x"},
     "--out and --png name the same file"},
    {{"--scenario", "in.json", "--steps", "1", "--out", ""}, "an output file name is empty"},
};

TEST(CommandLineTest, RefusesBadArgumentsWithOneLineAndExitCode2) {
    for (const TBadArguments& bad : BadArguments) {
        // A failed EXPECT does not stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(bad.Message);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunHeadless(bad.Arguments, out, err), ExitBadInput);
        // Equality covers the whole stream: for -x it must hold "boids-headless: unknown option
        // '-x' (see --help)\n" and nothing after it, so a second complaint would fail.
        EXPECT_EQ(err.str(), std::string("boids-headless: ") + bad.Message + "\n");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(CommandLineTest, HelpShowsEveryCommandInLinesThatFitATerminal) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunHeadless({"--help"}, out, err), ExitSuccess);
    const std::string help = out.str();
    // The line ends belong to the forms, so a synopsis wrapped differently fails. The first form
    // has 83 characters, which is why the width check below starts after the synopsis.
    for (const char* form : {"Usage: boids-headless --scenario IN.json --steps K --out OUT.json "
                             "[--png FRAME.png]\n",
                             "  or:  boids-headless --boids N --steps K [--png FRAME.png]\n",
                             "  or:  boids-headless --sweep SWEEP.json --count | --header | "
                             "--run K | --run A-B\n"}) {
        EXPECT_NE(help.find(form), std::string::npos) << form;
    }
    // The text that the help wraps, below the synopsis, fits 80 columns.
    std::istringstream lines(help.substr(help.find("\n\n")));
    // Had the help no blank line, find would give npos and substr would throw, so the loop cannot
    // pass for want of text.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        // The emptiness test comes first because back() on an empty string is undefined, and the
        // text cut at "\n\n" begins with two empty lines.
        EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
    }
    EXPECT_EQ(err.str(), "");
}

TEST(CommandLineTest, VersionIsTheBuildsAlsoBesideAnIncompleteCommand) {
    // The last row has --steps but neither --scenario nor --boids, and must still succeed.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"-v"}, {"--steps", "5", "--version"}}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunHeadless(arguments, out, err), ExitSuccess);
        EXPECT_EQ(out.str(), "boids-headless " + std::string(ProgramVersion) + "\n");
        EXPECT_EQ(err.str(), "");
    }
}

TEST(CommandLineTest, AFlockRunPrintsItsSummary) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunHeadless({"--steps", "3", "--boids", "7"}, out, err), ExitSuccess);
    // With 0 as its position, rfind can match only at the start, so this is a prefix test. The
    // figures after "polarisation=" are left open.
    EXPECT_EQ(out.str().rfind("steps=3 boids=7 polarisation=", 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "");
}

TEST(CommandLineTest, AFailingStandardOutputIsExit1NotSuccess) {
    const std::vector<std::vector<std::string>> commands = {{"--boids", "3", "--steps", "1"},
                                                            {"--help"}};
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments[0]);
        // A stream without a buffer has its badbit set from construction on.
        std::ostream out(nullptr);  // every write fails
        std::ostringstream err;
        // The arguments are good here, so the code expected is ExitFailure and not the
        // ExitBadInput of a refusal.
        EXPECT_EQ(RunHeadless(arguments, out, err), ExitFailure);
        EXPECT_EQ(err.str(), "boids-headless: cannot write to the standard output\n");
    }
}

}  // namespace
}  // namespace boids
