#pragma once

#include <string>
#include <string_view>

namespace boids {

/// A file that is written in pieces and put in place only when Commit is called, so that
/// several outputs can all be written before any of them replaces its old file.
///
/// Until Commit the text lives in an unnamed file in the target's folder (O_TMPFILE), which
/// the system removes when the object closes it or the process ends in any way, so no
/// temporary file is left behind; on a file system without unnamed files, in a hidden
/// temporary file ".NAME.XXXXXX" beside the target, which the destructor removes. Commit
/// gives the text a temporary name, then renames it over the target: readers see the old
/// file or the new one, never a part. The old file keeps its permission bits; a new one gets
/// 0644. A target that WriteFileAtomically would refuse (see WhyNotWritable) is refused
/// here too. Every failure throws EFileError naming the target and the cause; the old file
/// is then untouched.
class TOutputFile {
public:
    /// With `Unnamed` false the text goes to the hidden temporary file straight away, as on
    /// a file system without unnamed files.
    explicit TOutputFile(std::string path, bool unnamed = true);
    ~TOutputFile();

    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::string_view text);
    /// Gives the text its permission bits and flushes it to disk; nothing can be written after.
    void Finish();
    /// Puts the finished text in place of the target.
    void Commit();

private:
    [[noreturn]] void Fail(int error) const;

    std::string m_path;
    std::string m_folder;
    std::string m_tempPath;  // the hidden temporary file; empty while the file has no name
    int m_fd = -1;
    unsigned m_mode = 0644;
    bool m_finished = false;
    bool m_committed = false;
};

}  // namespace boids
