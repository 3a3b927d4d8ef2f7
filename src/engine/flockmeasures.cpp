// The flock's measures (TFlockMeter) and the series rows they are written in.
//
// Index of this file:
// [SECTION] Tuning numbers
// [SECTION] Wrapping axes and angles
// [SECTION] Vector lanes: the nearest of a run of places
// [SECTION] Grid shapes and cell offsets
// [SECTION] The flock's state
// [SECTION] Measure: one pass over the boids, polarisation and milling
// [SECTION] The circular means' angles
// [SECTION] Grids
// [SECTION] Nearest neighbours
// [SECTION] Groups
// [SECTION] Series rows

#include "engine/flockmeasures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/movableengine.h"
#include "platform/color.h"
#include "platform/portablemath.h"

namespace boids {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2.0 * Pi;
constexpr double Infinity = std::numeric_limits<double>::infinity();

//-------------------------------------------------------------------------------------------
// [SECTION] Tuning numbers
//-------------------------------------------------------------------------------------------
// Every number that tunes the measures or their definitions, with its unit and why. The
// outputs depend on the definitions' numbers; the grids' and the table's numbers change only
// how fast the same bits come.

// ClassifyFlockState: an order parameter above Ordered is ordered, below Disordered
// disordered (unitless, on 0 to 1: the thresholds of Tunstrøm et al. 2013).
constexpr double Ordered = 0.65;
constexpr double Disordered = 0.35;
// The circular mean of an axis is undefined where the means of its sines and cosines are
// both at most UndefinedMean (unitless): the sums of a symmetric flock leave a few units in
// the last place where the exact means are 0, and the rule would never apply otherwise.
constexpr double UndefinedMean = 1e-9;
// A boid nearer the flock's centre than OnCentre times width + height stands on it and adds
// nothing to the milling (unitless), so that one boid, or a clump on one point, mills 0.
constexpr double OnCentre = 1e-9;

// The nearest-neighbour grid: about one boid per cell (cells per boid). A half, a quarter,
// twice and four times as many cells were each slower.
constexpr std::int64_t NearestCellsPerBoid = 1;
// The groups' grid where the link distance is too small for cells that are one group each:
// cells at least the link distance wide, about one boid per cell as for the nearest
// neighbours (cells per boid; not measured apart).
constexpr std::int64_t LinkCellsPerBoid = 1;
// No grid has more than CellsPerBoid cells per boid plus ExtraCells (cells), whatever the
// area and the link distance: empty cells cost memory and time to pass over, and a few
// boids on a large area would otherwise ask for millions of them. ExtraCells gives a flock
// of a few boids a grid of a few cells all the same.
constexpr std::int64_t CellsPerBoid = 4;
constexpr std::int64_t ExtraCells = 16;

// Axes of SmallestTabledAxis pixels and more take the angles of the circular mean from a
// table of the whole pixels: the fraction's angle is then below 2 pi / 64, where the few
// terms of SmallAngleSinCos are exact to well under a unit in the last place. Axes of more
// than LargestTabledAxis pixels take a sine and a cosine for each boid instead: the table
// holds 16 bytes a pixel, so at most 16 MiB an axis.
constexpr double SmallestTabledAxis = 64;
constexpr double LargestTabledAxis = 1 << 20;

// Nearest-neighbour distances are taken LaneCount at a time: the two doubles of an SSE2
// register, which every x86-64 processor has (the build uses no machine-specific flags).
constexpr int LaneCount = 2;

//-------------------------------------------------------------------------------------------
// [SECTION] Wrapping axes and angles
//-------------------------------------------------------------------------------------------

// The two-argument arctangent in (-pi, pi] from the core's arctangent.
double ArcTan2(double y, double x) noexcept {
    if (x > 0) {
        return PortableArcTan(y / x);
    }
    if (x < 0) {
        return y < 0 ? PortableArcTan(y / x) - Pi : PortableArcTan(y / x) + Pi;
    }
    return y > 0 ? Pi / 2 : (y < 0 ? -Pi / 2 : 0.0);
}

// A coordinate brought onto [0, size) of the wrapping axis; 0 on an axis of no size.
double OntoAxis(double value, double size) noexcept {
    if (!(size > 0)) {
        return 0.0;
    }
    if (value >= 0 && value < size) {
        return value;
    }
    double r = std::fmod(value, size);
    if (r < 0) {
        r += size;
    }
    return r >= size ? 0.0 : r;
}

// The shortest distance of two coordinates on [0, size) of a wrapping axis.
double AxisDistance(double a, double b, double size) noexcept {
    const double d = std::fabs(a - b);
    return std::min(d, size - d);
}

// The shortest signed displacement from `from` to `to` on [0, size) of a wrapping axis.
double AxisOffset(double to, double from, double size) noexcept {
    double d = to - from;
    if (d > size * 0.5) {
        d -= size;
    } else if (d < -size * 0.5) {
        d += size;
    }
    return d;
}

// The circular mean of one axis from the sums of sin and cos of 2 pi v / size, in [0, size).
double CircularCentre(double sumSin, double sumCos, int count, double size) noexcept {
    if (!(size > 0)) {
        return 0.0;
    }
    const double meanSin = sumSin / count;
    const double meanCos = sumCos / count;
    if (std::fabs(meanSin) <= UndefinedMean && std::fabs(meanCos) <= UndefinedMean) {
        return size * 0.5;
    }
    double centre = size * ArcTan2(meanSin, meanCos) / TwoPi;
    if (centre < 0) {
        centre += size;
    }
    return centre >= size ? 0.0 : centre;
}

// The gap between [a0, a1] and [b0, b1] on a wrapping axis of `size` (0: no wrapping).
double IntervalGap(double a0, double a1, double b0, double b1, double size) noexcept {
    if (a0 <= b1 && b0 <= a1) {
        return 0.0;
    }
    const double right = b0 > a1 ? b0 - a1 : b0 - a1 + size;  // from a's right end onwards
    const double left = a0 > b1 ? a0 - b1 : a0 - b1 + size;   // from a's left end backwards
    return std::max(0.0, std::min(right, left));
}

//-------------------------------------------------------------------------------------------
// [SECTION] Vector lanes: the nearest of a run of places
//-------------------------------------------------------------------------------------------

// Each lane goes through the same operations in the same order as one distance taken alone,
// so the nearest of them is the same bits.
using TLanes = double __attribute__((vector_size(LaneCount * sizeof(double))));
using TLaneBits = std::uint64_t __attribute__((vector_size(LaneCount * sizeof(std::uint64_t))));
static_assert(LaneCount == 2, "LaneIndex lists the lanes");
constexpr TLanes LaneIndex = {0, 1};

// fabs of each lane: the sign bit cleared.
inline TLanes Magnitude(TLanes lanes) noexcept {
    constexpr std::uint64_t AllButSign = ~(std::uint64_t{1} << 63);
    return reinterpret_cast<TLanes>(reinterpret_cast<TLaneBits>(lanes) & AllButSign);
}

// The smallest of `best` and the squared distances from (x, y) to the places [begin, end) of
// xs and ys but `skip`; xs and ys hold LaneCount - 1 entries more than `end`.
double NearestSquared(double x, double y, const double* xs, const double* ys, int begin, int end,
                      int skip, double width, double height, double best) noexcept {
    TLanes nearest = TLanes{} + best;
    // Lane positions as doubles, which compare without leaving the vector unit.
    TLanes index = LaneIndex + static_cast<double>(begin);
    const TLanes last = TLanes{} + static_cast<double>(end);
    const TLanes skipped = TLanes{} + static_cast<double>(skip);
    for (int q = begin; q < end; q += LaneCount) {
        // The distances along each axis, as AxisDistance takes them.
        TLanes dx;
        TLanes dy;
        std::memcpy(&dx, xs + q, sizeof dx);
        std::memcpy(&dy, ys + q, sizeof dy);
        dx = Magnitude(dx - x);
        dy = Magnitude(dy - y);
        dx = width - dx < dx ? width - dx : dx;
        dy = height - dy < dy ? height - dy : dy;
        const TLanes d = dx * dx + dy * dy;
        const TLanes candidate = ((index < last) & (index != skipped)) ? d : Infinity;
        nearest = candidate < nearest ? candidate : nearest;
        index += LaneCount;
    }
    double least = nearest[0];
    for (int lane = 1; lane < LaneCount; ++lane) {
        least = std::min(least, nearest[lane]);
    }
    return least;
}

// The sine and cosine of a small angle d (below 2 pi / 64) from the first terms of their
// series, to well under a unit in the last place; for a double or lane by lane.
template <typename T>
void SmallAngleSinCos(T d, T& sinD, T& cosD) noexcept {
    const T d2 = d * d;
    sinD = d * (1 + d2 * (-1.0 / 6 +
                          d2 * (1.0 / 120 + d2 * (-1.0 / 5040 +
                                                  d2 * (1.0 / 362880 + d2 * (-1.0 / 39916800))))));
    cosD =
        1 + d2 * (-1.0 / 2 +
                  d2 * (1.0 / 24 + d2 * (-1.0 / 720 + d2 * (1.0 / 40320 + d2 * (-1.0 / 3628800 +
                                                                                d2 / 479001600)))));
}

//-------------------------------------------------------------------------------------------
// [SECTION] Grid shapes and cell offsets
//-------------------------------------------------------------------------------------------

int CellIndex(double value, double cellSize, int count) noexcept {
    if (!(cellSize > 0)) {
        return 0;
    }
    const double k = value / cellSize;
    return k >= count ? count - 1 : static_cast<int>(k);
}

// Cells per axis for about `cells` cells of the shape of the area, at most
// CellsPerBoid * boids + ExtraCells in all.
void GridShape(std::int64_t cells, std::int64_t boids, double width, double height, int& columns,
               int& rows) {
    const auto limit = static_cast<double>(CellsPerBoid * boids + ExtraCells);
    double c = 1;
    double r = 1;
    const auto target = static_cast<double>(std::max<std::int64_t>(cells, 1));
    if (width > 0 && height > 0) {
        c = std::ceil(std::sqrt(target * width / height));
        r = std::ceil(std::sqrt(target * height / width));
    } else if (width > 0) {
        c = target;
    } else if (height > 0) {
        r = target;
    }
    c = std::clamp(c, 1.0, limit);
    r = std::clamp(r, 1.0, limit);
    while (c * r > limit) {
        if (c >= r) {
            c = std::ceil(c / 2);
        } else {
            r = std::ceil(r / 2);
        }
    }
    columns = static_cast<int>(c);
    rows = static_cast<int>(r);
}

// The range of cell offsets [low, high] within `ring` cells of a cell along an axis of
// `count` cells; full when it holds every cell of the axis (each once).
struct TAxisRange {
    int Low;
    int High;
    bool Full;
};

TAxisRange RingRange(int ring, int count) noexcept {
    if (2 * ring + 1 >= count) {
        const int low = (count - 1) / 2;
        return {-low, count - 1 - low, true};
    }
    return {-ring, ring, false};
}

// An index from -count to 2 count - 1 brought into [0, count).
int Wrap(int index, int count) noexcept {
    if (index < 0) {
        return index + count;
    }
    return index >= count ? index - count : index;
}

}  // namespace

//-------------------------------------------------------------------------------------------
// [SECTION] The flock's state
//-------------------------------------------------------------------------------------------

TFlockState ClassifyFlockState(double polarisation, double milling) noexcept {
    if (polarisation > Ordered && milling < Disordered) {
        return TFlockState::Polarised;
    }
    if (milling > Ordered && polarisation < Disordered) {
        return TFlockState::Milling;
    }
    if (polarisation < Disordered && milling < Disordered) {
        return TFlockState::Swarm;
    }
    return TFlockState::Transition;
}

std::string_view FlockStateName(TFlockState state) noexcept {
    switch (state) {
        case TFlockState::Polarised:
            return "polarised";
        case TFlockState::Milling:
            return "milling";
        case TFlockState::Swarm:
            return "swarm";
        case TFlockState::Transition:
            break;
    }
    return "transition";
}

//-------------------------------------------------------------------------------------------
// [SECTION] Measure: one pass over the boids, polarisation and milling
//-------------------------------------------------------------------------------------------

namespace {

// The length of the mean of `count` unit headings whose sums are sumCos and sumSin.
double MeanHeadingLength(double sumCos, double sumSin, int count) noexcept {
    const double meanCos = sumCos / count;
    const double meanSin = sumSin / count;
    return std::sqrt(meanCos * meanCos + meanSin * meanSin);
}

}  // namespace

double Polarisation(const TObjectList<TMovable>& movables) {
    const int n = movables.Count();
    if (n == 0) {
        return 0.0;
    }
    double sumCos = 0;
    double sumSin = 0;
    for (int i = 0; i < n; ++i) {
        const TUnitHeading unit = movables[i]->UnitHeading();
        sumCos += unit.Cos;
        sumSin += unit.Sin;
    }
    return MeanHeadingLength(sumCos, sumSin, n);
}

TFlockMeasures TFlockMeter::Measure(const TMovableEngine& engine) {
    double width = 0;
    double height = 0;
    if (engine.Canvas != nullptr) {
        const TRect clip = engine.Canvas->ClipRect();
        width = clip.Right;
        height = clip.Bottom;
    }
    return Measure(engine.MovableList, width, height, LinkDistance.value_or(engine.SensorRange));
}

TFlockMeasures TFlockMeter::Measure(const TObjectList<TMovable>& movables, double width,
                                    double height, double link) {
    TFlockMeasures result;
    const int n = movables.Count();
    result.Boids = n;
    if (n == 0) {
        return result;
    }
    const auto count = static_cast<std::size_t>(n);
    PrepareAxisAngles(m_columnAngles, width);
    PrepareAxisAngles(m_rowAngles, height);
    m_places.resize(count);
    m_headings.resize(count);
    double sumCos = 0;
    double sumSin = 0;
    double sumSpeed = 0;
    double sinX = 0;
    double cosX = 0;
    double sinY = 0;
    double cosY = 0;
    int faster = 0;
    int slower = 0;
    int avoiding = 0;
    for (int i = 0; i < n; ++i) {
        const TMovable& boid = *movables[i];
        const TUnitHeading unit = boid.UnitHeading();
        const double ux = unit.Cos;
        const double uy = unit.Sin;
        sumCos += ux;
        sumSin += uy;
        m_headings[static_cast<std::size_t>(i)] = {ux, uy};
        sumSpeed += boid.Speed;
        faster += boid.Color == clBlue ? 1 : 0;
        slower += boid.Color == clRed ? 1 : 0;
        avoiding += boid.Color == clGreen ? 1 : 0;
        const TPlace place{OntoAxis(boid.X, width), OntoAxis(boid.Y, height)};
        m_places[static_cast<std::size_t>(i)] = place;
    }
    if (!m_columnAngles.Whole.empty() && !m_rowAngles.Whole.empty()) {
        SumPlaceAngles(sinX, cosX, sinY, cosY);
    } else {
        for (const TPlace& place : m_places) {
            if (width > 0) {
                AddAxisAngle(m_columnAngles, place.X, sinX, cosX);
            }
            if (height > 0) {
                AddAxisAngle(m_rowAngles, place.Y, sinY, cosY);
            }
        }
    }
    result.Polarisation = MeanHeadingLength(sumCos, sumSin, n);
    result.MeanSpeed = sumSpeed / n;
    result.Faster = static_cast<double>(faster) / n;
    result.Slower = static_cast<double>(slower) / n;
    result.Avoiding = static_cast<double>(avoiding) / n;

    const double centreX = CircularCentre(sinX, cosX, n, width);
    const double centreY = CircularCentre(sinY, cosY, n, height);
    const double onCentre = OnCentre * (std::max(width, 0.0) + std::max(height, 0.0));
    double sumCross = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double dx = AxisOffset(m_places[i].X, centreX, width);
        const double dy = AxisOffset(m_places[i].Y, centreY, height);
        const double r2 = dx * dx + dy * dy;
        if (r2 <= onCentre * onCentre) {
            continue;
        }
        const double r = std::sqrt(r2);
        sumCross += (dx * m_headings[i].Y - dy * m_headings[i].X) / r;
    }
    result.Milling = std::fabs(sumCross / n);
    result.State = ClassifyFlockState(*result.Polarisation, *result.Milling);

    if (n >= 2) {
        result.NearestNeighbour = MeanNearestNeighbour(width, height);
    }
    FindGroups(width, height, link, result);
    return result;
}

//-------------------------------------------------------------------------------------------
// [SECTION] The circular means' angles
//-------------------------------------------------------------------------------------------

void TFlockMeter::PrepareAxisAngles(TAxisAngles& angles, double size) {
    if (angles.Size == size) {
        return;
    }
    angles.Size = size;
    angles.Whole.clear();
    if (!(size >= SmallestTabledAxis && size <= LargestTabledAxis)) {
        return;
    }
    const auto wholes = static_cast<std::size_t>(size) + 1;
    angles.Whole.resize(wholes);
    for (std::size_t k = 0; k < wholes; ++k) {
        const double angle = TwoPi * static_cast<double>(k) / size;
        angles.Whole[k] = {PortableCos(angle), PortableSin(angle)};
    }
}

void TFlockMeter::AddAxisAngle(const TAxisAngles& angles, double value, double& sumSin,
                               double& sumCos) noexcept {
    if (angles.Whole.empty()) {
        const double angle = TwoPi * value / angles.Size;
        sumSin += PortableSin(angle);
        sumCos += PortableCos(angle);
        return;
    }
    // The angle of the whole part from the table, turned on by the fraction's small angle d
    // (below 2 pi / 64), whose sine and cosine the first terms of their series give to well
    // under a unit in the last place.
    const auto whole = static_cast<std::size_t>(value);
    const double d = TwoPi * (value - static_cast<double>(whole)) / angles.Size;
    double sinD;
    double cosD;
    SmallAngleSinCos(d, sinD, cosD);
    const TPlace& at = angles.Whole[whole];  // X: cos, Y: sin
    sumSin += at.Y * cosD + at.X * sinD;
    sumCos += at.X * cosD - at.Y * sinD;
}

void TFlockMeter::SumPlaceAngles(double& sinX, double& cosX, double& sinY,
                                 double& cosY) const noexcept {
    // AddAxisAngle for every place with X in the first lane and Y in the second: the same
    // operations in the same order, so the same bits.
    static_assert(LaneCount == 2, "one lane for each axis");
    const TLanes size = {m_columnAngles.Size, m_rowAngles.Size};
    TLanes sumSin = {sinX, sinY};
    TLanes sumCos = {cosX, cosY};
    for (const TPlace& place : m_places) {
        const auto wholeX = static_cast<std::size_t>(place.X);
        const auto wholeY = static_cast<std::size_t>(place.Y);
        const TLanes value = {place.X, place.Y};
        const TLanes whole = {static_cast<double>(wholeX), static_cast<double>(wholeY)};
        const TLanes d = TwoPi * (value - whole) / size;
        TLanes sinD;
        TLanes cosD;
        SmallAngleSinCos(d, sinD, cosD);
        const TPlace& atX = m_columnAngles.Whole[wholeX];  // X: cos, Y: sin
        const TPlace& atY = m_rowAngles.Whole[wholeY];
        const TLanes atCos = {atX.X, atY.X};
        const TLanes atSin = {atX.Y, atY.Y};
        sumSin += atSin * cosD + atCos * sinD;
        sumCos += atCos * cosD - atSin * sinD;
    }
    sinX = sumSin[0];
    sinY = sumSin[1];
    cosX = sumCos[0];
    cosY = sumCos[1];
}

//-------------------------------------------------------------------------------------------
// [SECTION] Grids
//-------------------------------------------------------------------------------------------

void TFlockMeter::Fill(TGrid& grid, int columns, int rows, double width, double height,
                       bool boxes) {
    grid.Columns = columns;
    grid.Rows = rows;
    grid.CellWidth = width > 0 ? width / columns : 0.0;
    grid.CellHeight = height > 0 ? height / rows : 0.0;
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    const std::size_t n = m_places.size();
    grid.CellStart.assign(cells + 1, 0);
    grid.CellOf.resize(n);
    grid.Xs.resize(n + LaneCount - 1);
    grid.Ys.resize(n + LaneCount - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const int column = CellIndex(m_places[i].X, grid.CellWidth, columns);
        const int row = CellIndex(m_places[i].Y, grid.CellHeight, rows);
        const int cell = row * columns + column;
        grid.CellOf[i] = cell;
        ++grid.CellStart[static_cast<std::size_t>(cell) + 1];
    }
    for (std::size_t c = 1; c <= cells; ++c) {
        grid.CellStart[c] += grid.CellStart[c - 1];
    }
    // Place each boid at its cell's running start, then shift the starts back.
    for (std::size_t i = 0; i < n; ++i) {
        const auto cell = static_cast<std::size_t>(grid.CellOf[i]);
        const auto at = static_cast<std::size_t>(grid.CellStart[cell]++);
        grid.Xs[at] = m_places[i].X;
        grid.Ys[at] = m_places[i].Y;
    }
    for (std::size_t c = cells; c > 0; --c) {
        grid.CellStart[c] = grid.CellStart[c - 1];
    }
    grid.CellStart[0] = 0;
    if (boxes) {
        grid.Boxes.resize(cells);
        for (std::size_t c = 0; c < cells; ++c) {
            TBox box{Infinity, -Infinity, Infinity, -Infinity};
            for (int p = grid.CellStart[c]; p < grid.CellStart[c + 1]; ++p) {
                const double x = grid.Xs[static_cast<std::size_t>(p)];
                const double y = grid.Ys[static_cast<std::size_t>(p)];
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y);
                box.Bottom = std::max(box.Bottom, y);
            }
            grid.Boxes[c] = box;
        }
    }
}

//-------------------------------------------------------------------------------------------
// [SECTION] Nearest neighbours
//-------------------------------------------------------------------------------------------

double TFlockMeter::MeanNearestNeighbour(double width, double height) {
    const auto n = static_cast<std::int64_t>(m_places.size());
    int columns = 1;
    int rows = 1;
    GridShape(NearestCellsPerBoid * n, n, width, height, columns, rows);
    Fill(m_near, columns, rows, width, height, false);
    const TGrid& grid = m_near;
    const auto start = [&](std::size_t cell) { return grid.CellStart[cell]; };
    double total = 0;
    for (int cy = 0; cy < rows; ++cy) {
        for (int cx = 0; cx < columns; ++cx) {
            const auto cell = static_cast<std::size_t>(cy * columns + cx);
            const int begin = start(cell);
            const int end = start(cell + 1);
            if (begin == end) {
                continue;
            }
            // The boids of the cells within one of this one, as runs of Points: the cells of a
            // row lie side by side there unless the row wraps.
            struct TRun {
                int Begin;
                int End;
            };
            TRun runs[6];
            int runCount = 0;
            const TAxisRange nearX = RingRange(1, columns);
            const TAxisRange nearY = RingRange(1, rows);
            for (int dy = nearY.Low; dy <= nearY.High; ++dy) {
                const auto row = static_cast<std::size_t>(Wrap(cy + dy, rows)) *
                                 static_cast<std::size_t>(columns);
                const int low = cx + nearX.Low;
                const int high = cx + nearX.High;
                if (low >= 0 && high < columns) {
                    runs[runCount++] = {start(row + static_cast<std::size_t>(low)),
                                        start(row + static_cast<std::size_t>(high) + 1)};
                } else if (low < 0) {
                    runs[runCount++] = {start(row),
                                        start(row + static_cast<std::size_t>(high) + 1)};
                    runs[runCount++] = {start(row + static_cast<std::size_t>(low + columns)),
                                        start(row + static_cast<std::size_t>(columns))};
                } else {
                    runs[runCount++] = {start(row + static_cast<std::size_t>(low)),
                                        start(row + static_cast<std::size_t>(columns))};
                    runs[runCount++] = {start(row),
                                        start(row + static_cast<std::size_t>(high - columns) + 1)};
                }
            }
            for (int p = begin; p < end; ++p) {
                const TPlace place{grid.Xs[static_cast<std::size_t>(p)],
                                   grid.Ys[static_cast<std::size_t>(p)]};
                double best = Infinity;
                for (int r = 0; r < runCount; ++r) {
                    best = NearestSquared(place.X, place.Y, grid.Xs.data(), grid.Ys.data(),
                                          runs[r].Begin, runs[r].End, p, width, height, best);
                }
                // The distances from the boid to the edges of its own cell.
                const double left = std::max(0.0, place.X - cx * grid.CellWidth);
                const double right = std::max(0.0, (cx + 1) * grid.CellWidth - place.X);
                const double top = std::max(0.0, place.Y - cy * grid.CellHeight);
                const double bottom = std::max(0.0, (cy + 1) * grid.CellHeight - place.Y);
                TAxisRange previousX = nearX;
                TAxisRange previousY = nearY;
                for (int ring = 1;; ++ring) {
                    if (ring > 1) {
                        const TAxisRange rangeX = RingRange(ring, columns);
                        const TAxisRange rangeY = RingRange(ring, rows);
                        for (int dy = rangeY.Low; dy <= rangeY.High; ++dy) {
                            const bool oldRow = dy >= previousY.Low && dy <= previousY.High;
                            const auto rowStart = static_cast<std::size_t>(Wrap(cy + dy, rows)) *
                                                  static_cast<std::size_t>(columns);
                            for (int dx = rangeX.Low; dx <= rangeX.High; ++dx) {
                                if (oldRow && dx >= previousX.Low && dx <= previousX.High) {
                                    continue;  // seen in an earlier ring
                                }
                                const std::size_t other =
                                    rowStart + static_cast<std::size_t>(Wrap(cx + dx, columns));
                                best = NearestSquared(place.X, place.Y, grid.Xs.data(),
                                                      grid.Ys.data(), start(other),
                                                      start(other + 1), -1, width, height, best);
                            }
                        }
                        previousX = rangeX;
                        previousY = rangeY;
                    }
                    if (previousX.Full && previousY.Full) {
                        break;
                    }
                    // Every boid not yet seen lies at least this far away.
                    const double reachX =
                        previousX.Full ? Infinity : std::min(left, right) + ring * grid.CellWidth;
                    const double reachY =
                        previousY.Full ? Infinity : std::min(top, bottom) + ring * grid.CellHeight;
                    const double reach = std::min(reachX, reachY);
                    if (best <= reach * reach) {
                        break;
                    }
                }
                total += std::sqrt(best);
            }
        }
    }
    return total / static_cast<double>(n);
}

//-------------------------------------------------------------------------------------------
// [SECTION] Groups
//-------------------------------------------------------------------------------------------
// Groups are the connected components of the graph that links two boids at most the link
// distance L apart. FindGroups (below the steps it takes) answers the cases that need no
// search, lays a grid over the area (LinkGridShape), lists the cell offsets within L
// (PrepareCellOffsets), makes every item a group of its own (StartGroups), joins the groups
// of linked items (TLinkSearch) and counts them (CountGroups).

TFlockMeter::TLinkShape TFlockMeter::LinkGridShape(std::int64_t boids, double width, double height,
                                                   double link) {
    // Cells whose diagonal is at most the link distance hold one group each, so only pairs
    // of cells need testing; where the link distance is too small for that, the cells are
    // at least the link distance wide and every pair of boids in neighbouring cells is tested.
    const std::int64_t limit = CellsPerBoid * boids + ExtraCells;
    if (link > 0) {
        const double side = link / std::sqrt(2.0);
        const double c = width > 0 ? std::ceil(width / side) : 1.0;
        const double r = height > 0 ? std::ceil(height / side) : 1.0;
        if (c * r <= static_cast<double>(limit)) {
            const int columns = static_cast<int>(c);
            const int rows = static_cast<int>(r);
            const double cellWidth = width > 0 ? width / columns : 0.0;
            const double cellHeight = height > 0 ? height / rows : 0.0;
            if (cellWidth * cellWidth + cellHeight * cellHeight <= link * link) {
                return {columns, rows, true};
            }
        }
    }
    int columns = 1;
    int rows = 1;
    GridShape(LinkCellsPerBoid * boids, boids, width, height, columns, rows);
    if (link > 0) {
        // The most cells along an axis that are at least the link distance wide.
        const auto most = [&](double size) {
            return static_cast<int>(std::min(size / link, static_cast<double>(limit)));
        };
        columns = std::max(1, std::min(columns, most(width)));
        rows = std::max(1, std::min(rows, most(height)));
    }
    return {columns, rows, false};
}

void TFlockMeter::AxisOffsets(int count, double cellSize, double linkSquared,
                              std::vector<TOffset>& out) {
    out.clear();
    for (int k = 0; 2 * k <= count; ++k) {
        const double gap = std::max(0, k - 1) * cellSize;
        if (gap * gap > linkSquared) {
            break;
        }
        out.push_back({k, gap * gap});
        if (k != 0 && count - k != k) {
            out.push_back({count - k, gap * gap});
        }
    }
}

bool TFlockMeter::PrepareCellOffsets(double linkSquared) {
    const int columns = m_links.Columns;
    const int rows = m_links.Rows;
    AxisOffsets(columns, m_links.CellWidth, linkSquared, m_columnOffsets);
    AxisOffsets(rows, m_links.CellHeight, linkSquared, m_rowOffsets);
    // Signed offsets; where none reaches halfway round an axis, each pair of cells is met
    // once by keeping the offsets that point forward (down, or right along the row).
    const auto signedDelta = [](int delta, int count) {
        return 2 * delta <= count ? delta : delta - count;
    };
    const auto shortOfHalfway = [&](const std::vector<TOffset>& axis, int count) {
        int most = 0;
        for (const TOffset& o : axis) {
            most = std::max(most, std::abs(signedDelta(o.Delta, count)));
        }
        return 2 * most < count;
    };
    const bool forwardOnly =
        shortOfHalfway(m_columnOffsets, columns) && shortOfHalfway(m_rowOffsets, rows);
    m_cellOffsets.clear();
    for (const TOffset& ox : m_columnOffsets) {
        for (const TOffset& oy : m_rowOffsets) {
            const int dx = signedDelta(ox.Delta, columns);
            const int dy = signedDelta(oy.Delta, rows);
            const bool forward = dy > 0 || (dy == 0 && dx > 0);
            if ((dx != 0 || dy != 0) && (forward || !forwardOnly) &&
                ox.GapSquared + oy.GapSquared <= linkSquared) {
                m_cellOffsets.push_back({dx, dy, dy * columns + dx});
            }
        }
    }
    return forwardOnly;
}

int TFlockMeter::StartGroups(std::size_t items, bool cellsLinked) {
    m_label.resize(items);
    m_size.resize(items);
    m_members.assign(items, 1);
    m_next.assign(items, -1);
    m_last.resize(items);
    int apart = 0;
    for (std::size_t i = 0; i < items; ++i) {
        m_label[i] = static_cast<int>(i);
        m_last[i] = static_cast<int>(i);
        m_size[i] = cellsLinked ? m_links.CellStart[i + 1] - m_links.CellStart[i] : 1;
        apart += m_size[i] > 0 ? 1 : 0;
    }
    return apart;
}

bool TFlockMeter::Join(int a, int b) noexcept {
    auto into = m_label[static_cast<std::size_t>(a)];
    auto from = m_label[static_cast<std::size_t>(b)];
    if (into == from) {
        return false;
    }
    if (m_members[static_cast<std::size_t>(into)] < m_members[static_cast<std::size_t>(from)]) {
        std::swap(into, from);
    }
    // The smaller group takes the label of the larger and joins the end of its list.
    for (int item = from; item >= 0; item = m_next[static_cast<std::size_t>(item)]) {
        m_label[static_cast<std::size_t>(item)] = into;
    }
    const auto to = static_cast<std::size_t>(into);
    const auto away = static_cast<std::size_t>(from);
    m_next[static_cast<std::size_t>(m_last[to])] = from;
    m_last[to] = m_last[away];
    m_members[to] += m_members[away];
    m_size[to] += m_size[away];
    return true;
}

// Joins the groups of the linked items of the meter's groups' grid (m_links) from the groups
// that StartGroups made: its cells where each cell is one group, else its boids. Each pair of
// cells within the link distance is met once; the search ends once every boid is in one
// group, since no link can change the result then.
class TFlockMeter::TLinkSearch {
public:
    TLinkSearch(TFlockMeter& meter, double width, double height, double linkSquared,
                bool cellsLinked, int apart) noexcept
        : m_meter(meter),
          m_grid(meter.m_links),
          m_width(width),
          m_height(height),
          m_linkSquared(linkSquared),
          m_cellsLinked(cellsLinked),
          m_apart(apart) {
        for (const TCellOffset& offset : meter.m_cellOffsets) {
            m_least.Columns = std::min(m_least.Columns, offset.Columns);
            m_most.Columns = std::max(m_most.Columns, offset.Columns);
            m_least.Rows = std::min(m_least.Rows, offset.Rows);
            m_most.Rows = std::max(m_most.Rows, offset.Rows);
        }
    }

    // forwardOnly: the cell offsets meet each pair of cells once (PrepareCellOffsets).
    // Run and LinkFrom are inlined into the caller, where the search is a local whose
    // numbers stay in registers across the calls of Join (else 6 % more instructions).
    [[gnu::always_inline]] void Run(bool forwardOnly) noexcept {
        const int columns = m_grid.Columns;
        const int rows = m_grid.Rows;
        for (int cy = 0; cy < rows && m_apart > 1; ++cy) {
            for (int cx = 0; cx < columns && m_apart > 1; ++cx) {
                LinkFrom(cx, cy, columns, rows, forwardOnly);
            }
        }
    }

private:
    // Links the boids of the cell at (cx, cy) among themselves, where the cell is not one
    // group already, and with those of the cells at its offsets.
    [[gnu::always_inline]] void LinkFrom(int cx, int cy, int columns, int rows,
                                         bool forwardOnly) noexcept {
        const int cell = cy * columns + cx;
        const int begin = Start(cell);
        const int end = Start(cell + 1);
        if (begin == end) {
            return;
        }
        if (!m_cellsLinked) {
            LinkInside(begin, end);
        }
        // Away from the edges no offset wraps round.
        const bool inside = cx + m_least.Columns >= 0 && cx + m_most.Columns < columns &&
                            cy + m_least.Rows >= 0 && cy + m_most.Rows < rows;
        // The cell's group, where cells are the items (else the items are boids).
        int label = m_cellsLinked ? Label(cell) : -1;
        for (const TCellOffset& offset : m_meter.m_cellOffsets) {
            if (m_apart == 1) {
                break;
            }
            const int other = inside ? cell + offset.Cells
                                     : Wrap(cy + offset.Rows, rows) * columns +
                                           Wrap(cx + offset.Columns, columns);
            if (!forwardOnly && other < cell) {
                continue;  // the pair was taken from the other cell
            }
            const int otherBegin = Start(other);
            const int otherEnd = Start(other + 1);
            if (otherBegin == otherEnd || (m_cellsLinked && label == Label(other)) ||
                BoxesApart(cell, other)) {
                continue;
            }
            const TBox& box = m_grid.Boxes[static_cast<std::size_t>(other)];
            if (!m_cellsLinked) {
                LinkBetween(begin, end, otherBegin, otherEnd, box);
            } else if (AnyLink(begin, end, otherBegin, otherEnd, box)) {
                Join(cell, other);
                label = Label(cell);
            }
        }
    }

    // Joins every linked pair of the boids [begin, end).
    void LinkInside(int begin, int end) noexcept {
        for (int i = begin; i < end; ++i) {
            for (int j = i + 1; j < end; ++j) {
                if (Linked(i, j)) {
                    Join(i, j);
                }
            }
        }
    }

    // Joins every linked pair of a boid of [begin, end) and one of [otherBegin, otherEnd),
    // whose bounds are `box`.
    void LinkBetween(int begin, int end, int otherBegin, int otherEnd, const TBox& box) noexcept {
        for (int i = begin; i < end; ++i) {
            if (!NearBox(i, box)) {
                continue;
            }
            for (int j = otherBegin; j < otherEnd; ++j) {
                if (Linked(i, j)) {
                    Join(i, j);
                }
            }
        }
    }

    // Whether a boid of [begin, end) is linked with one of [otherBegin, otherEnd), whose
    // bounds are `box`.
    bool AnyLink(int begin, int end, int otherBegin, int otherEnd, const TBox& box) const noexcept {
        for (int i = begin; i < end; ++i) {
            if (!NearBox(i, box)) {
                continue;
            }
            for (int j = otherBegin; j < otherEnd; ++j) {
                if (Linked(i, j)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Whether boids a and b (sorted positions) lie within the link distance.
    bool Linked(int a, int b) const noexcept {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        const double dx = AxisDistance(m_grid.Xs[ia], m_grid.Xs[ib], m_width);
        const double dy = AxisDistance(m_grid.Ys[ia], m_grid.Ys[ib], m_height);
        return dx * dx + dy * dy <= m_linkSquared;
    }

    // Whether boid a lies within the link distance of a cell's bounds.
    bool NearBox(int a, const TBox& box) const noexcept {
        const double x = m_grid.Xs[static_cast<std::size_t>(a)];
        const double y = m_grid.Ys[static_cast<std::size_t>(a)];
        const double dx = IntervalGap(x, x, box.Left, box.Right, m_width);
        const double dy = IntervalGap(y, y, box.Top, box.Bottom, m_height);
        return dx * dx + dy * dy <= m_linkSquared;
    }

    // Whether the bounds of two cells' boids lie too far apart for any of them to be linked.
    bool BoxesApart(int cell, int other) const noexcept {
        const TBox& a = m_grid.Boxes[static_cast<std::size_t>(cell)];
        const TBox& b = m_grid.Boxes[static_cast<std::size_t>(other)];
        const double gapX = IntervalGap(a.Left, a.Right, b.Left, b.Right, m_width);
        const double gapY = IntervalGap(a.Top, a.Bottom, b.Top, b.Bottom, m_height);
        return gapX * gapX + gapY * gapY > m_linkSquared;
    }

    void Join(int a, int b) noexcept {
        if (m_meter.Join(a, b)) {
            --m_apart;
        }
    }

    [[nodiscard]] int Start(int cell) const noexcept {
        return m_grid.CellStart[static_cast<std::size_t>(cell)];
    }
    [[nodiscard]] int Label(int item) const noexcept {
        return m_meter.m_label[static_cast<std::size_t>(item)];
    }

    TFlockMeter& m_meter;
    const TGrid& m_grid;
    double m_width;
    double m_height;
    double m_linkSquared;
    bool m_cellsLinked;
    int m_apart;                   // the groups not yet joined
    TCellOffset m_least{0, 0, 0};  // the smallest offsets along each axis
    TCellOffset m_most{0, 0, 0};   // the largest
};

void TFlockMeter::FindGroups(double width, double height, double link, TFlockMeasures& result) {
    const auto n = static_cast<std::int64_t>(m_places.size());
    const double boids = static_cast<double>(n);
    if (n == 1 || (link >= 0 && link * link >= 0.25 * (width * width + height * height))) {
        // Within the link distance of everything: no two places on the area lie farther
        // apart than half its diagonal.
        result.Groups = 1;
        result.LargestGroup = 1.0;
        return;
    }
    if (!(link >= 0)) {
        result.Groups = static_cast<int>(n);
        result.LargestGroup = 1.0 / boids;
        return;
    }
    const double linkSquared = link * link;
    const TLinkShape shape = LinkGridShape(n, width, height, link);
    Fill(m_links, shape.Columns, shape.Rows, width, height, true);
    const bool forwardOnly = PrepareCellOffsets(linkSquared);
    const std::size_t items = shape.CellsLinked ? m_links.CellStart.size() - 1 : m_places.size();
    const int apart = StartGroups(items, shape.CellsLinked);
    TLinkSearch(*this, width, height, linkSquared, shape.CellsLinked, apart).Run(forwardOnly);
    CountGroups(result);
}

void TFlockMeter::CountGroups(TFlockMeasures& result) const {
    int groups = 0;
    int largest = 0;
    for (std::size_t i = 0; i < m_label.size(); ++i) {
        if (m_label[i] == static_cast<int>(i) && m_size[i] > 0) {
            ++groups;
            largest = std::max(largest, m_size[i]);
        }
    }
    result.Groups = groups;
    result.LargestGroup = largest / static_cast<double>(m_places.size());
}

//-------------------------------------------------------------------------------------------
// [SECTION] Series rows
//-------------------------------------------------------------------------------------------

void AppendCsvReal(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendColumnValue(std::string& out, const TColumnValue& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*whole);
    } else if (const auto* real = std::get_if<double>(&value)) {
        AppendCsvReal(out, *real);
    } else if (const auto* state = std::get_if<TFlockState>(&value)) {
        out += FlockStateName(*state);
    }
}

namespace {

// The fields of the columns from `first` on of the row of `step` and `measures`.
void AppendFields(std::string& out, std::size_t first, std::int64_t step,
                  const TFlockMeasures& measures) {
    for (std::size_t i = first; i < std::size(MeasureColumns); ++i) {
        if (i != first) {
            out += ',';
        }
        AppendColumnValue(out, MeasureColumns[i].Value(step, measures));
    }
}

}  // namespace

void AppendSeriesHeader(std::string& out) {
    bool first = true;
    for (const std::string_view column : SeriesColumns) {
        if (!first) {
            out += ',';
        }
        out += column;
        first = false;
    }
    out += CsvLineEnd;
}

void AppendMeasureFields(std::string& out, const TFlockMeasures& measures) {
    AppendFields(out, FirstMeasureField, 0, measures);
}

void AppendSeriesRow(std::string& out, std::int64_t step, const TFlockMeasures& measures) {
    AppendFields(out, 0, step, measures);
    out += CsvLineEnd;
}

}  // namespace boids
