/*
 * Turns flock measures and CSV tables into Python dicts and NumPy structured arrays, and Python
 * values back into CSV or JSON text. Both array builders work in two passes: they settle a kind
 * and dtype string for each column, allocate a zeroed table, then fill it column by column through
 * raw byte copies. The kind chosen in the first pass decides the C++ type written in the second,
 * so the two must agree. Measure columns take their kind from one shared probe, which gives a
 * measured series and a table read from CSV the same types for the same column names.
 */
#include "python/tables.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "engine/flocksettings.h"
#include "headless/runsummary.h"
#include "headless/series.h"

namespace boids::python {

namespace {

// How a column's values are held in an array.
enum class TKind : std::uint8_t { Integer, Unsigned, Real, Text };

// What a series column holds, from its row of MeasureColumns: a whole number that is never
// empty, or a real (a whole number that may be empty is a real, NaN for empty), or a state.
TKind MeasureKind(const TMeasureColumn& column) {
    // The column table carries no type, so each column is probed: once with every optional measure
    // filled with a dummy value, once with default measures. Only which alternative comes back
    // matters, not the numbers. A new optional measure must be filled here too, or its column
    // would look empty and be classed as a real.
    TFlockMeasures full;
    full.Boids = 2;
    full.Polarisation = full.Milling = full.MeanSpeed = full.NearestNeighbour = 0.5;
    full.LargestGroup = full.Faster = full.Slower = full.Avoiding = 0.5;
    full.State = TFlockState::Polarised;
    full.Groups = 1;
    const TColumnValue value = column.Value(1, full);
    // A column such as `groups` gives a whole number for the filled probe but nothing for the
    // default one. int64 has no way to say empty, so it falls through to Real, where NaN can.
    const bool mayBeEmpty = std::holds_alternative<std::monostate>(column.Value(1, {}));
    if (std::holds_alternative<TFlockState>(value)) {
        return TKind::Text;
    }
    if (std::holds_alternative<std::int64_t>(value) && !mayBeEmpty) {
        return TKind::Integer;
    }
    return TKind::Real;
}

// The dtype string for a kind; `textWidth` counts characters and matters for Text alone, so 10
// gives "<U10" and 0 is raised to 1. A Text result points into a per-thread buffer that the next
// Text call overwrites, so callers must copy it at once, as both do by storing it in a
// std::string.
const char* Format(TKind kind, std::size_t textWidth) {
    switch (kind) {
        case TKind::Integer:
            return "<i8";
        case TKind::Unsigned:
            return "<u8";
        case TKind::Real:
            return "<f8";
        case TKind::Text:
            break;
    }
    static thread_local std::string text;
    text = "<U" + std::to_string(textWidth > 0 ? textWidth : 1);
    return text.c_str();
}

// An empty structured array of `rows` rows with these fields.
py::array EmptyTable(const std::vector<std::pair<std::string, std::string>>& fields,
                     std::size_t rows) {
    // A list of (name, format) pairs makes NumPy lay the fields out back to back, in this order.
    // Because the rows start zeroed, a field nobody writes reads as 0 or ''.
    py::list dtype;
    for (const auto& [name, format] : fields) {
        dtype.append(py::make_tuple(name, format));
    }
    const py::module_ numpy = py::module_::import("numpy");
    return numpy.attr("zeros")(rows, numpy.attr("dtype")(dtype));
}

// Writes `value` into row `i` of the field view (fields are packed, so not aligned).
template <typename T>
void Put(py::array& field, std::size_t i, T value) {
    // The stride of a field view is the size of the whole record, not of the field: with "<i8",
    // "<f8" and "<U10" it is 8 + 8 + 40 = 56 bytes. Nothing is converted, so T must be exactly the
    // type the column's format names.
    auto* at =
        static_cast<char*>(field.mutable_data()) + static_cast<py::ssize_t>(i) * field.strides(0);
    std::memcpy(at, &value, sizeof value);
}

// Fills the whole field: shorter text is padded with zeros, which NumPy drops on reading, and
// longer text is cut at the field's width.
void PutText(py::array& field, std::size_t i, std::string_view text) {
    auto* at =
        static_cast<char*>(field.mutable_data()) + static_cast<py::ssize_t>(i) * field.strides(0);
    // NumPy keeps four bytes for each character of a "<U" field, so an item size of 40 means 10
    // characters.
    const auto width = static_cast<std::size_t>(field.itemsize()) / 4;
    for (std::size_t k = 0; k < width; ++k) {
        // The texts are ASCII: state names and the runner's own numbers.
        const auto code =
            static_cast<std::uint32_t>(k < text.size() ? static_cast<unsigned char>(text[k]) : 0);
        std::memcpy(at + 4 * k, &code, sizeof code);
    }
}

// Widens a measure to double. Whatever is neither a real nor a whole number, the empty value above
// all, becomes NaN.
double Real(const TColumnValue& value) {
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*whole);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Parses the whole text as one T, or gives nothing. Leading spaces, a plus sign and values out of
// T's range all fail, and so does a minus sign for an unsigned T.
template <typename T>
std::optional<T> ReadNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Comparing with `end` refuses trailing characters: read as int64, "1.5" stops at the point
    // and "12a" at the letter, so neither counts as a whole number.
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The kind of a table's column: a series column's own, the seed's, a setting's (a real), else
// what every field can be read as.
TKind TableKind(const TCsvTable& table, std::size_t c) {
    const std::string& name = table.Columns[c];
    // Known names are settled before any field is looked at, so a bad value in such a column
    // becomes an error in TableArray instead of quietly turning the column into text.
    for (const TMeasureColumn& column : MeasureColumns) {
        if (column.Name == name) {
            return MeasureKind(column);
        }
    }
    if (name == "seed") {
        return TKind::Unsigned;
    }
    if (FindFlockSetting(name) != nullptr) {
        return TKind::Real;
    }
    // Both flags start true and any field can clear them. "1", "2" gives Integer; "1", "", "3"
    // gives Real, since an empty field can be NaN but not an int64; "1", "a" gives Text. With no
    // rows at all the column is Integer.
    bool whole = true;
    bool real = true;
    for (const auto& row : table.Rows) {
        const std::string& field = row[c];
        whole = whole && ReadNumber<std::int64_t>(field).has_value();
        real = real && (field.empty() || ReadNumber<double>(field).has_value());
    }
    return whole ? TKind::Integer : real ? TKind::Real : TKind::Text;
}

// Quotes a field only when a comma, quote or line break would otherwise split it, doubling the
// quotes inside: a"b becomes "a""b".
void AppendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

// Converts recursively, with `where` growing into the path that error messages name. The order of
// the tests matters, because several Python types pass more than one of them.
nlohmann::json ToJson(py::handle value, const std::string& where) {
    if (value.is_none()) {
        return nullptr;
    }
    // Must come before the integer test: Python's bool is a subclass of int, so True would
    // otherwise be written as 1.
    if (py::isinstance<py::bool_>(value) ||
        py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        return py::cast<bool>(value);
    }
    if (py::isinstance<py::str>(value)) {
        return py::cast<std::string>(value);
    }
    if (py::isinstance<py::dict>(value)) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : py::reinterpret_borrow<py::dict>(value)) {
            if (!py::isinstance<py::str>(key)) {
                throw py::type_error(where + ": keys must be strings, got " +
                                     py::cast<std::string>(py::repr(key)));
            }
            const auto name = py::cast<std::string>(key);
            // A key is joined with a dot, a list index is added in brackets below: item 2 of "b"
            // inside "a" is reported as a.b[2]. An empty `where` adds no leading dot.
            object[name] = ToJson(item, where.empty() ? name : where + "." + name);
        }
        return object;
    }
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        nlohmann::json array = nlohmann::json::array();
        std::size_t i = 0;
        for (const py::handle item : value) {
            array.push_back(ToJson(item, where + "[" + std::to_string(i++) + "]"));
        }
        return array;
    }
    if (PyIndex_Check(value.ptr()) != 0) {  // int and NumPy's integers
        // PyNumber_Index returns a new reference, which is why it is stolen and not borrowed. Null
        // means the object's own __index__ raised, and that Python error is passed on.
        const py::int_ whole = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
        if (whole.ptr() == nullptr) {
            throw py::error_already_set();
        }
        // The JSON library holds integers as int64 or uint64, so the range kept exact runs from
        // -2^63 to 2^64 - 1. The comparison is done on Python integers, which cannot overflow.
        const bool negative = whole < py::int_(0);
        const bool inRange = negative
                                 ? whole >= py::int_(std::numeric_limits<std::int64_t>::min())
                                 : whole <= py::int_(std::numeric_limits<std::uint64_t>::max());
        if (!inRange) {
            return py::cast<double>(py::float_(whole));  // the reader's range says the rest
        }
        if (negative) {
            return py::cast<std::int64_t>(whole);
        }
        return py::cast<std::uint64_t>(whole);
    }
    // Also takes objects that are not floats but convert to one, such as NumPy's float32.
    if (py::isinstance<py::float_>(value) || PyNumber_Check(value.ptr()) != 0) {
        const double real = py::cast<double>(py::float_(py::reinterpret_borrow<py::object>(value)));
        // JSON has no NaN or infinity and the library would write null for them, so they are
        // refused here, while the path is still known.
        if (!std::isfinite(real)) {
            throw py::value_error(where + ": not a finite number");
        }
        return real;
    }
    throw py::type_error(where +
                         ": expected a dict, a list, a number, true or false or a string, got " +
                         py::cast<std::string>(py::type::handle_of(value).attr("__name__")));
}

}  // namespace

// The library's default object type sorts its keys, so the text lists them alphabetically and not
// in the dict's order.
std::string JsonText(py::handle value, const std::string& where) {
    return ToJson(value, where).dump();
}

py::object ColumnObject(const TColumnValue& value) {
    // The branches are chosen at compile time because each alternative needs different code; the
    // last one handles the plain numbers, which pybind11 converts itself.
    return std::visit(
        [](const auto& held) -> py::object {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return py::none();
            } else if constexpr (std::is_same_v<T, TFlockState>) {
                return py::str(std::string(FlockStateName(held)));
            } else {
                return py::cast(held);
            }
        },
        value);
}

py::dict MeasuresDict(std::int64_t step, const TFlockMeasures& measures) {
    py::dict result;
    for (const TMeasureColumn& column : MeasureColumns) {
        result[py::str(std::string(column.Name))] = ColumnObject(column.Value(step, measures));
    }
    return result;
}

py::array SeriesArray(const std::vector<TSeriesRow>& rows) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const TMeasureColumn& column : MeasureColumns) {
        // Ten characters is the room for a state name; PutText would cut a longer one.
        fields.emplace_back(std::string(column.Name), Format(MeasureKind(column), 10));
    }
    py::array table = EmptyTable(fields, rows.size());
    for (const TMeasureColumn& column : MeasureColumns) {
        // Indexing by field name gives a view on the table's memory, so writing to `field` fills
        // `table`.
        py::array field = table[py::str(std::string(column.Name))];
        const TKind kind = MeasureKind(column);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TColumnValue value = column.Value(rows[i].Step, rows[i].Measures);
            if (kind == TKind::Integer) {
                // std::get throws if the alternative is another one. It holds here because
                // MeasureKind answers Integer only for columns that give a whole number even for
                // default measures.
                Put(field, i, std::get<std::int64_t>(value));
            } else if (kind == TKind::Real) {
                // A Text column without a state falls through both remaining branches and keeps
                // the '' it was allocated with.
                Put(field, i, Real(value));
            } else if (const auto* state = std::get_if<TFlockState>(&value)) {
                PutText(field, i, FlockStateName(*state));
            }
        }
    }
    return table;
}

py::array TableArray(std::string_view csv, const std::string& name) {
    const TCsvTable table = ParseCsv(csv, name);
    std::vector<TKind> kinds;
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t c = 0; c < table.Columns.size(); ++c) {
        kinds.push_back(TableKind(table, c));
        // The width is counted in bytes, as PutText writes one character per byte, and is ignored
        // for number columns. The longest field decides, so no text is cut.
        std::size_t width = 1;
        for (const auto& row : table.Rows) {
            width = std::max(width, row[c].size());
        }
        fields.emplace_back(table.Columns[c], Format(kinds.back(), width));
    }
    py::array result = EmptyTable(fields, table.Rows.size());
    for (std::size_t c = 0; c < table.Columns.size(); ++c) {
        py::array field = result[py::str(table.Columns[c])];
        for (std::size_t i = 0; i < table.Rows.size(); ++i) {
            const std::string& text = table.Rows[i][c];
            // Builds the error only when it is needed. Lines[i] gives the line number reported for
            // row i, and the quoted value is limited to 40 bytes to keep the message short.
            const auto bad = [&] {
                return py::value_error(name + ": line " + std::to_string(table.Lines[i]) + ": '" +
                                       text.substr(0, 40) + "' in " + table.Columns[c] +
                                       " is not a number");
            };
            switch (kinds[c]) {
                case TKind::Integer: {
                    // Can fail only for a column typed by its name; one typed by its contents had
                    // every field parsed this way in TableKind already.
                    const auto value = ReadNumber<std::int64_t>(text);
                    if (!value) {
                        throw bad();
                    }
                    Put(field, i, *value);
                    break;
                }
                case TKind::Unsigned: {
                    const auto value = ReadNumber<std::uint64_t>(text);
                    if (!value) {
                        throw bad();
                    }
                    Put(field, i, *value);
                    break;
                }
                case TKind::Real: {
                    const auto value = text.empty() ? std::numeric_limits<double>::quiet_NaN()
                                                    : ReadNumber<double>(text).value_or(NAN);
                    // NaN marks both an empty field and a failed parse, so the text has to tell
                    // them apart: empty is a missing value, anything else that ends as NaN is an
                    // error.
                    if (!text.empty() && std::isnan(value)) {
                        throw bad();
                    }
                    Put(field, i, value);
                    break;
                }
                case TKind::Text:
                    PutText(field, i, text);
                    break;
            }
        }
    }
    return result;
}

std::string ArrayCsv(const py::array& table) {
    // `names` is None for an array of plain numbers, which has no field names to make a header
    // from.
    const py::object names = table.dtype().attr("names");
    if (names.is_none() || table.ndim() != 1) {
        throw py::type_error(
            "expected a table: a pandas DataFrame or a one-dimensional NumPy structured array");
    }
    std::vector<std::string> columns;
    for (const py::handle name : names) {
        columns.push_back(py::cast<std::string>(name));
    }
    const auto rows = static_cast<std::size_t>(table.shape(0));
    // Text is built by column, since the conversion depends on the column's dtype, and written out
    // by row afterwards; the whole table is held as strings in between.
    std::vector<std::vector<std::string>> fields(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const py::array column = table[py::str(columns[c])];
        const char kind = column.dtype().kind();
        std::vector<std::string>& out = fields[c];
        out.reserve(rows);
        // The cast brings every signed width to int64 and booleans to 1 or 0.
        if (kind == 'i' || kind == 'b') {
            const auto values = py::array_t<std::int64_t, py::array::forcecast>::ensure(column);
            for (std::size_t i = 0; i < rows; ++i) {
                out.push_back(std::to_string(values.at(static_cast<py::ssize_t>(i))));
            }
        } else if (kind == 'u') {
            // Kept apart from the signed case so that values above 2^63 - 1, which a uint64 seed
            // may have, are not turned negative.
            const auto values = py::array_t<std::uint64_t, py::array::forcecast>::ensure(column);
            for (std::size_t i = 0; i < rows; ++i) {
                out.push_back(std::to_string(values.at(static_cast<py::ssize_t>(i))));
            }
        } else if (kind == 'f') {
            const auto values = py::array_t<double, py::array::forcecast>::ensure(column);
            for (std::size_t i = 0; i < rows; ++i) {
                std::string text;
                const double value = values.at(static_cast<py::ssize_t>(i));
                // NaN leaves the text empty, which TableArray reads back as NaN in a real column.
                if (!std::isnan(value)) {
                    AppendCsvReal(text, value);
                }
                out.push_back(std::move(text));
            }
        } else {
            // Strings, object columns and the remaining dtypes go through Python objects and
            // str(). None and a float NaN, which pandas uses for missing values in object columns,
            // become empty fields.
            for (const py::handle value : column.attr("tolist")()) {
                const bool missing = value.is_none() || (py::isinstance<py::float_>(value) &&
                                                         std::isnan(py::cast<double>(value)));
                out.push_back(missing ? std::string() : py::cast<std::string>(py::str(value)));
            }
        }
    }
    std::string csv;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) {
            csv += ',';
        }
        AppendField(csv, columns[c]);
    }
    // The header is written even without rows, so an empty table keeps its column names.
    csv += CsvLineEnd;
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) {
                csv += ',';
            }
            // Numbers pass through the quoting too; it leaves them unchanged, as their text has
            // none of the characters it looks for.
            AppendField(csv, fields[c][i]);
        }
        csv += CsvLineEnd;
    }
    return csv;
}

// pandas is imported only when a frame is asked for, so the array path works without it.
// `function` is the name the error message starts with.
py::object MaybeFrame(py::array array, bool asFrame, const char* function) {
    if (!asFrame) {
        return array;
    }
    py::module_ pandas;
    try {
        pandas = py::module_::import("pandas");
    } catch (const py::error_already_set& error) {
        // Only a failed import is reworded, including its subclass ModuleNotFoundError; any other
        // error raised while pandas loads reaches the caller as it is.
        if (!error.matches(PyExc_ImportError)) {
            throw;
        }
        throw py::import_error(std::string(function) +
                               "(..., as_frame=True) needs pandas (Debian: python3-pandas); "
                               "as_frame=False gives a NumPy structured array");
    }
    return pandas.attr("DataFrame")(array);
}

}  // namespace boids::python
