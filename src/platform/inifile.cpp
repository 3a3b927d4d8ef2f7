#include "platform/inifile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/conversions.h"
#include "platform/writefailure.h"

namespace boids {

namespace ini {

namespace {

enum class ELineKind { Section, Key, Other };

/// One line of the text; positions are byte offsets into it.
struct TLine {
    std::size_t Start = 0;       // first byte of the line
    std::size_t ContentEnd = 0;  // end of the line without its CR LF, LF or final CR
    std::size_t End = 0;         // first byte of the next line
    ELineKind Kind = ELineKind::Other;
    std::string_view Name;   // section name or key, without outer blanks
    std::string_view Value;  // a key line's value, without outer blanks
};

constexpr std::string_view LineEnd = "\r\n";

std::string_view Trim(std::string_view text) noexcept {
    return TrimBlanks(text, TBlanks::SpacesAndTabs);
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

char LowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

/// Names match in their readable form (see the rules in the header), the file's and the
/// caller's alike.
bool SameName(std::string_view fileName, std::string_view wanted) {
    const bool fileUtf8 = IsValidUtf8(fileName);
    const bool wantedUtf8 = IsValidUtf8(wanted);
    if (fileUtf8 && wantedUtf8) {
        return SameIgnoringCase(fileName, wanted);
    }
    return SameIgnoringCase(fileUtf8 ? std::string(fileName) : Utf8OrCp1252ToUtf8(fileName),
                            wantedUtf8 ? std::string(wanted) : Utf8OrCp1252ToUtf8(wanted));
}

/// A value without one pair of matching quotes round it.
std::string_view Unquoted(std::string_view value) noexcept {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

/// What a read gives for a value as the file holds it.
std::string ReadableValue(std::string_view stored) {
    const std::string_view value = Unquoted(stored);
    if (!IsValidUtf8(value)) {
        return Utf8OrCp1252ToUtf8(value.substr(0, MaxValueLength));
    }
    std::size_t cut = std::min(value.size(), MaxValueLength);
    while (cut < value.size() && cut > 0 &&
           (static_cast<unsigned char>(value[cut]) & 0xC0u) == 0x80u) {
        --cut;  // not inside a character
    }
    return std::string(value.substr(0, cut));
}

/// A name or value from the caller as it can stand on one line: up to the first line break,
/// without outer blanks.
std::string_view CleanText(std::string_view text) noexcept {
    return Trim(text.substr(0, text.find_first_of("\r\n")));
}

std::string_view CleanKey(std::string_view key) noexcept {
    key = key.substr(0, key.find_first_of("\r\n"));
    return Trim(key.substr(0, key.find('=')));
}

void ClassifyLine(std::string_view content, TLine& line) {
    const std::string_view body = Trim(content);
    if (!body.empty() && body.front() == '[') {
        const std::size_t close = body.rfind(']');
        if (close != std::string_view::npos) {
            line.Kind = ELineKind::Section;
            line.Name = Trim(body.substr(1, close - 1));
        }
        // "[" without "]" stays an ignored line, also when it holds "=".
        return;
    }
    const std::size_t equals = content.find('=');
    if (equals != std::string_view::npos) {
        line.Kind = ELineKind::Key;
        line.Name = Trim(content.substr(0, equals));
        line.Value = Trim(content.substr(equals + 1));
    }
}

std::vector<TLine> SplitLines(std::string_view text) {
    std::vector<TLine> lines;
    std::size_t start = text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    while (start < text.size()) {
        TLine line;
        line.Start = start;
        const std::size_t feed = text.find('\n', start);
        line.End = feed == std::string_view::npos ? text.size() : feed + 1;
        line.ContentEnd = feed == std::string_view::npos ? text.size() : feed;
        if (line.ContentEnd > start && text[line.ContentEnd - 1] == '\r') {
            --line.ContentEnd;
        }
        ClassifyLine(text.substr(start, line.ContentEnd - start), line);
        lines.push_back(line);
        start = line.End;
    }
    return lines;
}

/// The lines of the first section called `name`: [First, Last) holds its section line and
/// every line up to the next section line.
struct TSectionRange {
    std::size_t First = 0;
    std::size_t Last = 0;
};

std::optional<TSectionRange> FindSection(const std::vector<TLine>& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Kind == ELineKind::Section && SameName(lines[i].Name, name)) {
            std::size_t last = i + 1;
            while (last < lines.size() && lines[last].Kind != ELineKind::Section) {
                ++last;
            }
            return TSectionRange{i, last};
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<TLine>& lines, TSectionRange section,
                                   std::string_view key) {
    for (std::size_t i = section.First + 1; i < section.Last; ++i) {
        if (lines[i].Kind == ELineKind::Key && SameName(lines[i].Name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

/// What must follow `line` before another line can be added after it: nothing when it
/// ends in LF, the LF when the text stops after its CR, otherwise a whole CR LF.
std::string_view LineEndMissingAfter(std::string_view text, const TLine& line) noexcept {
    if (line.End > line.ContentEnd && text[line.End - 1] == '\n') {
        return {};
    }
    return line.End > line.ContentEnd ? std::string_view("\n") : LineEnd;
}

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append(LineEnd);
    return line;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    const std::vector<TLine> lines = SplitLines(text);
    const auto range = FindSection(lines, CleanText(section));
    if (!range) {
        return std::nullopt;
    }
    const auto at = FindKey(lines, *range, CleanKey(key));
    if (!at) {
        return std::nullopt;
    }
    return ReadableValue(lines[*at].Value);
}

std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value) {
    const std::string_view sectionName = CleanText(section);
    const std::string_view keyName = CleanKey(key);
    const std::string_view valueText = CleanText(value);
    if (!keyName.empty() && keyName.front() == '[') {
        return std::nullopt;
    }
    const std::vector<TLine> lines = SplitLines(text);
    std::string result(text);
    const auto range = FindSection(lines, sectionName);
    if (!range) {
        std::string added;
        if (!lines.empty()) {
            added.append(LineEndMissingAfter(text, lines.back()));
        }
        added.append("[").append(sectionName).append("]").append(LineEnd);
        added.append(KeyLine(keyName, valueText));
        result.append(added);
        return result;
    }
    if (const auto at = FindKey(lines, *range, keyName)) {
        const TLine& line = lines[*at];
        result.replace(line.Start, line.End - line.Start, KeyLine(line.Name, valueText));
        return result;
    }
    std::size_t after = range->First;
    for (std::size_t i = range->First + 1; i < range->Last; ++i) {
        if (lines[i].Kind == ELineKind::Key) {
            after = i;
        }
    }
    const TLine& line = lines[after];
    std::string added(LineEndMissingAfter(text, line));
    added.append(KeyLine(keyName, valueText));
    result.insert(line.End, added);
    return result;
}

std::optional<std::string> EraseSection(std::string_view text, std::string_view section) {
    const std::vector<TLine> lines = SplitLines(text);
    const auto range = FindSection(lines, CleanText(section));
    if (!range) {
        return std::nullopt;
    }
    const std::size_t from = lines[range->First].Start;
    const std::size_t to = range->Last < lines.size() ? lines[range->Last].Start : text.size();
    std::string result(text.substr(0, from));
    result.append(text.substr(to));
    return result;
}

// The names come as through a buffer of SectionNamesBufferSize bytes that holds each name
// followed by a zero byte, with one more zero byte closing the list. A name is copied with
// its zero byte while that fits into the bytes left before the closing byte. The first name
// that does not fit is cut to the bytes left minus one, for its zero byte, and ends the
// list, so the buffer ends with two zero bytes; when that leaves nothing of it, it is not
// listed. Names that follow are not listed either. With one name of 8190 bytes the buffer
// is full and the name is whole; one of 8191 bytes comes as its first 8190. Empty names
// ("[]") take no room and are not listed, since an empty name in the buffer would read as
// the end of the list.
void SectionNames(std::string_view text, std::vector<std::string>& names) {
    names.clear();
    std::size_t left = SectionNamesBufferSize - 1;
    for (const TLine& line : SplitLines(text)) {
        if (line.Kind != ELineKind::Section || line.Name.empty()) {
            continue;
        }
        if (line.Name.size() + 1 <= left) {
            names.push_back(Utf8OrCp1252ToUtf8(line.Name));
            left -= line.Name.size() + 1;
            continue;
        }
        if (left > 1) {
            names.push_back(Utf8OrCp1252ToUtf8(line.Name.substr(0, left - 1)));
        }
        break;
    }
}

void KeyNames(std::string_view text, std::string_view section, std::vector<std::string>& keys) {
    keys.clear();
    const std::vector<TLine> lines = SplitLines(text);
    const auto range = FindSection(lines, CleanText(section));
    if (!range) {
        return;
    }
    for (std::size_t i = range->First + 1; i < range->Last; ++i) {
        if (lines[i].Kind == ELineKind::Key) {
            keys.push_back(Utf8OrCp1252ToUtf8(lines[i].Name));
        }
    }
}

bool SameKey(std::string_view listed, std::string_view key) {
    return SameName(listed, CleanKey(key));
}

}  // namespace ini

namespace {

// Why SetValue refuses a key: it would read back as a section line.
constexpr std::string_view UnstorableKey = "a key cannot begin with \"[\"";

}  // namespace

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    auto value = ini::FindValue(ReadText(), section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const {
    std::string text = ReadString(section, key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.replace(0, 2, "$");
    }
    std::int32_t value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const auto updated = ini::SetValue(ReadTextForUpdate(), section, key, value);
    if (!updated) {
        FailWrite(UnstorableKey);
    }
    Store(*updated);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteStrings(std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text = ReadTextForUpdate();
    for (const auto& [key, value] : values) {
        auto updated = ini::SetValue(text, section, key, value);
        if (!updated) {
            FailWrite(UnstorableKey);
        }
        text = std::move(*updated);
    }
    Store(text);
}

void TIniFile::ReadSections(std::vector<std::string>& names) const {
    ini::SectionNames(ReadText(), names);
}

void TIniFile::ReadSection(std::string_view section, std::vector<std::string>& keys) const {
    ini::KeyNames(ReadText(), section, keys);
}

void TIniFile::EraseSection(std::string_view section) {
    if (const auto updated = ini::EraseSection(ReadTextForUpdate(), section)) {
        Store(*updated);
    }
}

std::string TIniFile::ReadText() const {
    std::string text;
    if (!ReadWholeFile(m_fileName, text)) {
        text.clear();
    }
    return text;
}

// A file that is there but cannot be read must not be taken for a missing one: writing the
// one key into an empty text would replace all that the file holds.
std::string TIniFile::ReadTextForUpdate() const {
    std::string text;
    if (ReadWholeFile(m_fileName, text)) {
        return text;
    }
    std::error_code error;
    const auto status = std::filesystem::status(m_fileName, error);
    if (status.type() != std::filesystem::file_type::not_found) {
        FailWrite(ReadFailureReason(m_fileName));
    }
    return {};
}

void TIniFile::Store(const std::string& text) const {
    try {
        WriteFileAtomically(m_fileName, text);
    } catch (const EFileError& error) {
        FailWrite(WriteFailureReason(error, m_fileName));
    }
}

void TIniFile::FailWrite(std::string_view reason) const {
    throw EIniFileError(WriteFailureMessage(m_fileName, reason));
}

}  // namespace boids
