// Feeds arbitrary bytes to the INI layer: the text functions directly, with checks that a
// write reads back and leaves the rest alone, and TIniFile over a temporary file holding the
// same bytes, which must agree with the text functions.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/inifile.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The caller's view of names and values, as the layer documents it: up to the first line
// break, without blanks at the ends; a key also only up to its first "=".
std::string_view Cleaned(std::string_view text) {
    text = text.substr(0, text.find_first_of("\r\n"));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view CleanedKey(std::string_view key) {
    key = key.substr(0, key.find_first_of("\r\n"));
    return Cleaned(key.substr(0, key.find('=')));
}

// Names match in their readable form: UTF-8, or code page 1252 when they are not UTF-8.
bool SameName(std::string_view rawA, std::string_view rawB) {
    const std::string a = boids::Utf8OrCp1252ToUtf8(rawA);
    const std::string b = boids::Utf8OrCp1252ToUtf8(rawB);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

/// A folder of this process for the file the TIniFile calls work on; on tmpfs when there is
/// one, since every write is flushed to disk.
const std::string& ScratchFile() {
    static const std::string path = [] {
        std::error_code error;
        fs::path base =
            fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "inifile_fuzz.XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        static const fs::path folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        return (folder / "boids.ini").string();
    }();
    return path;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// One of the text's own section names when `pick` is odd and there are any, so that the
/// operations meet existing sections; otherwise `given`.
std::string PickName(std::uint8_t pick, const std::string& given,
                     const std::vector<std::string>& names) {
    if (names.empty() || pick % 2 == 0) {
        return given;
    }
    return names[static_cast<std::size_t>(pick / 2) % names.size()];
}

// Names come as UTF-8, converted from at most SectionNamesBufferSize - 1 bytes of the file
// with their zero bytes; a byte of code page 1252 takes up to three bytes of UTF-8.
void CheckSectionNames(const std::vector<std::string>& names) {
    std::size_t used = 0;
    for (const std::string& name : names) {
        Check(!name.empty() && boids::IsValidUtf8(name));
        used += name.size() + 1;
    }
    Check(used < 3 * boids::ini::SectionNamesBufferSize);
}

// What a read gives for `value` once it stands in a key line.
std::optional<std::string> ReadBack(std::string_view value) {
    return boids::ini::FindValue("[s]\r\nk=" + std::string(value), "s", "k");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace boids;
    FuzzedDataProvider input(data, size);
    const bool useFile = input.ConsumeBool();
    const auto sectionPick = input.ConsumeIntegral<std::uint8_t>();
    const auto otherPick = input.ConsumeIntegral<std::uint8_t>();
    const std::string sectionGiven = input.ConsumeRandomLengthString(64);
    const std::string otherSectionGiven = input.ConsumeRandomLengthString(64);
    const std::string key = input.ConsumeRandomLengthString(64);
    const std::string otherKey = input.ConsumeRandomLengthString(64);
    const std::string value = input.ConsumeRandomLengthString(2048);
    const std::string text = input.ConsumeRemainingBytesAsString();

    std::vector<std::string> names;
    ini::SectionNames(text, names);
    CheckSectionNames(names);
    const std::string section = PickName(sectionPick, sectionGiven, names);
    const std::string otherSection = PickName(otherPick, otherSectionGiven, names);

    const std::optional<std::string> before = ini::FindValue(text, section, key);
    Check(!before || (before->size() <= 3 * ini::MaxValueLength && IsValidUtf8(*before)));
    const std::optional<std::string> otherBefore = ini::FindValue(text, otherSection, otherKey);
    const bool otherIsElsewhere = !SameName(Cleaned(otherSection), Cleaned(section));
    const bool otherIsAnotherKey = !SameName(CleanedKey(otherKey), CleanedKey(key));

    const std::optional<std::string> written = ini::SetValue(text, section, key, value);
    const std::string_view cleanKey = CleanedKey(key);
    Check(written.has_value() == (cleanKey.empty() || cleanKey.front() != '['));
    if (written) {
        Check(ini::FindValue(*written, section, key) == ReadBack(Cleaned(value)));
        if (otherIsElsewhere || otherIsAnotherKey) {
            Check(ini::FindValue(*written, otherSection, otherKey) == otherBefore);
        }
        // Writing the same value again finds the line and changes nothing.
        Check(ini::SetValue(*written, section, key, value) == written);
    }

    const std::optional<std::string> erased = ini::EraseSection(text, section);
    if (erased) {
        Check(erased->size() < text.size());
        if (otherIsElsewhere) {
            Check(ini::FindValue(*erased, otherSection, otherKey) == otherBefore);
        }
    } else {
        Check(!before.has_value());
    }

    if (useFile) {
        const std::string& path = ScratchFile();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        TIniFile ini(path);
        std::vector<std::string> fileNames{"stale"};
        ini.ReadSections(fileNames);
        Check(fileNames == names);
        const std::string missing = "\001missing";
        Check(ini.ReadString(section, key, missing) == before.value_or(missing));
        (void)ini.ReadInteger(section, key, 25);
        try {
            ini.WriteString(section, key, value);
            Check(written && ReadBytes(path) == *written);
        } catch (const EIniFileError&) {
            Check(!written);
        }
        const std::string beforeErase = ReadBytes(path);
        ini.EraseSection(otherSection);
        Check(ReadBytes(path) ==
              ini::EraseSection(beforeErase, otherSection).value_or(beforeErase));
    }
    return 0;
}
