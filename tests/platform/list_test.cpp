#include "platform/list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "agents/movable.h"
#include "engine/movableengine.h"
#include "platform/random.h"

namespace boids {
namespace {

struct Counted {
    explicit Counted(int id, int* freed = nullptr) : Id(id), Freed(freed) {}
    ~Counted() {
        if (Freed != nullptr) {
            ++*Freed;
        }
    }
    int Id;
    int* Freed;
};

std::vector<int> Ids(const TList<Counted>& list) {
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i) {
        ids.push_back(list[i]->Id);
    }
    return ids;
}

TEST(ListTest, AppendsRemovesAtAPositionAndEmpties) {
    Counted a(1), b(2), c(3), d(4);
    TList<Counted> list;
    EXPECT_EQ(list.Count(), 0);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.Add(&d);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.Last(), &d);
    list.Delete(1);  // later entries move up
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 4}));
    list.Delete(2);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
    list.Add(&b);  // a list may hold an object again after removing it
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(a.Id + b.Id + c.Id + d.Id, 10);  // a plain list never frees what it refers to
}

TEST(ListTest, ObjectListFreesWhatItRemovesAndHandsOverWhatIsExtracted) {
    TRandom random;
    int freed = 0;
    {
        TObjectList<Counted> list;
        for (int i = 0; i < 5; ++i) {
            list.Add(std::make_unique<Counted>(i, &freed));
        }
        Counted* third = list[2];
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(list[1], third);
        std::unique_ptr<Counted> taken = list.Extract(1);
        EXPECT_EQ(taken.get(), third);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(freed, 1);
        taken.reset();
        EXPECT_EQ(freed, 2);
        list.Clear();
        EXPECT_EQ(freed, 5);
        list.Add(std::make_unique<Counted>(9, &freed));
    }
    EXPECT_EQ(freed, 6);  // and the rest when the list goes
}

// Positions in the style of the running program: whole pixels at first, then anywhere,
// and often in tight clusters where X differs by less than a pixel, which makes
// CompareMovables intransitive, or where two movables stand on the same spot.
std::vector<std::pair<double, double>> RandomPositions(TRandom& rng, int n) {
    std::vector<std::pair<double, double>> positions;
    const int style = rng.Next(4);
    for (int i = 0; i < n; ++i) {
        double x = 0;
        double y = 0;
        if (style == 0) {
            x = rng.Next(528);
            y = rng.Next(387);
        } else if (style == 1) {
            x = rng.Next(52800) * 0.01;
            y = rng.Next(38700) * 0.01;
        } else if (style == 2) {
            x = 100 + rng.Next(300) * 0.01;  // within 3 pixels
            y = 100 + rng.Next(4000) * 0.01;
        } else {
            x = 50 + rng.Next(4) * 0.3;  // few distinct keys, many equal ones
            y = 50 + rng.Next(3) * 0.7;
        }
        positions.push_back({x, y});
    }
    return positions;
}

// A sequence that fails the test on any access outside the positions 0 to n - 1, whatever
// the sanitizers see of the storage behind it.
struct CheckedPlaces {
    struct Place {
        double X;
        double Y;
        int Id;
    };
    std::vector<Place> Items;
    Place Outside{0, 0, -1};
    int Faults = 0;

    Place& operator[](std::size_t i) {
        if (i >= Items.size()) {
            ++Faults;
            return Outside;
        }
        return Items[i];
    }
};

std::int32_t ComparePlaces(const CheckedPlaces::Place& a, const CheckedPlaces::Place& b) {
    TRandom random;
    TMovable ma(nullptr, random);
    TMovable mb(nullptr, random);
    ma.X = a.X;
    ma.Y = a.Y;
    mb.X = b.X;
    mb.Y = b.Y;
    return CompareMovables(ma, mb);
}

TEST(ListTest, QuickSortWithTheIntransitiveOrderNeverLeavesTheRange) {
    TRandom rng(31337);
    for (int round = 0; round < 600; ++round) {
        const int n = rng.Next(201);
        CheckedPlaces places;
        int id = 0;
        for (const auto& [x, y] : RandomPositions(rng, n)) {
            places.Items.push_back({x, y, id++});
        }
        if (n == 0) {
            continue;  // the list sorts nothing then
        }
        HoareQuickSort(
            places, 0, n - 1, [](const CheckedPlaces::Place& p) { return p; },
            [](const CheckedPlaces::Place& a, const CheckedPlaces::Place& p) {
                return ComparePlaces(a, p);
            });
        ASSERT_EQ(places.Faults, 0) << "round " << round << ", " << n << " places";
        std::vector<int> ids;
        for (const auto& p : places.Items) {
            ids.push_back(p.Id);
        }
        std::sort(ids.begin(), ids.end());
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(ids[static_cast<std::size_t>(i)], i) << "not a permutation";
        }
    }
}

TEST(ListTest, SortWithCompareMovablesGivesAPermutationOrderedWhereTheOrderIsTransitive) {
    TRandom random;
    TRandom rng(4242);
    for (int round = 0; round < 600; ++round) {
        const int n = rng.Next(201);
        const auto positions = RandomPositions(rng, n);
        TObjectList<TMovable> owned;
        std::set<const TMovable*> members;
        for (const auto& [x, y] : positions) {
            auto m = std::make_unique<TMovable>(nullptr, random);
            m->X = x;
            m->Y = y;
            members.insert(m.get());
            owned.Add(std::move(m));
        }
        // The same movables through a plain list and through the owning list.
        TList<TMovable> plain;
        for (int i = 0; i < owned.Count(); ++i) {
            plain.Add(owned[i]);
        }
        int badArguments = 0;
        const auto checkedCompare = [&](const TMovable& a, const TMovable& b) {
            if (!members.count(&a) || !members.count(&b)) {
                ++badArguments;  // an entry from outside the list
                return 0;
            }
            return CompareMovables(a, b);
        };
        owned.Sort(checkedCompare);
        plain.Sort(checkedCompare);
        ASSERT_EQ(badArguments, 0) << "round " << round;
        ASSERT_EQ(owned.Count(), n);
        std::set<const TMovable*> after;
        for (int i = 0; i < n; ++i) {
            after.insert(owned[i]);
            // Both lists went through the same comparisons and swaps.
            ASSERT_EQ(plain[i], owned[i]) << "round " << round << " position " << i;
        }
        ASSERT_EQ(after, members) << "not a permutation";
        // Whole-pixel positions make the order a plain lexicographic one, so the result
        // must then be sorted in the usual sense.
        const bool wholePixels = std::all_of(positions.begin(), positions.end(), [](const auto& p) {
            return p.first == static_cast<int>(p.first) && p.second == static_cast<int>(p.second);
        });
        if (wholePixels) {
            for (int i = 1; i < n; ++i) {
                ASSERT_LE(CompareMovables(*owned[i - 1], *owned[i]), 0) << "round " << round;
            }
        }
    }
}

TEST(ListTest, SortOfAnEmptyOrSingleListChangesNothing) {
    TRandom random;
    TObjectList<TMovable> list;
    list.Sort(CompareMovables);
    EXPECT_EQ(list.Count(), 0);
    list.Add(std::make_unique<TMovable>(nullptr, random));
    TMovable* only = list[0];
    list.Sort(CompareMovables);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], only);
}

}  // namespace
}  // namespace boids
