#include "platform/filelocations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/programinfo.h"
#include "support/tempfolder.h"

namespace boids {
namespace {

namespace fs = std::filesystem;

// A temporary folder with an installed tree (prefix/bin beside prefix/share/quorin-boids,
// made from the layout the install rules use) and a build tree (build/src/shell).
class FileLocationsTest : public test::TTempFolderTest {
protected:
    void SetUp() override {
        TTempFolderTest::SetUp();
        if (HasFatalFailure()) {
            return;  // no folder to build the trees in
        }
        fs::create_directories(InstalledBin());
        fs::create_directories(InstalledBin() / InstalledDataFromProgramFolder);
        Write(InstalledBin() / InstalledDataFromProgramFolder / "about.rtf");
        fs::create_directories(BuildBin());
        fs::create_directories(Home());
    }

    [[nodiscard]] fs::path Root() const { return m_folder; }
    [[nodiscard]] fs::path InstalledBin() const { return Root() / "prefix" / "bin"; }
    [[nodiscard]] fs::path BuildBin() const { return Root() / "build" / "src" / "shell"; }
    [[nodiscard]] fs::path Home() const { return Root() / "home" / "user"; }

    static void Write(const fs::path& path) { test::WriteFile(path, "{\\rtf1 x}"); }
};

TEST_F(FileLocationsTest, FromTheBuildFolderPresetsBesideTheProgramAboutInTheWorkingFolder) {
    // The XDG folder must not matter here, nor make anything appear in it.
    const fs::path xdg = Root() / "xdg";
    const TFileLocations locations = FindFileLocations(BuildBin().string(), xdg.string(), "");
    EXPECT_FALSE(locations.Installed);
    EXPECT_EQ(locations.PresetsFile, (BuildBin() / "boids.ini").string());
    EXPECT_EQ(locations.AboutFile, "about.rtf");
    // The shipped document (the program's own copy) until the working folder holds one.
    EXPECT_TRUE(locations.ShippedAboutFile.empty());
    EXPECT_EQ(locations.AboutFileToRead(), "");
    const fs::path working = fs::current_path();
    fs::current_path(Root());
    Write(Root() / "about.rtf");
    EXPECT_EQ(locations.AboutFileToRead(), "about.rtf");
    fs::current_path(working);
    EXPECT_TRUE(locations.UserFolder.empty());
    EXPECT_TRUE(locations.CreateUserFolder());
    EXPECT_FALSE(fs::exists(xdg));
}

TEST_F(FileLocationsTest, InstalledOnlyWithTheSharedDataFolderBesideTheProgramFolder) {
    // A program copied into some bin folder without the shipped data stays in the build
    // folder's ways; so does one beside a plain file of the data folder's name.
    const fs::path loneBin = Root() / "lone" / "bin";
    fs::create_directories(loneBin);
    EXPECT_FALSE(FindFileLocations(loneBin.string(), "", Home().string()).Installed);

    const fs::path fileBin = Root() / "file" / "bin";
    fs::create_directories((fileBin / InstalledDataFromProgramFolder).parent_path());
    Write(fileBin / InstalledDataFromProgramFolder);
    EXPECT_FALSE(FindFileLocations(fileBin.string(), "", Home().string()).Installed);

    EXPECT_TRUE(FindFileLocations(InstalledBin().string(), "", Home().string()).Installed);
}

TEST_F(FileLocationsTest, InstalledTheUserFilesGoToTheXdgConfigFolder) {
    const std::string home = Home().string();
    const struct {
        const char* Name;
        std::string XdgConfigHome;
        fs::path UserFolder;
    } cases[] = {
        {"unset", "", Home() / ".config" / PackageName},
        {"absolute", (Root() / "cfg").string(), Root() / "cfg" / PackageName},
        {"absolute with a slash at the end", (Root() / "cfg").string() + "/",
         Root() / "cfg" / PackageName},
        {"relative, which the rules say to ignore", "cfg", Home() / ".config" / PackageName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFileLocations locations =
            FindFileLocations(InstalledBin().string(), c.XdgConfigHome, home);
        EXPECT_TRUE(locations.Installed);
        EXPECT_EQ(locations.UserFolder, c.UserFolder.string());
        EXPECT_EQ(locations.PresetsFile, (c.UserFolder / "boids.ini").string());
        EXPECT_EQ(locations.AboutFile, (c.UserFolder / "about.rtf").string());
        EXPECT_EQ(locations.ShippedAboutFile,
                  (Root() / "prefix" / "share" / "quorin-boids" / "about.rtf").string());
    }
}

TEST_F(FileLocationsTest, InstalledTheShippedAboutDocumentIsShownUntilTheUserSavesOne) {
    const TFileLocations locations =
        FindFileLocations(InstalledBin().string(), "", Home().string());
    EXPECT_EQ(locations.AboutFileToRead(), locations.ShippedAboutFile);

    ASSERT_TRUE(locations.CreateUserFolder());
    Write(locations.AboutFile);
    EXPECT_EQ(locations.AboutFileToRead(), locations.AboutFile);
}

TEST_F(FileLocationsTest, TheUserFolderAndTheMissingOnesAboveItAreTheUsersAlone) {
    const fs::path configHome = Root() / "a" / "b";
    const TFileLocations locations =
        FindFileLocations(InstalledBin().string(), configHome.string(), Home().string());
    ASSERT_TRUE(locations.CreateUserFolder());
    for (const fs::path& folder : {Root() / "a", configHome, configHome / PackageName}) {
        SCOPED_TRACE(folder.string());
        ASSERT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
    }
    // Once it exists, making it again succeeds and leaves its files alone.
    Write(locations.PresetsFile);
    EXPECT_TRUE(locations.CreateUserFolder());
    EXPECT_TRUE(fs::exists(locations.PresetsFile));
}

TEST_F(FileLocationsTest, AUserFolderThatCannotBeMadeIsReported) {
    // A plain file where the configuration folder should be.
    const fs::path configHome = Root() / "taken";
    Write(configHome);
    const TFileLocations locations =
        FindFileLocations(InstalledBin().string(), configHome.string(), Home().string());
    EXPECT_FALSE(locations.CreateUserFolder());
}

}  // namespace
}  // namespace boids
