#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
    /// Measures Engine's MovableList on its canvas's clip rectangle (no canvas: a 0 x 0
    /// area), linking boids within LinkDistance, or within the engine's SensorRange when
    /// LinkDistance is empty.
    [[nodiscard]] TFlockMeasures Measure(const TMovableEngine& Engine);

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
    /// Adds sin and cos of 2 pi Value / Size, Value on [0, Size).
    static void AddAxisAngle(const TAxisAngles& angles, double Value, double& sumSin,
                             double& sumCos) noexcept;
    /// AddAxisAngle for both coordinates of every place, both axes tabled.
    void SumPlaceAngles(double& sinX, double& cosX, double& sinY, double& cosY) const noexcept;
    void Fill(TGrid& grid, int columns, int rows, double width, double height, bool boxes);
    double MeanNearestNeighbour(double width, double height);
    void FindGroups(double width, double height, double link, TFlockMeasures& result);
    /// Joins the groups of items A and B; false when they were one already.
    bool Join(int A, int B) noexcept;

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

/// The columns of a series row, as the runner's --series and the statistics window's export
/// write them.
inline constexpr std::string_view SeriesColumns[] = {"step",
                                                     "boids",
                                                     "polarisation",
                                                     "milling",
                                                     "state",
                                                     "mean_speed",
                                                     "nearest_neighbour",
                                                     "groups",
                                                     "largest_group",
                                                     "faster",
                                                     "slower",
                                                     "avoiding"};

/// The line ending of every CSV row (RFC 4180).
inline constexpr std::string_view CsvLineEnd = "\r\n";

/// Appends a real in the shortest form that reads back to the same double, with '.' as the
/// decimal point whatever the locale.
void AppendCsvReal(std::string& out, double Value);
/// Appends the header row of a series, line end included.
void AppendSeriesHeader(std::string& out);
/// Appends the fields from "polarisation" to "avoiding", comma-separated, no line end; an
/// empty measure is an empty field.
void AppendMeasureFields(std::string& out, const TFlockMeasures& measures);
/// Appends one series row, "step,boids," then the measure fields, line end included.
void AppendSeriesRow(std::string& out, std::int64_t step, const TFlockMeasures& measures);

}  // namespace boids
