#include "platform/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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

}  // namespace
}  // namespace boids
