#include "platform/atomicfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/tempfolder.h"

namespace boids {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public test::TTempFolderTest {
protected:
    static std::string Contents(const std::string& path) {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(path, text)) << path;
        return text;
    }

    static void Put(const std::string& path, const std::string& text, fs::perms perms) {
        test::WriteFile(path, text);
        fs::permissions(path, perms);
    }

    static fs::perms PermsOf(const std::string& path) {
        return fs::status(path).permissions() & fs::perms::mask;
    }
};

TEST_F(AtomicFileTest, CreatesAMissingFile) {
    const std::string path = Path("boids.ini");
    WriteFileAtomically(path, "[Calm]\r\nboidcount=25\r\n");
    EXPECT_EQ(Contents(path), "[Calm]\r\nboidcount=25\r\n");
    EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
    const std::string path = Path("boids.ini");
    Put(path, std::string(10000, 'x'), fs::perms::owner_read | fs::perms::owner_write);
    WriteFileAtomically(path, "short");
    EXPECT_EQ(Contents(path), "short");
    WriteFileAtomically(path, "");
    EXPECT_EQ(Contents(path), "");
    const std::string binary("a\0b\r\n\xff", 6);
    WriteFileAtomically(path, binary);
    EXPECT_EQ(Contents(path), binary);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
}

TEST_F(AtomicFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
    using P = fs::perms;
    const P cases[] = {
        P::owner_read | P::owner_write,
        P::owner_read | P::owner_write | P::group_read,
        P::owner_all | P::group_read | P::group_exec | P::others_read,
        P::owner_write,  // write-only: a write bit is set, so it is not read-only
        P::group_write | P::owner_read,
    };
    for (const P perms : cases) {
        if (perms == (P::group_write | P::owner_read) && ::geteuid() != 0) {
            continue;  // only root may write it; its owner may not, and is refused
        }
        SCOPED_TRACE(::testing::Message() << std::oct << static_cast<int>(perms));
        const std::string path = Path("kept");
        Put(path, "old", perms);
        WriteFileAtomically(path, "new");
        EXPECT_EQ(PermsOf(path), perms);
        fs::permissions(path, P::owner_read | P::owner_write);
        EXPECT_EQ(Contents(path), "new");
        fs::remove(path);
    }
}

// The suite runs as root in CI, and root may write any file; the refusal must come from
// the permission bits themselves.
TEST_F(AtomicFileTest, RefusesAFileWithoutWriteBitsAndLeavesItIntact) {
    using P = fs::perms;
    for (const P perms :
         {P::owner_read | P::group_read | P::others_read, P::owner_read | P::owner_exec, P::none}) {
        SCOPED_TRACE(::testing::Message() << std::oct << static_cast<int>(perms));
        const std::string path = Path("readonly.ini");
        Put(path, "precious", perms);
        try {
            WriteFileAtomically(path, "overwritten");
            ADD_FAILURE() << "no exception";
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(PermsOf(path), perms);
        fs::permissions(path, P::owner_read | P::owner_write);
        EXPECT_EQ(Contents(path), "precious");
        EXPECT_EQ(FolderNames(), std::set<std::string>{"readonly.ini"});
        fs::remove(path);
    }
}

TEST_F(AtomicFileTest, FailsWithoutLeavingAnythingWhenTheFolderCannotHoldTheFile) {
    Put(Path("plain"), "a regular file", fs::perms::owner_read | fs::perms::owner_write);
    const std::string paths[] = {
        Path("missing/boids.ini"), Path("missing/deeper/boids.ini"),
        Path("plain/boids.ini"),  // the parent is a regular file
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_THROW(WriteFileAtomically(path, "text"), EFileError);
        EXPECT_EQ(FolderNames(), std::set<std::string>{"plain"});
    }
    EXPECT_EQ(Contents(Path("plain")), "a regular file");
}

TEST_F(AtomicFileTest, RefusesToReplaceAFolder) {
    fs::create_directory(Path("folder"));
    EXPECT_THROW(WriteFileAtomically(Path("folder"), "text"), EFileError);
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_EQ(FolderNames(), std::set<std::string>{"folder"});
}

TEST_F(AtomicFileTest, ReadWholeFileTellsMissingAndUnreadableFromEmpty) {
    std::string text = "untouched";
    EXPECT_FALSE(ReadWholeFile(Path("missing"), text));
    fs::create_directory(Path("folder"));
    EXPECT_FALSE(ReadWholeFile(Path("folder"), text));
    EXPECT_EQ(text, "untouched");
    Put(Path("empty"), "", fs::perms::owner_read);
    EXPECT_TRUE(ReadWholeFile(Path("empty"), text));
    EXPECT_EQ(text, "");
}

TEST_F(AtomicFileTest, WhyNotWritableNamesWhatStandsInTheWay) {
    Put(Path("plain"), "x", fs::perms::owner_read | fs::perms::owner_write);
    Put(Path("locked"), "x", fs::perms::owner_read);
    fs::create_directory(Path("folder"));
    fs::create_symlink("locked", Path("to-locked"));
    fs::create_symlink("missing/new", Path("into-missing"));
    fs::create_symlink("loop", Path("loop"));
    struct Case {
        std::string Path;
        std::string Why;
    };
    const Case cases[] = {
        {Path("new"), ""},
        {Path("plain"), ""},
        {Path("folder"), "it is a folder"},
        {"/dev/null", "it is not a regular file"},
        {Path("locked"), "the file is read-only"},
        {Path("missing/new"), "its folder does not exist"},
        {Path("plain/new"), "Not a directory"},
        // A link is judged by the file it leads to.
        {Path("to-locked"), "the file is read-only"},
        {Path("into-missing"), "its folder does not exist"},
        {Path("loop"), "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(WhyNotWritable(c.Path), c.Why);
    }
    EXPECT_EQ(FolderOf("boids.ini"), ".");
    EXPECT_EQ(FolderOf("/boids.ini"), "/");
    EXPECT_EQ(FolderOf("a/b/boids.ini"), "a/b");
}

// A saved file kept elsewhere (a dotfiles folder) behind a link: the link stays as it is,
// the file it leads to is replaced by way of a temporary file beside it, and its permission
// bits stay.
TEST_F(AtomicFileTest, WritesThroughSymbolicLinks) {
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links;  // name, what it holds
        bool TargetExists;
    };
    const std::string absolute = Path("dotfiles/boids.ini");
    const Case cases[] = {
        {"relative", {{"boids.ini", "dotfiles/boids.ini"}}, true},
        {"absolute", {{"boids.ini", absolute}}, true},
        {"chain", {{"boids.ini", "second"}, {"second", "dotfiles/../dotfiles/boids.ini"}}, true},
        {"to a file still to be made", {{"boids.ini", "dotfiles/boids.ini"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::create_directory(Path("dotfiles"));
        if (c.TargetExists) {
            Put(absolute, "old", fs::perms::owner_read | fs::perms::owner_write);
        }
        std::set<std::string> names = {"dotfiles"};
        for (const auto& [name, holds] : c.Links) {
            fs::create_symlink(holds, Path(name));
            names.insert(name);
        }
        WriteFileAtomically(Path("boids.ini"), "[Calm]\r\n");
        for (const auto& [name, holds] : c.Links) {
            EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
            EXPECT_EQ(fs::read_symlink(Path(name)).string(), holds) << name;
        }
        EXPECT_EQ(Contents(absolute), "[Calm]\r\n");
        EXPECT_EQ(PermsOf(absolute), c.TargetExists
                                         ? fs::perms::owner_read | fs::perms::owner_write
                                         : fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(FolderNames(), names);
        EXPECT_EQ(fs::directory_iterator(Path("dotfiles"))->path(), absolute);
        EXPECT_EQ(std::distance(fs::directory_iterator(Path("dotfiles")), {}), 1);
        fs::remove_all(Path("dotfiles"));
        for (const auto& link : c.Links) {
            fs::remove(Path(link.first));
        }
    }
}

TEST_F(AtomicFileTest, ALinkThatLeadsNowhereIsRefusedAndLeftAlone) {
    fs::create_symlink("b", Path("a"));
    fs::create_symlink("a", Path("b"));
    try {
        WriteFileAtomically(Path("a"), "text");
        ADD_FAILURE() << "no exception";
    } catch (const EFileError& error) {
        EXPECT_EQ(error.Reason(), "Too many levels of symbolic links");
    }
    EXPECT_EQ(fs::read_symlink(Path("a")), "b");
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"a", "b"}));
}

// The cause comes apart from the file's name, for messages of the caller's own wording; a
// failure of the system in the middle of the write gives the system's message.
TEST_F(AtomicFileTest, AFailureGivesTheFileAndTheReasonApart) {
    Put(Path("plain"), "x", fs::perms::owner_read | fs::perms::owner_write);
    try {
        WriteFileAtomically(Path("plain/boids.ini"), "text");
        ADD_FAILURE() << "no exception";
    } catch (const EFileError& error) {
        EXPECT_EQ(error.Path(), Path("plain/boids.ini"));
        EXPECT_EQ(error.Reason(), "Not a directory");
        EXPECT_EQ(std::string(error.what()), Path("plain/boids.ini") + ": Not a directory");
    }
    EXPECT_EQ(EFileError("a whole message").Reason(), "a whole message");
    EXPECT_EQ(EFileError("a whole message").Path(), "");

    // A file size limit makes the write itself fail (EFBIG), in a child so that the limit
    // stays there.
    const std::string path = Path("boids.ini");
    Put(path, "old", fs::perms::owner_read | fs::perms::owner_write);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason = "no error";
        try {
            WriteFileAtomically(path, std::string(5000, 'x'));
        } catch (const EFileError& error) {
            reason = error.Reason();
        }
        (void)!::write(report[1], reason.data(), reason.size());
        ::_exit(0);
    }
    ::close(report[1]);
    char buffer[256];
    const ssize_t got = ::read(report[0], buffer, sizeof buffer);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
              std::strerror(EFBIG));
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"boids.ini", "plain"}));
}

// A thread that asked for a second writer of a file it is writing would wait for itself for
// ever; it is refused, also when the second name is a link to the first.
TEST_F(AtomicFileTest, ASecondWriterOfTheSameFileInOneThreadIsRefused) {
    const std::string path = Path("out.json");
    fs::create_symlink("out.json", Path("link.json"));
    TAtomicFile first(path);
    first.Write("first");
    for (const std::string& again : {path, Path("link.json")}) {
        SCOPED_TRACE(again);
        try {
            TAtomicFile second(again);
            ADD_FAILURE() << "no exception";
        } catch (const EFileError& error) {
            EXPECT_EQ(error.Reason(), "it is being written already");
        }
    }
    first.Commit();
    EXPECT_EQ(Contents(path), "first");
    WriteFileAtomically(Path("link.json"), "second");  // the lock is free again
    EXPECT_EQ(Contents(path), "second");
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"out.json", "link.json"}));
}

/// A child process that is killed in the middle of WriteFileAtomically.
class InterruptedWriteTest : public AtomicFileTest {
protected:
    /// Starts a child that writes far more than it will get to write to `path`, waits until
    /// the child itself has written into the temporary file, then sends `signal` and waits
    /// for the child's end. With `cleanUp` the child has the interrupt handlers installed.
    ///
    /// The file's size alone does not tell: a temporary file left by an earlier crash has
    /// data before the child has even opened it, and loses it when the child truncates it.
    /// The child's own handle on the file does: its position is past 0 only once the child
    /// has written.
    void KillMidWrite(const std::string& path, int signal, bool cleanUp) {
        constexpr std::size_t Huge = std::size_t{64} << 30;  // untouched zero pages
        int report[2];                                       // the child's error message
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            if (cleanUp) {
                RemoveTemporaryFileOnInterrupt();
            }
            void* zeros = ::mmap(nullptr, Huge, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (zeros == MAP_FAILED) {
                ::_exit(MapFailed);
            }
            try {
                WriteFileAtomically(path, std::string_view(static_cast<const char*>(zeros), Huge));
            } catch (const std::exception& error) {
                const std::string_view message = error.what();
                (void)!::write(report[1], message.data(), message.size());
                ::_exit(WriteFailed);
            }
            ::_exit(WriteFinished);
        }
        ::close(report[1]);
        const std::string temporary = Path("." + fs::path(path).filename().string() + ".tmp");

        // A healthy child writes within milliseconds however loaded the machine is; the
        // limit only turns a child that hangs into a failure that says so.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int status = 0;
        bool ended = false;
        bool wrote = false;
        while (!wrote && !ended && std::chrono::steady_clock::now() < deadline) {
            const pid_t waited = ::waitpid(child, &status, WNOHANG);
            ASSERT_GE(waited, 0) << std::strerror(errno);
            ended = waited == child;
            wrote = !ended && BytesWrittenThroughHandle(child, temporary) > 0;
            if (!wrote && !ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (ended) {
            ADD_FAILURE() << "the child was to be stopped in the middle of its write, but it "
                          << Described(status, report[0]);
            ::close(report[0]);
            return;
        }
        const long long written = BytesWrittenThroughHandle(child, temporary);
        ASSERT_EQ(::kill(child, signal), 0) << std::strerror(errno);
        ASSERT_EQ(::waitpid(child, &status, 0), child) << std::strerror(errno);
        EXPECT_TRUE(wrote) << "the child had not written into " << temporary
                           << " after two minutes (its handle on it stood at " << written
                           << "); then it " << Described(status, report[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "the child was sent signal " << signal << "; it " << Described(status, report[0]);
        ::close(report[0]);
    }

private:
    // How the child ends when nothing stops it.
    static constexpr int MapFailed = 3;
    static constexpr int WriteFailed = 4;
    static constexpr int WriteFinished = 5;

    /// The position of `process`'s open handle on `file`, which is the number of bytes it
    /// has written through it since it truncated the file; -1 while it holds none.
    static long long BytesWrittenThroughHandle(pid_t process, const std::string& file) {
        struct stat target {};
        if (::stat(file.c_str(), &target) != 0) {
            return -1;
        }
        const std::string proc = "/proc/" + std::to_string(process);
        std::error_code error;
        fs::directory_iterator handle(proc + "/fd", error);
        for (; !error && handle != fs::directory_iterator(); handle.increment(error)) {
            struct stat held {};
            if (::stat(handle->path().c_str(), &held) != 0 || held.st_dev != target.st_dev ||
                held.st_ino != target.st_ino) {
                continue;
            }
            std::ifstream info(proc + "/fdinfo/" + handle->path().filename().string());
            std::string label;
            long long position = -1;
            if (info >> label >> position && label == "pos:") {
                return position;
            }
        }
        return -1;
    }

    /// What a child that ended with `status` did, with the message it sent through `report`
    /// (a read end, or -1) when its write failed.
    static std::string Described(int status, int report) {
        std::ostringstream text;
        if (WIFSIGNALED(status)) {
            text << "was ended by signal " << WTERMSIG(status) << " ("
                 << ::strsignal(WTERMSIG(status)) << ")";
        } else if (!WIFEXITED(status)) {
            text << "ended with wait status " << status;
        } else if (WEXITSTATUS(status) == MapFailed) {
            text << "could not map the data to write";
        } else if (WEXITSTATUS(status) == WriteFailed) {
            std::string message;
            char buffer[512];
            ssize_t got = 0;
            while (report >= 0 && (got = ::read(report, buffer, sizeof buffer)) > 0) {
                message.append(buffer, static_cast<std::size_t>(got));
            }
            text << "failed to write: " << (message.empty() ? "(no message)" : message);
        } else if (WEXITSTATUS(status) == WriteFinished) {
            text << "finished the whole write";
        } else {
            text << "exited with code " << WEXITSTATUS(status);
        }
        return text.str();
    }
};

TEST_F(InterruptedWriteTest, CrashesLeaveAtMostOneTemporaryFileAndTheNextWriteClearsIt) {
    const std::string path = Path("boids.ini");
    Put(path, "old", fs::perms::owner_read | fs::perms::owner_write);
    for (int crash = 0; crash < 3; ++crash) {
        SCOPED_TRACE(crash);
        KillMidWrite(path, SIGKILL, true);
        EXPECT_EQ(FolderNames(), (std::set<std::string>{"boids.ini", ".boids.ini.tmp"}));
        EXPECT_EQ(Contents(path), "old");
    }
    WriteFileAtomically(path, "new");
    EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
    EXPECT_EQ(Contents(path), "new");
}

TEST_F(InterruptedWriteTest, StaleTemporaryFileWithoutWriteBitsIsTakenOver) {
    const std::string path = Path("boids.ini");
    Put(Path(".boids.ini.tmp"), "stale", fs::perms::owner_read);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(PermsOf(path), fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
}

TEST_F(InterruptedWriteTest, InterruptOrTerminationRemovesTheTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string path = Path("out.json");
        KillMidWrite(path, signal, true);
        EXPECT_EQ(FolderNames(), std::set<std::string>{});
    }
}

// Every write under way loses its temporary file to an interrupt, not only the first: a
// run's outputs are all written before any is put in place.
TEST_F(AtomicFileTest, AnInterruptRemovesTheTemporaryFilesOfEveryWriteUnderWay) {
    Put(Path("out.json"), "old json", fs::perms::owner_read | fs::perms::owner_write);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveTemporaryFileOnInterrupt();
        try {
            TAtomicFile json(Path("out.json"));
            json.Write("new json");
            json.Finish();
            TAtomicFile png(Path("out.png"));
            png.Write("new png");
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                ::pause();
            }
        } catch (...) {
            ::_exit(1);
        }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not get to its writes";
    ::close(ready[0]);
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"out.json", ".out.json.tmp", ".out.png.tmp"}));
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(FolderNames(), std::set<std::string>{"out.json"});
    EXPECT_EQ(Contents(Path("out.json")), "old json");
}

// Two processes saving the same file over and over: every read sees one whole version,
// and neither writer fails or is left with a temporary file.
TEST_F(AtomicFileTest, WritersInTwoProcessesTakeTurns) {
    const std::string path = Path("boids.ini");
    const std::string versions[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    WriteFileAtomically(path, versions[0]);
    std::vector<pid_t> children;
    for (const std::string& version : versions) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (int i = 0; i < 40; ++i) {
                    WriteFileAtomically(path, version);
                }
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    int reads = 0;
    std::vector<int> statuses;
    while (statuses.size() < children.size()) {
        std::string text;
        ASSERT_TRUE(ReadWholeFile(path, text));
        ASSERT_TRUE(text == versions[0] || text == versions[1]) << "a torn file of " << text.size();
        ++reads;
        int status = 0;
        if (::waitpid(-1, &status, WNOHANG) > 0) {
            statuses.push_back(status);
        }
    }
    for (const int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_GT(reads, 0);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
}

// Threads of one process take turns as processes do: a thread waits for the lock of
// another (only a thread's wait for itself is refused).
using AtomicFileThreadsTest = AtomicFileTest;
TEST_F(AtomicFileThreadsTest, WritersInTwoThreadsTakeTurns) {
    const std::string path = Path("boids.ini");
    const std::string versions[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    WriteFileAtomically(path, versions[0]);
    std::atomic<int> failures{0};
    std::atomic<int> running{2};
    std::vector<std::thread> writers;
    for (const std::string& version : versions) {
        writers.emplace_back([&, &version = version] {
            for (int i = 0; i < 40; ++i) {
                try {
                    WriteFileAtomically(path, version);
                } catch (const EFileError&) {
                    ++failures;
                }
            }
            --running;
        });
    }
    int reads = 0;
    bool whole = true;
    while (running > 0) {
        std::string text;
        whole = whole && ReadWholeFile(path, text) && (text == versions[0] || text == versions[1]);
        ++reads;
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_TRUE(whole) << "a read saw a torn file";
    EXPECT_EQ(failures, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
}

}  // namespace
}  // namespace boids
