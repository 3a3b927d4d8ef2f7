#include "headless/scenariorun.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "agents/obstacle.h"
#include "headless/neighbourrecordingengine.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/random.h"

namespace boids {

namespace {

// There is no window: the step's message processing has nothing to do.
class TNoMessages final : public TApplication {
public:
    void ProcessMessages() override {}
};

void ApplySettings(const TScenarioSettings& settings, TBoidEngine& engine) {
    const auto set = [](const std::optional<double>& value, double& target) {
        if (value) {
            target = *value;
        }
    };
    set(settings.MaxSpeed, engine.MaxSpeed);
    set(settings.SpeedChange, engine.SpeedChange);
    set(settings.SensorRange, engine.SensorRange);
    set(settings.LineLength, engine.LineLength);
    set(settings.OptimalDistance, engine.OptimalDistance);
    set(settings.StayInCenter, engine.StayInCenter);
    set(settings.TooClose, engine.TooClose);
    set(settings.TooCloseInner, engine.TooCloseInner);
    set(settings.TurnRate, engine.TurnRate);
}

void AppendReal(std::string& out, double value) {
    if (!std::isfinite(value)) {
        throw std::runtime_error("the simulation produced a value that is not finite");
    }
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

void AppendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\": ";
}

template <typename Item, typename Write>
void AppendList(std::string& out, const char* key, const std::vector<Item>& items, Write write,
                bool last) {
    out += "  ";
    AppendKey(out, key);
    if (items.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < items.size(); ++i) {
            out += "    ";
            write(items[i]);
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        out += "  ]";
    }
    out += last ? "\n" : ",\n";
}

}  // namespace

void ApplyScenarioSettings(const TScenarioSettings& Settings, TBoidEngine& Engine) {
    ApplySettings(Settings, Engine);
}

TScenarioOutcome RunScenario(const TScenario& Scenario, std::int64_t Steps, std::uint64_t Seed,
                             const TStepObserver& Observer) {
    ProgramRandom().Reset(Seed);
    TScenarioOutcome outcome;
    outcome.Steps = Steps;
    outcome.Frame = TBitmap(Scenario.Width, Scenario.Height);
    TCanvas canvas(outcome.Frame);
    TNoMessages messages;
    TNeighbourRecordingEngine engine(0, &canvas);
    engine.Application = &messages;
    engine.Blanking = Scenario.Blanking;
    ApplySettings(Scenario.Settings, engine);

    engine.MovableList.Reserve(static_cast<int>(Scenario.Boids.size()));
    for (const TScenarioBoid& given : Scenario.Boids) {
        engine.AdjustMovableCount(engine.MovableList.Count() + 1);
        TMovable& boid = *engine.MovableList.Last();
        boid.X = given.X.value_or(boid.X);
        boid.Y = given.Y.value_or(boid.Y);
        boid.Speed = given.Speed.value_or(boid.Speed);
        boid.Heading = given.Heading.value_or(boid.Heading);
    }
    for (const TScenarioObstacle& given : Scenario.Obstacles) {
        engine.ObstacleList.Add(
            std::make_unique<TObstacle>(given.X, given.Y, given.Radius, clYellow, &canvas));
        engine.ObstacleList.Last()->Visible = given.Visible;
    }

    if (Observer) {
        Observer(0, engine);
    }
    for (std::int64_t step = 0; step < Steps; ++step) {
        if (step == Steps - 1) {
            engine.StartRecording();
        }
        engine.RunStep();
        if (Observer) {
            Observer(step + 1, engine);
        }
    }
    outcome.Neighbours = std::move(engine.Neighbours);

    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        const TMovable& m = *engine.MovableList[i];
        outcome.Boids.push_back(
            {m.X, m.Y, m.DeltaX, m.DeltaY, m.Speed, m.Heading, m.Color, m.DistanceSquared});
    }
    for (int i = 0; i < engine.ObstacleList.Count(); ++i) {
        const TObstacle& o = *engine.ObstacleList[i];
        outcome.Obstacles.push_back({o.X, o.Y, o.Radius, o.Visible});
    }
    return outcome;
}

std::string FormatOutcome(const TScenarioOutcome& Outcome) {
    std::string out = "{\n  ";
    AppendKey(out, "steps");
    out += std::to_string(Outcome.Steps);
    out += ",\n";
    const auto real = [&out](const char* key, double value, bool last = false) {
        AppendKey(out, key);
        AppendReal(out, value);
        if (!last) {
            out += ", ";
        }
    };
    AppendList(
        out, "boids", Outcome.Boids,
        [&](const TBoidState& b) {
            out += '{';
            real("X", b.X);
            real("Y", b.Y);
            real("DeltaX", b.DeltaX);
            real("DeltaY", b.DeltaY);
            real("Speed", b.Speed);
            real("Heading", b.Heading);
            AppendKey(out, "Color");
            out += std::to_string(b.Color);
            out += ", ";
            real("DistanceSquared", b.DistanceSquared, true);
            out += '}';
        },
        false);
    AppendList(
        out, "obstacles", Outcome.Obstacles,
        [&](const TObstacleState& o) {
            out += '{';
            real("X", o.X);
            real("Y", o.Y);
            AppendKey(out, "Radius");
            out += std::to_string(o.Radius);
            out += ", ";
            AppendKey(out, "Visible");
            out += o.Visible ? "true" : "false";
            out += '}';
        },
        false);
    AppendList(
        out, "neighbours", Outcome.Neighbours,
        [&](const std::vector<int>& row) {
            out += '[';
            for (std::size_t k = 0; k < row.size(); ++k) {
                out += k == 0 ? "" : ", ";
                out += std::to_string(row[k]);
            }
            out += ']';
        },
        true);
    out += "}\n";
    return out;
}

}  // namespace boids
