#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/flockmeasures.h"

namespace boids::python {

namespace py = pybind11;

/// The value of one measure column for Python: None where the measure is empty, else an int,
/// a float or the state's name.
[[nodiscard]] py::object ColumnObject(const TColumnValue& value);

/// The measures of one moment as a dict, one key per series column in their order.
[[nodiscard]] py::dict MeasuresDict(std::int64_t step, const TFlockMeasures& measures);

/// One measured row of a series.
struct TSeriesRow {
    std::int64_t Step;
    TFlockMeasures Measures;
};

/// The rows as a NumPy structured array with the columns of a series, in their order: the
/// whole-number columns that are never empty as int64, the other numbers as float64 (NaN for
/// an empty measure, so `groups` is a float), `state` as a string ('' when empty).
[[nodiscard]] py::array SeriesArray(const std::vector<TSeriesRow>& rows);

/// A CSV table as the runner writes it (a header, then rows) as a NumPy structured array: a
/// series column gets the type SeriesArray gives it, `run`, `boids` and `rows` int64, `seed`
/// uint64, a flock setting float64; any other column int64 when every field is a whole number, else
/// float64 when every field is a number or empty (NaN), else a string. `name` names the table in
/// errors.
[[nodiscard]] py::array TableArray(std::string_view csv, const std::string& name);

/// A structured array (or anything numpy.asarray makes one of, such as a DataFrame's
/// to_records) back into CSV text with the header of its fields, reals in the shortest form
/// that reads back to the same double, NaN as an empty field. Throws py::type_error for an
/// array without fields.
[[nodiscard]] std::string ArrayCsv(const py::array& table);

/// A dict, list, number, bool, string or None as JSON text, for the runner's readers (a
/// scenario, a sweep), so that a dict is checked as the file would be, with the same
/// messages. NumPy numbers count as numbers. Throws py::type_error for anything else (the
/// message names `where`), py::value_error for a number that is not finite.
[[nodiscard]] std::string JsonText(py::handle value, const std::string& where);

/// `array` as a pandas DataFrame when `asFrame`; ImportError when pandas is missing.
[[nodiscard]] py::object MaybeFrame(py::array array, bool asFrame, const char* function);

}  // namespace boids::python
