#include "engine/flockmeasures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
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
    return d > size * 0.5 ? size - d : d;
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

int Wrap(int index, int count) noexcept {
    const int r = index % count;
    return r < 0 ? r + count : r;
}

}  // namespace

TFlockState ClassifyFlockState(double Polarisation, double Milling) noexcept {
    if (Polarisation > Ordered && Milling < Disordered) {
        return TFlockState::Polarised;
    }
    if (Milling > Ordered && Polarisation < Disordered) {
        return TFlockState::Milling;
    }
    if (Polarisation < Disordered && Milling < Disordered) {
        return TFlockState::Swarm;
    }
    return TFlockState::Transition;
}

std::string_view FlockStateName(TFlockState State) noexcept {
    switch (State) {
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

TFlockMeasures TFlockMeter::Measure(const TObjectList<TMovable>& Movables, double Width,
                                    double Height, double Link) {
    TFlockMeasures result;
    const int n = Movables.Count();
    result.Boids = n;
    if (n == 0) {
        return result;
    }
    const auto count = static_cast<std::size_t>(n);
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
        const TMovable& boid = *Movables[i];
        const double ux = PortableCos(boid.Heading);
        const double uy = PortableSin(boid.Heading);
        sumCos += ux;
        sumSin += uy;
        m_headings[static_cast<std::size_t>(i)] = {ux, uy};
        sumSpeed += boid.Speed;
        faster += boid.Color == clBlue ? 1 : 0;
        slower += boid.Color == clRed ? 1 : 0;
        avoiding += boid.Color == clGreen ? 1 : 0;
        const TPlace place{OntoAxis(boid.X, Width), OntoAxis(boid.Y, Height)};
        m_places[static_cast<std::size_t>(i)] = place;
        if (Width > 0) {
            const double angle = TwoPi * place.X / Width;
            sinX += PortableSin(angle);
            cosX += PortableCos(angle);
        }
        if (Height > 0) {
            const double angle = TwoPi * place.Y / Height;
            sinY += PortableSin(angle);
            cosY += PortableCos(angle);
        }
    }
    const double meanCos = sumCos / n;
    const double meanSin = sumSin / n;
    result.Polarisation = std::sqrt(meanCos * meanCos + meanSin * meanSin);
    result.MeanSpeed = sumSpeed / n;
    result.Faster = static_cast<double>(faster) / n;
    result.Slower = static_cast<double>(slower) / n;
    result.Avoiding = static_cast<double>(avoiding) / n;

    const double centreX = CircularCentre(sinX, cosX, n, Width);
    const double centreY = CircularCentre(sinY, cosY, n, Height);
    const double onCentre = OnCentre * (std::max(Width, 0.0) + std::max(Height, 0.0));
    double sumCross = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double dx = AxisOffset(m_places[i].X, centreX, Width);
        const double dy = AxisOffset(m_places[i].Y, centreY, Height);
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
        result.NearestNeighbour = MeanNearestNeighbour(Width, Height);
    }
    FindGroups(Width, Height, Link, result);
    return result;
}

void TFlockMeter::Fill(TGrid& Grid, int Columns, int Rows, double Width, double Height) {
    Grid.Columns = Columns;
    Grid.Rows = Rows;
    Grid.CellWidth = Width > 0 ? Width / Columns : 0.0;
    Grid.CellHeight = Height > 0 ? Height / Rows : 0.0;
    const std::size_t cells = static_cast<std::size_t>(Columns) * static_cast<std::size_t>(Rows);
    const std::size_t n = m_places.size();
    Grid.CellStart.assign(cells + 1, 0);
    Grid.CellOf.resize(n);
    Grid.Points.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int column = CellIndex(m_places[i].X, Grid.CellWidth, Columns);
        const int row = CellIndex(m_places[i].Y, Grid.CellHeight, Rows);
        const int cell = row * Columns + column;
        Grid.CellOf[i] = cell;
        ++Grid.CellStart[static_cast<std::size_t>(cell) + 1];
    }
    for (std::size_t c = 1; c <= cells; ++c) {
        Grid.CellStart[c] += Grid.CellStart[c - 1];
    }
    // Place each boid at its cell's running start, then shift the starts back.
    for (std::size_t i = 0; i < n; ++i) {
        const auto cell = static_cast<std::size_t>(Grid.CellOf[i]);
        Grid.Points[static_cast<std::size_t>(Grid.CellStart[cell]++)] = m_places[i];
    }
    for (std::size_t c = cells; c > 0; --c) {
        Grid.CellStart[c] = Grid.CellStart[c - 1];
    }
    Grid.CellStart[0] = 0;
}

double TFlockMeter::MeanNearestNeighbour(double Width, double Height) {
    const auto n = static_cast<std::int64_t>(m_places.size());
    int columns = 1;
    int rows = 1;
    GridShape(n, n, Width, Height, columns, rows);
    Fill(m_near, columns, rows, Width, Height);
    const TGrid& grid = m_near;
    const auto distanceSquared = [&](const TPlace& a, const TPlace& b) {
        const double dx = AxisDistance(a.X, b.X, Width);
        const double dy = AxisDistance(a.Y, b.Y, Height);
        return dx * dx + dy * dy;
    };
    double total = 0;
    for (int cy = 0; cy < rows; ++cy) {
        for (int cx = 0; cx < columns; ++cx) {
            const int cell = cy * columns + cx;
            const int begin = grid.CellStart[static_cast<std::size_t>(cell)];
            const int end = grid.CellStart[static_cast<std::size_t>(cell) + 1];
            for (int p = begin; p < end; ++p) {
                const TPlace& place = grid.Points[static_cast<std::size_t>(p)];
                // The distances from the boid to the edges of its own cell.
                const double left = std::max(0.0, place.X - cx * grid.CellWidth);
                const double right = std::max(0.0, (cx + 1) * grid.CellWidth - place.X);
                const double top = std::max(0.0, place.Y - cy * grid.CellHeight);
                const double bottom = std::max(0.0, (cy + 1) * grid.CellHeight - place.Y);
                double best = Infinity;
                TAxisRange previousX{1, 0, false};  // empty before the first ring
                TAxisRange previousY{1, 0, false};
                for (int ring = 0;; ++ring) {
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
                            const int otherEnd = grid.CellStart[other + 1];
                            for (int q = grid.CellStart[other]; q < otherEnd; ++q) {
                                if (q != p) {
                                    best = std::min(
                                        best, distanceSquared(
                                                  place, grid.Points[static_cast<std::size_t>(q)]));
                                }
                            }
                        }
                    }
                    if (rangeX.Full && rangeY.Full) {
                        break;
                    }
                    // Every boid not yet seen lies at least this far away.
                    const double reachX =
                        rangeX.Full ? Infinity : std::min(left, right) + ring * grid.CellWidth;
                    const double reachY =
                        rangeY.Full ? Infinity : std::min(top, bottom) + ring * grid.CellHeight;
                    const double reach = std::min(reachX, reachY);
                    if (best <= reach * reach) {
                        break;
                    }
                    previousX = rangeX;
                    previousY = rangeY;
                }
                total += std::sqrt(best);
            }
        }
    }
    return total / static_cast<double>(n);
}

int TFlockMeter::FindRoot(int Index) noexcept {
    while (m_parent[static_cast<std::size_t>(Index)] != Index) {
        const int up = m_parent[static_cast<std::size_t>(Index)];
        const int grand = m_parent[static_cast<std::size_t>(up)];
        m_parent[static_cast<std::size_t>(Index)] = grand;
        Index = grand;
    }
    return Index;
}

void TFlockMeter::Unite(int A, int B) noexcept {
    int rootA = FindRoot(A);
    int rootB = FindRoot(B);
    if (rootA == rootB) {
        return;
    }
    if (m_size[static_cast<std::size_t>(rootA)] < m_size[static_cast<std::size_t>(rootB)]) {
        std::swap(rootA, rootB);
    }
    m_parent[static_cast<std::size_t>(rootB)] = rootA;
    m_size[static_cast<std::size_t>(rootA)] += m_size[static_cast<std::size_t>(rootB)];
}

void TFlockMeter::FindGroups(double Width, double Height, double Link, TFlockMeasures& Result) {
    const auto n = static_cast<std::int64_t>(m_places.size());
    const double boids = static_cast<double>(n);
    if (n == 1 || (Link >= 0 && Link * Link >= 0.25 * (Width * Width + Height * Height))) {
        // Within the link distance of everything: no two places on the area lie farther
        // apart than half its diagonal.
        Result.Groups = 1;
        Result.LargestGroup = 1.0;
        return;
    }
    if (!(Link >= 0)) {
        Result.Groups = static_cast<int>(n);
        Result.LargestGroup = 1.0 / boids;
        return;
    }
    const double linkSquared = Link * Link;
    const std::int64_t limit = CellsPerBoid * n + ExtraCells;

    // Cells whose diagonal is at most the link distance hold one group each, so only pairs
    // of cells need testing; where the link distance is too small for that, the cells are
    // at least the link distance wide and every pair of boids in neighbouring cells is tested.
    int columns = 1;
    int rows = 1;
    bool cellsLinked = false;
    if (Link > 0) {
        const double side = Link / std::sqrt(2.0);
        const double c = Width > 0 ? std::ceil(Width / side) : 1.0;
        const double r = Height > 0 ? std::ceil(Height / side) : 1.0;
        if (c * r <= static_cast<double>(limit)) {
            columns = static_cast<int>(c);
            rows = static_cast<int>(r);
            const double cellWidth = Width > 0 ? Width / columns : 0.0;
            const double cellHeight = Height > 0 ? Height / rows : 0.0;
            cellsLinked = cellWidth * cellWidth + cellHeight * cellHeight <= linkSquared;
        }
    }
    if (!cellsLinked) {
        GridShape(n, n, Width, Height, columns, rows);
        if (Link > 0) {
            columns = std::max(
                1, std::min(columns,
                            static_cast<int>(std::min(Width / Link, static_cast<double>(limit)))));
            rows = std::max(1, std::min(rows, static_cast<int>(std::min(
                                                  Height / Link, static_cast<double>(limit)))));
        }
    }
    Fill(m_links, columns, rows, Width, Height);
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

    m_parent.resize(static_cast<std::size_t>(n));
    m_size.assign(static_cast<std::size_t>(n), 1);
    for (int i = 0; i < static_cast<int>(n); ++i) {
        m_parent[static_cast<std::size_t>(i)] = i;
    }
    const auto linked = [&](int a, int b) {
        const TPlace& pa = grid.Points[static_cast<std::size_t>(a)];
        const TPlace& pb = grid.Points[static_cast<std::size_t>(b)];
        const double dx = AxisDistance(pa.X, pb.X, Width);
        const double dy = AxisDistance(pa.Y, pb.Y, Height);
        return dx * dx + dy * dy <= linkSquared;
    };

    for (int cy = 0; cy < rows; ++cy) {
        for (int cx = 0; cx < columns; ++cx) {
            const int cell = cy * columns + cx;
            const int begin = grid.CellStart[static_cast<std::size_t>(cell)];
            const int end = grid.CellStart[static_cast<std::size_t>(cell) + 1];
            if (begin == end) {
                continue;
            }
            for (int i = begin; i < end; ++i) {
                for (int j = cellsLinked ? end - 1 : i + 1; j < end; ++j) {
                    if (cellsLinked || linked(i, j)) {
                        Unite(i, cellsLinked ? begin : j);
                    }
                }
            }
            for (const TOffset& ox : m_columnOffsets) {
                for (const TOffset& oy : m_rowOffsets) {
                    if ((ox.Delta == 0 && oy.Delta == 0) ||
                        ox.GapSquared + oy.GapSquared > linkSquared) {
                        continue;
                    }
                    const int other =
                        ((cy + oy.Delta) % rows) * columns + (cx + ox.Delta) % columns;
                    if (other < cell) {
                        continue;  // the pair was taken from the other cell
                    }
                    const int otherBegin = grid.CellStart[static_cast<std::size_t>(other)];
                    const int otherEnd = grid.CellStart[static_cast<std::size_t>(other) + 1];
                    if (cellsLinked) {
                        if (otherBegin == otherEnd || FindRoot(begin) == FindRoot(otherBegin)) {
                            continue;
                        }
                        bool found = false;
                        for (int i = begin; i < end && !found; ++i) {
                            for (int j = otherBegin; j < otherEnd; ++j) {
                                if (linked(i, j)) {
                                    Unite(begin, otherBegin);
                                    found = true;
                                    break;
                                }
                            }
                        }
                    } else {
                        for (int i = begin; i < end; ++i) {
                            for (int j = otherBegin; j < otherEnd; ++j) {
                                if (linked(i, j)) {
                                    Unite(i, j);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    int groups = 0;
    int largest = 0;
    for (int i = 0; i < static_cast<int>(n); ++i) {
        if (m_parent[static_cast<std::size_t>(i)] == i) {
            ++groups;
            largest = std::max(largest, m_size[static_cast<std::size_t>(i)]);
        }
    }
    Result.Groups = groups;
    Result.LargestGroup = largest / boids;
}

void AppendCsvReal(std::string& Out, double Value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
    Out.append(buffer, result.ptr);
}

void AppendSeriesHeader(std::string& Out) {
    bool first = true;
    for (const std::string_view column : SeriesColumns) {
        if (!first) {
            Out += ',';
        }
        Out += column;
        first = false;
    }
    Out += CsvLineEnd;
}

void AppendMeasureFields(std::string& Out, const TFlockMeasures& Measures) {
    const auto real = [&Out](const std::optional<double>& value, bool last = false) {
        if (value) {
            AppendCsvReal(Out, *value);
        }
        if (!last) {
            Out += ',';
        }
    };
    real(Measures.Polarisation);
    real(Measures.Milling);
    if (Measures.State) {
        Out += FlockStateName(*Measures.State);
    }
    Out += ',';
    real(Measures.MeanSpeed);
    real(Measures.NearestNeighbour);
    if (Measures.Groups) {
        Out += std::to_string(*Measures.Groups);
    }
    Out += ',';
    real(Measures.LargestGroup);
    real(Measures.Faster);
    real(Measures.Slower);
    real(Measures.Avoiding, true);
}

void AppendSeriesRow(std::string& Out, std::int64_t Step, const TFlockMeasures& Measures) {
    Out += std::to_string(Step);
    Out += ',';
    Out += std::to_string(Measures.Boids);
    Out += ',';
    AppendMeasureFields(Out, Measures);
    Out += CsvLineEnd;
}

}  // namespace boids
