/*
 * Builds an engine from a scenario, steps it, and copies its end state into a plain outcome that
 * can be searched again or written as JSON. RunScenario prepares the engine with BuildScenario,
 * joins the pointer, places it before each step, and notes every position just ahead of the last
 * one. From those positions ForEachNeighbourRow fills a second engine and repeats the searches,
 * giving one row at a time. WriteOutcome consumes the rows as they come, and its helpers all
 * append to one shared buffer, TPieces::Text, which is emptied whenever a piece is handed on.
 */
#include "headless/scenariorun.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "agents/cursorboid.h"
#include "agents/obstacle.h"
#include "engine/boidengine.h"
#include "engine/movableengine.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/random.h"

namespace boids {

namespace {

// The result does not depend on the locale: 0.1 becomes 0.10000000000000001 everywhere. The
// longest text has a sign, 17 digits, a point and an exponent such as e-308, 24 characters in all,
// so the 32-byte buffer suffices and the error code is not looked at.
void AppendReal(std::string& out, double value) {
    if (!std::isfinite(value)) {
        throw std::runtime_error("the simulation produced a value that is not finite");
    }
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

// The key goes out unescaped, so it must hold no quote, backslash or control character.
void AppendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\": ";
}

// The output gathered in a string and handed on whenever a piece is full.
class TPieces {
public:
    explicit TPieces(const std::function<void(std::string_view)>& write) : m_write(write) {
        // Text is handed on only after an append has filled a piece, so it can run past 65536
        // bytes; the extra quarter leaves 16384 bytes for that before the string must grow.
        Text.reserve(PieceSize + PieceSize / 4);
    }

    /// Hands on the text gathered so far once it fills a piece, or whatever there is with
    /// `all`.
    void Hand(bool all = false) {
        if (Text.size() >= PieceSize || (all && !Text.empty())) {
            // The view points into Text, which is emptied right after, so the receiver must use or
            // copy the bytes before it returns.
            m_write(Text);
            Text.clear();
        }
    }

    std::string Text;

private:
    static constexpr std::size_t PieceSize = 1 << 16;  // bytes
    // Only a reference is kept, so the function given to the constructor must outlive this object.
    const std::function<void(std::string_view)>& m_write;
};

// `"key": [` one item per line `]`, the items written by write(i) for i below count.
template <typename Write>
void AppendList(TPieces& pieces, const char* key, std::size_t count, Write write, bool last) {
    // The write callback returns nothing: it must append its item to this same string, between the
    // indent and the comma.
    std::string& out = pieces.Text;
    out += "  ";
    AppendKey(out, key);
    if (count == 0) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < count; ++i) {
            out += "    ";
            write(i);
            out += i + 1 < count ? ",\n" : "\n";
            pieces.Hand();
        }
        out += "  ]";
    }
    out += last ? "\n" : ",\n";
}

// A bare movable that knows its place in the list, for searching again.
class TPlacedMovable final : public TMovable {
public:
    TPlacedMovable(const TSearchedPosition& at, int place, TRandom& random)
        : TMovable(nullptr, random), Place(place) {
        X = at.X;
        Y = at.Y;
    }
    const int Place;
};

}  // namespace

void BuildScenario(const TScenario& scenario, TBoidEngine& Engine, TCanvas& Canvas) {
    Engine.Blanking = scenario.Blanking;
    scenario.Settings.ApplyTo(Engine);
    Engine.MovableList.Reserve(static_cast<int>(scenario.Boids.size()));
    for (const TScenarioBoid& given : scenario.Boids) {
        // Growing the list by one makes the new boid the last one. Its random values are drawn
        // before the scenario's are laid over them, so giving a boid its X does not shift the
        // draws of the boids after it.
        Engine.AdjustMovableCount(Engine.MovableList.Count() + 1);
        TMovable& boid = *Engine.MovableList.Last();
        boid.X = given.X.value_or(boid.X);
        boid.Y = given.Y.value_or(boid.Y);
        boid.Speed = given.Speed.value_or(boid.Speed);
        boid.Heading = given.Heading.value_or(boid.Heading);
    }
    AddObstacles(Engine, Canvas, scenario.Obstacles);
}

TScenarioPointerRun::TScenarioPointerRun(const std::optional<TScenarioPointer>& pointer,
                                         TRandom& random) {
    if (!pointer) {
        return;
    }
    // Points into the caller's optional, which must therefore live as long as this object.
    m_path = &*pointer;
    m_pointer = std::make_unique<TCursorBoid>(nullptr, random);
    m_pointer->HeadsAlongItsPath = true;
    const TPathPoint start = m_path->At(0);
    m_pointer->X = start.X;
    m_pointer->Y = start.Y;
}

// Defined here because the header only declares TCursorBoid, and destroying the unique_ptr needs
// the complete type.
TScenarioPointerRun::~TScenarioPointerRun() = default;

void TScenarioPointerRun::Join(TBoidEngine& Engine) const noexcept {
    if (m_pointer) {
        Engine.UsePointer(m_pointer.get(), m_path->Mode, m_path->Range);
    }
}

// Since `done` counts finished steps, the first step uses At(0), the place the constructor already
// set.
void TScenarioPointerRun::BeforeStep(std::int64_t done) const noexcept {
    if (m_pointer) {
        const TPathPoint at = m_path->At(done);
        m_pointer->MoveTo(at.X, at.Y);
    }
}

TScenarioOutcome RunScenario(const TScenario& scenario, std::int64_t steps,
                             const TThreading& threading, std::uint64_t seed,
                             const TStepObserver& observer) {
    TRandom random(seed);
    TScenarioOutcome outcome;
    outcome.Steps = steps;
    outcome.Frame = TBitmap(scenario.Width, scenario.Height);
    // The canvas is made on the outcome's own bitmap, so the picture needs no copying at the end.
    TCanvas canvas(outcome.Frame);
    TNoMessages messages;
    // The pointer outlives the engine that senses it.
    TRandom pointerRandom(seed);
    TScenarioPointerRun pointer(scenario.Pointer, pointerRandom);
    TBoidEngine engine(0, &canvas, random);
    engine.Application = &messages;
    BuildScenario(scenario, engine, canvas);
    pointer.Join(engine);
    ApplyThreading(engine, threading);

    if (observer) {
        observer(0, engine);
    }
    // Leaves the last step for the block below. With 3 steps this runs two, observed as 1 and 2,
    // and the block runs the third with BeforeStep(2), observed as 3. With 0 steps neither runs.
    for (std::int64_t step = 0; step + 1 < steps; ++step) {
        pointer.BeforeStep(step);
        engine.RunStep();
        if (observer) {
            observer(step + 1, engine);
        }
    }
    if (steps > 0) {
        // The last step's searches run after its sort and before anything moves, so they
        // see these places in the order the list has after the step.
        std::unordered_map<const TMovable*, TSearchedPosition> before;
        before.reserve(static_cast<std::size_t>(engine.MovableList.Count()));
        for (int i = 0; i < engine.MovableList.Count(); ++i) {
            const TMovable* m = engine.MovableList[i];
            before.emplace(m, TSearchedPosition{m->X, m->Y});
        }
        pointer.BeforeStep(steps - 1);
        engine.RunStep();
        if (observer) {
            observer(steps, engine);
        }
        outcome.LastSearch.reserve(before.size());
        for (int i = 0; i < engine.MovableList.Count(); ++i) {
            // Follows the order after the step but takes the place from before it. A movable that
            // was not in the list before would make at() throw std::out_of_range.
            outcome.LastSearch.push_back(before.at(engine.MovableList[i]));
        }
    }
    // Also set without steps, when LastSearch stays empty although Boids is filled below.
    outcome.SensorRange = engine.SensorRange;

    outcome.Boids.reserve(static_cast<std::size_t>(engine.MovableList.Count()));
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

void ForEachNeighbourRow(const TScenarioOutcome& outcome,
                         const std::function<void(const std::vector<int>&)>& onRow) {
    // The search key and the placed movables draw from this engine's own generator.
    TMovableEngine engine(nullptr);
    engine.SensorRange = outcome.SensorRange;
    const int n = static_cast<int>(outcome.LastSearch.size());
    engine.MovableList.Reserve(n);
    for (int i = 0; i < n; ++i) {
        // Place i equals the index in LastSearch, and so in outcome.Boids, which is what makes the
        // numbers in a row meaningful to the caller.
        engine.MovableList.Add(std::make_unique<TPlacedMovable>(
            outcome.LastSearch[static_cast<std::size_t>(i)], i, engine.Random()));
    }
    TList<TMovable> closest;
    closest.Reserve(n);
    // One buffer serves all rows, so a callback that wants to keep a row must copy it, as
    // NeighbourRows does.
    std::vector<int> row;
    for (int i = 0; i < n; ++i) {
        closest.Clear();
        engine.GetClosestMovables(*engine.MovableList[i], closest);
        row.clear();
        for (int k = 0; k < closest.Count(); ++k) {
            // The cast holds because this engine's list was filled with TPlacedMovable objects
            // alone.
            row.push_back(static_cast<const TPlacedMovable*>(closest[k])->Place);
        }
        onRow(row);
    }
}

std::vector<std::vector<int>> NeighbourRows(const TScenarioOutcome& outcome) {
    std::vector<std::vector<int>> rows;
    ForEachNeighbourRow(outcome, [&rows](const std::vector<int>& row) { rows.push_back(row); });
    return rows;
}

// A value that is not finite throws partway, when earlier pieces may already have gone to `write`;
// what was received by then is not a whole document.
void WriteOutcome(const TScenarioOutcome& outcome,
                  const std::function<void(std::string_view)>& write) {
    TPieces pieces(write);
    std::string& out = pieces.Text;
    out += "{\n  ";
    AppendKey(out, "steps");
    out += std::to_string(outcome.Steps);
    out += ",\n";
    // Adds the separator after the value unless it is the last field, so an object never ends in a
    // comma.
    const auto real = [&out](const char* key, double value, bool last = false) {
        AppendKey(out, key);
        AppendReal(out, value);
        if (!last) {
            out += ", ";
        }
    };
    AppendList(
        pieces, "boids", outcome.Boids.size(),
        [&](std::size_t i) {
            const TBoidState& b = outcome.Boids[i];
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
        pieces, "obstacles", outcome.Obstacles.size(),
        [&](std::size_t i) {
            const TObstacleState& o = outcome.Obstacles[i];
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
    out += "  ";
    AppendKey(out, "neighbours");
    // This list cannot go through AppendList, which asks for items by index, whereas the rows
    // arrive through a callback. The brackets and the empty case are therefore written out here.
    if (outcome.LastSearch.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        // The callback gets no index, so this count tells the last row, which takes no comma.
        std::size_t written = 0;
        ForEachNeighbourRow(outcome, [&](const std::vector<int>& row) {
            out += "    [";
            for (std::size_t k = 0; k < row.size(); ++k) {
                out += k == 0 ? "" : ", ";
                out += std::to_string(row[k]);
                // A row can name a large part of the flock, so full pieces are handed on inside it
                // too, not just between rows.
                pieces.Hand();
            }
            out += ']';
            out += ++written < outcome.LastSearch.size() ? ",\n" : "\n";
        });
        out += "  ]";
    }
    out += "\n}\n";
    // Sends the remainder; without it an outcome shorter than one piece would write nothing at
    // all.
    pieces.Hand(true);
}

std::string FormatOutcome(const TScenarioOutcome& outcome) {
    std::string text;
    // Appending copies the piece, which is needed because the view is good only during the call.
    WriteOutcome(outcome, [&text](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace boids
