/*
 * Works out the paths of the presets and the About document from strings that the caller supplies.
 * Finding them only looks at the disk; making the user's folder is left to CreateUserFolder. The
 * file system checks take an error_code, so a failed check counts as "not there" and does not
 * throw.
 */
#include "platform/filelocations.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/programinfo.h"

namespace boids {

namespace fs = std::filesystem;

namespace {

constexpr const char* PresetsFileName = "boids.ini";
constexpr const char* AboutFileName = "about.rtf";

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

std::string TFileLocations::AboutFileToRead() const {
    // Checked on each call, so the user's own document is picked up as soon as it has been saved.
    if (Exists(AboutFile)) {
        return AboutFile;
    }
    return ShippedAboutFile;
}

bool TFileLocations::CreateUserFolder() const {
    if (!Installed) {
        return true;
    }
    // Collected from the innermost folder outwards and created in reverse, since a folder needs
    // its parent first.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path folder = UserFolder; !folder.empty() && !fs::exists(folder, error);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        // The root is its own parent, so the walk would never end there without this.
        if (folder == folder.parent_path()) {
            break;
        }
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        // False without an error means that the folder already exists, perhaps made by another
        // process since the walk, and is no failure.
        if (!fs::create_directory(*folder, error) && error) {
            return false;
        }
        // Applied only to folders from the list; those found in place keep their permissions.
        fs::permissions(*folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    return fs::is_directory(UserFolder, error);
}

TFileLocations FindFileLocations(const std::string& programFolder, const std::string& xdgConfigHome,
                                 const std::string& home) {
    TFileLocations locations;
    const fs::path program(programFolder);
    // Resolves the ".." in the text alone: /usr/bin leads to /usr/share/quorin-boids.
    const fs::path data = (program / InstalledDataFromProgramFolder).lexically_normal();
    std::error_code error;
    locations.Installed = fs::is_directory(data, error);
    if (!locations.Installed) {
        locations.PresetsFile = (program / PresetsFileName).string();
        locations.AboutFile = AboutFileName;  // resolved against the working folder
        return locations;
    }
    const fs::path configHome = fs::path(xdgConfigHome).is_absolute() ? fs::path(xdgConfigHome)
                                                                      : fs::path(home) / ".config";
    const fs::path user = (configHome / PackageName).lexically_normal();
    locations.UserFolder = user.string();
    locations.PresetsFile = (user / PresetsFileName).string();
    locations.AboutFile = (user / AboutFileName).string();
    locations.ShippedAboutFile = (data / AboutFileName).string();
    return locations;
}

}  // namespace boids
