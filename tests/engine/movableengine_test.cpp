#include "engine/movableengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "agents/movable.h"
#include "agents/obstacle.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "support/calllog.h"
#include "support/fixturerandom.h"
#include "support/recordingmovable.h"
#include "support/recordingobstacle.h"
#include "support/scriptedapplication.h"

namespace boids {
namespace {

using test::TCallLog;
using test::TRecordingMovable;
using test::TRecordingObstacle;
using test::TScriptedApplication;
using test::TSeenNeighbour;

std::unique_ptr<TMovable> MovableAt(double x, double y) {
    auto m = std::make_unique<TMovable>(nullptr, test::FixtureRandom());
    m->X = x;
    m->Y = y;
    return m;
}

TEST(CompareMovablesTest, CutsTheDifferenceOfXAndThenOfY) {
    struct Case {
        double AX;
        double AY;
        double BX;
        double BY;
        std::int32_t Expected;
    };
    const Case cases[] = {
        {10.9, 5, 10.0, 3, 2},  // X differ by 0.9: equal on X, Y decides
        {10.9, 3, 10.0, 5, -2},
        {11.0, 3, 10.0, 500, 1},  // a whole pixel apart: X decides
        {10.0, 5, 10.9, 3, 2},    // trunc(-0.9) is 0: Y decides
        {10.0, 3, 10.9, 5, -2},
        {0.0, 7, 0.6, 7, 0},  // the intransitive three: 0.0 ~ 0.6 ~ 1.2,
                              // but 0.0 < 1.2
        {0.6, 7, 1.2, 7, 0},
        {0.0, 7, 1.2, 7, -1},
        {527.9, 0, 0, 386, 527},
        {5, 12.7, 5, 10, 2},
        {5, 10, 5, 12.7, -2},  // -2.7 is cut to -2
        {5, 10.7, 5, 10, 0},
        {3, 4, 3, 4, 0},
        {-0.5, 0, 0.4, 0, 0},
    };
    for (const Case& c : cases) {
        const auto a = MovableAt(c.AX, c.AY);
        const auto b = MovableAt(c.BX, c.BY);
        EXPECT_EQ(CompareMovables(*a, *b), c.Expected)
            << "(" << c.AX << ", " << c.AY << ") vs (" << c.BX << ", " << c.BY << ")";
    }
}

TEST(ClassifyInSquareTest, AppliesTheFirstRuleThatFits) {
    const TSquare square{10, 20, 30, 40};
    struct Case {
        double X;
        double Y;
        TSquarePosition Expected;
    };
    const Case cases[] = {
        {9.99, 25, TSquarePosition::spLeft},        {10, 25, TSquarePosition::spInside},
        {30, 25, TSquarePosition::spInside},        {30.01, 25, TSquarePosition::spRight},
        {20, 19.99, TSquarePosition::spAboveBelow}, {20, 20, TSquarePosition::spInside},
        {20, 40, TSquarePosition::spInside},        {20, 40.01, TSquarePosition::spAboveBelow},
        {5, 100, TSquarePosition::spLeft},  // X is tested before Y
        {35, 0, TSquarePosition::spRight},          {10, 40, TSquarePosition::spInside},
        {30, 20, TSquarePosition::spInside},
    };
    for (const Case& c : cases) {
        const auto m = MovableAt(c.X, c.Y);
        EXPECT_EQ(ClassifyInSquare(*m, square), c.Expected) << c.X << ", " << c.Y;
    }
    EXPECT_EQ(static_cast<int>(TSquarePosition::spLeft), 0);
    EXPECT_EQ(static_cast<int>(TSquarePosition::spInside), 1);
    EXPECT_EQ(static_cast<int>(TSquarePosition::spAboveBelow), 2);
    EXPECT_EQ(static_cast<int>(TSquarePosition::spRight), 3);
}

// Layouts as the running program makes them: whole pixels, anywhere, tight clusters with X
// differences below one pixel, and few distinct keys with many equal ones.
std::vector<std::pair<double, double>> RandomLayout(TRandom& rng, int n, int style) {
    std::vector<std::pair<double, double>> layout;
    for (int i = 0; i < n; ++i) {
        switch (style) {
            case 0:
                layout.push_back({rng.Next(528), rng.Next(387)});
                break;
            case 1:
                layout.push_back({rng.Next(52800) * 0.01, rng.Next(38700) * 0.01});
                break;
            case 2:
                layout.push_back({200 + rng.Next(400) * 0.01, 100 + rng.Next(8000) * 0.01});
                break;
            default:
                layout.push_back({100 + rng.Next(5) * 0.45, 100 + rng.Next(4) * 0.6});
                break;
        }
    }
    return layout;
}

bool WholePixels(const std::vector<std::pair<double, double>>& layout) {
    return std::all_of(layout.begin(), layout.end(), [](const auto& p) {
        return p.first == static_cast<int>(p.first) && p.second == static_cast<int>(p.second);
    });
}

TEST(FindPositionTest, StaysWithinItsBoundsAndNeverLooksAtHighOrBelowLow) {
    TRandom rng(99);
    for (int round = 0; round < 60; ++round) {
        const int n = rng.Next(40);
        const auto layout = RandomLayout(rng, n, rng.Next(4));
        TObjectList<TMovable> list;
        for (const auto& [x, y] : layout) {
            list.Add(MovableAt(x, y));
        }
        if (rng.Next(2) == 0) {
            list.Sort(CompareMovables);  // unsorted lists too: the bounds hold whatever the order
        }
        const auto key = MovableAt(rng.Next(600) * 0.5 - 20, rng.Next(400) * 0.5);
        for (int low = -1; low < n; ++low) {
            for (int high = low + 1; high <= n; ++high) {
                const int result = FindPosition(list, *key, low, high);
                ASSERT_GT(result, low);
                ASSERT_LE(result, high);
                // Whatever stands at High and at or below Low does not change the result.
                std::vector<std::pair<double, double>> saved;
                for (int i = 0; i < n; ++i) {
                    saved.push_back({list[i]->X, list[i]->Y});
                }
                for (const double extreme : {-1e6, 1e6}) {
                    for (int i = 0; i < n; ++i) {
                        if (i <= low || i == high) {
                            list[i]->X = extreme;
                            list[i]->Y = extreme;
                        }
                    }
                    ASSERT_EQ(FindPosition(list, *key, low, high), result)
                        << "round " << round << " low " << low << " high " << high;
                }
                for (int i = 0; i < n; ++i) {
                    list[i]->X = saved[static_cast<std::size_t>(i)].first;
                    list[i]->Y = saved[static_cast<std::size_t>(i)].second;
                }
            }
        }
    }
}

TEST(FindPositionTest, OverTheWholeSortedListCountsTheMovablesBeforeTheKey) {
    TRandom rng(5);
    for (int round = 0; round < 200; ++round) {
        const int n = rng.Next(60);
        TObjectList<TMovable> list;
        for (const auto& [x, y] : RandomLayout(rng, n, 0)) {
            list.Add(MovableAt(x, y));
        }
        list.Sort(CompareMovables);
        const auto key = MovableAt(rng.Next(540) - 6, rng.Next(400) - 6);
        int before = 0;  // whole pixels: the order is the plain one of (X, Y)
        for (int i = 0; i < n; ++i) {
            if (std::pair{list[i]->X, list[i]->Y} < std::pair{key->X, key->Y}) {
                ++before;
            }
        }
        EXPECT_EQ(FindPosition(list, *key, -1, n), before);
    }
    TObjectList<TMovable> empty;
    EXPECT_EQ(FindPosition(empty, *MovableAt(5, 5), -1, 0), 0);
    TObjectList<TMovable> three;
    three.Add(MovableAt(10, 10));
    three.Add(MovableAt(20, 10));
    three.Add(MovableAt(30, 10));
    EXPECT_EQ(FindPosition(three, *MovableAt(0, 0), -1, 3), 0);
    EXPECT_EQ(FindPosition(three, *MovableAt(100, 0), -1, 3), 3);
    EXPECT_EQ(FindPosition(three, *MovableAt(20, 10), -1, 3), 1);  // equal: not before the key
    EXPECT_EQ(FindPosition(three, *MovableAt(20.5, 10), -1, 3), 1);
    EXPECT_EQ(FindPosition(three, *MovableAt(20, 12), -1, 3), 2);
}

class MovableEngineTest : public ::testing::Test {
protected:
    MovableEngineTest() : m_bitmap(528, 387), m_canvas(m_bitmap), Engine(&m_canvas), App(Log) {
        Engine.Application = &App;
    }

    TRecordingMovable& Add(const std::string& name, double x, double y, bool moves = false) {
        auto m = std::make_unique<TRecordingMovable>(Log, name, x, y);
        m->Moves = moves;
        TRecordingMovable& added = *m;
        Engine.MovableList.Add(std::move(m));
        return added;
    }

    TRecordingObstacle& AddObstacle(const std::string& name, std::int32_t x, std::int32_t y) {
        auto o = std::make_unique<TRecordingObstacle>(Log, name, x, y);
        TRecordingObstacle& added = *o;
        Engine.ObstacleList.Add(std::move(o));
        return added;
    }

    static std::string NameOf(const TMovable* m) {
        const auto* recording = dynamic_cast<const TRecordingMovable*>(m);
        return recording != nullptr ? recording->Name : "?";
    }

    [[nodiscard]] std::vector<std::string> Order() const {
        std::vector<std::string> names;
        for (int i = 0; i < Engine.MovableList.Count(); ++i) {
            names.push_back(NameOf(Engine.MovableList[i]));
        }
        return names;
    }

    [[nodiscard]] TRecordingMovable& Named(const std::string& name) const {
        for (int i = 0; i < Engine.MovableList.Count(); ++i) {
            if (NameOf(Engine.MovableList[i]) == name) {
                return dynamic_cast<TRecordingMovable&>(*Engine.MovableList[i]);
            }
        }
        throw std::logic_error("no movable " + name);
    }

    // The neighbours that the last step handed to the movable's PrepareToMove.
    [[nodiscard]] std::vector<std::string> SeenInStep(const std::string& name) const {
        std::vector<std::string> names;
        for (const TSeenNeighbour& n : Named(name).Neighbours) {
            names.push_back(NameOf(n.Movable));
        }
        return names;
    }

    // The neighbours that a search outside a step finds, straight from the list.
    std::vector<std::string> SearchNow(const std::string& name) {
        TList<TMovable> found;
        Engine.GetClosestMovables(Named(name), found);
        std::vector<std::string> names;
        for (const TMovable* m : found) {
            names.push_back(NameOf(m));
        }
        return names;
    }

    // The movable's neighbours both in the step that has just run and in a search now.
    void ExpectNeighbours(const std::string& name, const std::vector<std::string>& expected) {
        EXPECT_EQ(SeenInStep(name), expected) << "in the step, of " << name;
        EXPECT_EQ(SearchNow(name), expected) << "outside a step, of " << name;
    }

    TBitmap m_bitmap;
    TCanvas m_canvas;
    TCallLog Log;  // before the engine: it logs the frees of the engine's destructor
    TMovableEngine Engine;
    TScriptedApplication App;
};

TEST_F(MovableEngineTest, StartsEmptyWithBlankingAndTheDefaultSettings) {
    TMovableEngine engine(&m_canvas);
    EXPECT_EQ(engine.MovableList.Count(), 0);
    EXPECT_EQ(engine.ObstacleList.Count(), 0);
    EXPECT_EQ(engine.Canvas, &m_canvas);
    EXPECT_TRUE(engine.Blanking);
    EXPECT_EQ(engine.MaxSpeed, 5.0);
    EXPECT_EQ(engine.SpeedChange, 0.09);
    EXPECT_EQ(engine.SensorRange, 60.0);
    EXPECT_EQ(engine.Application, nullptr);
}

TEST_F(MovableEngineTest, MovablesOnEveryEdgeOfTheSquareAreInside) {
    Add("m", 100, 100);
    Add("left", 70, 100);
    Add("right", 130, 100);
    Add("top", 100, 70);
    Add("bottom", 100, 130);
    Add("topleft", 70, 70);
    Add("bottomright", 130, 130);
    Add("leftout", 69, 100);
    Add("rightout", 131, 100);
    Add("topout", 100, 69);
    Add("bottomout", 100, 131);
    Engine.RunStep();
    // Whole pixels sort in the plain order of (X, Y), and the neighbours follow it.
    ExpectNeighbours("m", {"topleft", "left", "top", "bottom", "right", "bottomright"});
    const std::vector<std::pair<std::string, double>> distances = {
        {"topleft", 1800}, {"left", 900},  {"top", 900},
        {"bottom", 900},   {"right", 900}, {"bottomright", 1800}};
    const auto& seen = Named("m").Neighbours;
    ASSERT_EQ(seen.size(), distances.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].DistanceSquared, distances[i].second) << distances[i].first;
    }
}

TEST_F(MovableEngineTest, TheSquareIsCutToWholePixelsAndStopsAtTheLeftAndTopEdges) {
    // (3.2, 100) with SensorRange 60: Left trunc(-26.8) = -26 raised to 0, Top 70,
    // Right trunc(33.2) = 33, Bottom 130.
    Add("m", 3.2, 100.0);
    Add("a", 0, 70);
    Add("b", 0, 130);
    Add("c", 33, 70);
    Add("d", 33, 130);
    Add("e", 10, 100);
    Add("leftOfZero", -0.5, 100);  // inside if Left stayed -26
    Add("right", 34, 100);
    Add("above", 10, 69);
    Add("below", 10, 131);
    Engine.RunStep();
    ASSERT_EQ(Order(), (std::vector<std::string>{"a", "leftOfZero", "b", "m", "above", "e", "below",
                                                 "c", "d", "right"}));
    ExpectNeighbours("m", {"a", "b", "e", "c", "d"});
}

TEST_F(MovableEngineTest, TheSquareStopsAtTheTopEdgeToo) {
    // (100, 3.2): Top trunc(-26.8) = -26 raised to 0, Bottom trunc(33.2) = 33.
    Add("m", 100, 3.2);
    Add("aboveZero", 90, -0.5);  // inside if Top stayed -26
    Add("top", 100, 0);
    Add("bottom", 110, 33);
    Add("below", 110, 34);
    Engine.RunStep();
    ASSERT_EQ(Order(), (std::vector<std::string>{"aboveZero", "top", "m", "bottom", "below"}));
    ExpectNeighbours("m", {"top", "bottom"});
}

TEST_F(MovableEngineTest, ASensorRangeOfZeroFindsOnlyTheExactWholePixel) {
    Engine.SensorRange = 0;
    Add("m", 10.5, 20.7);  // the square is the single point (10, 20)
    Add("exact", 10, 20);
    Add("far", 100, 100);
    Add("farther", 300, 300);
    Engine.RunStep();
    ASSERT_EQ(Order(), (std::vector<std::string>{"exact", "m", "far", "farther"}));
    ExpectNeighbours("m", {"exact"});
    ExpectNeighbours("exact", {});  // m at X 10.5 lies right of the point (10, 20)
    ExpectNeighbours("far", {});
}

TEST_F(MovableEngineTest, TheFirstAndTheLastOfTheSortedListFindEachOther) {
    Add("first", 10, 100);
    Add("a", 15, 300);
    Add("b", 20, 200);
    Add("c", 25, 0);
    Add("d", 30, 350);
    Add("last", 35, 110);
    Engine.RunStep();
    ASSERT_EQ(Order(), (std::vector<std::string>{"first", "a", "b", "c", "d", "last"}));
    ExpectNeighbours("first", {"last"});
    ExpectNeighbours("last", {"first"});
    EXPECT_EQ(Named("first").Neighbours[0].DistanceSquared, 725.0);
    EXPECT_EQ(Named("last").Neighbours[0].DistanceSquared, 725.0);
    for (const char* name : {"a", "b", "c", "d"}) {
        ExpectNeighbours(name, {});
    }
}

TEST_F(MovableEngineTest, ASingleMovableHasNoNeighboursAndNoneIsItsOwnNeighbour) {
    Add("alone", 200, 200);
    Engine.RunStep();
    ExpectNeighbours("alone", {});
    Add("twin", 200, 200);  // the same spot
    Engine.RunStep();
    ExpectNeighbours("alone", {"twin"});
    ExpectNeighbours("twin", {"alone"});
    EXPECT_EQ(Named("alone").Neighbours[0].DistanceSquared, 0.0);
}

// The order cut to whole pixels is not transitive, so the sorted list is only roughly
// sorted; these layouts show the two ways the sweep then misses a movable inside the
// square. The neighbour list is what the sweep gives, not an exact range query.
TEST_F(MovableEngineTest, TheSweepEndsAtAMovableRightOfTheSquareBeforeOneInsideIt) {
    Add("m", 50, 50);    // square 20..80 x 20..80
    Add("r", 80.5, 10);  // right of it, and before i because they are equal on X
    Add("i", 80.0, 60);  // inside, on the right edge
    Engine.RunStep();
    ASSERT_EQ(Order(), (std::vector<std::string>{"m", "r", "i"}));
    ExpectNeighbours("m", {});  // the sweep stops at r
    ExpectNeighbours("i", {"m"});
    ExpectNeighbours("r", {});
}

TEST_F(MovableEngineTest, AJumpAfterAMovableAboveOrBelowCanPassOverOneInside) {
    Engine.SensorRange = 30;
    // Given in this order, the sort leaves a, b, c, d (worked through by hand: the pivot
    // passes and the intransitive ties put c after b although c lies 1.5 pixels left of it).
    Add("c", 22.75, 60);
    Add("d", 23.5, 60);
    Add("a", 23.25, 45);
    Add("b", 24.25, 10);
    Engine.RunStep();
    ASSERT_EQ(Order(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // a's square is 8..38 x 30..60, and c and d lie on its bottom edge. After b, which lies
    // above the square, the column cursor moves to 24.25 and the search for (24.25, 30)
    // jumps from b straight to d: c counts as before the key, since 24.25 - 22.75 is cut to 1.
    ExpectNeighbours("a", {"d"});
}

TEST_F(MovableEngineTest, TheJumpsOfTheSweepStayBeforeTheEndOfTheSquare) {
    Engine.SensorRange = 4;
    Add("e", 22.25, 30);
    Add("c", 21.25, 15);
    Add("b", 20, 40);
    Add("d", 20.75, 45);
    Add("a", 20.75, 15);
    Engine.RunStep();
    ASSERT_EQ(Order(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // a's square is 18..22 x 13..17, and the search for its right edge, the key (23, 13),
    // ends at e. After b, below the square, the jump for (21.75, 13) searches only up to
    // there and lands on c; searched up to the end of the list it would land on e, which
    // lies right of the square, and the sweep would stop without c.
    ExpectNeighbours("a", {"c"});
}

TEST_F(MovableEngineTest, TheNeighbourListIsAppendedToAndHoldsEveryDistance) {
    TRandom random;
    Add("m", 100, 100);
    Add("n", 103, 104);
    Engine.MovableList.Sort(CompareMovables);
    TMovable sentinel(nullptr, random);
    TList<TMovable> list;
    list.Add(&sentinel);
    Engine.GetClosestMovables(Named("m"), list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], &sentinel);
    EXPECT_EQ(list[1], &Named("n"));
    EXPECT_EQ(Named("n").DistanceSquared, 25.0);
    // A movable that is not in the list finds the others too.
    TMovable outsider(nullptr, random);
    outsider.X = 101;
    outsider.Y = 101;
    TList<TMovable> found;
    Engine.GetClosestMovables(outsider, found);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(Named("m").DistanceSquared, 2.0);
    EXPECT_EQ(Named("n").DistanceSquared, 13.0);
}

// Brute force gives the movables inside the square; the sweep never gives another, and for
// whole-pixel positions, where the order is transitive, it gives exactly those. The result
// is a flag for each position of the list.
std::vector<char> InsideSquare(const TObjectList<TMovable>& list, const TMovable& m,
                               double sensorRange) {
    const double h = sensorRange * 0.5;
    const double left = std::max(0.0, std::trunc(m.X - h));
    const double top = std::max(0.0, std::trunc(m.Y - h));
    const double right = std::trunc(m.X + h);
    const double bottom = std::trunc(m.Y + h);
    std::vector<char> inside(static_cast<std::size_t>(list.Count()), 0);
    for (int i = 0; i < list.Count(); ++i) {
        const TMovable* o = list[i];
        inside[static_cast<std::size_t>(i)] =
            o != &m && o->X >= left && o->X <= right && o->Y >= top && o->Y <= bottom ? 1 : 0;
    }
    return inside;
}

struct ListSnapshot {
    std::vector<std::string> Names;
    std::vector<std::pair<double, double>> Positions;
};

// The engine sorts a packed copy of the positions with the same quicksort and searches in it
// during the preparation; a search outside a step reads the list itself. On identical input
// both must give the same order and the same neighbours, with the same distances.
class EngineEquivalenceTest : public MovableEngineTest {
protected:
    ListSnapshot Snapshot() const {
        ListSnapshot s;
        for (int i = 0; i < Engine.MovableList.Count(); ++i) {
            s.Names.push_back(NameOf(Engine.MovableList[i]));
            s.Positions.push_back({Engine.MovableList[i]->X, Engine.MovableList[i]->Y});
        }
        return s;
    }

    // The order MovableList.Sort(CompareMovables) gives for the snapshot.
    static std::vector<std::string> SortedByTheList(const ListSnapshot& s) {
        TCallLog scratchLog;
        TObjectList<TMovable> list;
        for (std::size_t i = 0; i < s.Names.size(); ++i) {
            list.Add(std::make_unique<TRecordingMovable>(
                scratchLog, s.Names[i], s.Positions[i].first, s.Positions[i].second));
        }
        list.Sort(CompareMovables);
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i) {
            names.push_back(NameOf(list[i]));
        }
        return names;
    }

    // Run inside the step's message processing, where the list is sorted and nothing has
    // moved yet: every movable's search now must give what its preparation was handed.
    void CheckSearchesAgainstThePreparation(bool exact) {
        ++Checks;
        const int n = Engine.MovableList.Count();
        std::unordered_map<const TMovable*, int> positionOf;
        for (int i = 0; i < n; ++i) {
            positionOf[Engine.MovableList[i]] = i;
        }
        for (int i = 0; i < n; ++i) {
            TRecordingMovable& m = dynamic_cast<TRecordingMovable&>(*Engine.MovableList[i]);
            ASSERT_EQ(m.Prepared, Steps) << m.Name;
            TList<TMovable> found;
            Engine.GetClosestMovables(m, found);
            std::vector<TSeenNeighbour> now;
            for (const TMovable* f : found) {
                now.push_back({f, f->DistanceSquared});
            }
            ASSERT_EQ(now, m.Neighbours) << "movable " << i << " of " << n;
            // In list order, never itself, only movables inside the square, each with its
            // squared distance.
            const std::vector<char> inside =
                InsideSquare(Engine.MovableList, m, Engine.SensorRange);
            int last = -1;
            for (const TSeenNeighbour& s : m.Neighbours) {
                ASSERT_NE(s.Movable, &m);
                const int at = positionOf.at(s.Movable);
                ASSERT_TRUE(inside[static_cast<std::size_t>(at)]) << "outside the square";
                ASSERT_GT(at, last);
                last = at;
                const double dx = s.Movable->X - m.X;
                const double dy = s.Movable->Y - m.Y;
                ASSERT_EQ(s.DistanceSquared, dx * dx + dy * dy);
            }
            if (exact) {
                ASSERT_EQ(static_cast<std::ptrdiff_t>(m.Neighbours.size()),
                          std::count(inside.begin(), inside.end(), 1));
            }
        }
    }

    int Steps = 0;
    int Checks = 0;
};

TEST_F(EngineEquivalenceTest, PackedSortAndSearchMatchTheListOnes) {
    TRandom rng(2024);
    for (int round = 0; round < 300; ++round) {
        Engine.MovableList.Clear();
        Log.Clear();
        Steps = 0;
        const int n = rng.Next(201);
        const int style = rng.Next(4);
        const auto layout = RandomLayout(rng, n, style);
        Engine.SensorRange = rng.Next(4) == 0 ? rng.Next(200) * 0.5 : 60.0;
        for (int i = 0; i < n; ++i) {
            Add(std::to_string(i), layout[static_cast<std::size_t>(i)].first,
                layout[static_cast<std::size_t>(i)].second);
        }
        const ListSnapshot before = Snapshot();
        std::vector<std::string> orderInStep;
        App.OnProcessMessages = [&] {
            orderInStep = Order();
            CheckSearchesAgainstThePreparation(WholePixels(layout));
        };
        ++Steps;
        Engine.RunStep();
        ASSERT_FALSE(HasFatalFailure())
            << "round " << round << ", " << n << " movables, style " << style;
        ASSERT_EQ(orderInStep, SortedByTheList(before)) << "round " << round;
        ASSERT_EQ(Order(), orderInStep);
        std::vector<std::string> names = Order();
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = before.Names;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(names, expected) << "not a permutation";
    }
    EXPECT_EQ(Checks, 300);
}

TEST_F(EngineEquivalenceTest, PackedSortAndSearchMatchTheListOnesWhileMovablesFly) {
    for (const int n : {2, 3, 40, 250}) {
        SCOPED_TRACE(::testing::Message() << n << " movables");
        Engine.MovableList.Clear();
        Steps = 0;
        TRandom rng(static_cast<std::uint64_t>(n));
        for (int i = 0; i < n; ++i) {
            // Half of them start in one tight cluster.
            const bool cluster = i % 2 == 0;
            TRecordingMovable& m =
                Add(std::to_string(i), cluster ? 260 + rng.Next(100) * 0.05 : rng.Next(528),
                    cluster ? 190 + rng.Next(100) * 0.05 : rng.Next(387), true);
            m.MaxSpeed = 3;
            m.Speed = 0.3 + rng.Next(70) * 0.01;
            m.Heading = rng.Next(628) * 0.01;
            m.OnPrepare = [&m] { m.Heading += 0.02; };
        }
        for (int step = 0; step < 60; ++step) {
            Log.Clear();
            const ListSnapshot before = Snapshot();
            std::vector<std::string> orderInStep;
            App.OnProcessMessages = [&] {
                orderInStep = Order();
                CheckSearchesAgainstThePreparation(false);
            };
            ++Steps;
            Engine.RunStep();
            ASSERT_FALSE(HasFatalFailure()) << "step " << step;
            ASSERT_EQ(orderInStep, SortedByTheList(before)) << "step " << step;
        }
    }
}

TEST_F(MovableEngineTest, RunStepPreparesAllThenProcessesMessagesThenMovesBlanksAndDraws) {
    // Painted white before the step; the blanking paints it black between moving and drawing.
    m_canvas.Brush.Color = clWhite;
    m_canvas.FillRect(m_canvas.ClipRect());
    m_canvas.Pen.Color = clRed;
    std::vector<std::string> canvasSeen;
    const auto probe = [&](const std::string& who) {
        return [&, who](TCanvas& canvas) {
            const TColor pixel = canvas.Bitmap().Pixel(527, 386);
            canvasSeen.push_back(who + (pixel == clWhite   ? " white"
                                        : pixel == clBlack ? " black"
                                                           : " other"));
            if (who == "o1.draw") {
                canvasSeen.push_back(canvas.Pen.Color == clBlack && canvas.Brush.Color == clBlack
                                         ? "pen and brush black"
                                         : "pen or brush not black");
            }
        };
    };
    // Given out of order, so the step must sort them first.
    TRecordingMovable& c = Add("c", 300, 100);
    TRecordingMovable& a = Add("a", 100, 100);
    TRecordingMovable& b = Add("b", 200, 100);
    TRecordingObstacle& o1 = AddObstacle("o1", 400, 300);
    AddObstacle("o2", 50, 300);
    a.OnMove = probe("a.move");
    c.OnMove = probe("c.move");
    o1.OnDraw = probe("o1.draw");
    b.OnDraw = probe("b.draw");
    Engine.RunStep();
    EXPECT_EQ(Log.Entries,
              (std::vector<std::string>{"a.prepare", "b.prepare", "c.prepare", "messages",
                                        "o1.move", "o2.move", "a.move", "b.move", "c.move",
                                        "o1.draw", "o2.draw", "a.draw", "b.draw", "c.draw"}));
    EXPECT_EQ(canvasSeen, (std::vector<std::string>{"a.move white", "c.move white", "o1.draw black",
                                                    "pen and brush black", "b.draw black"}));
    EXPECT_EQ(App.Calls, 1);
}

TEST_F(MovableEngineTest, AMovableAddedWhilePreparingWaitsForTheNextStepToBePrepared) {
    TRecordingMovable& a = Add("a", 100, 100);
    Add("b", 200, 100);
    a.OnPrepare = [this] {
        if (Engine.MovableList.Count() == 2) {
            Add("late", 150, 100);
        }
    };
    Engine.RunStep();
    EXPECT_FALSE(Log.Contains("late.prepare"));  // the count was taken before preparing
    EXPECT_TRUE(Log.Contains("late.move"));
    EXPECT_TRUE(Log.Contains("late.draw"));
    Log.Clear();
    Engine.RunStep();
    EXPECT_TRUE(Log.Contains("late.prepare"));
}

// Handlers that run inside the message processing may add and free movables and
// obstacles and hide obstacles; the rest of the step must follow the lists as they are
// then. Freed objects are never touched again (the sanitizers catch it if they are).
TEST_F(MovableEngineTest, HandlersInsideTheStepMayAddAndFreeMovablesAndObstacles) {
    TRecordingMovable& a = Add("a", 100, 100);
    Add("b", 110, 100);
    Add("c", 120, 100);
    Add("d", 300, 300);
    TRecordingObstacle& near = AddObstacle("near", 100, 130);  // the one nearest to a
    AddObstacle("gone", 400, 50);
    App.OnProcessMessages = [&] {
        for (int i = 0; i < Engine.MovableList.Count(); ++i) {
            if (NameOf(Engine.MovableList[i]) == "b") {
                Engine.MovableList.Delete(i);  // frees b
                break;
            }
        }
        Engine.ObstacleList.Delete(1);  // frees "gone"
        Add("e", 130, 100);
        auto added = std::make_unique<TRecordingObstacle>(Log, "added", 100, 200);
        Engine.ObstacleList.Add(std::move(added));
        near.Visible = false;
    };
    Engine.RunStep();
    const int messages = Log.IndexOf("messages");
    ASSERT_GE(messages, 0);
    const std::vector<std::string> afterMessages = Log.From(messages + 1);
    EXPECT_EQ(afterMessages,
              (std::vector<std::string>{"b.free", "gone.free", "near.move", "added.move", "a.move",
                                        "c.move", "d.move", "e.move", "near.draw", "added.draw",
                                        "a.draw", "c.draw", "d.draw", "e.draw"}));
    EXPECT_FALSE(Log.Contains("e.prepare"));
    EXPECT_EQ(a.Obstacle, &near);
    // The new obstacle was drawn in the step that added it; the hidden one was not.
    EXPECT_EQ(m_bitmap.Pixel(100, 200), clYellow);
    EXPECT_EQ(m_bitmap.Pixel(100, 130), clBlack);

    // The next step: a's nearest obstacle is hidden, so a gets none although "added" is
    // visible; e is prepared now.
    App.OnProcessMessages = nullptr;
    Log.Clear();
    Engine.RunStep();
    EXPECT_EQ(a.Obstacle, nullptr);
    EXPECT_EQ(Named("e").Obstacle, nullptr);
    EXPECT_EQ(Named("d").Obstacle, Engine.ObstacleList[1]);  // d is nearer to "added"
    EXPECT_TRUE(Log.Contains("e.prepare"));
    near.Visible = true;
    Engine.RunStep();
    EXPECT_EQ(a.Obstacle, &near);
}

TEST_F(MovableEngineTest, HandlersMayEmptyBothListsInsideTheStep) {
    for (int i = 0; i < 30; ++i) {
        Add("m" + std::to_string(i), 10 + i * 15, 100 + i);
    }
    AddObstacle("o", 50, 50);
    App.OnProcessMessages = [&] {
        Engine.MovableList.Clear();
        Engine.ObstacleList.Clear();
    };
    Engine.RunStep();
    const int messages = Log.IndexOf("messages");
    for (const std::string& entry : Log.From(messages + 1)) {
        EXPECT_NE(entry.substr(entry.size() - 5), ".move") << entry;
        EXPECT_NE(entry.substr(entry.size() - 5), ".draw") << entry;
    }
    EXPECT_EQ(Log.CountOf("o.free"), 1);
    App.OnProcessMessages = nullptr;
    Engine.RunStep();  // and the engine goes on with empty lists
    EXPECT_EQ(App.Calls, 2);
}

TEST_F(MovableEngineTest, AnEmptyMovableListStillProcessesMessagesAndMovesBlanksAndDrawsObstacles) {
    m_canvas.Brush.Color = clWhite;
    m_canvas.FillRect(m_canvas.ClipRect());
    AddObstacle("o", -5, 100);  // left of the drawing area: the move puts it on the right edge
    Engine.RunStep();
    EXPECT_EQ(App.Calls, 1);
    EXPECT_EQ(Log.Entries, (std::vector<std::string>{"messages", "o.move", "o.draw"}));
    EXPECT_EQ(Engine.ObstacleList[0]->X, 528.0);
    EXPECT_EQ(m_bitmap.Pixel(0, 0), clBlack);
    EXPECT_EQ(m_bitmap.Pixel(520, 100), clYellow);  // the disc reaches 10 pixels left of its centre
}

TEST_F(MovableEngineTest, WithoutBlankingEveryStepDrawsOverTheLastOne) {
    m_canvas.Brush.Color = clWhite;
    m_canvas.FillRect(m_canvas.ClipRect());
    Engine.Blanking = false;
    TRecordingMovable& m = Add("m", 100, 100, true);
    m.Color = clRed;
    m.LineLength = 4;
    m.Heading = 0;
    m.Speed = 1;
    m.MaxSpeed = 10;
    Engine.RunStep();
    Engine.RunStep();
    EXPECT_EQ(m_bitmap.Pixel(0, 0), clWhite);
    EXPECT_EQ(m_bitmap.Pixel(110, 100), clRed);  // the trail of the first step stays
    EXPECT_EQ(m_bitmap.Pixel(120, 100), clRed);
    Engine.Blanking = true;
    Engine.RunStep();
    EXPECT_EQ(m_bitmap.Pixel(0, 0), clBlack);
    EXPECT_EQ(m_bitmap.Pixel(110, 100), clBlack);
    EXPECT_EQ(m_bitmap.Pixel(130, 100), clRed);
}

TEST_F(MovableEngineTest, TheNearestObstacleIsTheFirstOfTheClosestVisibleOrNot) {
    TRandom random;
    TMovable probe(nullptr, random);
    probe.X = 100;
    probe.Y = 100;
    EXPECT_EQ(Engine.GetClosestObstacle(probe), nullptr);
    TRecordingObstacle& far = AddObstacle("far", 200, 100);
    TRecordingObstacle& east = AddObstacle("east", 130, 100);
    TRecordingObstacle& south = AddObstacle("south", 100, 130);  // as near as east
    EXPECT_EQ(Engine.GetClosestObstacle(probe), &east);
    east.Visible = false;
    EXPECT_EQ(Engine.GetClosestObstacle(probe), &east);  // hidden or not
    TRecordingObstacle& onTop = AddObstacle("onTop", 100, 100);
    EXPECT_EQ(Engine.GetClosestObstacle(probe), &onTop);
    probe.X = 190;
    EXPECT_EQ(Engine.GetClosestObstacle(probe), &far);
    (void)south;
}

TEST_F(MovableEngineTest, DestroyingTheEngineFreesMovablesThenObstaclesInListOrder) {
    {
        TMovableEngine engine(&m_canvas);
        for (const char* name : {"m1", "m2", "m3"}) {
            engine.MovableList.Add(std::make_unique<TRecordingMovable>(Log, name, 10, 10));
        }
        for (const char* name : {"o1", "o2"}) {
            engine.ObstacleList.Add(std::make_unique<TRecordingObstacle>(Log, name, 10, 10));
        }
    }
    EXPECT_EQ(Log.Entries,
              (std::vector<std::string>{"m1.free", "m2.free", "m3.free", "o1.free", "o2.free"}));
}

TEST_F(MovableEngineTest, SetNewCanvasMovesTheDrawingToTheNewCanvas) {
    TRecordingMovable& m = Add("m", 30, 30);
    m.Color = clRed;
    m.LineLength = 6;
    m.Heading = 0;
    TBitmap other(64, 64, clWhite);
    TCanvas otherCanvas(other);
    Engine.SetNewCanvas(&otherCanvas);
    EXPECT_EQ(Engine.Canvas, &otherCanvas);
    Engine.RunStep();
    EXPECT_EQ(other.Pixel(28, 30), clRed);
    EXPECT_EQ(other.Pixel(0, 0), clBlack);
    EXPECT_EQ(m_bitmap.Pixel(28, 30), clBlack);  // the first canvas was never drawn on
}

}  // namespace
}  // namespace boids
