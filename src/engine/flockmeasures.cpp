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

// Order parameters above this count as ordered, below Disordered as disordered (the
// thresholds of Tunstrøm et al. 2013).
constexpr double Ordered = 0.65;
constexpr double Disordered = 0.35;
// A circular mean whose sine and cosine means are both this small is undefined: the sums of
// a symmetric flock leave a few units in the last place where the exact means are 0.
constexpr double UndefinedMean = 1e-9;
// A boid this close to the centre, relative to Width + Height, stands on it.
constexpr double OnCentre = 1e-9;
// The grids hold at most this many cells per boid (plus a few), whatever the link distance.
constexpr std::int64_t CellsPerBoid = 4;
constexpr std::int64_t ExtraCells = 16;
// Axes of this many pixels and more take the angles of the circular mean from a table of
// the whole pixels (at most this many entries).
constexpr double SmallestTabledAxis = 64;
constexpr double LargestTabledAxis = 1 << 20;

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

// Distances are taken LaneCount at a time. Each lane goes through the same operations in
// the same order as one distance taken alone, so the nearest of them is the same bits.
constexpr int LaneCount = 2;
using TLanes = double __attribute__((vector_size(LaneCount * sizeof(double))));
using TLaneBits = std::uint64_t __attribute__((vector_size(LaneCount * sizeof(std::uint64_t))));
static_assert(LaneCount == 2, "LaneIndex lists the lanes");
constexpr TLanes LaneIndex = {0, 1};

// fabs of each lane: the sign bit cleared.
inline TLanes Magnitude(TLanes lanes) noexcept {
    constexpr std::uint64_t AllButSign = ~(std::uint64_t{1} << 63);
    return reinterpret_cast<TLanes>(reinterpret_cast<TLaneBits>(lanes) & AllButSign);
}

// The smallest of Best and the squared distances from (x, y) to the places [begin, end) of
// xs and ys but `skip`; xs and ys hold LaneCount - 1 entries more than `end`.
double NearestSquared(double x, double y, const double* xs, const double* ys, int begin, int end,
                      int skip, double width, double height, double Best) noexcept {
    TLanes nearest = TLanes{} + Best;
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
    double best = nearest[0];
    for (int lane = 1; lane < LaneCount; ++lane) {
        best = std::min(best, nearest[lane]);
    }
    return best;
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

TFlockMeasures TFlockMeter::Measure(const TMovableEngine& Engine) {
    double width = 0;
    double height = 0;
    if (Engine.Canvas != nullptr) {
        const TRect clip = Engine.Canvas->ClipRect();
        width = clip.Right;
        height = clip.Bottom;
    }
    return Measure(Engine.MovableList, width, height, LinkDistance.value_or(Engine.SensorRange));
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

void TFlockMeter::AddAxisAngle(const TAxisAngles& angles, double Value, double& sumSin,
                               double& sumCos) noexcept {
    if (angles.Whole.empty()) {
        const double angle = TwoPi * Value / angles.Size;
        sumSin += PortableSin(angle);
        sumCos += PortableCos(angle);
        return;
    }
    // The angle of the whole part from the table, turned on by the fraction's small angle d
    // (below 2 pi / 64), whose sine and cosine the first terms of their series give to well
    // under a unit in the last place.
    const auto whole = static_cast<std::size_t>(Value);
    const double d = TwoPi * (Value - static_cast<double>(whole)) / angles.Size;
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

double TFlockMeter::MeanNearestNeighbour(double Width, double height) {
    const auto n = static_cast<std::int64_t>(m_places.size());
    int columns = 1;
    int rows = 1;
    GridShape(n, n, Width, height, columns, rows);
    Fill(m_near, columns, rows, Width, height, false);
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
                                          runs[r].Begin, runs[r].End, p, Width, height, best);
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
                                                      start(other + 1), -1, Width, height, best);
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

bool TFlockMeter::Join(int A, int B) noexcept {
    auto into = m_label[static_cast<std::size_t>(A)];
    auto from = m_label[static_cast<std::size_t>(B)];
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

void TFlockMeter::FindGroups(double Width, double height, double link, TFlockMeasures& result) {
    const auto n = static_cast<std::int64_t>(m_places.size());
    const double boids = static_cast<double>(n);
    if (n == 1 || (link >= 0 && link * link >= 0.25 * (Width * Width + height * height))) {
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
    const std::int64_t limit = CellsPerBoid * n + ExtraCells;

    // Cells whose diagonal is at most the link distance hold one group each, so only pairs
    // of cells need testing; where the link distance is too small for that, the cells are
    // at least the link distance wide and every pair of boids in neighbouring cells is tested.
    int columns = 1;
    int rows = 1;
    bool cellsLinked = false;
    if (link > 0) {
        const double side = link / std::sqrt(2.0);
        const double c = Width > 0 ? std::ceil(Width / side) : 1.0;
        const double r = height > 0 ? std::ceil(height / side) : 1.0;
        if (c * r <= static_cast<double>(limit)) {
            columns = static_cast<int>(c);
            rows = static_cast<int>(r);
            const double cellWidth = Width > 0 ? Width / columns : 0.0;
            const double cellHeight = height > 0 ? height / rows : 0.0;
            cellsLinked = cellWidth * cellWidth + cellHeight * cellHeight <= linkSquared;
        }
    }
    if (!cellsLinked) {
        GridShape(n, n, Width, height, columns, rows);
        if (link > 0) {
            columns = std::max(
                1, std::min(columns,
                            static_cast<int>(std::min(Width / link, static_cast<double>(limit)))));
            rows = std::max(1, std::min(rows, static_cast<int>(std::min(
                                                  height / link, static_cast<double>(limit)))));
        }
    }
    Fill(m_links, columns, rows, Width, height, true);
    const TGrid& grid = m_links;

    const auto offsets = [&](int count, double cellSize, std::vector<TOffset>& out) {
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
    };
    offsets(columns, grid.CellWidth, m_columnOffsets);
    offsets(rows, grid.CellHeight, m_rowOffsets);
    // Signed offsets; where none reaches halfway round an axis, each pair of cells is met
    // once by keeping the offsets that point forward (down, or right along the row).
    const auto signedDelta = [](int delta, int count) {
        return 2 * delta <= count ? delta : delta - count;
    };
    const auto reach = [&](const std::vector<TOffset>& axis, int count) {
        int most = 0;
        for (const TOffset& o : axis) {
            most = std::max(most, std::abs(signedDelta(o.Delta, count)));
        }
        return 2 * most < count;
    };
    const bool forwardOnly = reach(m_columnOffsets, columns) && reach(m_rowOffsets, rows);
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

    // The union-find joins cells where a cell is one group, boids otherwise.
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    const std::size_t items = cellsLinked ? cells : static_cast<std::size_t>(n);
    m_label.resize(items);
    m_size.resize(items);
    m_members.assign(items, 1);
    m_next.assign(items, -1);
    m_last.resize(items);
    for (std::size_t i = 0; i < items; ++i) {
        m_label[i] = static_cast<int>(i);
        m_last[i] = static_cast<int>(i);
        m_size[i] = cellsLinked ? grid.CellStart[i + 1] - grid.CellStart[i] : 1;
    }
    // The groups not yet joined; once one is left, no link can change the result.
    int apart = 0;
    for (std::size_t i = 0; i < items; ++i) {
        apart += m_size[i] > 0 ? 1 : 0;
    }
    const auto join = [&](int a, int b) {
        if (Join(a, b)) {
            --apart;
        }
    };
    const auto linked = [&](int a, int b) {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        const double dx = AxisDistance(grid.Xs[ia], grid.Xs[ib], Width);
        const double dy = AxisDistance(grid.Ys[ia], grid.Ys[ib], height);
        return dx * dx + dy * dy <= linkSquared;
    };

    // Whether boid a lies within the link distance of a cell's bounds.
    const auto nearBox = [&](int a, const TBox& box) {
        const double x = grid.Xs[static_cast<std::size_t>(a)];
        const double y = grid.Ys[static_cast<std::size_t>(a)];
        const double dx = IntervalGap(x, x, box.Left, box.Right, Width);
        const double dy = IntervalGap(y, y, box.Top, box.Bottom, height);
        return dx * dx + dy * dy <= linkSquared;
    };

    int reachLeft = 0;
    int reachRight = 0;
    int reachUp = 0;
    int reachDown = 0;
    for (const TCellOffset& offset : m_cellOffsets) {
        reachLeft = std::min(reachLeft, offset.Columns);
        reachRight = std::max(reachRight, offset.Columns);
        reachUp = std::min(reachUp, offset.Rows);
        reachDown = std::max(reachDown, offset.Rows);
    }
    for (int cy = 0; cy < rows && apart > 1; ++cy) {
        for (int cx = 0; cx < columns && apart > 1; ++cx) {
            const int cell = cy * columns + cx;
            const int begin = grid.CellStart[static_cast<std::size_t>(cell)];
            const int end = grid.CellStart[static_cast<std::size_t>(cell) + 1];
            if (begin == end) {
                continue;
            }
            if (!cellsLinked) {
                for (int i = begin; i < end; ++i) {
                    for (int j = i + 1; j < end; ++j) {
                        if (linked(i, j)) {
                            join(i, j);
                        }
                    }
                }
            }
            // The cell's group, where cells are the items (else the items are boids).
            int label = cellsLinked ? m_label[static_cast<std::size_t>(cell)] : -1;
            // Away from the edges no offset wraps round.
            const bool inside = cx + reachLeft >= 0 && cx + reachRight < columns &&
                                cy + reachUp >= 0 && cy + reachDown < rows;
            for (const TCellOffset& offset : m_cellOffsets) {
                if (apart == 1) {
                    break;
                }
                const int other = inside ? cell + offset.Cells
                                         : Wrap(cy + offset.Rows, rows) * columns +
                                               Wrap(cx + offset.Columns, columns);
                if (!forwardOnly && other < cell) {
                    continue;  // the pair was taken from the other cell
                }
                const int otherBegin = grid.CellStart[static_cast<std::size_t>(other)];
                const int otherEnd = grid.CellStart[static_cast<std::size_t>(other) + 1];
                if (otherBegin == otherEnd ||
                    (cellsLinked && label == m_label[static_cast<std::size_t>(other)])) {
                    continue;
                }
                // No two boids of the cells can be linked when their bounds are too far.
                const TBox& a = grid.Boxes[static_cast<std::size_t>(cell)];
                const TBox& b = grid.Boxes[static_cast<std::size_t>(other)];
                const double gapX = IntervalGap(a.Left, a.Right, b.Left, b.Right, Width);
                const double gapY = IntervalGap(a.Top, a.Bottom, b.Top, b.Bottom, height);
                if (gapX * gapX + gapY * gapY > linkSquared) {
                    continue;
                }
                if (cellsLinked) {
                    bool found = false;
                    for (int i = begin; i < end && !found; ++i) {
                        if (!nearBox(i, b)) {
                            continue;
                        }
                        for (int j = otherBegin; j < otherEnd; ++j) {
                            if (linked(i, j)) {
                                join(cell, other);
                                label = m_label[static_cast<std::size_t>(cell)];
                                found = true;
                                break;
                            }
                        }
                    }
                } else {
                    for (int i = begin; i < end; ++i) {
                        if (!nearBox(i, b)) {
                            continue;
                        }
                        for (int j = otherBegin; j < otherEnd; ++j) {
                            if (linked(i, j)) {
                                join(i, j);
                            }
                        }
                    }
                }
            }
        }
    }
    int groups = 0;
    int largest = 0;
    for (std::size_t i = 0; i < items; ++i) {
        if (m_label[i] == static_cast<int>(i) && m_size[i] > 0) {
            ++groups;
            largest = std::max(largest, m_size[i]);
        }
    }
    result.Groups = groups;
    result.LargestGroup = largest / boids;
}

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
