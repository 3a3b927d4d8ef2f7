#include "platform/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace boids {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "boids-atomicfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code error;
        // Make everything writable again so that the folder can go.
        for (const auto& entry : fs::recursive_directory_iterator(m_folder, error)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        fs::remove_all(m_folder, error);
    }

    [[nodiscard]] std::string PathOf(const std::string& name) const {
        return (m_folder / name).string();
    }

    [[nodiscard]] std::set<std::string> FolderContents() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    static std::string Contents(const std::string& path) {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(path, text)) << path;
        return text;
    }

    static void Put(const std::string& path, const std::string& text, fs::perms perms) {
        std::ofstream(path, std::ios::binary) << text;
        fs::permissions(path, perms);
    }

    static fs::perms PermsOf(const std::string& path) {
        return fs::status(path).permissions() & fs::perms::mask;
    }

    fs::path m_folder;
};

TEST_F(AtomicFileTest, CreatesAMissingFile) {
    const std::string path = PathOf("boids.ini");
    WriteFileAtomically(path, "[Calm]\r\nboidcount=25\r\n");
    EXPECT_EQ(Contents(path), "[Calm]\r\nboidcount=25\r\n");
    EXPECT_EQ(FolderContents(), std::set<std::string>{"boids.ini"});
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
    const std::string path = PathOf("boids.ini");
    Put(path, std::string(10000, 'x'), fs::perms::owner_read | fs::perms::owner_write);
    WriteFileAtomically(path, "short");
    EXPECT_EQ(Contents(path), "short");
    WriteFileAtomically(path, "");
    EXPECT_EQ(Contents(path), "");
    const std::string binary("a\0b\r\n\xff", 6);
    WriteFileAtomically(path, binary);
    EXPECT_EQ(Contents(path), binary);
    EXPECT_EQ(FolderContents(), std::set<std::string>{"boids.ini"});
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
        SCOPED_TRACE(::testing::Message() << std::oct << static_cast<int>(perms));
        const std::string path = PathOf("kept");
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
        const std::string path = PathOf("readonly.ini");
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
        EXPECT_EQ(FolderContents(), std::set<std::string>{"readonly.ini"});
        fs::remove(path);
    }
}

TEST_F(AtomicFileTest, FailsWithoutLeavingAnythingWhenTheFolderCannotHoldTheFile) {
    Put(PathOf("plain"), "a regular file", fs::perms::owner_read | fs::perms::owner_write);
    const std::string paths[] = {
        PathOf("missing/boids.ini"), PathOf("missing/deeper/boids.ini"),
        PathOf("plain/boids.ini"),  // the parent is a regular file
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_THROW(WriteFileAtomically(path, "text"), EFileError);
        EXPECT_EQ(FolderContents(), std::set<std::string>{"plain"});
    }
    EXPECT_EQ(Contents(PathOf("plain")), "a regular file");
}

TEST_F(AtomicFileTest, RefusesToReplaceAFolder) {
    fs::create_directory(PathOf("folder"));
    EXPECT_THROW(WriteFileAtomically(PathOf("folder"), "text"), EFileError);
    EXPECT_TRUE(fs::is_directory(PathOf("folder")));
    EXPECT_EQ(FolderContents(), std::set<std::string>{"folder"});
}

TEST_F(AtomicFileTest, ReadWholeFileTellsMissingAndUnreadableFromEmpty) {
    std::string text = "untouched";
    EXPECT_FALSE(ReadWholeFile(PathOf("missing"), text));
    fs::create_directory(PathOf("folder"));
    EXPECT_FALSE(ReadWholeFile(PathOf("folder"), text));
    EXPECT_EQ(text, "untouched");
    Put(PathOf("empty"), "", fs::perms::owner_read);
    EXPECT_TRUE(ReadWholeFile(PathOf("empty"), text));
    EXPECT_EQ(text, "");
}

TEST_F(AtomicFileTest, WhyNotWritableNamesWhatStandsInTheWay) {
    Put(PathOf("plain"), "x", fs::perms::owner_read | fs::perms::owner_write);
    Put(PathOf("locked"), "x", fs::perms::owner_read);
    fs::create_directory(PathOf("folder"));
    struct Case {
        std::string Path;
        std::string Why;
    };
    const Case cases[] = {
        {PathOf("new"), ""},
        {PathOf("plain"), ""},
        {PathOf("folder"), "it is a folder"},
        {"/dev/null", "it is not a regular file"},
        {PathOf("locked"), "the file is read-only"},
        {PathOf("missing/new"), "its folder does not exist"},
        {PathOf("plain/new"), "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(WhyNotWritable(c.Path), c.Why);
    }
    EXPECT_EQ(FolderOf("boids.ini"), ".");
    EXPECT_EQ(FolderOf("/boids.ini"), "/");
    EXPECT_EQ(FolderOf("a/b/boids.ini"), "a/b");
}

/// A child process that is killed in the middle of WriteFileAtomically.
class InterruptedWriteTest : public AtomicFileTest {
protected:
    /// Starts a child that writes far more than it will get to write to `path`, waits
    /// until its temporary file has data, then sends `signal` and waits for the child's end.
    /// With `cleanUp` the child has the interrupt handlers installed.
    void KillMidWrite(const std::string& path, int signal, bool cleanUp) {
        constexpr std::size_t kHuge = std::size_t{64} << 30;  // untouched zero pages
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (cleanUp) {
                RemoveTemporaryFileOnInterrupt();
            }
            void* zeros = ::mmap(nullptr, kHuge, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (zeros == MAP_FAILED) {
                ::_exit(3);
            }
            try {
                WriteFileAtomically(path, std::string_view(static_cast<const char*>(zeros), kHuge));
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(5);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!TemporaryFileHasData(path) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(TemporaryFileHasData(path)) << "the child never began to write";
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
    }

    /// Whether a file other than `path` in the folder has a byte in it.
    [[nodiscard]] bool TemporaryFileHasData(const std::string& path) const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_folder, error)) {
            if (entry.path() != path && fs::file_size(entry.path(), error) > 0 && !error) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(InterruptedWriteTest, CrashesLeaveAtMostOneTemporaryFileAndTheNextWriteClearsIt) {
    const std::string path = PathOf("boids.ini");
    Put(path, "old", fs::perms::owner_read | fs::perms::owner_write);
    for (int crash = 0; crash < 3; ++crash) {
        SCOPED_TRACE(crash);
        KillMidWrite(path, SIGKILL, true);
        EXPECT_EQ(FolderContents(), (std::set<std::string>{"boids.ini", ".boids.ini.tmp"}));
        EXPECT_EQ(Contents(path), "old");
    }
    WriteFileAtomically(path, "new");
    EXPECT_EQ(FolderContents(), std::set<std::string>{"boids.ini"});
    EXPECT_EQ(Contents(path), "new");
}

TEST_F(InterruptedWriteTest, StaleTemporaryFileWithoutWriteBitsIsTakenOver) {
    const std::string path = PathOf("boids.ini");
    Put(PathOf(".boids.ini.tmp"), "stale", fs::perms::owner_read);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(FolderContents(), std::set<std::string>{"boids.ini"});
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(PermsOf(path), fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
}

TEST_F(InterruptedWriteTest, InterruptOrTerminationRemovesTheTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string path = PathOf("out.json");
        KillMidWrite(path, signal, true);
        EXPECT_EQ(FolderContents(), std::set<std::string>{});
    }
}

// Two processes saving the same file over and over: every read sees one whole version,
// and neither writer fails or is left with a temporary file.
TEST_F(AtomicFileTest, WritersInTwoProcessesTakeTurns) {
    const std::string path = PathOf("boids.ini");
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
    EXPECT_EQ(FolderContents(), std::set<std::string>{"boids.ini"});
}

}  // namespace
}  // namespace boids
