/*
 * Checks flock measurement three ways: against small flocks worked out by hand, against a slow
 * recomputation over pairs of boids, and through an engine that supplies its own area and link
 * distance. The plain test boids become a list of movables, which the meter measures on an area
 * whose opposite edges meet. The random comparison feeds the same list to the meter and to the
 * recomputation, so both see identical input. The remaining tests pin the limits between flock
 * states, the CSV text, the column table and the exact round trip of real numbers.
 */
#include "engine/flockmeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agents/boid.h"
#include "engine/boidengine.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/color.h"
#include "support/fixturerandom.h"

namespace boids {
namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double W = 528;
constexpr double H = 387;
// For values that differ from the hand-worked ones only by rounding. Counts and plain ratios are
// compared exactly instead.
constexpr double Tolerance = 1e-12;

// The default speed matters: the hand-worked cases leave it out and then expect a mean speed of
// exactly this 0.75.
struct BoidAt {
    double X;
    double Y;
    double Heading;
    double Speed = 0.75;
    TColor Color = clWhite;
};

// Keeps the order of the input and hands each movable over to the list, which owns it from then
// on. The fields are set after construction, so they replace whatever the constructor put there.
TObjectList<TMovable> Flock(const std::vector<BoidAt>& boids) {
    TObjectList<TMovable> list;
    for (const BoidAt& b : boids) {
        auto movable = std::make_unique<TMovable>(nullptr, test::FixtureRandom());
        movable->X = b.X;
        movable->Y = b.Y;
        movable->Heading = b.Heading;
        movable->Speed = b.Speed;
        movable->Color = b.Color;
        list.Add(std::move(movable));
    }
    return list;
}

void ExpectNear(const std::optional<double>& actual, std::optional<double> expected,
                const char* what) {
    SCOPED_TRACE(what);
    // A mismatch leaves only this helper, before an empty value could be dereferenced below; the
    // calling test goes on with its next check.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(*actual, *expected, Tolerance);
    }
}

// An empty optional means that the meter must give no value. Milling is the exception: empty in a
// flock that has boids, it means that neither the milling nor the state is checked.
struct HandWorked {
    const char* Name;
    std::vector<BoidAt> Boids;
    double Link;
    std::optional<double> Polarisation;
    std::optional<double> Milling;
    std::optional<TFlockState> State;
    std::optional<double> NearestNeighbour;
    std::optional<int> Groups;
    std::optional<double> LargestGroup;
};

TEST(FlockMeterTest, HandWorkedFlocks) {
    // Radius of the circling flocks. Neighbours on the circle stand a quarter turn apart, so their
    // distance is r times the root of 2, about 14.14.
    const double r = 10;
    // The link distance is inclusive and works through chains: three boids 10 apart with link 10
    // form one group although the ends are 20 apart. Head-on boids 20 apart with link 15 stay two
    // groups, each half of the flock. Across the top edge, Y -1.5 wraps to 385.5, which is 1.5
    // from 384 and so just beyond the link of 1.4.
    const HandWorked cases[] = {
        {"no boids", {}, 60, {}, {}, {}, {}, {}, {}},
        {"one boid", {{100, 100, 1.0}}, 60, 1.0, 0.0, TFlockState::Polarised, {}, 1, 1.0},
        // Side by side, the same way: the offsets from the centre cancel in the milling.
        {"two the same way",
         {{100, 100, 0}, {100, 120, 0}},
         60,
         1.0,
         0.0,
         TFlockState::Polarised,
         20.0,
         1,
         1.0},
        // Side by side, opposite ways: both turn the same way round their centre.
        {"two opposite ways abreast",
         {{100, 100, 0}, {100, 120, Pi}},
         60,
         0.0,
         1.0,
         TFlockState::Milling,
         20.0,
         1,
         1.0},
        {"two head-on",
         {{100, 100, 0}, {120, 100, Pi}},
         15,
         0.0,
         0.0,
         TFlockState::Swarm,
         20.0,
         2,
         0.5},
        // Clockwise on the screen (Y grows downward) round (200, 150).
        {"four circling a point",
         {{200 + r, 150, Pi / 2}, {200, 150 + r, Pi}, {200 - r, 150, -Pi / 2}, {200, 150 - r, 0}},
         60,
         0.0,
         1.0,
         TFlockState::Milling,
         r * std::sqrt(2.0),
         1,
         1.0},
        // The same circle round the corner (0, 0), which the wrapping area puts in one place.
        {"four circling the corner",
         {{r, 0, Pi / 2}, {0, r, Pi}, {W - r, 0, -Pi / 2}, {0, H - r, 0}},
         60,
         0.0,
         1.0,
         TFlockState::Milling,
         r * std::sqrt(2.0),
         1,
         1.0},
        {"straddling the left and right edges",
         {{2, 100, 0}, {W - 2, 100, 0}},
         5,
         1.0,
         0.0,
         TFlockState::Polarised,
         4.0,
         1,
         1.0},
        {"straddling the top and bottom edges, one outside the area",
         {{300, -1.5, Pi / 2}, {300, H - 3, -Pi / 2}},
         1.4,
         0.0,
         0.0,
         TFlockState::Swarm,
         1.5,
         2,
         0.5},
        {"three in a row, linked in a chain",
         {{100, 100, 0}, {110, 100, 0.5}, {120, 100, 1.0}},
         10,
         std::hypot(1 + std::cos(0.5) + std::cos(1.0), std::sin(0.5) + std::sin(1.0)) / 3,
         {},
         {},
         10.0,
         1,
         1.0},
    };
    for (const HandWorked& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto flock = Flock(c.Boids);
        TFlockMeter meter;
        const TFlockMeasures m = meter.Measure(flock, W, H, c.Link);
        EXPECT_EQ(m.Boids, static_cast<int>(c.Boids.size()));
        ExpectNear(m.Polarisation, c.Polarisation, "polarisation");
        // Skips the chain of three, whose milling was not worked out by hand. The empty flock
        // still goes through, since there the missing values are themselves the expectation.
        if (c.Milling || c.Boids.empty()) {
            ExpectNear(m.Milling, c.Milling, "milling");
            EXPECT_EQ(m.State, c.State);
        }
        ExpectNear(m.NearestNeighbour, c.NearestNeighbour, "nearest neighbour");
        EXPECT_EQ(m.Groups, c.Groups);
        ExpectNear(m.LargestGroup, c.LargestGroup, "largest group");
        ExpectNear(m.MeanSpeed, c.Boids.empty() ? std::nullopt : std::optional(0.75), "speed");
    }
}

TEST(FlockMeterTest, SharesOfColoursAndMeanSpeed) {
    const auto flock = Flock({{10, 10, 0, 0.5, clBlue},
                              {20, 10, 0, 0.6, clRed},
                              {30, 10, 0, 0.7, clGreen},
                              {40, 10, 0, 0.8, clWhite},
                              {50, 10, 0, 0.9, clBlue},
                              {60, 10, 0, 1.0, clBlack}});
    TFlockMeter meter;
    const TFlockMeasures m = meter.Measure(flock, W, H, 60);
    // The speeds add up to 4.5 over six boids. Decimals such as 0.6 have no exact double, hence
    // the tolerance.
    EXPECT_NEAR(*m.MeanSpeed, 0.75, Tolerance);
    // Shares are taken of the whole flock, so the divisor is 6 and includes the white and black
    // boids. A count divided by a count gives the same bits on both sides, which allows an exact
    // comparison.
    EXPECT_EQ(*m.Faster, 2.0 / 6);
    EXPECT_EQ(*m.Slower, 1.0 / 6);
    EXPECT_EQ(*m.Avoiding, 1.0 / 6);
}

TEST(FlockMeterTest, StateThresholds) {
    struct Case {
        double Polarisation;
        double Milling;
        TFlockState State;
    };
    // The rows sit on both sides of each limit. Polarised or milling needs one value above 0.65
    // and the other below 0.35, and swarm needs both below 0.35. The limits themselves belong to
    // the transition: 0.65 is not yet high and 0.35 is no longer low.
    const Case cases[] = {
        {0.66, 0.34, TFlockState::Polarised}, {0.65, 0.1, TFlockState::Transition},
        {0.9, 0.35, TFlockState::Transition}, {0.34, 0.66, TFlockState::Milling},
        {0.35, 0.9, TFlockState::Transition}, {0.1, 0.65, TFlockState::Transition},
        {0.34, 0.34, TFlockState::Swarm},     {0.0, 0.0, TFlockState::Swarm},
        {0.35, 0.2, TFlockState::Transition}, {0.5, 0.5, TFlockState::Transition},
        {0.9, 0.9, TFlockState::Transition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Polarisation << ", " << c.Milling);
        EXPECT_EQ(ClassifyFlockState(c.Polarisation, c.Milling), c.State);
    }
    EXPECT_EQ(FlockStateName(TFlockState::Polarised), "polarised");
    EXPECT_EQ(FlockStateName(TFlockState::Milling), "milling");
    EXPECT_EQ(FlockStateName(TFlockState::Swarm), "swarm");
    EXPECT_EQ(FlockStateName(TFlockState::Transition), "transition");
}

// Every pair tested, for comparison.
struct BruteForce {
    double Milling = 0;
    double NearestNeighbour = 0;
    int Groups = 0;
    double LargestGroup = 0;
};

// Wraps a coordinate into the range from 0 up to but not including size. An axis without extent
// puts everything at 0, which also keeps fmod from a zero divisor.
double Onto(double v, double size) {
    if (size <= 0) {
        return 0;
    }
    double r = std::fmod(v, size);
    // The remainder keeps the sign of v: -1.5 on a height of 387 stays -1.5 and becomes 385.5
    // here.
    if (r < 0) {
        r += size;
    }
    // Adding size to a tiny negative remainder can round to size itself, which is the same place
    // as 0.
    return r >= size ? 0 : r;
}

// Squared distance by the shorter way round on each axis. X 2 and 526 on a width of 528 differ by
// 524 directly but by 4 across the edge. On an axis of size 0 both ways are 0.
double WrappedSquared(const TMovable& a, const TMovable& b, double width, double height) {
    double dx = std::fabs(Onto(a.X, width) - Onto(b.X, width));
    double dy = std::fabs(Onto(a.Y, height) - Onto(b.Y, height));
    dx = std::min(dx, width - dx);
    dy = std::min(dy, height - dy);
    return dx * dx + dy * dy;
}

// Needs at least two boids: a single one has no other to lower its nearest distance from infinity,
// and an empty flock would divide by zero.
BruteForce Brute(const TObjectList<TMovable>& flock, double width, double height, double link) {
    const int n = flock.Count();
    BruteForce result;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        double best = std::numeric_limits<double>::infinity();
        for (int j = 0; j < n; ++j) {
            if (i != j) {
                best = std::min(best, WrappedSquared(*flock[i], *flock[j], width, height));
            }
        }
        total += std::sqrt(best);
    }
    result.NearestNeighbour = total / n;
    // The milling straight from its definition, with the C library's functions.
    const auto centre = [&](auto coordinate, double size) {
        if (size <= 0) {
            return 0.0;
        }
        double s = 0;
        double c = 0;
        for (int i = 0; i < n; ++i) {
            s += std::sin(2 * Pi * Onto(coordinate(*flock[i]), size) / size);
            c += std::cos(2 * Pi * Onto(coordinate(*flock[i]), size) / size);
        }
        const double at = size * std::atan2(s / n, c / n) / (2 * Pi);
        // The angle comes back between -Pi and Pi, so the half below zero is shifted up by one
        // size.
        return at < 0 ? at + size : at;
    };
    const double cx = centre([](const TMovable& m) { return m.X; }, width);
    const double cy = centre([](const TMovable& m) { return m.Y; }, height);
    double cross = 0;
    for (int i = 0; i < n; ++i) {
        double dx = Onto(flock[i]->X, width) - cx;
        double dy = Onto(flock[i]->Y, height) - cy;
        // Takes the offset from the centre the shorter way: with width 528, an offset of 500
        // becomes -28 and -500 becomes 28.
        dx -= dx > width / 2 ? width : (dx < -width / 2 ? -width : 0);
        dy -= dy > height / 2 ? height : (dy < -height / 2 ? -height : 0);
        const double r = std::hypot(dx, dy);
        // A boid practically on the centre has no usable direction from it. It adds nothing to the
        // sum but still counts in n.
        if (r > 1e-6) {
            // Cross product of the unit offset and the heading: 1 or -1 when flying at right
            // angles to the offset, 0 when flying straight out or in. Offset (10, 0) with heading
            // Pi / 2 gives 10 * 1 / 10 = 1.
            cross += (dx * std::sin(flock[i]->Heading) - dy * std::cos(flock[i]->Heading)) / r;
        }
    }
    // The sign only tells which way the flock turns, so it is dropped after summing. Dropping it
    // per boid would make opposite turns add up instead of cancelling.
    result.Milling = std::fabs(cross / n);
    // Groups by flooding from each boid not yet reached.
    std::vector<bool> reached(static_cast<std::size_t>(n), false);
    std::vector<int> queue;
    for (int start = 0; start < n; ++start) {
        if (reached[static_cast<std::size_t>(start)]) {
            continue;
        }
        ++result.Groups;
        queue.assign(1, start);
        // Marked when queued, not when visited, so that a boid linked to several others enters the
        // queue once and the queue length is the group size.
        reached[static_cast<std::size_t>(start)] = true;
        // The queue grows inside the loop, so its size is read anew each time and an index is
        // used, which stays valid when the vector reallocates.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const int i = queue[head];
            for (int j = 0; j < n; ++j) {
                // A negative link joins nothing. Without this test, squaring -1 would give 1 and
                // join boids up to 1 apart.
                if (!reached[static_cast<std::size_t>(j)] && link >= 0 &&
                    WrappedSquared(*flock[i], *flock[j], width, height) <= link * link) {
                    reached[static_cast<std::size_t>(j)] = true;
                    queue.push_back(j);
                }
            }
        }
        result.LargestGroup = std::max(result.LargestGroup, static_cast<double>(queue.size()) / n);
    }
    return result;
}

TEST(FlockMeterTest, MillingNearestNeighbourAndGroupsMatchTheirDefinitions) {
    struct Area {
        double Width;
        double Height;
    };
    // A size of 0 collapses that axis, so distances come from the other axis alone, or are all 0
    // when both collapse.
    const Area areas[] = {{528, 387}, {50, 30}, {1000, 7}, {0, 200}, {0, 0}};
    const int sizes[] = {2, 3, 17, 150, 400};
    // Link 0 joins only boids on the same place. Link 400 exceeds 327.3, the farthest apart two
    // places can be on the 528 x 387 area, so there it makes one group.
    const double links[] = {0.0, 0.7, 5, 19, 60, 140, 400, -1};
    std::mt19937 rng(20261222);
    int clustered = 0;
    for (const Area& area : areas) {
        for (const int n : sizes) {
            // Half the flocks uniform, half packed into a few tight clumps (with some boids on
            // exactly the same place and some outside the area, as a scenario may start).
            for (int shape = 0; shape < 2; ++shape) {
                std::vector<BoidAt> boids;
                std::uniform_real_distribution<double> x(-5, area.Width + 5);
                std::uniform_real_distribution<double> y(-5, area.Height + 5);
                std::uniform_real_distribution<double> near(-6, 6);
                // Spans two full turns, so headings below 0 and above 2 Pi occur as well.
                std::uniform_real_distribution<double> heading(-Pi, 3 * Pi);
                std::vector<BoidAt> clumps;
                for (int k = 0; k < 4; ++k) {
                    clumps.push_back({x(rng), y(rng), 0});
                }
                for (int i = 0; i < n; ++i) {
                    if (shape == 0) {
                        boids.push_back({x(rng), y(rng), heading(rng)});
                    } else if (i % 10 == 9) {
                        // Repeats the boid before it, heading included. The first such index is 9,
                        // so the vector is never empty here.
                        boids.push_back(boids.back());
                    } else {
                        const BoidAt& c = clumps[static_cast<std::size_t>(i) % clumps.size()];
                        boids.push_back({c.X + near(rng), c.Y + near(rng), heading(rng)});
                    }
                }
                const auto flock = Flock(boids);
                TFlockMeter meter;  // one meter for every link distance: its buffers are reused
                for (const double link : links) {
                    SCOPED_TRACE(testing::Message()
                                 << area.Width << " x " << area.Height << ", " << n
                                 << " boids, shape " << shape << ", link " << link);
                    const TFlockMeasures m = meter.Measure(flock, area.Width, area.Height, link);
                    const BruteForce expected = Brute(flock, area.Width, area.Height, link);
                    // The values dereferenced for these measures must exist, so the test stops
                    // here if one is missing.
                    ASSERT_TRUE(m.NearestNeighbour && m.Groups && m.LargestGroup);
                    // Both sides may add and round in a different order, so the real-valued
                    // measures get a wider margin than the hand-worked ones. The group figures
                    // below come from counts and must match exactly.
                    EXPECT_NEAR(*m.NearestNeighbour, expected.NearestNeighbour, 1e-9);
                    EXPECT_NEAR(*m.Milling, expected.Milling, 1e-9);
                    EXPECT_EQ(*m.Groups, expected.Groups);
                    EXPECT_EQ(*m.LargestGroup, expected.LargestGroup);
                    EXPECT_EQ(Polarisation(flock), *m.Polarisation);  // the same bits
                    clustered += (expected.Groups > 1 && expected.Groups < n) ? 1 : 0;
                }
            }
        }
    }
    // The loops make 5 * 5 * 2 * 8 = 400 comparisons.
    EXPECT_GT(clustered, 50);  // the table exercises partial clustering, not only 1 or N groups
}

TEST(FlockMeterTest, MeasuresAnEngineOnItsCanvasWithItsSensorRange) {
    // The engine draws on the canvas and the canvas on the bitmap, so they are declared in this
    // order and destroyed in reverse.
    TBitmap bitmap(100, 80);
    TCanvas canvas(bitmap);
    TBoidEngine engine(2, &canvas);
    engine.MovableList[0]->X = 2;
    engine.MovableList[0]->Y = 40;
    engine.MovableList[1]->X = 98;
    engine.MovableList[1]->Y = 10;
    engine.SensorRange = 30;  // the two are sqrt(4^2 + 30^2) = 30.27 apart across the edge
    TFlockMeter meter;
    TFlockMeasures m = meter.Measure(engine);
    EXPECT_NEAR(*m.NearestNeighbour, std::hypot(4.0, 30.0), Tolerance);
    EXPECT_EQ(m.Groups, 2);
    // Just above 30.27, so the same two positions now link. The engine's range is read at each
    // measurement, not remembered by the meter.
    engine.SensorRange = 31;
    EXPECT_EQ(meter.Measure(engine).Groups, 1);
    // A link distance set on the meter takes precedence over the engine's sensor range of 31, and
    // 30 splits the pair again.
    meter.LinkDistance = 30;
    EXPECT_EQ(meter.Measure(engine).Groups, 2);
}

TEST(FlockMeterTest, CsvHeaderAndRows) {
    std::string csv;
    AppendSeriesHeader(csv);
    EXPECT_EQ(csv,
              "step,boids,polarisation,milling,state,mean_speed,nearest_neighbour,groups,"
              "largest_group,faster,slower,avoiding\r\n");

    // The append functions add to the end of the string, so it has to be emptied between checks.
    csv.clear();
    AppendSeriesRow(csv, 0, TFlockMeasures{});
    // A missing measure leaves its field empty but keeps its comma, so the row still has the
    // header's 12 fields.
    EXPECT_EQ(csv, "0,0,,,,,,,,,,\r\n");

    TFlockMeasures m;
    m.Boids = 3;
    m.Polarisation = 1.0;
    m.Milling = 1.0 / 3;
    m.State = TFlockState::Transition;
    m.MeanSpeed = 0.1;
    m.Groups = 2;
    m.LargestGroup = 2.0 / 3;
    // Zero is a value and is written as 0, unlike the nearest neighbour, which is left unset here
    // and gives an empty field.
    m.Faster = 0;
    m.Slower = 1e-20;
    m.Avoiding = 123456789.0;
    csv.clear();
    // The step is 2^31, one more than a signed 32-bit integer holds.
    AppendSeriesRow(csv, 2147483648, m);
    EXPECT_EQ(csv,
              "2147483648,3,1,0.3333333333333333,transition,0.1,,2,0.6666666666666666,0,1e-20,"
              "123456789\r\n");
    // A sweep writes its run's columns and the step, then the measure fields.
    std::string fields;
    AppendMeasureFields(fields, m);
    // The measure fields therefore bring neither the step, the boid count, a leading comma nor the
    // line end; the caller supplies these.
    EXPECT_EQ("2147483648,3," + fields + "\r\n", csv);
}

// The column table is what a description of a series is made from: every column has a name
// of its own in lower case, a title, and a meaning that ends in its unit or range.
TEST(FlockMeterTest, EveryColumnIsNamedTitledAndExplained) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < std::size(MeasureColumns); ++i) {
        const TMeasureColumn& column = MeasureColumns[i];
        SCOPED_TRACE(column.Name);
        // Both tables must keep the same order, otherwise values would stand under the wrong
        // header.
        EXPECT_EQ(SeriesColumns[i], column.Name);
        EXPECT_TRUE(names.insert(column.Name).second);
        EXPECT_EQ(column.Name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"),
                  std::string_view::npos);
        EXPECT_FALSE(column.Title.empty());
        // The last "; " separates the unit or range, so the explanation before it may contain
        // semicolons of its own.
        const std::size_t unit = column.Meaning.rfind("; ");
        ASSERT_NE(unit, std::string_view::npos);
        EXPECT_GE(unit, 20U);                             // what a value is,
        EXPECT_GE(column.Meaning.size() - unit - 2, 5U);  // then its unit or range
        EXPECT_EQ(column.Meaning.find_first_of("\"\\\r\n\t"), std::string_view::npos);
        ASSERT_NE(column.Value, nullptr);
        // Without boids only the step has a value.
        EXPECT_EQ(std::holds_alternative<std::monostate>(column.Value(0, TFlockMeasures{})),
                  column.Name != "step" && column.Name != "boids");
    }
}

TEST(FlockMeterTest, RealsReadBackToTheSameDouble) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 1000; ++i) {
        // The exponent runs from -20 to 19, so both very small and very large magnitudes are
        // covered.
        const double value = unit(rng) * std::pow(10.0, (i % 40) - 20);
        std::string text;
        AppendCsvReal(text, value);
        // Compared without tolerance: the text must carry enough digits to restore the same bits.
        EXPECT_EQ(std::stod(text), value) << text;
        // A comma inside a number, as some locales write it, would split the field in two.
        EXPECT_EQ(text.find(','), std::string::npos);
    }
}

}  // namespace
}  // namespace boids
