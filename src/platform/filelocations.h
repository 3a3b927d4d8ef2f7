#pragma once

#include <string>

namespace boids {

/// Where the window program keeps the presets and the About document. Two cases:
/// - Run from its build folder (as scripts/run.sh does): boids.ini in the folder of the
///   program file, about.rtf in the working folder.
/// - Run installed: the program counts as installed when the shipped data folder
///   (InstalledDataFromProgramFolder, "../share/quorin-boids") lies beside the folder of its
///   program file. Then each user has boids.ini and an own about.rtf in
///   $XDG_CONFIG_HOME/quorin-boids (~/.config/quorin-boids when the variable is unset, empty
///   or not an absolute path).
/// In both cases the About window shows the shipped about.rtf until the user saves one.
struct TFileLocations {
    bool Installed = false;
    std::string PresetsFile;  ///< boids.ini
    std::string AboutFile;    ///< the About document that Save writes
    /// Shown while AboutFile does not exist; empty uninstalled, where the copy built into the
    /// program stands in for it.
    std::string ShippedAboutFile;
    std::string UserFolder;  ///< the user's own folder; empty uninstalled

    /// The About document to show: AboutFile once it exists, else the shipped one (empty:
    /// the copy built into the program).
    [[nodiscard]] std::string AboutFileToRead() const;

    /// Makes UserFolder and any missing folder above it, each readable by the user only, as
    /// the XDG base directory rules ask. Does nothing uninstalled. Returns false when a folder
    /// could not be made; the first write into it then reports the failure.
    bool CreateUserFolder() const;
};

/// `programFolder`: the absolute folder of the program file; `xdgConfigHome`: the value of
/// $XDG_CONFIG_HOME (empty when unset); `home`: the user's home folder.
[[nodiscard]] TFileLocations FindFileLocations(const std::string& programFolder,
                                               const std::string& xdgConfigHome,
                                               const std::string& home);

}  // namespace boids
