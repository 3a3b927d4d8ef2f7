/*
 * Turns whole-number track bar positions into flock settings and into the text shown beside each
 * bar. One constant table holds a row per bar, with its range, its start and a function that
 * writes the engine's setting. Applying runs the rows in table order and then has the engine copy
 * its settings to the boids. A positions array carries no names, only the row index, so reordering
 * the table changes what each stored position means.
 */
#include "engine/trackbars.h"

#include <cstdio>

namespace boids {

namespace {

// A position times its factor, formed in the widest precision there is and only then
// stored as a setting. For 0.5 the product is exact either way; for 0.01 and 0.1 the
// long double product rounds to a different double than a double product would.
double Scaled(std::int32_t position, long double factor) {
    return static_cast<double>(static_cast<long double>(position) * factor);
}

// Each row states its factor twice: as Step, which only ValueText uses, and inside the Apply
// function, which makes the setting. The two must change together, or the text shows a value the
// engine does not have.
constexpr std::array<TTrackBarInfo, TrackBarCount> Table{{
    {"tbMaxSpeed",
     "Maximum speed",
     "Determines the maximum speed a boid can reach",
     1,
     30,
     12,
     {"Label3", 8, 8, 8, 24},
     0.5,
     1,
     "px/step",
     [](TBoidEngine& e, std::int32_t p) { e.MaxSpeed = Scaled(p, 0.5L); }},
    {"tbSpeedChange",
     "Acceleration",
     "Sets how fast a boid can acceletare",
     1,
     50,
     9,
     {"Label4", 8, 40, 7, 56},
     0.01,
     2,
     "/step",
     [](TBoidEngine& e, std::int32_t p) { e.SpeedChange = Scaled(p, 0.01L); }},
    {"tbSensorRange",
     "Sensor Range",
     "The sensor range indicates how far away a boid can detect another boid",
     0,
     150,
     60,
     {"Label5", 8, 72, 7, 88},
     1,
     0,
     "px",
     [](TBoidEngine& e, std::int32_t p) { e.SensorRange = p; }},
    {"tbOptimalDistance",
     "Optimal distance",
     "Optimal distance to keep from the center of the flock",
     0,
     50,
     20,
     {"Label6", 8, 104, 7, 120},
     1,
     0,
     "px",
     [](TBoidEngine& e, std::int32_t p) { e.OptimalDistance = p; }},
    {"tbTooClose",
     "Too close for comfort",
     "Indicates at what range it's time to turn away",
     0,
     50,
     19,
     {"Label7", 8, 168, 7, 184},
     1,
     0,
     "px",
     [](TBoidEngine& e, std::int32_t p) {
         e.TooClose = p;
         // Derived from the value just stored, so it must come second: position 19 gives 17.
         e.TooCloseInner = e.TooClose - 2;
     }},
    {"tbTurnRate",
     "Turn rate",
     "Sets how fast a boid can turn",
     0,
     30,
     5,
     {"Label9", 8, 200, 7, 216},
     0.01,
     2,
     "rad/step",
     [](TBoidEngine& e, std::int32_t p) { e.TurnRate = Scaled(p, 0.01L); }},
    {"tbLineLength",
     "Line length",
     "Sets the length of the line representing the boid",
     1,
     10,
     4,
     {"Label10", 8, 232, 7, 248},
     1,
     0,
     "px",
     [](TBoidEngine& e, std::int32_t p) { e.LineLength = p; }},
    {"tbStayInCenter",
     "Try to stay in center",
     "How hard a boid tries to stay in center",
     0,
     150,
     0,
     {"Label8", 8, 136, 7, 152},
     0.1,
     1,
     "px",
     [](TBoidEngine& e, std::int32_t p) { e.StayInCenter = Scaled(p, 0.1L); }},
}};

}  // namespace

std::string TTrackBarInfo::ValueText(std::int32_t position) const {
    // Rounded to Decimals digits, the double product reads as the setting the bar gives.
    char digits[32];
    // The returned length is used unclipped below, so the text must fit the buffer. The longest an
    // int32 position gives now is 13 characters, -1073741824.0 for tbMaxSpeed.
    const int length =
        std::snprintf(digits, sizeof digits, "%.*f", static_cast<int>(Decimals), Step * position);
    // A negative length reports a formatting failure; the number is then left out and only the
    // space and unit remain.
    std::string text(digits, static_cast<std::size_t>(length > 0 ? length : 0));
    text += ' ';
    text += Unit;
    return text;
}

const std::array<TTrackBarInfo, TrackBarCount>& TrackBars() noexcept {
    return Table;
}

TTrackBarPositions StartTrackBarPositions() noexcept {
    TTrackBarPositions positions{};
    for (std::size_t i = 0; i < TrackBarCount; ++i) {
        positions[i] = Table[i].Start;
    }
    return positions;
}

void ApplyTrackBars(TBoidEngine& engine, const TTrackBarPositions& positions) {
    // Positions are applied as given; keeping them within Min and Max is up to the caller, through
    // Clamp.
    for (std::size_t i = 0; i < TrackBarCount; ++i) {
        Table[i].Apply(engine, positions[i]);
    }
    // The Apply functions write only to the engine, so this must follow the loop for the boids to
    // receive the new values.
    engine.CopySettingsToAllBoids();
}

void ApplyStartTrackBars(TBoidEngine& engine) {
    ApplyTrackBars(engine, StartTrackBarPositions());
}

}  // namespace boids
