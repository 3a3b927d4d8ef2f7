#include "engine/flocksettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/movableengine.h"

namespace boids {
namespace {

// The engine's members by the names the design gives them, written out by hand, so that a
// row of the table that points at another member shows.
const std::map<std::string, std::function<double(const TBoidEngine&)>> EngineMembers = {
    {"MaxSpeed", [](const TBoidEngine& e) { return e.MaxSpeed; }},
    {"SpeedChange", [](const TBoidEngine& e) { return e.SpeedChange; }},
    {"SensorRange", [](const TBoidEngine& e) { return e.SensorRange; }},
    {"LineLength", [](const TBoidEngine& e) { return e.LineLength; }},
    {"OptimalDistance", [](const TBoidEngine& e) { return e.OptimalDistance; }},
    {"StayInCenter", [](const TBoidEngine& e) { return e.StayInCenter; }},
    {"TooClose", [](const TBoidEngine& e) { return e.TooClose; }},
    {"TooCloseInner", [](const TBoidEngine& e) { return e.TooCloseInner; }},
    {"TurnRate", [](const TBoidEngine& e) { return e.TurnRate; }},
};

TEST(FlockSettings, NamesAreTheScenarioKeysInTheOrderSweepsNumberTheirRunsBy) {
    EXPECT_EQ(FlockSettingNames(),
              "MaxSpeed, SpeedChange, SensorRange, LineLength, OptimalDistance, StayInCenter, "
              "TooClose, TooCloseInner, TurnRate");
    ASSERT_NE(FindFlockSetting("TooCloseInner"), nullptr);
    EXPECT_STREQ(FindFlockSetting("TooCloseInner")->Name, "TooCloseInner");
    for (const char* wrong : {"maxspeed", "TooClose ", "", "Max"}) {
        EXPECT_EQ(FindFlockSetting(wrong), nullptr) << wrong;
    }
    TGivenSettings given;
    EXPECT_THROW((void)given.At("turnrate"), std::out_of_range);
}

TEST(FlockSettings, EachNameGoesToTheEngineMemberOfThatNameAndNoOther) {
    TRandom random;
    ASSERT_EQ(EngineMembers.size(), FlockSettingCount);
    for (const TFlockSetting& setting : FlockSettings) {
        TBoidEngine engine(0, nullptr);
        const TBoidEngine fresh(0, nullptr);
        TGivenSettings given;
        given.At(setting.Name) = 1234.5;
        given.ApplyTo(engine);
        for (const auto& [name, member] : EngineMembers) {
            EXPECT_EQ(member(engine), name == setting.Name ? 1234.5 : member(fresh))
                << setting.Name << " reached " << name;
        }
        // The boid's copy of that name is what the engine copies it from.
        TBoid boid(nullptr, random);
        engine.CopySettingsToBoid(boid);
        EXPECT_EQ(boid.*setting.Boid, 1234.5) << setting.Name;
    }
}

TEST(FlockSettings, DefaultsAreTheEnginesAfterConstruction) {
    const TBoidEngine engine(0, nullptr);
    for (const TFlockSetting& setting : FlockSettings) {
        EXPECT_EQ(EngineMembers.at(setting.Name)(engine), setting.Default) << setting.Name;
    }
    // The movable engine keeps three of them itself; a plain one must agree with the table.
    const TMovableEngine plain(nullptr);
    EXPECT_EQ(plain.MaxSpeed, FindFlockSetting("MaxSpeed")->Default);
    EXPECT_EQ(plain.SpeedChange, FindFlockSetting("SpeedChange")->Default);
    EXPECT_EQ(plain.SensorRange, FindFlockSetting("SensorRange")->Default);
}

}  // namespace
}  // namespace boids
