#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "agents/movable.h"
#include "platform/list.h"

namespace boids {

class TMovableEngine;

/// What the flock as a whole is doing, from its polarisation P and milling M:
/// polarised (P > 0.65, M < 0.35), milling (M > 0.65, P < 0.35), swarm (both below 0.35),
/// otherwise transition.
enum class TFlockState : std::uint8_t { Polarised, Milling, Swarm, Transition };

[[nodiscard]] TFlockState ClassifyFlockState(double polarisation, double milling) noexcept;
/// "polarised", "milling", "swarm" or "transition".
[[nodiscard]] std::string_view FlockStateName(TFlockState state) noexcept;

/// The order parameters and shares of one flock at one moment. An empty value means the
/// measure is not defined: every measure is empty without boids, and the nearest-neighbour
/// distance with fewer than two.
struct TFlockMeasures {
    int Boids = 0;                           // the boids measured, N
    std::optional<double> Polarisation;      // |mean unit heading|, 0 to 1
    std::optional<double> Milling;           // |mean (unit offset from centre x unit heading)|
    std::optional<TFlockState> State;        // from Polarisation and Milling
    std::optional<double> MeanSpeed;         // mean Speed, a factor of MaxSpeed
    std::optional<double> NearestNeighbour;  // mean distance to the nearest other boid, pixels
    std::optional<int> Groups;               // clusters of boids linked within the link distance
    std::optional<double> LargestGroup;      // boids of the largest cluster / N
    std::optional<double> Faster;            // share of boids coloured clBlue
    std::optional<double> Slower;            // share of boids coloured clRed
    std::optional<double> Avoiding;          // share of boids coloured clGreen
};

/// The polarisation of the movables, the length of their mean unit heading (UnitHeading):
/// 0 to 1, and 0 for no movables. The same bits as TFlockMeasures::Polarisation.
[[nodiscard]] double Polarisation(const TObjectList<TMovable>& movables);

/// Measures the boids of a movable list on the Width x Height area that wraps at its edges.
///
/// Distances are the shortest ones on the wrapping area. The flock's centre is the circular
/// mean of each axis; where the mean of an axis is undefined (its sine and cosine means are
/// both 0, within 1e-9) that coordinate is the middle of the axis. A boid that stands on the
/// centre (within 1e-9 of Width + Height) adds nothing to the milling. Groups link two boids
/// whose distance is at most the link distance; a negative link distance links none.
///
/// Nearest neighbours and groups are found through grids, never by testing every pair. The
/// meter keeps its buffers from call to call, so that measuring a flock of steady size
/// allocates nothing after the first call. The sines, cosines and arctangents are the core's
/// own (platform/portablemath.h), so a measure is the same bits on every machine.
class TFlockMeter {
public:
    /// Measures the engine's MovableList on its canvas's clip rectangle (no canvas: a 0 x 0
    /// area), linking boids within LinkDistance, or within the engine's SensorRange when
    /// LinkDistance is empty.
    [[nodiscard]] TFlockMeasures Measure(const TMovableEngine& engine);

    [[nodiscard]] TFlockMeasures Measure(const TObjectList<TMovable>& movables, double width,
                                         double height, double link);

    std::optional<double> LinkDistance;  // pixels; empty: the engine's SensorRange

private:
    struct TPlace {
        double X;
        double Y;
    };
    struct TBox {
        double Left;
        double Right;
        double Top;
        double Bottom;
    };
    // Boids bucketed by cell: the cell of sorted position p is found through CellStart.
    struct TGrid {
        int Columns = 1;
        int Rows = 1;
        double CellWidth = 0.0;
        double CellHeight = 0.0;
        std::vector<int> CellStart;  // Columns * Rows + 1 offsets into Xs and Ys
        // The boids' places, cell by cell, one axis per array, each followed by a few unused
        // entries so that a run of places may be read a whole lane group at a time.
        std::vector<double> Xs;
        std::vector<double> Ys;
        std::vector<int> CellOf;  // scratch: each boid's cell, in list order
        std::vector<TBox> Boxes;  // the bounds of each cell's boids, when asked for
    };
    // A cell offset along one axis with the smallest gap between two cells that far apart.
    struct TOffset {
        int Delta;
        double GapSquared;
    };

    // cos and sin of 2 pi k / Size for the whole pixels k of an axis (empty: not tabled).
    struct TAxisAngles {
        double Size = -1;
        std::vector<TPlace> Whole;  // X: cos, Y: sin
    };

    static void PrepareAxisAngles(TAxisAngles& angles, double size);
    /// Adds sin and cos of 2 pi value / Size, value on [0, Size).
    static void AddAxisAngle(const TAxisAngles& angles, double value, double& sumSin,
                             double& sumCos) noexcept;
    /// AddAxisAngle for both coordinates of every place, both axes tabled.
    void SumPlaceAngles(double& sinX, double& cosX, double& sinY, double& cosY) const noexcept;
    void Fill(TGrid& grid, int columns, int rows, double width, double height, bool boxes);
    double MeanNearestNeighbour(double width, double height);

    // The groups' grid: its shape, and whether each of its cells is one group.
    struct TLinkShape {
        int Columns;
        int Rows;
        bool CellsLinked;
    };
    class TLinkSearch;
    void FindGroups(double width, double height, double link, TFlockMeasures& result);
    static TLinkShape LinkGridShape(std::int64_t boids, double width, double height, double link);
    /// The offsets along an axis of `count` cells of cellSize to the cells that may hold
    /// boids within sqrt(linkSquared) of a cell's boids, each with its gap.
    static void AxisOffsets(int count, double cellSize, double linkSquared,
                            std::vector<TOffset>& out);
    /// Lists the offsets of m_links's cells that may hold linked boids; true when the ones
    /// listed meet each pair of cells once.
    bool PrepareCellOffsets(double linkSquared);
    /// Every item (a cell of m_links, or a boid) a group of its own; gives the groups that
    /// hold boids.
    int StartGroups(std::size_t items, bool cellsLinked);
    /// Joins the groups of items a and b; false when they were one already.
    bool Join(int a, int b) noexcept;
    void CountGroups(TFlockMeasures& result) const;

    TAxisAngles m_columnAngles;
    TAxisAngles m_rowAngles;
    std::vector<TPlace> m_places;    // the boids' places brought onto the area, list order
    std::vector<TPlace> m_headings;  // the boids' unit headings (cos, sin), list order
    TGrid m_near;                    // cells of about one boid each, for the nearest neighbours
    TGrid m_links;                   // cells from the link distance, for the groups
    // The groups of the cells of m_links, where each cell is one, or else of its boids: each
    // item's group is the item that names it, and the items of a group form a list.
    std::vector<int> m_label;    // the group of each item
    std::vector<int> m_size;     // boids of each group, by the item that names it
    std::vector<int> m_members;  // items of each group
    std::vector<int> m_next;     // the next item of the same group, -1 after the last
    std::vector<int> m_last;     // the last item of each group
    // A cell offset in both directions whose cells may hold linked boids.
    struct TCellOffset {
        int Columns;
        int Rows;
        int Cells;  // Rows * the grid's columns + Columns: the same offset in the cell list
    };

    std::vector<TOffset> m_columnOffsets;
    std::vector<TOffset> m_rowOffsets;
    std::vector<TCellOffset> m_cellOffsets;
};

/// The value of one column of a series row: empty where the measure is not defined.
using TColumnValue = std::variant<std::monostate, std::int64_t, double, TFlockState>;

/// How a column's value is shown to a person (the statistics window). A series writes
/// every column alike, by the kind of its value: a whole number in decimal digits, a real
/// in the shortest form that reads back to the same double, a state by its name.
enum class TColumnFormat : std::uint8_t {
    Count,        // a whole number
    Order,        // an order parameter from 0 to 1, with three decimals
    Share,        // a share of the boids from 0 to 1, in per cent with one decimal
    Pixels,       // a distance in pixels, with two decimals
    SpeedFactor,  // a factor of MaxSpeed, with three decimals
    State,        // a state's name with what it means in words
};

/// One column of a series row: everything that the series, the sweep table, the statistics
/// window and a description of the file need to know of it.
struct TMeasureColumn {
    std::string_view Name;     // in the header row, lower case with underscores
    std::string_view Title;    // for people: the statistics window's caption
    std::string_view Meaning;  // what a value is, then "; " and its unit or range
    TColumnFormat Format;
    /// The column's value in the row of `step` with `measures`.
    TColumnValue (*Value)(std::int64_t step, const TFlockMeasures& measures) noexcept;
};

/// An optional measure as a column's value.
template <typename T>
[[nodiscard]] constexpr TColumnValue ColumnValue(const std::optional<T>& measure) noexcept {
    if (!measure) {
        return std::monostate{};
    }
    if constexpr (std::is_integral_v<T>) {
        return std::int64_t{*measure};
    } else {
        return *measure;
    }
}

/// The columns of a series row, in their order, as the runner's --series, the sweep table
/// and the statistics window's export write them and its rows and Copy show them. A new
/// measure is a field of TFlockMeasures, the code in TFlockMeter that fills it and a row here.
inline constexpr TMeasureColumn MeasureColumns[] = {
    {"step", "Step", "steps the run had taken when the flock was measured; a count from 0",
     TColumnFormat::Count,
     [](std::int64_t step, const TFlockMeasures&) noexcept -> TColumnValue { return step; }},
    {"boids", "Boids",
     "boids measured, N: the engine's movables (obstacles and the window's cursor boid are not "
     "among them); a count",
     TColumnFormat::Count,
     [](std::int64_t, const TFlockMeasures& m) noexcept -> TColumnValue {
         return std::int64_t{m.Boids};
     }},
    {"polarisation", "Polarisation",
     "length of the boids' mean unit heading (Vicsek et al. 1995): near 0 when their headings "
     "are disordered, 1 when all fly one way; 0 to 1, empty without boids",
     TColumnFormat::Order,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.Polarisation); }},
    {"milling", "Milling",
     "rotation order about the flock's centre (Couzin et al. 2002): the length of the mean of "
     "each boid's unit offset from the centre crossed with its unit heading, near 0 when the "
     "flock does not turn about its centre and 1 when all circle it one way; 0 to 1, empty "
     "without boids",
     TColumnFormat::Order,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.Milling); }},
    {"state", "State",
     "what the flock is doing, from its polarisation P and milling M (Tunstrom et al. 2013): "
     "polarised (P > 0.65 and M < 0.35), milling (M > 0.65 and P < 0.35), swarm (both below "
     "0.35) or transition (anything else); one of these four words, empty without boids",
     TColumnFormat::State,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.State); }},
    {"mean_speed", "Mean speed",
     "mean Speed of the boids (a boid that has steered keeps its Speed from 0.5 to 1); a "
     "factor of MaxSpeed, empty without boids",
     TColumnFormat::SpeedFactor,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.MeanSpeed); }},
    {"nearest_neighbour", "Nearest neighbour",
     "mean over the boids of the shortest distance on the wrapping area to the nearest other "
     "boid; pixels, empty with fewer than two boids",
     TColumnFormat::Pixels,
     [](std::int64_t, const TFlockMeasures& m) noexcept {
         return ColumnValue(m.NearestNeighbour);
     }},
    {"groups", "Groups",
     "groups of boids, two boids being in one group when a chain of boids each at most the "
     "link distance from the next joins them (the link distance: --link-distance, else the "
     "flock's SensorRange); a count, empty without boids",
     TColumnFormat::Count,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.Groups); }},
    {"largest_group", "Largest group",
     "share of the boids in the largest group (see groups); 0 to 1, empty without boids",
     TColumnFormat::Share,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.LargestGroup); }},
    {"faster", "Faster",
     "share of the boids that sped up in the step (drawn blue); 0 to 1, empty without boids",
     TColumnFormat::Share,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.Faster); }},
    {"slower", "Slower",
     "share of the boids that slowed down in the step (drawn red); 0 to 1, empty without boids",
     TColumnFormat::Share,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.Slower); }},
    {"avoiding", "Avoiding",
     "share of the boids that steered clear of an obstacle in the step (drawn green); 0 to 1, "
     "empty without boids",
     TColumnFormat::Share,
     [](std::int64_t, const TFlockMeasures& m) noexcept { return ColumnValue(m.Avoiding); }},
};

/// The names of MeasureColumns, in their order: the header row of a series.
inline constexpr auto SeriesColumns = [] {
    std::array<std::string_view, std::size(MeasureColumns)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = MeasureColumns[i].Name;
    }
    return names;
}();

/// The first column of the measure fields: "step" and "boids" stand before it, where a sweep
/// writes its run's columns instead.
inline constexpr std::size_t FirstMeasureField = 2;
static_assert(SeriesColumns[0] == "step" && SeriesColumns[1] == "boids" &&
              SeriesColumns[FirstMeasureField] == "polarisation");

/// The line ending of every CSV row (RFC 4180).
inline constexpr std::string_view CsvLineEnd = "\r\n";

/// Appends a real in the shortest form that reads back to the same double, with '.' as the
/// decimal point whatever the locale.
void AppendCsvReal(std::string& out, double value);
/// Appends a column's value as a series writes it: nothing for an empty one.
void AppendColumnValue(std::string& out, const TColumnValue& value);
/// Appends the header row of a series, line end included.
void AppendSeriesHeader(std::string& out);
/// Appends the fields from "polarisation" (FirstMeasureField) to the last column,
/// comma-separated, no line end; an empty measure is an empty field.
void AppendMeasureFields(std::string& out, const TFlockMeasures& measures);
/// Appends one series row, "step,boids," then the measure fields, line end included.
void AppendSeriesRow(std::string& out, std::int64_t step, const TFlockMeasures& measures);

}  // namespace boids
