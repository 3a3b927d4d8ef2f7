/*
 * Turns Python arguments into calls of the engine, and the engine's state back into dicts and
 * NumPy arrays. ReadStart checks the constructor's arguments into a TStart before an engine
 * exists; the constructor then makes the canvas, seeds the generator and builds the flock. Step
 * and Series advance it through StepWithoutGil, which gives up the GIL in slices and looks for
 * signals between them. Meanwhile m_busy is set, and the methods that call CheckIdle refuse to
 * run. TSettingsView gives the settings the form of a Python mapping, and BindFlock publishes both
 * classes.
 */
#include "python/pyflock.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>

#include "engine/flocksettings.h"
#include "headless/flockrun.h"
#include "headless/inputfile.h"
#include "headless/scenario.h"
#include "headless/scenariorun.h"
#include "headless/series.h"

namespace boids::python {

namespace {

/// The window's flock size when nothing else is said.
constexpr int DefaultBoids = 25;
/// The most threads, as `--threads` takes.
constexpr std::int64_t MaxThreads = 1024;

// What the constructor's arguments say, read before anything is made.
struct TStart {
    // When this is set, the constructor builds from it and does not look at Boids or Settings.
    // Width and Height are copied out of it, while Seed and Threads count in both cases.
    std::optional<TScenario> Scenario;
    int Boids = DefaultBoids;
    std::uint64_t Seed = TRandom::DefaultSeed;
    TGivenSettings Settings;
    int Width = FlockWidth;
    int Height = FlockHeight;
    int Threads = 1;
};

std::string TypeName(const py::handle& value) {
    return py::cast<std::string>(py::type::handle_of(value).attr("__name__"));
}

// bool is ruled out first because it is a subclass of int in Python: True would otherwise pass as
// 1. PyNumber_Check lets in further types that convert to a number, such as Decimal or NumPy's
// scalars.
bool IsNumber(const py::handle& value) {
    return !py::isinstance<py::bool_>(value) && !py::isinstance<py::str>(value) &&
           (PyIndex_Check(value.ptr()) != 0 || PyFloat_Check(value.ptr()) != 0 ||
            PyNumber_Check(value.ptr()) != 0);
}

// The settings of a dict by the scenario keys, read as a scenario reads them.
TGivenSettings ReadSettings(const py::handle& values) {
    // The types are checked here, to give a TypeError that names the key; names and values are
    // left to the scenario parser, whose errors become ValueErrors.
    if (!py::isinstance<py::dict>(values)) {
        throw py::type_error("settings: expected a dict by the scenario keys, got " +
                             TypeName(values));
    }
    // The key goes through str() for the message, so a key that is not a string can be named as
    // well.
    for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(values)) {
        if (!IsNumber(value)) {
            throw py::type_error("settings." + py::cast<std::string>(py::str(key)) +
                                 ": expected a number, got " + TypeName(value));
        }
    }
    // The dict is wrapped as the "settings" part of an otherwise empty scenario, which lets
    // ParseScenario apply the same rules as to a file. Of its result, just the settings are used.
    py::dict scenario;
    scenario["settings"] = values;
    return ParseScenario(JsonText(scenario, "")).Settings;
}

// A dict is written out as JSON and parsed like a file's text, so the two forms cannot differ in
// what they accept.
TScenario ReadScenarioArgument(const py::object& scenario) {
    if (py::isinstance<py::dict>(scenario)) {
        return ParseScenario(JsonText(scenario, ""));
    }
    const py::object os = py::module_::import("os");
    if (py::isinstance<py::str>(scenario) || py::isinstance(scenario, os.attr("PathLike"))) {
        // Read here, so that a file that cannot be read is an OSError, not a bad scenario.
        const auto path = py::cast<std::string>(os.attr("fsdecode")(scenario));
        const std::string text = ReadInputFile(path, TScenario::MaxFileSize);
        try {
            return ParseScenario(text);
        } catch (const EScenarioError& error) {
            // Puts the path before the parser's message and keeps the exception's type, so the
            // caller still gets a ValueError. A dict has no path, and its errors go out as they
            // are.
            throw EScenarioError(path + ": " + error.what());
        }
    }
    throw py::type_error("scenario: expected a dict in the scenario file's form or a path, got " +
                         TypeName(scenario));
}

// None stands for "not given" throughout, which is how conflicts between arguments are told from
// values that happen to equal a default. Clashes with a scenario raise an error and are not
// settled silently in favour of one side.
TStart ReadStart(const py::object& boids, const py::object& scenario, const py::object& seed,
                 const py::object& settings, const py::object& width, const py::object& height,
                 const py::object& threads) {
    TStart start;
    if (!boids.is_none() && !scenario.is_none()) {
        throw py::value_error("give boids or scenario, not both");
    }
    if (!boids.is_none()) {
        start.Boids = static_cast<int>(WholeArgument(boids, "boids", 0, MaxFlockBoids));
    }
    if (!seed.is_none()) {
        if (PyIndex_Check(seed.ptr()) == 0 || py::isinstance<py::bool_>(seed)) {
            throw py::type_error("seed: expected a whole number, got " + TypeName(seed));
        }
        // Goes through decimal text because WholeArgument works in 64-bit signed integers, which
        // end at 9223372036854775807, while a seed may be as large as 18446744073709551615.
        // ParseSeed reads the digits and refuses what is no seed, a minus sign for one.
        start.Seed = ParseSeed("seed", py::cast<std::string>(py::str(py::int_(seed))));
    }
    if (!threads.is_none()) {
        start.Threads = static_cast<int>(WholeArgument(threads, "threads", 1, MaxThreads));
    }
    if (!scenario.is_none()) {
        // Even an empty settings dict counts as given and is refused next to a scenario, since the
        // test is for None and not for content.
        if (!settings.is_none() || !width.is_none() || !height.is_none()) {
            throw py::value_error(
                "a scenario gives its own settings, width and height: put them into it");
        }
        start.Scenario = ReadScenarioArgument(scenario);
        if (start.Scenario->Pointer) {
            // Refused rather than left out: a Flock steps no pointer along a path.
            throw py::value_error(
                "scenario: \"predator\" is for boids-headless; a Flock has "
                "no pointer");
        }
        // Copied so that the constructor can size the drawing area in the same way with or without
        // a scenario. The return leaves Settings untouched and skips the checks below, whose
        // arguments are known to be None here.
        start.Width = start.Scenario->Width;
        start.Height = start.Scenario->Height;
        return start;
    }
    if (!settings.is_none()) {
        start.Settings = ReadSettings(settings);
    }
    if (!width.is_none()) {
        start.Width = static_cast<int>(WholeArgument(width, "width", 0, TScenario::MaxSide));
    }
    if (!height.is_none()) {
        start.Height = static_cast<int>(WholeArgument(height, "height", 0, TScenario::MaxSide));
    }
    return start;
}

// Gives a KeyError for an unknown name, as Python expects of a mapping, and lists the valid names
// in the message.
const TFlockSetting& SettingNamed(const std::string& name) {
    const TFlockSetting* setting = FindFlockSetting(name);
    if (setting == nullptr) {
        throw py::key_error("unknown setting '" + name + "' (one of " + FlockSettingNames() + ")");
    }
    return *setting;
}

// A live view of a flock's settings: reading gives the engine's value, writing sets it as
// a track bar does, in the engine and in every boid.
class TSettingsView {
public:
    // Members are initialised in the order of their declaration, and the cast reads m_owner. So
    // m_owner has to stay declared before m_flock.
    explicit TSettingsView(py::object flock)
        : m_owner(std::move(flock)), m_flock(py::cast<TPythonFlock*>(m_owner)) {}
    // A const view still hands out a flock that can be changed: the view itself holds no settings,
    // and assignments to it go straight to the engine.
    TPythonFlock& Flock() const { return *m_flock; }

private:
    py::object m_owner;  // keeps the flock alive
    // Not owned. It points into the Python object that m_owner refers to, so it stays valid as
    // long as the view holds that reference.
    TPythonFlock* m_flock;
};

}  // namespace

std::int64_t WholeArgument(const py::handle& value, const char* name, std::int64_t low,
                           std::int64_t high) {
    // Asks for __index__, which NumPy's integers have and floats lack: 2.0 is refused rather than
    // cut to 2. bool has it too, so it is refused by name.
    if (PyIndex_Check(value.ptr()) == 0 || py::isinstance<py::bool_>(value)) {
        throw py::type_error(std::string(name) + ": expected a whole number, got " +
                             TypeName(value));
    }
    const py::int_ whole(py::reinterpret_borrow<py::object>(value));
    // Compared as Python integers, which have no upper limit, before the cast to 64 bits. So
    // 10**30 is reported as out of range and does not fail in the conversion. For threads=1025 the
    // text is "threads: expected a whole number from 1 to 1024, got 1025".
    if (whole < py::int_(low) || whole > py::int_(high)) {
        throw py::value_error(std::string(name) + ": expected a whole number from " +
                              std::to_string(low) + " to " + std::to_string(high) + ", got " +
                              py::cast<std::string>(py::repr(whole)));
    }
    return py::cast<std::int64_t>(whole);
}

// The step function returns whether more steps are left. It runs without the GIL, so it must not
// touch Python objects.
void StepWithoutGil(const std::function<bool()>& step) {
    bool more = true;
    while (more) {
        {
            const py::gil_scoped_release release;
            const auto until = std::chrono::steady_clock::now() + SignalCheckInterval;
            // The body runs before the first test, so step is called once even when nothing is to
            // be done; the callers' functions therefore check for a count of 0 themselves. The
            // clock is read between steps, so a step longer than the interval is not cut short and
            // delays the signal check until it ends.
            do {
                more = step();
            } while (more && std::chrono::steady_clock::now() < until);
        }
        // The GIL is held again here, as the check requires. It also follows the last slice, so
        // Ctrl+C during the final steps still raises although all of them have been taken.
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
    }
}

TPythonFlock::TPythonFlock(const py::object& boids, const py::object& scenario,
                           const py::object& seed, const py::object& settings,
                           const py::object& width, const py::object& height,
                           const py::object& threads)
    : m_flock(TRandom::DefaultSeed) {
    // All arguments are read before the canvas and the engine are made, so bad input throws before
    // any of that work. The generator's seed in the initialiser list is a placeholder until the
    // reset below.
    const TStart start = ReadStart(boids, scenario, seed, settings, width, height, threads);
    m_frame = TBitmap(start.Width, start.Height);
    // The bitmap gets its size first, since the canvas is made on it and Frame later reads the
    // picture from it. The engine receives a plain pointer; the canvas stays owned by this object.
    m_canvas = std::make_unique<TCanvas>(m_frame);
    // Has to come before the engine and the boids are made, so that whatever their making draws
    // comes from the given seed.
    m_flock.Random().Reset(start.Seed);
    if (start.Scenario) {
        // As `--scenario`: an engine without the cursor boid, then the file's flock.
        m_engine = m_flock.NewEngine(0, m_canvas.get());
        BuildScenario(*start.Scenario, *m_engine, *m_canvas);
    } else {
        // Here the given settings go in with the start of the run, whereas a scenario brings its
        // own through BuildScenario.
        m_engine = m_flock.StartRun(start.Boids, m_canvas.get(), start.Settings);
    }
    m_engine->Application = &m_messages;
    // Done in both cases, after the flock is built: the thread count is no part of a scenario.
    ApplyThreading(*m_engine, TThreading{start.Threads});
}

void TPythonFlock::CheckIdle() const {
    // The flag is set and cleared with the GIL held, and the methods that test it hold the GIL
    // too, so a plain bool is enough.
    if (m_busy) {
        throw std::runtime_error("this flock is stepping in another thread; wait for it");
    }
}

std::optional<double> TPythonFlock::LinkDistance(const py::object& value) const {
    // No value is different from 0: it leaves the choice of the distance to the meter, while 0 is
    // passed on as a distance.
    if (value.is_none()) {
        return std::nullopt;
    }
    if (!IsNumber(value)) {
        throw py::type_error("link_distance: expected a number, got " + TypeName(value));
    }
    // The conversion through py::float_ accepts whatever Python's float() can turn into a number.
    // The text kept for the messages shows the converted value, so 5 appears as 5.0.
    const double link = py::cast<double>(py::float_(value));
    const std::string text = py::cast<std::string>(py::repr(py::float_(link)));
    // Must come before the test for negative values: NaN compares false with everything and would
    // slip through it. -1e13 is reported here for its size, -5.0 by the next test for its sign.
    if (!std::isfinite(link) || std::fabs(link) > TScenario::MaxMagnitude) {
        throw py::value_error("link_distance: expected a finite number of at most 1e12, got " +
                              text);
    }
    if (link < 0) {
        throw py::value_error("link_distance: expected a number of at least 0, got " + text);
    }
    return link;
}

// Sets m_busy while a step runs without the GIL, so that other threads are told, not raced.
class TBusy {
public:
    explicit TBusy(bool& busy) : m_busy(busy) { m_busy = true; }
    // Also runs when Ctrl+C or an error leaves the step by an exception; otherwise the flock would
    // refuse all further use.
    ~TBusy() { m_busy = false; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& m_busy;
};

void TPythonFlock::Step(const py::object& count) {
    // Read before CheckIdle because the conversion may run Python code, during which another
    // thread can start a step. Between the check and the setting of the flag no Python code runs,
    // so two threads cannot both get past.
    const std::int64_t steps = WholeArgument(count, "k", 0, MaxSteps);
    CheckIdle();
    const TBusy busy(m_busy);
    std::int64_t done = 0;
    StepWithoutGil([&] {
        // Handles a count of 0, for which this function is still called once. For a count of 3 it
        // takes three steps and returns true, true and false.
        if (done == steps) {
            return false;
        }
        m_engine->RunStep();
        // Counted right after each step, so that after an interrupt the total matches the steps
        // the engine has really taken.
        ++m_steps;
        return ++done < steps;
    });
}

// Builds a new dict at each call, so changing the result does not change the flock.
py::dict TPythonFlock::Settings() const {
    py::dict values;
    for (const TFlockSetting& setting : FlockSettings) {
        // Each entry of FlockSettings holds a pointer to the engine's member for that setting. An
        // entry added to the table thus appears here without a change to this function.
        values[setting.Name] = (*m_engine).*setting.Engine;
    }
    return values;
}

double TPythonFlock::Setting(const std::string& name) const {
    return (*m_engine).*SettingNamed(name).Engine;
}

// Goes through a dict of one key, so a single assignment has the same checks and the same copying
// to the boids as a whole dict.
void TPythonFlock::SetSetting(const std::string& name, const py::object& value) {
    py::dict values;
    values[py::str(name)] = value;
    SetSettings(values);
}

void TPythonFlock::SetSettings(const py::dict& values) {
    CheckIdle();
    // The whole dict is read before any of it is applied: if one value is bad, the exception
    // leaves the engine with its old settings, the good values included.
    ReadSettings(values).ApplyTo(*m_engine);
    // Each boid has its own copy of the settings, so without this call the engine's values would
    // change and the existing boids would go on with the old ones.
    m_engine->CopySettingsToAllBoids();
}

void TPythonFlock::AddObstacle(const py::object& x, const py::object& y, const py::object& radius,
                               bool visible) {
    // The limits of the engine's 32-bit coordinates. They are checked while the values are still
    // 64 bits wide, so the casts below lose nothing.
    constexpr std::int64_t Low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t High = std::numeric_limits<std::int32_t>::max();
    const auto atX = static_cast<std::int32_t>(WholeArgument(x, "x", Low, High));
    const auto atY = static_cast<std::int32_t>(WholeArgument(y, "y", Low, High));
    const auto size = static_cast<std::int32_t>(WholeArgument(radius, "radius", Low, High));
    CheckIdle();
    m_engine->ObstacleList.Add(NewObstacle(*m_engine, atX, atY, size));
    // Add puts the new obstacle at the end of the list, so Last is the one just made. Nothing may
    // be added between the two lines.
    m_engine->ObstacleList.Last()->Visible = visible;
}

void TPythonFlock::Resize(const py::object& count) {
    // The upper limit keeps the cast to int exact. 0 is allowed and empties the flock.
    const auto boids = static_cast<int>(WholeArgument(count, "n", 0, MaxFlockBoids));
    CheckIdle();
    m_engine->AdjustMovableCount(boids);
}

py::dict TPythonFlock::Measures(const py::object& linkDistance) {
    m_meter.LinkDistance = LinkDistance(linkDistance);
    CheckIdle();
    // The step shown is the count over the flock's whole life, not that of the latest call.
    return MeasuresDict(m_steps, m_meter.Measure(*m_engine));
}

py::object TPythonFlock::Series(const py::object& steps, const py::object& every,
                                const py::object& linkDistance, bool asFrame) {
    const std::int64_t count = WholeArgument(steps, "steps", 0, MaxSteps);
    const std::int64_t interval = WholeArgument(every, "every", 1, MaxSteps);
    m_meter.LinkDistance = LinkDistance(linkDistance);
    CheckIdle();
    if (asFrame) {
        (void)MaybeFrame(py::array(), true, "series");  // no pandas: say so before running
    }
    const TBusy busy(m_busy);
    std::vector<TSeriesRow> rows;
    std::int64_t done = 0;
    // The state before the first step is a row of its own, so a series of 0 steps still has one
    // row.
    rows.push_back({m_steps, m_meter.Measure(*m_engine)});
    StepWithoutGil([&] {
        if (done == count) {
            return false;
        }
        m_engine->RunStep();
        ++m_steps;
        // done counts the steps of this call and decides when to measure, while m_steps goes into
        // the rows. On a flock that has already taken 100 steps, 10 steps with every=4 give rows
        // for 100, 104, 108 and 110.
        ++done;
        if (IsSeriesStep(done, interval, count)) {
            // Measured while the GIL is released, which is possible because the rows are plain C++
            // values. The NumPy array is made from them after the last step, with the GIL held.
            rows.push_back({m_steps, m_meter.Measure(*m_engine)});
        }
        return done < count;
    });
    return MaybeFrame(SeriesArray(rows), asFrame, "series");
}

py::dict TPythonFlock::Positions() const {
    CheckIdle();
    const auto count = static_cast<py::ssize_t>(m_engine->MovableList.Count());
    py::array_t<std::int64_t> ids(count);
    py::array_t<double> xs(count);
    py::array_t<double> ys(count);
    py::array_t<double> headings(count);
    py::array_t<double> speeds(count);
    py::array_t<std::uint32_t> colors(count);
    // These accessors leave out the bounds check at each access, so the loop below must stay
    // within count, the size with which all six arrays were made.
    auto id = ids.mutable_unchecked<1>();
    auto x = xs.mutable_unchecked<1>();
    auto y = ys.mutable_unchecked<1>();
    auto heading = headings.mutable_unchecked<1>();
    auto speed = speeds.mutable_unchecked<1>();
    auto color = colors.mutable_unchecked<1>();
    for (py::ssize_t i = 0; i < count; ++i) {
        // One index serves all the arrays, so entry i of each belongs to the same boid. The list
        // is re-sorted by steps, which is why id is needed to follow a boid from one call to the
        // next.
        const TMovable& boid = *m_engine->MovableList[static_cast<int>(i)];
        id(i) = boid.Id;  // as --trajectory writes it
        x(i) = boid.X;
        y(i) = boid.Y;
        heading(i) = boid.Heading;
        speed(i) = boid.Speed;
        color(i) = boid.Color;
    }
    py::dict result;
    result["id"] = ids;
    result["X"] = xs;
    result["Y"] = ys;
    result["Heading"] = headings;
    result["Speed"] = speeds;
    result["Color"] = colors;
    return result;
}

py::array TPythonFlock::Frame() const {
    CheckIdle();
    const int width = m_frame.Width();
    const int height = m_frame.Height();
    // A new array with the rows first, filled by copying, so a picture already returned does not
    // change when the flock steps on.
    py::array_t<std::uint8_t> picture({height, width, 3});
    auto at = picture.mutable_unchecked<3>();
    for (int row = 0; row < height; ++row) {
        const TColor* pixels = m_frame.Row(row);
        for (int column = 0; column < width; ++column) {
            // For the value 0x00336699 this gives red 0x99, green 0x66 and blue 0x33. The top byte
            // is dropped.
            const TColor c = pixels[column];  // low byte red
            at(row, column, 0) = static_cast<std::uint8_t>(c & 0xFF);
            at(row, column, 1) = static_cast<std::uint8_t>((c >> 8) & 0xFF);
            at(row, column, 2) = static_cast<std::uint8_t>((c >> 16) & 0xFF);
        }
    }
    return picture;
}

std::string TPythonFlock::Repr() const {
    return "<quorin_boids.Flock: " + std::to_string(Boids()) + " boids on " +
           std::to_string(m_frame.Width()) + " x " + std::to_string(m_frame.Height()) + ", " +
           std::to_string(m_steps) + " steps, " + std::to_string(m_engine->ObstacleList.Count()) +
           " obstacles>";
}

void BindFlock(py::module_& module) {
    // Registered before Flock, whose settings property returns this type, so that the signatures
    // pybind11 generates can use its Python name.
    py::class_<TSettingsView>(module, "FlockSettings", R"doc(
The settings of a Flock, by the scenario keys (MaxSpeed, SpeedChange, SensorRange,
LineLength, OptimalDistance, StayInCenter, TooClose, TooCloseInner, TurnRate).

A live mapping: reading a key gives the engine's value; assigning to a key works like moving
a track bar: the engine's value and every boid's copy change, and the boids steer by it from
the next step on (TooCloseInner is its own key; it does not follow TooClose). Values are
checked as a scenario file's are (ValueError, TypeError). dict(flock.settings) copies them.
)doc")
        .def("__getitem__", [](const TSettingsView& view,
                               const std::string& name) { return view.Flock().Setting(name); })
        .def("__setitem__",
             [](const TSettingsView& view, const std::string& name, const py::object& value) {
                 (void)SettingNamed(name);
                 // The lookup before this call is there for its exception: an unknown key becomes
                 // a KeyError, where SetSetting alone would leave the name to the scenario parser.
                 view.Flock().SetSetting(name, value);
             })
        .def("__delitem__",
             [](const TSettingsView&, const py::object&) {
                 // The set of keys is fixed, so this is a TypeError for any key, known or not.
                 throw py::type_error("a flock setting cannot be removed");
             })
        .def("__len__", [](const TSettingsView&) { return FlockSettingCount; })
        .def("__iter__",
             [](const TSettingsView& view) { return view.Flock().Settings().attr("__iter__")(); })
        .def("__contains__",
             [](const TSettingsView&, const py::object& key) {
                 // The type is tested first, so that a key such as 3 is answered with False and
                 // does not fail in the cast to a string.
                 return py::isinstance<py::str>(key) &&
                        FindFlockSetting(py::cast<std::string>(key)) != nullptr;
             })
        .def("keys",
             [](const TSettingsView& view) { return view.Flock().Settings().attr("keys")(); })
        .def("values",
             [](const TSettingsView& view) { return view.Flock().Settings().attr("values")(); })
        .def("items",
             [](const TSettingsView& view) { return view.Flock().Settings().attr("items")(); })
        .def("__eq__", [](const TSettingsView& view,
                          const py::object& other) { return view.Flock().Settings().equal(other); })
        .def("__repr__", [](const TSettingsView& view) {
            return py::cast<std::string>(py::repr(view.Flock().Settings()));
        });
    // Registering makes isinstance(settings, Mapping) true but passes on no methods, which is why
    // keys, values, items and the comparison are defined above. dict() needs just keys and
    // __getitem__ to copy the settings.
    py::module_::import("collections.abc")
        .attr("Mapping")
        .attr("register")(module.attr("FlockSettings"));

    // The getter of the settings property takes the Python object and not a TPythonFlock
    // reference: the view keeps that object, so the settings remain usable after the caller has
    // dropped the flock itself.
    py::class_<TPythonFlock>(module, "Flock", R"doc(
A flock of boids on a wrapping drawing area, stepped by the simulator's own engine: the same
bits as boids-headless for the same start.

Flock(boids=None, scenario=None, seed=None, settings=None, width=None, height=None, threads=1)

- boids: the program's own flock of that many boids (0 to 1000000), made as the window and
  `boids-headless --boids` make it: the window's cursor boid first, the boids, then the
  track bars' start values (MaxSpeed 6, SpeedChange 0.09, SensorRange 60,
  OptimalDistance 20, StayInCenter 0, TooClose 19, TooCloseInner 17, TurnRate 0.05,
  LineLength 4), then `settings`, copied into every boid. Without boids and scenario: 25.
- scenario: a dict in the scenario file's form ({"width", "height", "blanking",
  "settings", "boids", "obstacles"}) or the path of a scenario file, made as
  `boids-headless --scenario` makes it. It gives its own settings and area.
- seed: where the generator starts (0 to 2**64 - 1), as --seed; default: the fixed seed.
- settings: a dict by the scenario keys (see FlockSettings), over the start values.
- width, height: the area in pixels (0 to 16384; default 528 x 387).
- threads: threads a step may use (1 to 1024), as --threads; the flock is the same bits for
  any number, only faster.

Bad input raises ValueError or TypeError with the runner's message. A step releases the GIL
(other Python threads run meanwhile, another flock can step at the same time) and Ctrl+C
stops it between two steps with KeyboardInterrupt. Using one flock from a second thread
while it steps raises RuntimeError.

Example:

    >>> import quorin_boids
    >>> flock = quorin_boids.Flock(boids=2500)
    >>> flock.step(200)
    >>> flock.measures()["polarisation"]
    0.9275433975225562
)doc")
        .def(py::init<const py::object&, const py::object&, const py::object&, const py::object&,
                      const py::object&, const py::object&, const py::object&>(),
             py::arg("boids") = py::none(), py::arg("scenario") = py::none(),
             py::arg("seed") = py::none(), py::arg("settings") = py::none(),
             py::arg("width") = py::none(), py::arg("height") = py::none(), py::arg("threads") = 1)
        .def("step", &TPythonFlock::Step, py::arg("k") = 1, R"doc(
Takes k steps (0 to 2147483647), each as RunStep takes it: neighbours, steering, moving,
blanking and drawing. Releases the GIL; Ctrl+C raises KeyboardInterrupt between steps, with
the steps taken so far kept.
)doc")
        .def_property_readonly("steps", &TPythonFlock::Steps, "Steps taken since the start.")
        .def_property_readonly("boids", &TPythonFlock::Boids, "The number of boids.")
        .def_property_readonly("threads", &TPythonFlock::Threads,
                               "Threads a step may use, the calling one included.")
        .def_property(
            "settings", [](py::object self) { return TSettingsView(std::move(self)); },
            [](TPythonFlock& flock, const py::dict& values) { flock.SetSettings(values); },
            R"doc(
The flock settings as a live mapping (FlockSettings): flock.settings["MaxSpeed"] = 3 sets the
engine's value and every boid's copy, as a track bar does. Assigning a dict sets the keys it
holds and leaves the others.
)doc")
        .def("add_obstacle", &TPythonFlock::AddObstacle, py::arg("x"), py::arg("y"),
             py::arg("radius") = ClickObstacleRadius, py::arg("visible") = true, R"doc(
Places a round yellow obstacle at (x, y), whole pixels, as a click on the drawing area does
(radius 20 by default); the boids avoid it from the next step on while it is visible. Values
are 32-bit integers.
)doc")
        .def("resize", &TPythonFlock::Resize, py::arg("n"), R"doc(
Makes the flock n boids (0 to 1000000) as "Adjust boid count" does: new boids join at the end
of the list with the current settings, boids go from the end of the list (roughly the ones
farthest to the right at the last step).
)doc")
        .def("measures", &TPythonFlock::Measures, py::arg("link_distance") = py::none(),
             R"doc(
The flock's measures now, a dict with the columns of --series: step, boids, polarisation,
milling, state, mean_speed, nearest_neighbour, groups, largest_group, faster, slower,
avoiding. An empty measure (no boids; nearest_neighbour below two boids) is None.
link_distance (pixels, at least 0) links boids into groups; default: SensorRange.
)doc")
        .def("series", &TPythonFlock::Series, py::arg("steps"), py::arg("every") = 1,
             py::arg("link_distance") = py::none(), py::arg("as_frame") = false, R"doc(
Takes `steps` steps and returns the measures as --series writes them: now, then after every
`every` steps and after the last, one row each, with the columns of measures(). `step`
counts from the flock's start. A NumPy structured array (step, boids int64; state a string,
'' when empty; the other columns float64, NaN when empty), or with as_frame=True a pandas
DataFrame. Releases the GIL; Ctrl+C raises KeyboardInterrupt between steps, and the rows
measured so far are dropped (the steps stay taken).
)doc")
        .def("positions", &TPythonFlock::Positions, R"doc(
The boids in the engine's list order (the order of the last step's sort): a dict of NumPy
arrays `id` (int64: the order in which the flock made each boid, from 0; kept while the boid
lives), `X`, `Y` (pixels), `Heading` (radians), `Speed` (a factor of MaxSpeed) and `Color`
(uint32, low byte red: white, blue when it sped up, red when it slowed down, green while it
avoided an obstacle).
)doc")
        .def("frame", &TPythonFlock::Frame, R"doc(
The drawing area after the last step as boids-headless --png draws it: a uint8 array of
shape (height, width, 3), RGB.
)doc")
        .def("__repr__", &TPythonFlock::Repr);
}

}  // namespace boids::python
