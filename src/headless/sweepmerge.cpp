// boids-headless --sweep --merge: the blocks that --run printed, gathered into the table.

#include "headless/sweepmerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "headless/inputfile.h"
#include "headless/outputfile.h"
#include "headless/provenance.h"
#include "headless/series.h"

namespace boids {

namespace {

// The files a path stands for: itself, or a folder's "*.csv" in the order of their names.
std::vector<std::string> FilesOf(const std::string& path) {
    // The error code overload does not throw, so a path that does not exist or cannot be examined
    // counts as no folder and is handed back as a file.
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        return {path};  // reading it says what is wrong with it
    }
    std::vector<std::string> files;
    std::filesystem::directory_iterator entries(path, error);
    if (error) {
        throw EMeasureInput(path + ": cannot read the folder: " + error.message());
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.front() != '.' && name.ends_with(".csv") &&
            !entry.is_directory(error)) {
            files.push_back((std::filesystem::path(path) / name).string());
        }
    }
    // Directory iteration has no defined order. Sorting fixes which copy of a run is met first,
    // and so which file and line an error names.
    std::sort(files.begin(), files.end());
    return files;
}

// A block found in one of the files.
struct TFoundBlock {
    std::size_t File = 0;
    std::int64_t Line = 0;
    std::string_view Text;
};

// Gathers blocks in memory, then writes them out. Read() checks a file and notes where each run's
// block lies in its text; Write() walks the runs by number. Every Read() must come before Write(),
// and the sweep must outlive the object, which keeps a reference to it.
class TMerge {
public:
    explicit TMerge(const TSweep& sweep)
        : m_sweep(sweep),
          m_found(static_cast<std::size_t>(CountRuns(sweep))),
          m_rows(RowsPerRun(sweep)) {
        AppendSweepHeader(m_header, sweep);
    }

    void Read(const std::string& name) {
        std::string text;
        try {
            text = ReadInputFile(name, std::numeric_limits<std::size_t>::max());
        } catch (const EInputFile& error) {
            throw EMeasureInput(error.what());
        }
        // The name goes in before the scan, because Fail() looks it up by the same index as the
        // text.
        m_names.push_back(name);
        m_texts.push_back(std::move(text));
        Scan(m_texts.size() - 1);
    }

    /// Writes the table; returns the runs it lacks.
    std::vector<std::int64_t> Write(const std::string& tablePath) const {
        TOutputFile table(tablePath);
        table.Write(m_header);
        std::vector<std::int64_t> missing;
        for (std::size_t run = 0; run < m_found.size(); ++run) {
            // A block that was taken has at least one row, so empty text can only mean that no
            // file held the run. With runs 0 to 3 and run 2 absent, the table holds 0, 1 and 3
            // with no gap, and {2} is returned.
            if (m_found[run].Text.empty()) {
                missing.push_back(static_cast<std::int64_t>(run));
            } else {
                table.Write(m_found[run].Text);
            }
        }
        table.Finish();
        table.Commit();
        return missing;
    }

private:
    [[noreturn]] void Fail(std::size_t file, std::int64_t line, const std::string& what) const {
        throw EMeasureInput(m_names[file] + ": line " + std::to_string(line) + ": " + what);
    }

    void Scan(std::size_t file) {
        const std::string_view text = m_texts[file];
        std::size_t position = 0;
        std::int64_t line = 1;
        // A block's row begins with its run number, so these letters can only open a header.
        if (text.starts_with("run,")) {  // a table: its header must be this sweep's
            if (!text.starts_with(m_header)) {
                Fail(file, 1, "the header is not this sweep's; a table of another sweep?");
            }
            position = m_header.size();
            line = 2;
        }
        TBlockScanner scanner(m_sweep, text, position, line);
        TBlockSpan block;
        try {
            while (scanner.Next(block)) {
                if (scanner.CutRow() && block.Rows < m_rows) {
                    break;  // the last row is the fault, not the rows before it
                }
                Take(file, block);
            }
        } catch (const EBadRow& error) {
            Fail(file, error.Line(), error.Reason());
        }
        if (scanner.CutRow()) {
            Fail(file, scanner.NextLine(), "the last row is cut short (no line end)");
        }
    }

    void Take(std::size_t file, const TBlockSpan& block) {
        if (block.Rows < m_rows) {
            Fail(file, block.Line,
                 "run " + std::to_string(block.Run) + " is cut short: it has " +
                     std::to_string(block.Rows) + " of its " + std::to_string(m_rows) + " rows");
        }
        // Views the stored text, not a copy, so the strings in m_texts must not be changed once
        // scanned.
        const std::string_view text =
            std::string_view(m_texts[file]).substr(block.Begin, block.End - block.Begin);
        TFoundBlock& found = m_found[static_cast<std::size_t>(block.Run)];
        // The first copy of a run is kept. A later one must match it byte for byte, so a file
        // reached both by name and through its folder does no harm.
        if (found.Text.empty()) {
            found = {file, block.Line, text};
        } else if (found.Text != text) {
            Fail(file, block.Line,
                 "run " + std::to_string(block.Run) + " differs from run " +
                     std::to_string(block.Run) + " in " + m_names[found.File] + " (line " +
                     std::to_string(found.Line) + ")");
        }
    }

    const TSweep& m_sweep;
    std::string m_header;
    std::vector<std::string> m_names;
    std::vector<std::string> m_texts;  // kept whole: the blocks point into them
    std::vector<TFoundBlock> m_found;  // by run; an empty Text where none was found
    const std::int64_t m_rows;
};

}  // namespace

std::vector<std::int64_t> MergeBlocks(const TSweep& sweep, const std::vector<std::string>& paths,
                                      const std::string& tablePath) {
    // All paths are read before the table is opened, so a refused input leaves the old table and
    // its metadata untouched.
    TMerge merge(sweep);
    for (const std::string& path : paths) {
        for (const std::string& file : FilesOf(path)) {
            merge.Read(file);
        }
    }
    std::vector<std::int64_t> missing = merge.Write(tablePath);
    WriteSweepMetadata(sweep, tablePath);  // a merged table is described as a swept one
    return missing;
}

// Expects the runs ascending and without repeats, as Write() returns them. For {3, 17, 18, 19, 20}
// the first pass appends "3" and the second stretches from 17 to 20 and appends ", 17-20". No runs
// give an empty text.
std::string DescribeRuns(const std::vector<std::int64_t>& runs) {
    constexpr std::size_t ShownRanges = 50;
    std::string text;
    std::size_t ranges = 0;
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t last = i;
        while (last + 1 < runs.size() && runs[last + 1] == runs[last] + 1) {
            ++last;
        }
        // Tested before a range is added, so exactly 50 ranges print without the tail. The number
        // in the tail counts all the runs, those already listed included.
        if (ranges == ShownRanges) {
            text += ", ... (" + std::to_string(runs.size()) + " runs in all)";
            break;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(runs[i]);
        if (last > i) {
            text += "-" + std::to_string(runs[last]);
        }
        ++ranges;
        i = last + 1;
    }
    return text;
}

}  // namespace boids
