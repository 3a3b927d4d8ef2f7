// The statistics window: its sampler's clock and rate, the values and plots it shows, the
// export and the clipboard, and the View menu's tick.

#include "shell/tfrmstatistics.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/boidengine.h"
#include "engine/flockmeasures.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "runscript.h"
#include "shell/boidsapplication.h"
#include "shell/flocksampler.h"
#include "shell/plotaxis.h"
#include "shell/tfrmboids.h"
#include "shownerrors.h"

// Heap allocations are counted while g_counting is set.
namespace {
bool g_counting = false;
long g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting) {
        ++g_allocations;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

using boids::TFlockMeasures;
using boids::TFlockSample;
using boids::TFlockSampler;
using boids::TfrmBoids;
using boids::test::Later;
using boids::test::RunScripted;
using boids::test::TStepScript;

namespace {

QStringList& g_errors = boids::test::ShownErrors();

constexpr std::int64_t Ms = 1'000'000;

// A flock on a canvas of the drawing area's size, for the sampler alone.
struct TFlock {
    boids::TBitmap Bitmap{528, 387};
    boids::TCanvas Canvas{Bitmap};
    boids::TBoidEngine Engine;
    explicit TFlock(int boids) : Engine(boids, &Canvas) {}
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = line.find(separator, from);
        fields.push_back(line.substr(from, at - from));
        if (at == std::string::npos) {
            return fields;
        }
        from = at + 1;
    }
}

std::optional<double> Real(const std::string& field) {
    if (field.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (result.ec != std::errc() || result.ptr != field.data() + field.size()) {
        return -12345.0;  // never a measure
    }
    return value;
}

std::optional<double> Whole(const std::optional<int>& value) {
    return value ? std::optional<double>(*value) : std::nullopt;
}

// The fields of a series row from "boids" on, as the numbers and names they read back to,
// compared with the measures they were written from.
void CompareFields(const std::vector<std::string>& fields, std::size_t first,
                   const TFlockMeasures& m) {
    QCOMPARE(fields.size(), first + 11);
    QCOMPARE(Real(fields[first]), std::optional<double>(m.Boids));
    QCOMPARE(Real(fields[first + 1]), m.Polarisation);
    QCOMPARE(Real(fields[first + 2]), m.Milling);
    QCOMPARE(fields[first + 3],
             m.State ? std::string(boids::FlockStateName(*m.State)) : std::string());
    QCOMPARE(Real(fields[first + 4]), m.MeanSpeed);
    QCOMPARE(Real(fields[first + 5]), m.NearestNeighbour);
    QCOMPARE(Real(fields[first + 6]), Whole(m.Groups));
    QCOMPARE(Real(fields[first + 7]), m.LargestGroup);
    QCOMPARE(Real(fields[first + 8]), m.Faster);
    QCOMPARE(Real(fields[first + 9]), m.Slower);
    QCOMPARE(Real(fields[first + 10]), m.Avoiding);
}

void CompareMeasures(const TFlockMeasures& a, const TFlockMeasures& b) {
    QCOMPARE(a.Boids, b.Boids);
    QCOMPARE(a.Polarisation, b.Polarisation);
    QCOMPARE(a.Milling, b.Milling);
    QCOMPARE(a.State, b.State);
    QCOMPARE(a.MeanSpeed, b.MeanSpeed);
    QCOMPARE(a.NearestNeighbour, b.NearestNeighbour);
    QCOMPARE(a.Groups, b.Groups);
    QCOMPARE(a.LargestGroup, b.LargestGroup);
    QCOMPARE(a.Faster, b.Faster);
    QCOMPARE(a.Slower, b.Slower);
    QCOMPARE(a.Avoiding, b.Avoiding);
}

std::string SeriesHeader() {
    std::string header;
    boids::AppendSeriesHeader(header);
    return header;
}

}  // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmBoids> m_window;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::int64_t m_now = 0;  // the fake clock, nanoseconds

    TfrmBoids& Window() { return *m_window; }
    boids::TfrmStatistics& Statistics() { return m_window->Statistics(); }
    TFlockSampler::TClock FakeClock() {
        return [this] { return m_now; };
    }

    // A run of `steps` steps; with `tick` the sampler's clock advances that much per step.
    void Run(std::int64_t steps, std::optional<std::int64_t> tick = std::nullopt) {
        if (tick) {
            Statistics().Sampler.SetClock([this, tick] { return m_now += *tick; });
        }
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step == steps + 1) {
                Window().cmdStopClick();
            }
        });
        RunScripted(Window(), script);
        QCOMPARE(Statistics().Sampler.Step(), steps + 1);
    }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() {
        g_errors.clear();
        m_now = 0;
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_window = std::make_unique<TfrmBoids>();
        m_window->Component<QTimer>("tmrBoidCount").stop();
        m_window->ExitProcess = [](int) {};
        m_window->PresetsFile = m_folder->filePath(QStringLiteral("boids.ini"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        m_window.reset();
        m_folder.reset();
    }

    // At most one sample per 100 ms of wall time, however fast or slow the steps come.
    void samplingRate_data() {
        QTest::addColumn<int>("msPerStep");
        QTest::addColumn<std::vector<std::int64_t>>("sampled");
        QTest::newRow("all at once") << 0 << std::vector<std::int64_t>{1};
        QTest::newRow("30 ms") << 30 << std::vector<std::int64_t>{1, 5, 9};
        QTest::newRow("50 ms") << 50 << std::vector<std::int64_t>{1, 3, 5, 7, 9, 11};
        QTest::newRow("99 ms") << 99 << std::vector<std::int64_t>{1, 3, 5, 7, 9, 11};
        QTest::newRow("100 ms") << 100
                                << std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    }

    void samplingRate() {
        QFETCH(int, msPerStep);
        QFETCH(std::vector<std::int64_t>, sampled);
        TFlock flock(25);
        TFlockSampler sampler(FakeClock());
        for (int i = 0; i < 12; ++i) {
            m_now += msPerStep * Ms;
            sampler.AfterStep(flock.Engine);
        }
        sampler.Collect();
        std::vector<std::int64_t> steps;
        for (const TFlockSample& sample : sampler.Samples()) {
            steps.push_back(sample.Step);
        }
        QCOMPARE(steps, sampled);
        QCOMPARE(sampler.Behind(), sampled.back() != 12);
    }

    // Run time stands still while paused; a step taken too soon after a sample is sampled
    // once the pause lets the sample fall due, and a new run starts from nothing.
    void pauseAndCatchUp() {
        TFlock flock(25);
        TFlockSampler sampler(FakeClock());
        m_now = 1000 * Ms;
        sampler.BeginRun();
        m_now += 10 * Ms;
        sampler.AfterStep(flock.Engine);  // step 1 at 10 ms of run time
        m_now += 20 * Ms;
        sampler.SetPaused(true);  // at 30 ms
        m_now += 30 * Ms;
        sampler.AfterStep(flock.Engine);  // a single step, 50 ms after the sample
        QVERIFY(sampler.Behind());
        m_now += 40 * Ms;
        QVERIFY(!sampler.CatchUp(flock.Engine));  // 90 ms after the sample
        m_now += 10 * Ms;
        flock.Engine.MovableList[0]->Heading += 1.0;  // what the turmoil would do
        QVERIFY(sampler.CatchUp(flock.Engine));
        QVERIFY(!sampler.Behind());
        QVERIFY(!sampler.CatchUp(flock.Engine));
        m_now += 5000 * Ms;
        sampler.SetPaused(false);
        m_now += 200 * Ms;
        sampler.AfterStep(flock.Engine);
        QCOMPARE(sampler.Collect(), std::size_t{3});

        const auto& samples = sampler.Samples();
        QCOMPARE(samples[0].Step, 1);
        QCOMPARE(samples[1].Step, 2);
        QCOMPARE(samples[2].Step, 3);
        QCOMPARE(samples[0].RunSeconds, 0.010);
        QCOMPARE(samples[1].RunSeconds, 0.030);
        QCOMPARE(samples[2].RunSeconds, 0.230);
        boids::TFlockMeter meter;
        CompareMeasures(samples[1].Measures, meter.Measure(flock.Engine));

        sampler.BeginRun();
        QCOMPARE(sampler.Step(), 0);
        QVERIFY(sampler.Samples().empty());
        m_now += 1 * Ms;  // only 1 ms after the last run's sample: a new run samples at once
        sampler.AfterStep(flock.Engine);
        QCOMPARE(sampler.Collect(), std::size_t{1});
        QCOMPARE(sampler.Samples()[0].RunSeconds, 0.001);
    }

    // The plots show the last 60 s of run time, and of those no more than 3,000 samples, also
    // once the older samples have gone to the thinned history.
    void plotSpan_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("msPerSample");
        QTest::addColumn<int>("shown");
        QTest::newRow("one per 130 ms for 130 s") << 1000 << 130 << 462;
        QTest::newRow("less than a minute") << 400 << 130 << 400;
        QTest::newRow("single steps while paused") << 3500 << 0 << 3000;
        QTest::newRow("single steps while paused, history thinned") << 20000 << 0 << 3000;
    }

    void plotSpan() {
        QFETCH(int, samples);
        QFETCH(int, msPerSample);
        QFETCH(int, shown);
        TFlock flock(2);
        TFlockSampler sampler(FakeClock());
        m_now = 1000 * Ms;
        sampler.BeginRun();
        if (msPerSample == 0) {
            sampler.SetPaused(true);
        }
        for (int i = 0; i < samples; ++i) {
            // Sampled every step: wall time moves on even while the run clock stands still.
            m_now += std::max(msPerSample, 100) * Ms;
            if (msPerSample == 0) {
                sampler.SetPaused(false);
                sampler.SetPaused(true);  // paused again at once: no run time passes
            }
            sampler.AfterStep(flock.Engine);
            sampler.Collect();
        }
        QCOMPARE(sampler.SampleCount(), static_cast<std::size_t>(samples));
        QCOMPARE(sampler.Samples().size() - sampler.PlotStart(), static_cast<std::size_t>(shown));
        QCOMPARE(sampler.Samples().back().Step, samples);
    }

    // A week of a run at ten samples a second: the log keeps the last samples whole and
    // older ones evenly thinned, in the memory it had after an hour, a few MB.
    void logStaysBoundedForAWeek() {
        TFlock flock(0);  // the log's size does not depend on the flock's
        TFlockSampler sampler(FakeClock());
        sampler.BeginRun();
        const auto run = [&](std::int64_t samples) {
            for (std::int64_t i = 0; i < samples; ++i) {
                m_now += 100 * Ms;
                sampler.AfterStep(flock.Engine);
                if (i % 10 == 0) {
                    sampler.Collect();  // as often as the window does
                }
            }
            sampler.Collect();
        };
        const std::size_t atStart = sampler.LogBytes();
        run(10 * 3600);
        const std::size_t afterAnHour = sampler.LogBytes();
        run(10 * 3600 * 24 * 7 - 10 * 3600);
        constexpr std::int64_t Week = 10 * 3600 * 24 * 7;
        QCOMPARE(sampler.SampleCount(), static_cast<std::size_t>(Week));
        QCOMPARE(sampler.LogBytes(), afterAnHour);
        QCOMPARE(sampler.LogBytes(), atStart);
        QVERIFY2(sampler.LogBytes() < 3'000'000, qPrintable(QString::number(sampler.LogBytes())));

        const auto& recent = sampler.Samples();
        const auto& history = sampler.History();
        QVERIFY(recent.size() >= TFlockSampler::RecentSamples);
        QVERIFY(recent.size() < 2 * TFlockSampler::RecentSamples);
        QCOMPARE(recent.back().Step, Week);
        for (std::size_t i = 1; i < recent.size(); ++i) {
            QCOMPARE(recent[i].Step, recent[i - 1].Step + 1);
        }
        // Every step was sampled, so sample k is step k + 1.
        const auto stride = static_cast<std::int64_t>(sampler.HistoryStride());
        QCOMPARE(stride, 1024);  // the smallest power of 2 for which 8,192 span the week
        QVERIFY(history.size() > TFlockSampler::HistorySamples / 2);
        QVERIFY(history.size() <= TFlockSampler::HistorySamples);
        for (std::size_t i = 0; i < history.size(); ++i) {
            QCOMPARE(history[i].Step, 1 + static_cast<std::int64_t>(i) * stride);
        }
        QVERIFY(recent.front().Step - history.back().Step <= stride);
    }

    // Export writes the thinned history, then the recent samples whole, each row the sample
    // as it was taken.
    void exportWritesTheThinnedHistoryThenTheRecentSamples() {
        TFlock flock(30);
        TFlockSampler& sampler = Statistics().Sampler;
        sampler.SetClock(FakeClock());
        sampler.BeginRun();
        constexpr std::int64_t Steps = 16000;  // 12,000 of them moved on: stride 2
        for (std::int64_t i = 0; i < Steps; ++i) {
            m_now += 100 * Ms;
            flock.Engine.RunStep();
            sampler.AfterStep(flock.Engine);
            sampler.Collect();
        }
        QCOMPARE(sampler.HistoryStride(), std::size_t{2});
        const QString path = m_folder->filePath(QStringLiteral("week.csv"));
        Statistics().Export(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::string text = file.readAll().toStdString();
        QVERIFY(text.starts_with(SeriesHeader()));
        std::vector<std::string> lines = Split(text.substr(SeriesHeader().size()), '\n');
        lines.pop_back();
        std::vector<const TFlockSample*> kept;
        for (const auto* part : {&sampler.History(), &sampler.Samples()}) {
            for (const TFlockSample& sample : *part) {
                kept.push_back(&sample);
            }
        }
        QCOMPARE(lines.size(), kept.size());
        std::vector<std::int64_t> steps;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i].pop_back();  // the CR
            const auto fields = Split(lines[i], ',');
            steps.push_back(std::stoll(fields[0]));
            QCOMPARE(steps.back(), kept[i]->Step);
            CompareFields(fields, 1, kept[i]->Measures);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        // Every other step at first, then every step of the last part.
        const std::size_t thinned = sampler.History().size();
        for (std::size_t i = 0; i < thinned; ++i) {
            QCOMPARE(steps[i], 1 + 2 * static_cast<std::int64_t>(i));
        }
        QCOMPARE(steps.back(), Steps);
        QCOMPARE(steps.size() - thinned, sampler.Samples().size());
        QCOMPARE(static_cast<std::int64_t>(steps[thinned]),
                 Steps - static_cast<std::int64_t>(sampler.Samples().size()) + 1);
    }

    // Measuring and keeping a sample in the step loop takes nothing from the heap.
    void samplingAllocatesNothing() {
        TFlock flock(300);
        TFlockSampler sampler(FakeClock());
        sampler.AfterStep(flock.Engine);  // the meter makes its buffers
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < 200; ++i) {
            m_now += 100 * Ms;
            sampler.AfterStep(flock.Engine);
        }
        g_counting = false;
        QCOMPARE(g_allocations, 0L);
        QCOMPARE(sampler.Collect(), std::size_t{201});
    }

    // Paused after a single step, the window shows the core measures of that very flock.
    void valuesAreTheEnginesMeasures() {
        std::optional<TFlockMeasures> expected;
        bool done = false;
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step != 20) {
                return;
            }
            Window().Component<QAction>("Pause1").trigger();
            Later(Window(), 50, [&] { Window().Component<QAction>("Singlestep1").trigger(); });
            Later(Window(), 100, [&] {
                // The single step came too soon after the last sample: it is sampled later.
                QTRY_COMPARE_WITH_TIMEOUT(Statistics().ValueLabel("step")->text(),
                                          QStringLiteral("21"), 1000);
                boids::TFlockMeter meter;
                expected = meter.Measure(*Window().Engine);
                QTest::mouseClick(Statistics().cmdCopy, Qt::LeftButton);
                done = true;
                Window().cmdStopClick();
            });
        });
        RunScripted(Window(), script);
        QVERIFY(done);
        QVERIFY(expected);
        const TFlockSample& latest = Statistics().Sampler.Samples().back();
        QCOMPARE(latest.Step, 21);
        CompareMeasures(latest.Measures, *expected);
        // Each row in its own form: a real, a distance, a share, a count, the state in words.
        const struct {
            const char* Column;
            QString Shown;
        } shown[] = {
            {"boids", QStringLiteral("25")},
            {"polarisation", QString::number(*expected->Polarisation, 'f', 3)},
            {"mean_speed", QString::number(*expected->MeanSpeed, 'f', 3) + " of maximum"},
            {"nearest_neighbour", QString::number(*expected->NearestNeighbour, 'f', 2) + " px"},
            {"largest_group", QString::number(*expected->LargestGroup * 100, 'f', 1) + " %"},
            {"groups", QString::number(*expected->Groups)},
        };
        for (const auto& row : shown) {
            QLabel* label = Statistics().ValueLabel(row.Column);
            QVERIFY2(label != nullptr, row.Column);
            QCOMPARE(label->text(), row.Shown);
            QCOMPARE(Statistics().findChild<QLabel*>(label->objectName()), label);
        }
        QVERIFY(Statistics().ValueLabel("state")->text().startsWith(
            QString::fromLatin1(boids::FlockStateName(*expected->State).data())));
        QCOMPARE(Statistics().ValueLabel("mean_speed")->objectName(),
                 QStringLiteral("lblMeanSpeed"));
        QVERIFY(Statistics().ValueLabel("no_such_column") == nullptr);

        // Copy: the plotted samples as CSV, the last row that of the frozen flock.
        const QStringList lines =
            QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.front(), QStringLiteral("step,run_seconds,polarisation,milling,groups,"
                                               "largest_group,nearest_neighbour,mean_speed"));
        const auto& samples = Statistics().Sampler.Samples();
        QCOMPARE(lines.size(), static_cast<qsizetype>(samples.size() + 1));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto fields = Split(lines[static_cast<qsizetype>(i + 1)].toStdString(), ',');
            const TFlockMeasures& m = samples[i].Measures;
            QCOMPARE(fields.size(), std::size_t{8});
            QCOMPARE(fields[0], std::to_string(samples[i].Step));
            QCOMPARE(Real(fields[1]), std::optional<double>(samples[i].RunSeconds));
            QCOMPARE(Real(fields[2]), m.Polarisation);
            QCOMPARE(Real(fields[3]), m.Milling);
            QCOMPARE(Real(fields[4]), Whole(m.Groups));
            QCOMPARE(Real(fields[5]), m.LargestGroup);
            QCOMPARE(Real(fields[6]), m.NearestNeighbour);
            QCOMPARE(Real(fields[7]), m.MeanSpeed);
        }
        QVERIFY(lines.back().startsWith(QStringLiteral("21,")));
    }

    // Round tick values with as many decimals as their step needs, thousands separated.
    void tickValues_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("the issue's step")
            << 1851812.0 << 1852311.0 << true
            << QStringList{"1,851,900", "1,852,000", "1,852,100", "1,852,200", "1,852,300"};
        QTest::newRow("from zero")
            << 0.0 << 47.0 << true << QStringList{"0", "10", "20", "30", "40"};
        QTest::newRow("few steps, never half a step")
            << 3.0 << 5.0 << true << QStringList{"3", "4", "5"};
        QTest::newRow("a step wide") << 7.0 << 8.0 << true << QStringList{"7", "8"};
        QTest::newRow("a minute of run time")
            << 3541.7 << 3601.7 << false
            << QStringList{"3,550", "3,560", "3,570", "3,580", "3,590", "3,600"};
        QTest::newRow("the first second")
            << 0.0 << 0.3 << false << QStringList{"0.0", "0.1", "0.2", "0.3"};
        QTest::newRow("no width") << 12.0 << 12.0 << true << QStringList{"12"};
        QTest::newRow("no whole number") << 1.25 << 1.75 << true << QStringList{"1"};
    }

    void tickValues() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, whole);
        QFETCH(QStringList, labels);
        const std::vector<double> ticks = boids::NiceTicks(from, to, 6, whole);
        QVERIFY(ticks.size() <= 6);
        const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
        const QLocale c = boids::WithGroupSeparator(QLocale::c());
        QStringList shown;
        for (const double tick : ticks) {
            QVERIFY(tick >= from && tick <= to);
            shown << boids::TickLabel(tick, step, c);
        }
        QCOMPARE(shown, labels);
    }

    // The x axis counts steps or run time, as chosen in the window, with its ticks
    // labelled at round values; the choice takes effect at once.
    void xAxisInStepsOrRunTime() {
        QLocale::setDefault(QLocale::c());
        Statistics().show();
        Run(40, 250 * Ms);  // every step due: 41 samples, a quarter of a second apart
        const auto& samples = Statistics().Sampler.Samples();
        QCOMPARE(samples.size(), std::size_t{41});
        auto* axis =
            qobject_cast<QCategoryAxis*>(Statistics().chtSpacing->chart()->axes(Qt::Horizontal)[0]);
        QVERIFY(axis != nullptr);
        auto* nearest = qobject_cast<QLineSeries*>(Statistics().chtSpacing->chart()->series()[0]);
        QCOMPARE(Statistics().cboXAxis->currentText(), QStringLiteral("Steps"));
        QCOMPARE(axis->titleText(), QStringLiteral("step"));
        QCOMPARE(samples.front().Step, 1);
        QCOMPARE(axis->min(), 1.0);
        QCOMPARE(axis->max(), 41.0);
        QCOMPARE(axis->categoriesLabels(), (QStringList{"10", "20", "30", "40"}));
        QCOMPARE(nearest->at(40).x(), 41.0);

        Statistics().cboXAxis->setCurrentIndex(1);
        QCOMPARE(Statistics().XAxis(), boids::TfrmStatistics::TXAxis::RunTime);
        QCOMPARE(axis->titleText(), QStringLiteral("run time, s"));
        QCOMPARE(axis->min(), samples.front().RunSeconds);
        QCOMPARE(axis->max(), samples.back().RunSeconds);
        QCOMPARE(nearest->at(40).x(), samples.back().RunSeconds);
        QCOMPARE(nearest->at(40).y(), *samples.back().Measures.NearestNeighbour);
        const QStringList labels = axis->categoriesLabels();
        QVERIFY2(labels.size() >= 3 && labels.size() <= 6, qPrintable(labels.join(' ')));
        const double step = axis->endValue(labels[1]) - axis->endValue(labels[0]);
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double factor = step / power;
        QVERIFY2(
            std::abs(factor - std::round(factor)) < 1e-6 &&
                (std::round(factor) == 1 || std::round(factor) == 2 || std::round(factor) == 5),
            qPrintable(QString::number(step)));
        for (const QString& label : labels) {
            const double value = axis->endValue(label);
            QVERIFY(value >= axis->min() - 1e-9 && value <= axis->max() + 1e-9);
            QCOMPARE(label, boids::TickLabel(value, step, QLocale::c()));
            const double multiple = value / step;
            QVERIFY(std::abs(multiple - std::round(multiple)) < 1e-6);
        }
        Statistics().SetXAxis(boids::TfrmStatistics::TXAxis::Steps);
        QCOMPARE(Statistics().cboXAxis->currentIndex(), 0);
        QCOMPARE(axis->max(), 41.0);
        QLocale::setDefault(QLocale::system());
    }

    // Save plots... writes a PNG or an SVG picture of the three plots that loads again; a
    // file that cannot be written is an error and leaves nothing behind.
    void savedPlotsLoad() {
        Statistics().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Statistics()));
        Run(30, 100 * Ms);
        int height = 0;
        for (const QChartView* view :
             {Statistics().chtOrder, Statistics().chtGroups, Statistics().chtSpacing}) {
            height += view->height();
        }
        const int width = Statistics().chtOrder->width();
        const QString png = m_folder->filePath(QStringLiteral("plots"));
        Statistics().AskPlotsFileName = [&] { return png; };
        QVERIFY(Statistics().cmdSavePlots->isEnabled());
        QTest::mouseClick(Statistics().cmdSavePlots, Qt::LeftButton);
        const QImage picture(png + QStringLiteral(".png"));
        QCOMPARE(picture.size(), QSize(width, height));
        // The polarisation line is drawn in the chart theme's first colour, not grey.
        const QColor first =
            qobject_cast<QLineSeries*>(Statistics().chtOrder->chart()->series()[0])->color();
        int lineColour = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                lineColour += picture.pixelColor(x, y) == first ? 1 : 0;
            }
        }
        QVERIFY2(lineColour > 50, qPrintable(QString::number(lineColour)));

        const QString svg = m_folder->filePath(QStringLiteral("plots.SVG"));
        Statistics().AskPlotsFileName = [&] { return svg; };
        QTest::mouseClick(Statistics().cmdSavePlots, Qt::LeftButton);
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBox(), QRect(0, 0, width, height));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Polarisation"));

        QVERIFY(g_errors.isEmpty());
        const QString missing = m_folder->filePath(QStringLiteral("no such folder/plots.png"));
        Statistics().AskPlotsFileName = [&] { return missing; };
        QTest::mouseClick(Statistics().cmdSavePlots, Qt::LeftButton);
        QCOMPARE(g_errors.size(), 1);
        QVERIFY2(g_errors[0].contains(missing), qPrintable(g_errors[0]));
        g_errors.clear();
        QStringList left =
            QDir(m_folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        left.removeAll(QStringLiteral("boids.ini"));
        left.sort();
        QCOMPARE(left, (QStringList{"plots.SVG", "plots.png"}));
    }

    // Export writes the run's samples in the series format, and they read back to the same
    // numbers; a file that cannot be written is an error and leaves nothing behind.
    void exportReadsBack() {
        Statistics().show();
        Run(30, 100 * Ms);  // every step due
        const auto& samples = Statistics().Sampler.Samples();
        QCOMPARE(samples.size(), std::size_t{31});

        const QString path = m_folder->filePath(QStringLiteral("flock.csv"));
        int asked = 0;
        Statistics().AskExportFileName = [&] {
            ++asked;
            return path;
        };
        QVERIFY(Statistics().cmdExport->isEnabled());
        QTest::mouseClick(Statistics().cmdExport, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::string text = file.readAll().toStdString();
        QVERIFY(text.starts_with(SeriesHeader()));
        std::vector<std::string> lines = Split(text.substr(SeriesHeader().size()), '\n');
        QCOMPARE(lines.back(), std::string());  // the file ends with a line end
        lines.pop_back();
        QCOMPARE(lines.size(), samples.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            QVERIFY(lines[i].ends_with('\r'));
            lines[i].pop_back();
            const auto fields = Split(lines[i], ',');
            QCOMPARE(fields[0], std::to_string(samples[i].Step));
            CompareFields(fields, 1, samples[i].Measures);
            if (QTest::currentTestFailed()) {
                return;
            }
        }

        // Cancelled: nothing written. Unwritable: the error is shown, no file appears.
        QVERIFY(QFile::remove(path));
        Statistics().AskExportFileName = [] { return QString(); };
        QTest::mouseClick(Statistics().cmdExport, Qt::LeftButton);
        QVERIFY(!QFile::exists(path));
        QVERIFY(g_errors.isEmpty());
        const QString missing = m_folder->filePath(QStringLiteral("no such folder/flock.csv"));
        Statistics().AskExportFileName = [&] { return missing; };
        QTest::mouseClick(Statistics().cmdExport, Qt::LeftButton);
        QCOMPARE(g_errors.size(), 1);
        QVERIFY2(g_errors[0].contains(missing), qPrintable(g_errors[0]));
        QStringList left =
            QDir(m_folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        left.removeAll(QStringLiteral("boids.ini"));
        QCOMPARE(left, QStringList());
    }

    // The plots show the samples, step along the x axis, and start afresh with each run; a
    // real run samples at most ten times a second however fast it steps.
    void plotsFollowTheRun() {
        Window()
            .Component<QSpinBox>("txtStepLimit")
            .setValue(0);  // no limit: the steps come as fast as they can
        Window().Component<QAction>("Statistics1").trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&Statistics()));
        bool done = false;
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step == 2) {
                Later(Window(), 1000, [&] {
                    done = true;
                    Window().cmdStopClick();
                });
            }
        });
        RunScripted(Window(), script);
        QVERIFY(done);
        const auto& samples = Statistics().Sampler.Samples();
        QVERIFY2(samples.size() >= 2 && samples.size() <= 12,
                 qPrintable(QString::number(samples.size())));
        QVERIFY(Statistics().Sampler.Step() > static_cast<std::int64_t>(samples.size()));
        for (std::size_t i = 1; i < samples.size(); ++i) {
            QVERIFY(samples[i].RunSeconds - samples[i - 1].RunSeconds >= 0.0999);
        }

        QChart* chart = Statistics().chtOrder->chart();
        const auto series = chart->series();
        QCOMPARE(series.size(), 2);
        auto* polarisation = qobject_cast<QLineSeries*>(series[0]);
        QCOMPARE(polarisation->name(), QStringLiteral("Polarisation"));
        QCOMPARE(series[1]->name(), QStringLiteral("Milling"));
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(polarisation->count(), static_cast<int>(samples.size()));
        for (int i = 0; i < polarisation->count(); ++i) {
            const auto& sample = samples[static_cast<std::size_t>(i)];
            QCOMPARE(polarisation->at(i),
                     QPointF(static_cast<double>(sample.Step), *sample.Measures.Polarisation));
        }
        const auto* steps = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal)[0]);
        QCOMPARE(steps->titleText(), QStringLiteral("step"));
        QCOMPARE(steps->min(), static_cast<double>(samples.front().Step));
        QCOMPARE(steps->max(), static_cast<double>(samples.back().Step));
        for (QChartView* view :
             {Statistics().chtOrder, Statistics().chtGroups, Statistics().chtSpacing}) {
            for (QAbstractAxis* axis : view->chart()->axes()) {
                QVERIFY(!axis->titleText().isEmpty());
            }
        }

        Run(3);
        QCOMPARE(Statistics().Sampler.Samples().front().Step, 1);
        QCOMPARE(polarisation->count(), static_cast<int>(Statistics().Sampler.Samples().size()));
    }

    // View, Statistics shows the window; its close box hides it and the tick follows.
    void viewMenuTickFollowsTheWindow() {
        QCOMPARE(Statistics().windowTitle(), QStringLiteral("Statistics"));
        QVERIFY(Statistics().isWindow());
        QVERIFY(!Statistics().isVisible());
        Window().Component<QAction>("Statistics1").trigger();
        QVERIFY(Statistics().isVisible());
        QVERIFY(Window().Component<QAction>("Statistics1").isChecked());
        QVERIFY(!Statistics().isModal());
        QVERIFY(Statistics().close());
        QVERIFY(!Statistics().isVisible());
        QVERIFY(!Window().Component<QAction>("Statistics1").isChecked());
        Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(Statistics().isVisible());
        QVERIFY(Window().Component<QAction>("Statistics1").isChecked());
        Window().Component<QAction>("Statistics1").trigger();
        QVERIFY(!Statistics().isVisible());
    }
};

int main(int argc, char** argv) {
    boids::TBoidsApplication application(argc, argv);
    TestStatistics test;
    return QTest::qExec(&test, argc, argv);
}

#include "tfrmstatistics_test.moc"
