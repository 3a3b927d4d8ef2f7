/*
 * Checks how track bar positions turn into flock settings, comparing doubles exactly instead of
 * within a tolerance. The start positions are applied to an engine that already has its boids and
 * read back from those boids. Single positions go through one bar's Apply and are read back from
 * the engine itself. The last test pins the order of the table and the limits of Clamp.
 */
#include "engine/trackbars.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"

namespace boids {
namespace {

const TTrackBarInfo& Bar(std::string_view name) {
    for (const TTrackBarInfo& bar : TrackBars()) {
        if (bar.Name == name) {
            return bar;
        }
    }
    // ADD_FAILURE marks the test as failed but does not return, so the first bar is handed back to
    // keep the reference valid.
    ADD_FAILURE() << "no track bar " << name;
    return TrackBars().front();
}

class TrackBarsTest : public ::testing::Test {
protected:
    // Declared before m_canvas, which is built from it: members are initialised in declaration
    // order.
    TBitmap m_bitmap{528, 387};
    TCanvas m_canvas{m_bitmap};
};

TEST_F(TrackBarsTest, StartPositionsGiveTheDocumentedSettingsToEveryBoid) {
    TBoidEngine engine(5, &m_canvas);
    ApplyStartTrackBars(engine);
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        const auto& b = static_cast<const TBoid&>(*engine.MovableList[i]);
        EXPECT_EQ(b.MaxSpeed, 6.0);
        EXPECT_EQ(b.SpeedChange, 0.09);
        EXPECT_EQ(b.SensorRange, 60.0);
        EXPECT_EQ(b.OptimalDistance, 20.0);
        EXPECT_EQ(b.StayInCenter, 0.0);
        EXPECT_EQ(b.TooClose, 19.0);
        // Follows from TooClose, two less: 19 - 2 = 17.
        EXPECT_EQ(b.TooCloseInner, 17.0);
        EXPECT_EQ(b.TurnRate, 0.05);
        EXPECT_EQ(b.LineLength, 4.0);
    }
}

// The factors 0.01 and 0.1 are applied in long double: 3 x 0.1 gives the double nearest to
// 0.3, where a double product would give 0.30000000000000004.
TEST_F(TrackBarsTest, PositionsBecomeSettings) {
    struct Case {
        std::string_view Bar;
        std::int32_t Position;
        // A pointer to member lets one table check different settings, and two settings of the
        // same bar, as with tbTooClose.
        double TBoidEngine::*Setting;
        double Expected;
    };
    const Case cases[] = {
        {"tbMaxSpeed", 30, &TBoidEngine::MaxSpeed, 15.0},
        {"tbMaxSpeed", 1, &TBoidEngine::MaxSpeed, 0.5},
        {"tbSpeedChange", 35, &TBoidEngine::SpeedChange, 0.35},
        {"tbSensorRange", 150, &TBoidEngine::SensorRange, 150.0},
        {"tbOptimalDistance", 0, &TBoidEngine::OptimalDistance, 0.0},
        {"tbStayInCenter", 3, &TBoidEngine::StayInCenter, 0.3},
        {"tbStayInCenter", 150, &TBoidEngine::StayInCenter, 15.0},
        {"tbTooClose", 0, &TBoidEngine::TooClose, 0.0},
        {"tbTooClose", 0, &TBoidEngine::TooCloseInner, -2.0},
        {"tbTooClose", 50, &TBoidEngine::TooCloseInner, 48.0},
        {"tbTurnRate", 30, &TBoidEngine::TurnRate, 0.3},
        {"tbLineLength", 10, &TBoidEngine::LineLength, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Bar << " at " << c.Position);
        // A new engine for each case, so no setting carries over from the one before.
        TBoidEngine engine(0, &m_canvas);
        Bar(c.Bar).Apply(engine, c.Position);
        EXPECT_EQ(engine.*c.Setting, c.Expected);
    }
}

TEST_F(TrackBarsTest, PresetKeysInComponentOrderAndClamping) {
    const std::string_view order[] = {"tbMaxSpeed",        "tbSpeedChange", "tbSensorRange",
                                      "tbOptimalDistance", "tbTooClose",    "tbTurnRate",
                                      "tbLineLength",      "tbStayInCenter"};
    for (std::size_t i = 0; i < TrackBarCount; ++i) {
        EXPECT_EQ(TrackBars()[i].Name, order[i]);
        const TTrackBarInfo& bar = TrackBars()[i];
        // Holds only if the start position lies within the bar's own range.
        EXPECT_EQ(bar.Clamp(bar.Start), bar.Start) << bar.Name;
    }
    EXPECT_EQ(Bar("tbMaxSpeed").Clamp(99), 30);
    EXPECT_EQ(Bar("tbMaxSpeed").Clamp(-5), 1);
}

}  // namespace
}  // namespace boids
