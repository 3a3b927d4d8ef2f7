#include "headless/outputfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform/atomicfile.h"

namespace boids {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class OutputFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/outputfile_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    [[nodiscard]] std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    void Put(const std::string& name, const std::string& text, unsigned mode) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0);
    }

    // The names in the folder that are not hidden temporary files of ours.
    [[nodiscard]] std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::string m_folder;
};

TEST_P(OutputFileTest, TheOldFilesStayUntilCommitThenTheNewOnesStandWhole) {
    Put("a.json", "old a", 0640);
    std::optional<TOutputFile> a;
    a.emplace(Path("a.json"), GetParam());
    TOutputFile b(Path("b.png"), GetParam());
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
    EXPECT_EQ(Names(), (std::set<std::string>{"a.json", "b.png"}));
}

TEST_P(OutputFileTest, AnOutputGivenUpLeavesTheOldFileAndNoTemporaryFile) {
    Put("a.json", "old a", 0644);
    {
        TOutputFile a(Path("a.json"), GetParam());
        a.Write("half of it");
    }
    {
        TOutputFile a(Path("a.json"), GetParam());
        a.Write("all of it");
        a.Finish();
    }
    EXPECT_EQ(ReadFile(Path("a.json")), "old a");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.json"}));
}

TEST_P(OutputFileTest, ATargetThatCannotBeWrittenIsRefusedByName) {
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    Put("read-only.json", "old", 0444);  // refused also for the superuser
    for (const std::string& target :
         {Path("folder"), Path("none/a.json"), Path("read-only.json")}) {
        SCOPED_TRACE(target);
        try {
            TOutputFile file(target, GetParam());
            ADD_FAILURE() << "accepted";
        } catch (const EFileError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(target + ": ", 0), 0u) << error.what();
        }
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"folder", "read-only.json"}));
    EXPECT_EQ(ReadFile(Path("read-only.json")), "old");
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, OutputFileTest, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace boids
