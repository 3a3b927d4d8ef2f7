#include "headless/outputfile.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless/commandline.h"
#include "platform/atomicfile.h"
#include "support/tempfolder.h"

namespace boids {
namespace {

using test::ReadFile;

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class OutputFileTest : public test::TTempFolderTest {
protected:
    void Put(const std::string& name, const std::string& text, unsigned mode) const {
        test::WriteFile(Path(name), text);
        ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0);
    }
};

TEST_F(OutputFileTest, TheOldFilesStayUntilCommitThenTheNewOnesStandWhole) {
    Put("a.json", "old a", 0640);
    std::optional<TOutputFile> a;
    a.emplace(Path("a.json"));
    TOutputFile b(Path("b.png"));
    a->Write("new ");
    a->Write(std::string(3 << 20, 'a'));  // more than one write of the system
    b.Write("b");
    a->Finish();
    b.Finish();
    EXPECT_EQ(ReadFile(Path("a.json")), "old a");
    EXPECT_FALSE(std::filesystem::exists(Path("b.png")));
    a->Commit();
    b.Commit();
    EXPECT_EQ(ReadFile(Path("a.json")), "new " + std::string(3 << 20, 'a'));
    EXPECT_EQ(ReadFile(Path("b.png")), "b");
    EXPECT_EQ(ModeOf(Path("a.json")), 0640u);  // the old file's bits
    EXPECT_EQ(ModeOf(Path("b.png")), 0644u);
    a.reset();
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"a.json", "b.png"}));
}

TEST_F(OutputFileTest, AnOutputGivenUpLeavesTheOldFileAndNoTemporaryFile) {
    Put("a.json", "old a", 0644);
    {
        TOutputFile a(Path("a.json"));
        a.Write("half of it");
    }
    {
        TOutputFile a(Path("a.json"));
        a.Write("all of it");
        a.Finish();
    }
    EXPECT_EQ(ReadFile(Path("a.json")), "old a");
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"a.json"}));
}

TEST_F(OutputFileTest, ATargetThatCannotBeWrittenIsRefusedByName) {
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    Put("read-only.json", "old", 0444);  // refused also for the superuser
    for (const std::string& target :
         {Path("folder"), Path("none/a.json"), Path("read-only.json")}) {
        SCOPED_TRACE(target);
        try {
            TOutputFile file(target);
            ADD_FAILURE() << "accepted";
        } catch (const EFileError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(target + ": ", 0), 0u) << error.what();
        }
    }
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"folder", "read-only.json"}));
    EXPECT_EQ(ReadFile(Path("read-only.json")), "old");
}

// Outputs kept elsewhere behind links: the links stay, the files they lead to are the run's,
// also one still to be made, and nothing is left beside either.
TEST_F(OutputFileTest, ARunWritesItsOutputsThroughLinks) {
    Put("sc.json", R"({"width": 8, "height": 6, "boids": [{"X": 1, "Y": 1}]})", 0644);
    ASSERT_EQ(::mkdir(Path("results").c_str(), 0755), 0);
    Put("results/out.json", "old", 0640);
    ASSERT_EQ(::symlink("results/out.json", Path("out.json").c_str()), 0);
    ASSERT_EQ(::symlink(Path("results/frame.png").c_str(), Path("frame.png").c_str()), 0);
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunHeadless({"--scenario", Path("sc.json"), "--steps", "1", "--out", Path("out.json"),
                           "--png", Path("frame.png")},
                          out, err),
              ExitSuccess)
        << err.str();
    struct stat info {};
    ASSERT_EQ(::lstat(Path("out.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::lstat(Path("frame.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(Path("results/out.json")).rfind("{", 0), 0u);
    EXPECT_EQ(ModeOf(Path("results/out.json")), 0640u);
    EXPECT_EQ(ReadFile(Path("results/frame.png")).substr(1, 3), "PNG");
    EXPECT_EQ(FolderNames(),
              (std::set<std::string>{"sc.json", "results", "out.json", "frame.png"}));
    std::set<std::string> results;
    for (const auto& entry : std::filesystem::directory_iterator(Path("results"))) {
        results.insert(entry.path().filename().string());
    }
    EXPECT_EQ(results, (std::set<std::string>{"out.json", "frame.png"}));
}

/// Runs `job` in a child process traced by this one and kills the child with SIGKILL as it
/// enters its system call number `at` (1 for the first after the start), before that call
/// does anything. The files change only in system calls, so killing at every number in turn
/// leaves every state on disk that a kill at any moment could leave. Returns false when the
/// child ended before its call number `at`, with its exit status in `status`.
bool KillAtSystemCall(const std::function<void()>& job, int at, int& status) {
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return false;
    }
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(3);
        }
        ::raise(SIGSTOP);
        try {
            job();
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(0);
    }
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_EQ(
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0)
        << std::strerror(errno);
    int entries = 0;
    bool entering = true;
    int pass = 0;  // a signal of the child's own, handed on
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, pass) != 0) {
            ADD_FAILURE() << "ptrace: " << std::strerror(errno);
            ::kill(child, SIGKILL);
        }
        pass = 0;
        if (::waitpid(child, &status, 0) != child) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return false;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        if (entering && ++entries == at) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return true;
        }
        entering = !entering;
    }
}

// A run of boids-headless with two outputs, killed at any moment, leaves each of them old or
// new and whole, and besides them at most the one temporary name of each, which the next run
// takes over.
TEST_F(OutputFileTest, AKillAtAnyMomentOfARunLeavesAtMostTheFixedTemporaryNames) {
    Put("sc.json", R"({"width": 64, "height": 48, "boids": [{"X": 10, "Y": 10}]})", 0644);
    const std::vector<std::string> arguments = {
        "--scenario", Path("sc.json"), "--steps",        "2",     "--threads",
        "1",          "--out",         Path("out.json"), "--png", Path("out.png")};
    const auto run = [&] {
        std::ostringstream out;
        std::ostringstream err;
        if (RunHeadless(arguments, out, err) != ExitSuccess) {
            throw std::runtime_error(err.str());
        }
    };
    run();
    const std::string newJson = ReadFile(Path("out.json"));
    const std::string newPng = ReadFile(Path("out.png"));
    Put("out.json", "old json", 0644);
    Put("out.png", "old png", 0644);

    const std::set<std::string> allowed = {"sc.json", "out.json", "out.png", ".out.json.tmp",
                                           ".out.png.tmp"};
    int kills = 0;
    std::set<std::string> leftBehind;
    int status = 0;
    // Far more calls than one run makes: a bound, so that a run that never ends fails.
    for (int at = 1; at < 5000 && KillAtSystemCall(run, at, status); ++at) {
        SCOPED_TRACE(::testing::Message() << "killed at system call " << at);
        ++kills;
        for (const std::string& name : FolderNames()) {
            EXPECT_EQ(allowed.count(name), 1u) << "left behind: " << name;
            if (name[0] == '.') {
                leftBehind.insert(name);
            }
        }
        const std::string json = ReadFile(Path("out.json"));
        EXPECT_TRUE(json == "old json" || json == newJson) << "a torn out.json of " << json.size();
        const std::string png = ReadFile(Path("out.png"));
        EXPECT_TRUE(png == "old png" || png == newPng) << "a torn out.png of " << png.size();
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_GT(kills, 10);
    // Kills between a temporary file's creation and its rename, which the next run took over.
    EXPECT_EQ(leftBehind, (std::set<std::string>{".out.json.tmp", ".out.png.tmp"}));
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"sc.json", "out.json", "out.png"}));
    EXPECT_TRUE(ReadFile(Path("out.json")) == newJson);
    EXPECT_TRUE(ReadFile(Path("out.png")) == newPng);
}

}  // namespace
}  // namespace boids
