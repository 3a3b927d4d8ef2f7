// The Python module quorin_boids: the simulator's flock, its measures, series and sweeps as
// NumPy arrays and pandas frames, with the same bits as boids-headless.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "headless/flockrun.h"
#include "headless/inputfile.h"
#include "headless/runsummary.h"
#include "headless/scenario.h"
#include "headless/scenariorun.h"
#include "headless/series.h"
#include "headless/sweep.h"
#include "platform/atomicfile.h"
#include "platform/programinfo.h"
#include "python/pyflock.h"
#include "python/tables.h"

namespace boids::python {

namespace {

/// The largest table file summarize and aggregate read.
constexpr std::size_t MaxTableFile = std::size_t{1} << 30;  // bytes

// A str or an object with __fspath__ counts as a path. A bytes object is neither, so it falls
// through to the callers' other cases.
bool IsPath(const py::handle& value) {
    return py::isinstance<py::str>(value) ||
           py::isinstance(value, py::module_::import("os").attr("PathLike"));
}

// os.fsdecode calls __fspath__ where there is one and decodes a bytes result, so a str and a
// pathlib.Path both end up as the same UTF-8 text.
std::string PathText(const py::handle& value) {
    return py::cast<std::string>(py::module_::import("os").attr("fsdecode")(value));
}

// A dict is turned into JSON text first, so that both forms of the argument pass through the one
// parser, ParseSweep, and meet the same checks.
TSweep ReadSweepArgument(const py::object& given) {
    if (py::isinstance<py::dict>(given)) {
        return ParseSweep(JsonText(given, ""));
    }
    if (IsPath(given)) {
        // Read here, so that a file that cannot be read is an OSError, not a bad sweep.
        const std::string path = PathText(given);
        const std::string text = ReadInputFile(path, TScenario::MaxFileSize);
        // The parser sees just the text, so the path is put in front of its message here. The
        // exception keeps its type and still becomes a ValueError in Python.
        try {
            return ParseSweep(text);
        } catch (const EMeasureInput& error) {
            throw EMeasureInput(path + ": " + error.what());
        }
    }
    throw py::type_error("definition: expected a dict in the sweep file's form or a path, got " +
                         py::cast<std::string>(py::type::handle_of(given).attr("__name__")));
}

// Every run of the sweep, `jobs` at a time on threads of their own (each run's engine has
// its own generator, so runs do not meet), the blocks in run order. The calling thread
// waits without the GIL and looks for Ctrl+C now and then; on an interrupt the runs under
// way finish and no new one starts.
std::string RunSweepBlocks(const TSweep& sweep, int jobs) {
    const std::int64_t runs = CountRuns(sweep);
    // One slot for each run, made before any thread starts. The vector does not grow afterwards
    // and each run index is claimed once, so workers store their blocks without taking the lock.
    std::vector<std::string> blocks(static_cast<std::size_t>(runs));
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    std::int64_t finished = 0;  // workers done, under lock
    std::exception_ptr failure;
    // No more threads than runs, but at least one. With 8 jobs and 3 runs, 3 threads start; with
    // no runs, one starts, finds that 0 < 0 fails and reports itself finished, which ends the wait
    // below.
    const int workers =
        static_cast<int>(std::min<std::int64_t>(jobs, std::max<std::int64_t>(runs, 1)));

    std::vector<std::thread> threads;
    const auto work = [&] {
        try {
            // The atomic increment hands each index to one worker. With 3 runs and 2 workers, 0, 1
            // and 2 are worked on, and the claims of 3 and 4 end the two loops. The stop flag is
            // looked at between runs, so a run that has begun goes on to its end.
            for (std::int64_t run = next++; run < runs && !stop; run = next++) {
                blocks[static_cast<std::size_t>(run)] = RunBlock(sweep, run);
            }
        } catch (...) {
            // An exception must not leave a thread's function, or the program terminates, so the
            // first one is kept for the calling thread and later ones are dropped. This guard ends
            // with the catch block, which frees the mutex before it is locked again below.
            const std::lock_guard<std::mutex> guard(lock);
            if (!failure) {
                failure = std::current_exception();
            }
            stop = true;
        }
        // Reached after a normal end and after an exception alike. A worker that did not count
        // itself here would leave the calling thread waiting for good.
        const std::lock_guard<std::mutex> guard(lock);
        ++finished;
        ended.notify_all();
    };
    // The workers hold references to the locals of this function, so they have to be joined before
    // it returns or throws. The GIL is given up for the wait, which may last as long as the
    // longest run under way.
    const auto joinAll = [&] {
        const py::gil_scoped_release release;
        stop = stop || failure != nullptr;
        for (std::thread& thread : threads) {
            thread.join();
        }
    };
    {
        const py::gil_scoped_release release;
        for (int i = 0; i < workers; ++i) {
            threads.emplace_back(work);
        }
    }
    for (;;) {
        bool done = false;
        {
            // The order of these two matters: guard is destroyed first, so the mutex is free again
            // before this thread waits for the GIL, and workers are not held up by it.
            const py::gil_scoped_release release;
            std::unique_lock<std::mutex> guard(lock);
            // Returns the predicate's value, so a timeout gives false and leads to the signal
            // check, while a spurious wake-up just goes on waiting.
            done = ended.wait_for(guard, SignalCheckInterval, [&] { return finished == workers; });
        }
        if (done) {
            break;
        }
        // Needs the GIL, which is held again here. A nonzero result means that a signal handler
        // has raised; error_already_set then carries that Python exception out, once the threads
        // have been joined.
        if (PyErr_CheckSignals() != 0) {
            stop = true;
            joinAll();
            throw py::error_already_set();
        }
    }
    joinAll();
    // Rethrown on the calling thread with the GIL held, where the module's translator can turn it
    // into a Python exception.
    if (failure) {
        std::rethrow_exception(failure);
    }
    std::string table;
    // The blocks are joined by run index and not by the order in which they finished, so the
    // number of jobs does not change the order of the rows.
    AppendSweepHeader(table, sweep);
    for (const std::string& block : blocks) {
        table += block;
    }
    return table;
}

py::object Sweep(const py::object& given, const py::object& jobs, bool asFrame) {
    const TSweep sweep = ReadSweepArgument(given);
    // None is the one value that means the default; 0 is refused as out of range.
    const int parallel = jobs.is_none() ? AvailableCores()
                                        : static_cast<int>(WholeArgument(jobs, "jobs", 1, MaxJobs));
    if (asFrame) {
        (void)MaybeFrame(py::array(), true, "sweep");  // no pandas: say so before running
    }
    return MaybeFrame(TableArray(RunSweepBlocks(sweep, parallel), "sweep"), asFrame, "sweep");
}

// A table argument as CSV text: a DataFrame, a structured array or a table file's path.
std::string TableText(const py::object& table, std::string& name) {
    // The name goes back to the caller together with the text: the path for a file, otherwise the
    // word "table". The callers pass it on with the parsed table.
    if (IsPath(table)) {
        name = PathText(table);
        return ReadInputFile(name, MaxTableFile);
    }
    name = "table";
    py::object records = table;
    // Recognised by its method, so pandas need not be imported here. Without index=False the
    // frame's row index would become an extra first column of the table.
    if (py::hasattr(table, "to_records")) {  // a pandas DataFrame
        records = table.attr("to_records")(py::arg("index") = false);
    }
    // Any NumPy array passes this test, structured or not; what its columns hold is left to
    // ArrayCsv.
    if (!py::isinstance<py::array>(records)) {
        throw py::type_error("expected a pandas DataFrame, a NumPy structured array or a path");
    }
    return ArrayCsv(py::reinterpret_borrow<py::array>(records));
}

// from_step is checked before the table is read, so a bad value fails at once and not after a
// large file has been loaded.
py::object Summarize(const py::object& table, const py::object& fromStep, bool asFrame) {
    const std::int64_t from = WholeArgument(fromStep, "from_step", 0, MaxSteps);
    std::string name;
    const std::string text = TableText(table, name);
    const std::string summary = SummarizeRuns(ParseCsv(text, name), name, from);
    return MaybeFrame(TableArray(summary, "summary"), asFrame, "summarize");
}

py::object Aggregate(const py::object& runs, bool asFrame) {
    std::string name;
    const std::string text = TableText(runs, name);
    const std::string cells = AggregateRuns(ParseCsv(text, name), name);
    return MaybeFrame(TableArray(cells, "aggregate"), asFrame, "aggregate");
}

}  // namespace

}  // namespace boids::python

PYBIND11_MODULE(quorin_boids, module) {
    namespace py = pybind11;
    using namespace boids;
    using namespace boids::python;

    module.doc() = R"doc(
Quorin's Boids in Python: the simulator's flock, its measures, series and sweeps as NumPy
arrays and pandas frames, with the same bits as boids-headless.

    >>> import quorin_boids
    >>> flock = quorin_boids.Flock(boids=400)
    >>> settling = flock.series(1500, every=10, as_frame=True)
    >>> table = quorin_boids.sweep({"boids": 100, "steps": 300, "every": 100,
    ...                             "settings": {"TurnRate": [0.02, 0.05]}})

Flock: one flock, stepped and measured. sweep: the runs of a sweep file's form.
summarize and aggregate: a sweep table's runs and its cells over the seeds.
)doc";
    module.attr("__version__") = ProgramVersion;

    // The runner's input errors are the caller's bad values; file errors are the system's.
    py::register_exception_translator([](std::exception_ptr error) {
        // pybind11 hands over the exception as a pointer, and rethrowing it is how its type is
        // found. One that matches no catch leaves this function, and pybind11 passes it to the
        // translators registered earlier, its own for the standard exceptions among them.
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const EScenarioError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const EMeasureInput& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const EInputFile& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const EFileError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        }
    });

    BindFlock(module);

    // as_frame is true by default for the three table functions, unlike Flock.series, so a plain
    // call of them needs pandas.
    module.def("sweep", &Sweep, py::arg("definition"), py::arg("jobs") = py::none(),
               py::arg("as_frame") = true, R"doc(
Runs a sweep and returns its table: the same rows as `boids-headless --sweep FILE --out`
(columns run, seed, boids, each swept setting, step and the measures; one row per measured
step, in run order).

definition: a dict in the sweep file's form ({"boids", "steps", "every", "repetitions", "seed",
"link_distance", "settings"}) or the path of a sweep file. jobs: runs at a time (1 to 4096;
default: the cores this process may run on), each on a thread of its own. A pandas
DataFrame, or with as_frame=False a NumPy structured array. Releases the GIL; Ctrl+C raises
KeyboardInterrupt once the runs under way have ended.
)doc");
    module.def("summarize", &Summarize, py::arg("table"), py::arg("from_step") = 0,
               py::arg("as_frame") = true, R"doc(
One row per run of a sweep table (a DataFrame or structured array from sweep(), or a table
file's path): run, seed, the parameter columns, rows (the rows with step >= from_step), then
for each measure m_mean and m_sd, the shares of the four states, the most frequent state and
the drift of polarisation and milling. As boids-headless --summarize.
)doc");
    module.def("aggregate", &Aggregate, py::arg("runs"), py::arg("as_frame") = true, R"doc(
One row per cell of a summaries table (from summarize()): the parameter columns, runs, then
for each measure its mean over the cell's runs, their SD and the 95 % confidence interval's
half width (Student's t), and the shares of the runs in each state. As
boids-headless --aggregate.
)doc");
}
