/*
 * Turns the JSON text of a scenario into a TScenario and stops at the first wrong value with an
 * EScenarioError that says where it stands, such as boids[3].Speed. ReadScenarioFile loads the
 * text and passes it to ParseScenario, which builds the whole JSON document before ReadRoot walks
 * it key by key. Small readers check kind and range before a value is stored, and what the text
 * leaves out keeps its default. TScenarioPointer::At works later, on the finished path, and relies
 * on the order ReadPointer enforced. While a document lives, the process-wide new handler is
 * replaced and a static block of spare memory is held.
 */
#include "headless/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>

#include "headless/inputfile.h"

namespace boids {

namespace {

using Json = nlohmann::json;

constexpr std::size_t KeyShown = 40;              // longest unknown key quoted in a message, bytes
constexpr std::int64_t MaxPathStep = 2147483647;  // the most steps a run takes

// A key from the input as it appears in a message: quoted, control bytes escaped, cut short.
std::string Quoted(std::string_view text) {
    // A line feed in a key comes out as \x0a and a quote as \x22, so a message stays on one line
    // and the end of the key is clear. The limit counts bytes of the input, so the escaped form
    // can be longer than 40.
    static constexpr char Hex[] = "0123456789abcdef";
    std::string result = "\"";
    for (std::size_t i = 0; i < text.size() && i < KeyShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            result += "\\x";
            result += Hex[c >> 4];
            result += Hex[c & 0xF];
        } else {
            result += static_cast<char>(c);
        }
    }
    if (text.size() > KeyShown) {
        result += "...";
    }
    return result + "\"";
}

// Being noreturn, it lets readers such as ReadInteger and ReadWord end a branch with it and need
// no return value there.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw EScenarioError(where + ": " + what);
}

// nlohmann's messages begin with "[json.exception.<kind>.<id>] "; the rest says it all.
std::string WithoutPrefix(const char* message) {
    // A message without the bracketed prefix comes back unchanged.
    std::string text = message;
    if (!text.empty() && text.front() == '[') {
        if (const auto end = text.find("] "); end != std::string::npos) {
            text.erase(0, end + 2);
        }
    }
    return text;
}

// Integers are accepted too and converted, so 20 and 20.0 read alike.
double ReadReal(const Json& value, const std::string& where) {
    if (!value.is_number()) {
        Fail(where, "expected a number, got " + JsonKindOf(value));
    }
    const auto real = value.get<double>();
    // Must come before the size check: a NaN compares false with everything and would pass that
    // one.
    if (!std::isfinite(real)) {
        Fail(where, "not a finite number");
    }
    if (std::fabs(real) > TScenario::MaxMagnitude) {
        Fail(where, "larger in size than the limit of 1e12");
    }
    return real;
}

// Takes only numbers written as integers: 20.0 is a float to the parser and is refused. The bounds
// are inclusive, and high must not be negative because it is cast to unsigned below.
std::int64_t ReadInteger(const Json& value, const std::string& where, std::int64_t low,
                         std::int64_t high) {
    std::int64_t integer = 0;
    // The parser stores non-negative integers as unsigned. This branch comes first because
    // is_number_integer is true for them as well, and the limit is checked before the cast:
    // 18446744073709551615 would otherwise turn into -1 and be reported as negative.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(high)) {
            Fail(where, "larger than the limit of " + std::to_string(high));
        }
        integer = static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_integer()) {
        integer = value.get<std::int64_t>();
    } else {
        Fail(where, "expected an integer, got " + JsonKindOf(value));
    }
    if (integer < low) {
        Fail(where, low == 0 ? "must not be negative, got " + std::to_string(integer)
                             : "smaller than the limit of " + std::to_string(low));
    }
    // Needed for values held as signed; unsigned ones were already compared above.
    if (integer > high) {
        Fail(where, "larger than the limit of " + std::to_string(high));
    }
    return integer;
}

bool ReadBoolean(const Json& value, const std::string& where) {
    if (!value.is_boolean()) {
        Fail(where, "expected true or false, got " + JsonKindOf(value));
    }
    return value.get<bool>();
}

// Hands back the reference it was given, so a caller can check and iterate in one expression
// without copying the document.
const Json& ExpectObject(const Json& value, const std::string& where) {
    if (!value.is_object()) {
        Fail(where, "expected an object, got " + JsonKindOf(value));
    }
    return value;
}

const Json& ExpectArray(const Json& value, const std::string& where) {
    if (!value.is_array()) {
        Fail(where, "expected an array, got " + JsonKindOf(value));
    }
    return value;
}

// Builds the place named in a message: "predator" and "range" give "predator.range". At the top
// level, where is empty and the key stands alone.
std::string Member(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

// An empty place means the top level, which the message calls "scenario".
[[noreturn]] void FailUnknownKey(const std::string& where, const std::string& key) {
    Fail(where.empty() ? std::string("scenario") : where, "unknown key " + Quoted(key));
}

// The reals of a scenario boid by their keys.
struct TBoidKey {
    const char* Name;
    std::optional<double> TScenarioBoid::*Field;
};

// Pairs each key with a pointer to member, so ReadRoot can find the slot in whichever boid it is
// filling. Keys match exactly, case included.
constexpr TBoidKey BoidKeys[] = {
    {"X", &TScenarioBoid::X},
    {"Y", &TScenarioBoid::Y},
    {"Speed", &TScenarioBoid::Speed},
    {"Heading", &TScenarioBoid::Heading},
};

// Reads an object of reals: `fieldOf(key)` is where the value of a key goes, none for a key
// that is not known.
template <typename FieldOf>
void ReadReals(const Json& object, const std::string& where, FieldOf fieldOf) {
    // Iteration follows the JSON library's sorted key order, not the order in the text, so with
    // several wrong keys the first one reported need not be the first one written.
    for (const auto& [key, value] : ExpectObject(object, where).items()) {
        std::optional<double>* field = fieldOf(key);
        if (field == nullptr) {
            FailUnknownKey(where, key);
        }
        *field = ReadReal(value, Member(where, key));
    }
}

// Bounding each integer to the int32 range makes the narrowing casts lossless. Keys left out keep
// the defaults of TScenarioObstacle.
TScenarioObstacle ReadObstacle(const Json& object, const std::string& where) {
    constexpr std::int64_t Low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t High = std::numeric_limits<std::int32_t>::max();
    TScenarioObstacle obstacle;
    for (const auto& [key, value] : ExpectObject(object, where).items()) {
        const std::string at = Member(where, key);
        if (key == "X") {
            obstacle.X = static_cast<std::int32_t>(ReadInteger(value, at, Low, High));
        } else if (key == "Y") {
            obstacle.Y = static_cast<std::int32_t>(ReadInteger(value, at, Low, High));
        } else if (key == "Radius") {
            obstacle.Radius = static_cast<std::int32_t>(ReadInteger(value, at, Low, High));
        } else if (key == "Visible") {
            obstacle.Visible = ReadBoolean(value, at);
        } else {
            FailUnknownKey(where, key);
        }
    }
    return obstacle;
}

// The pointer's path, "predator": {"mode", "range", "between", "path"}.
std::string ReadWord(const Json& value, const std::string& where,
                     std::initializer_list<const char*> words) {
    // Built up front because both failures below quote it, for example "predator" or "leader" with
    // the quotes included.
    std::string known;
    for (const char* word : words) {
        known += known.empty() ? "" : " or ";
        known += std::string("\"") + word + "\"";
    }
    if (!value.is_string()) {
        Fail(where, "expected " + known + ", got " + JsonKindOf(value));
    }
    const auto& text = value.get_ref<const std::string&>();
    for (const char* word : words) {
        if (text == word) {
            return text;
        }
    }
    Fail(where, "expected " + known + ", got " + Quoted(text));
}

TPathPoint ReadPathPoint(const Json& object, const std::string& where) {
    TPathPoint point;
    // Zero is a valid step and coordinate, so the point itself cannot show whether a key was
    // given; these flags do.
    bool step = false;
    bool x = false;
    bool y = false;
    for (const auto& [key, value] : ExpectObject(object, where).items()) {
        const std::string at = Member(where, key);
        if (key == "step") {
            point.Step = ReadInteger(value, at, 0, MaxPathStep);
            step = true;
        } else if (key == "x") {
            point.X = ReadReal(value, at);
            x = true;
        } else if (key == "y") {
            point.Y = ReadReal(value, at);
            y = true;
        } else {
            FailUnknownKey(where, key);
        }
    }
    // If several keys are missing, the first in this order is the one reported.
    const std::pair<bool, const char*> needed[] = {{step, "step"}, {x, "x"}, {y, "y"}};
    for (const auto& [given, name] : needed) {
        if (!given) {
            Fail(where, std::string("missing \"") + name + "\"");
        }
    }
    return point;
}

TScenarioPointer ReadPointer(const Json& object, const std::string& where) {
    TScenarioPointer pointer;
    bool path = false;
    // Held apart until all keys are read, because whether a range is allowed depends on the mode.
    std::optional<double> range;
    for (const auto& [key, value] : ExpectObject(object, where).items()) {
        const std::string at = Member(where, key);
        if (key == "mode") {
            // ReadWord returns one of the two words or throws, so anything but "leader" here is
            // "predator".
            pointer.Mode = ReadWord(value, at, {"predator", "leader"}) == "leader"
                               ? TPointerMode::pmLeader
                               : TPointerMode::pmPredator;
        } else if (key == "range") {
            range = ReadReal(value, at);
            if (*range < MinPredatorRange || *range > MaxPredatorRange) {
                Fail(at, "must lie from " + std::to_string(static_cast<int>(MinPredatorRange)) +
                             " to " + std::to_string(static_cast<int>(MaxPredatorRange)) +
                             " pixels");
            }
        } else if (key == "between") {
            pointer.Linear = ReadWord(value, at, {"linear", "hold"}) == "linear";
        } else if (key == "path") {
            const Json& list = ExpectArray(value, at);
            // At reads the first place without checking, so an empty path must not get through.
            if (list.empty()) {
                Fail(at, "needs at least one place");
            }
            if (list.size() > TScenarioPointer::MaxPathPoints) {
                Fail(at, "more than the limit of " +
                             std::to_string(TScenarioPointer::MaxPathPoints) + " places");
            }
            pointer.Path.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string item = at + "[" + std::to_string(i) + "]";
                const TPathPoint point = ReadPathPoint(list[i], item);
                // Steps must rise strictly because At searches them by order and divides by the
                // difference of two neighbours. Steps 0, 100, 100 fail at predator.path[2].step.
                if (!pointer.Path.empty() && point.Step <= pointer.Path.back().Step) {
                    Fail(item + ".step", "must be greater than the step before, " +
                                             std::to_string(pointer.Path.back().Step));
                }
                pointer.Path.push_back(point);
            }
            path = true;
        } else {
            FailUnknownKey(where, key);
        }
    }
    if (!path) {
        Fail(where, "missing \"path\"");
    }
    // Without a "mode" key the default, predator, applies and a range is accepted. A predator
    // without a range keeps DefaultPredatorRange.
    if (range) {
        if (pointer.Mode != TPointerMode::pmPredator) {
            Fail(Member(where, "range"), "only a predator has a range");
        }
        pointer.Range = *range;
    }
    return pointer;
}

}  // namespace

// Needs a path with at least one place. The Step of the result is done itself, not the step of a
// place on the path.
TPathPoint TScenarioPointer::At(std::int64_t done) const noexcept {
    // The first place with a later step; the one before it is where the pointer has got to.
    const auto next = std::upper_bound(
        Path.begin(), Path.end(), done,
        [](std::int64_t step, const TPathPoint& point) { return step < point.Step; });
    if (next == Path.begin()) {
        return {done, Path.front().X, Path.front().Y};
    }
    const TPathPoint& from = *(next - 1);
    // The end test must come first, as next can be read only when a later place exists. When done
    // equals a place's step, that place is from.
    if (next == Path.end() || !Linear) {
        return {done, from.X, from.Y};
    }
    // Both differences are converted before dividing; integer division would give 0 all the way.
    // From x 50 at step 0 to x 480 at step 100, done = 25 gives a share of 0.25 and x = 157.5.
    const double share =
        static_cast<double>(done - from.Step) / static_cast<double>(next->Step - from.Step);
    return {done, from.X + (next->X - from.X) * share, from.Y + (next->Y - from.Y) * share};
}

// One bad entry fails the whole list, and its message carries the index, as in
// obstacles[2].Radius.
std::vector<TScenarioObstacle> ReadObstacleList(const nlohmann::json& list,
                                                const std::string& where) {
    ExpectArray(list, where);
    std::vector<TScenarioObstacle> obstacles;
    obstacles.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        obstacles.push_back(ReadObstacle(list[i], where + "[" + std::to_string(i) + "]"));
    }
    return obstacles;
}

namespace {

TScenario ReadRoot(const Json& root) {
    TScenario scenario;
    if (!root.is_object()) {
        Fail("scenario", "expected a JSON object, got " + JsonKindOf(root));
    }
    for (const auto& [key, value] : root.items()) {
        if (key == "width") {
            scenario.Width = static_cast<int>(ReadInteger(value, key, 0, TScenario::MaxSide));
        } else if (key == "height") {
            scenario.Height = static_cast<int>(ReadInteger(value, key, 0, TScenario::MaxSide));
        } else if (key == "blanking") {
            scenario.Blanking = ReadBoolean(value, key);
        } else if (key == "settings") {
            // The lambda returns the address of the setting's slot in the scenario, or null for a
            // name FindFlockSetting does not know, which ReadReals reports as an unknown key.
            ReadReals(value, key, [&scenario](std::string_view name) {
                const TFlockSetting* setting = FindFlockSetting(name);
                return setting != nullptr ? &scenario.Settings[*setting] : nullptr;
            });
        } else if (key == "boids") {
            const Json& list = ExpectArray(value, key);
            // Checked before reserve, so an oversized list is refused without allocating for it.
            if (list.size() > TScenario::MaxBoids) {
                Fail(key,
                     "more than the limit of " + std::to_string(TScenario::MaxBoids) + " boids");
            }
            scenario.Boids.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                TScenarioBoid boid;
                // The lambda hands out addresses inside the local boid, which ReadReals fills at
                // once; only then is the boid added to the list.
                ReadReals(list[i], "boids[" + std::to_string(i) + "]",
                          [&boid](std::string_view name) -> std::optional<double>* {
                              for (const TBoidKey& entry : BoidKeys) {
                                  if (name == entry.Name) {
                                      return &(boid.*entry.Field);
                                  }
                              }
                              return nullptr;
                          });
                scenario.Boids.push_back(boid);
            }
        } else if (key == "obstacles") {
            scenario.Obstacles = ReadObstacleList(value, key);
        } else if (key == "predator") {
            scenario.Pointer = ReadPointer(value, key);
        } else {
            FailUnknownKey("", key);
        }
    }
    return scenario;
}

// A JSON document frees itself with the help of a list of its values that it allocates
// while freeing, so a document freed because memory ran out would end the program instead
// of letting the failure be reported. While a document lives, memory for that list is set
// aside: the first allocation that fails gives it back and fails as usual, so the document
// can then be freed with it.
class TSpareMemoryForFreeing {
public:
    // The handler is cleared first so that a failed reservation returns null at once instead of
    // running the previous handler. A text of 1000 bytes reserves 500 * 48 + 4096 = 28096 bytes.
    explicit TSpareMemoryForFreeing(std::size_t textSize)
        : m_previous(std::set_new_handler(nullptr)) {
        // At most one value per two bytes of text, 16 bytes each, in a list that grows by
        // doubling (three times the values while it moves).
        s_spare = new (std::nothrow) char[textSize / 2 * 48 + 4096];
        // On failure the previous handler goes back before the throw, because the destructor does
        // not run for an object whose constructor threw.
        std::set_new_handler(s_spare != nullptr ? &GiveBack : m_previous);
        if (s_spare == nullptr) {
            throw std::bad_alloc();
        }
    }
    TSpareMemoryForFreeing(const TSpareMemoryForFreeing&) = delete;
    TSpareMemoryForFreeing& operator=(const TSpareMemoryForFreeing&) = delete;
    // If GiveBack has already run, s_spare is null and the delete does nothing.
    ~TSpareMemoryForFreeing() {
        std::set_new_handler(m_previous);
        delete[] s_spare;
        s_spare = nullptr;
    }

private:
    // A new handler that returned would make operator new try again, so this one throws to let the
    // allocation fail. Clearing the pointer keeps a second failure, or the destructor, from
    // freeing the block twice.
    static void GiveBack() {
        delete[] s_spare;
        s_spare = nullptr;
        throw std::bad_alloc();
    }

    // Static because a new handler takes no arguments and cannot reach an object. For that reason
    // only one of these objects may live at a time.
    static inline char* s_spare = nullptr;
    std::new_handler m_previous;
};

}  // namespace

TScenario ParseScenario(std::string_view json) {
    // Must be declared before root: locals are destroyed in reverse order, so the document is
    // freed while this object still stands. Running out of memory leaves as std::bad_alloc, not as
    // EScenarioError.
    const TSpareMemoryForFreeing spare(json.size());
    Json root;
    try {
        root = Json::parse(json.begin(), json.end());
    } catch (const Json::out_of_range& error) {
        // The parser refuses a number too large for a double (1e999) with this error.
        throw EScenarioError("not a finite number: " + WithoutPrefix(error.what()));
    } catch (const Json::exception& error) {
        throw EScenarioError("malformed JSON: " + WithoutPrefix(error.what()));
    }
    // Outside the try block, so the errors of ReadRoot keep their own wording and are not labelled
    // malformed JSON.
    return ReadRoot(root);
}

TScenario ReadScenarioFile(const std::string& path) {
    std::string text;
    try {
        text = ReadInputFile(path, TScenario::MaxFileSize);
    } catch (const EInputFile& error) {
        // The message of a failed read is taken as it stands; the path is put in front only for
        // errors from parsing, below.
        throw EScenarioError(error.what());
    }
    try {
        return ParseScenario(text);
    } catch (const EScenarioError& error) {
        throw EScenarioError(path + ": " + error.what());
    }
}

}  // namespace boids
