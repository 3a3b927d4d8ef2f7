// File, Record video... (the drawing area as shown, to a PNG sequence or an MP4; the status
// bar's mark; a failed write ends the recording, not the run) and View, Colour by (only the
// picture changes).

#include <sys/resource.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "headless/pngreader.h"
#include "headless/videoreader.h"
#include "runscript.h"
#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"
#include "shell/timage.h"
#include "shownerrors.h"
#include "support/tempfolder.h"
#include "windowcontrols.h"

using boids::TColourMode;
using boids::TfrmBoids;
using boids::test::RunScripted;
using boids::test::TControls;
using boids::test::TStepScript;

namespace {

QStringList& g_errors = boids::test::ShownErrors();

using TRgb = std::vector<std::uint8_t>;  // row by row, 3 bytes a pixel

// What the drawing area shows, the colour mode's picture over it included.
TRgb Shown(QWidget* area) {
    const QImage image = area->grab().toImage().convertToFormat(QImage::Format_RGB888);
    TRgb rgb;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = image.constScanLine(y);
        rgb.insert(rgb.end(), row, row + 3 * image.width());
    }
    return rgb;
}

TRgb RgbOf(const boids::TBitmap& bitmap) {
    TRgb rgb;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            const boids::TColor c = bitmap.Row(y)[x];
            rgb.insert(rgb.end(), {boids::GetRValue(c), boids::GetGValue(c), boids::GetBValue(c)});
        }
    }
    return rgb;
}

// Every boid's state, bit for bit, in list order.
std::vector<double> FlockState(const boids::TBoidEngine& engine) {
    std::vector<double> state;
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        const boids::TMovable& m = *engine.MovableList[i];
        state.insert(state.end(), {m.X, m.Y, m.DeltaX, m.DeltaY, m.Speed, m.Heading,
                                   static_cast<double>(m.Color)});
    }
    return state;
}

}  // namespace

class TestRecording : public boids::test::TWindowTest {
    Q_OBJECT

private:
    QAction* m_record = nullptr;
    QLabel* m_seed = nullptr;

    QString Path(const QString& name) const { return m_folder->filePath(name); }

    // Runs the fixed seed's flock for `steps` steps (no limit on the rate), calling `atStep`
    // in the middle of each step from the second on.
    void Run(std::int64_t steps, std::function<void(std::int64_t)> atStep) {
        m_ui->txtStepLimit->setValue(0);
        Window().Component<QLineEdit>("txtStopAfter").setText(QString::number(steps));
        TStepScript script(Window(), std::move(atStep));
        RunScripted(Window(), script);
        QVERIFY(!Window().Running);
    }

    // Starts a recording by the menu, as a user does, with the dialog's answer `request`.
    void Record(const TfrmBoids::TRecordRequest& request) {
        Window().AskRecording = [request] { return request; };
        m_record->trigger();
    }

    void ChooseColour(const char* item) { Window().Component<QAction>(item).trigger(); }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() {
        OpenWindow(false, [this] {
            m_record = &m_window->Component<QAction>("Recordvideo1");
            m_seed = &m_window->Component<QLabel>("lblSeed");
        });
    }

    void cleanup() { CloseWindow(); }

    // A frame every K steps from the step shown when the recording began, each the picture
    // the drawing area shows after its step (in the colour mode chosen); the REC mark stands
    // in the seed's section while recording and goes with the run, which closes the file.
    void pngSequenceHoldsEveryKthStepAsShown_data() {
        QTest::addColumn<QString>("colour");
        QTest::newRow("action") << QStringLiteral("ColourbyAction1");
        QTest::newRow("heading") << QStringLiteral("ColourbyHeading1");
        QTest::newRow("speed, no blanking") << QStringLiteral("ColourbySpeed1");
    }
    void pngSequenceHoldsEveryKthStepAsShown() {
        QFETCH(QString, colour);
        ChooseColour(colour.toLatin1().constData());
        if (colour == QStringLiteral("ColourbySpeed1")) {
            m_ui->chkBlanking->setChecked(false);
        }
        const QString pattern = Path(QStringLiteral("f/%03d.png"));
        QVERIFY(QDir().mkpath(Path(QStringLiteral("f"))));
        constexpr int Every = 7;
        std::map<std::int64_t, TRgb> shown;  // after step s, seen in the middle of step s + 1
        const QSize seedSection = m_seed->size();
        QVERIFY(!m_record->isEnabled());  // a recording is of a run
        Run(100, [&](std::int64_t step) {
            if (step == 2) {
                Window().chkBlankingClick();  // the box is not applied at a start
            }
            if (step == 11) {
                QVERIFY(m_record->isEnabled());
                Record({pattern, 30, Every});  // step 10 is drawn: frames after 17, 24, ...
                QVERIFY(Window().Recording());
                QVERIFY(m_record->isChecked());
            }
            if (step > 17 && (step - 1 - 10) % Every == 0) {
                shown[step - 1] = Shown(m_ui->Image1);
            }
            if (step == 50) {
                QTRY_VERIFY(m_seed->text().contains(QStringLiteral(">REC<")));
                QVERIFY(m_seed->text().contains(QStringLiteral("frames")));
                QCOMPARE(m_seed->size(), seedSection);
            }
        });
        QVERIFY(!Window().Recording());
        QVERIFY(!m_record->isChecked());
        QVERIFY(!m_seed->text().contains(QStringLiteral("REC")));
        QCOMPARE(m_seed->size(), seedSection);
        QCOMPARE(Window().RecordedFrames(), 12);  // steps 17 to 94
        QCOMPARE(shown.size(), std::size_t{12});
        const TRgb* previous = nullptr;
        int frame = 0;
        for (const auto& [step, picture] : shown) {
            const auto png = boids::testing::DecodePng(boids::test::ReadFile(
                Path(QStringLiteral("f/%1.png").arg(frame, 3, 10, QLatin1Char('0')))
                    .toStdString()));
            QVERIFY2(png.Ok, png.Error.c_str());
            QCOMPARE(png.Width, 528);
            QCOMPARE(png.Height, 387);
            QVERIFY2(png.Rgb == picture, qPrintable(QStringLiteral("frame %1").arg(frame)));
            if (previous != nullptr) {
                QVERIFY(picture != *previous);  // each frame its own step's
            }
            previous = &picture;
            ++frame;
        }
        QVERIFY(!QFile::exists(Path(QStringLiteral("f/012.png"))));
    }

    // Chosen again, the item stops the recording and closes the file; the run goes on.
    void theItemAgainStopsTheRecording() {
        const QString pattern = Path(QStringLiteral("m%d.png"));
        std::int64_t stepsAfter = 0;
        Run(40, [&](std::int64_t step) {
            if (step == 2) {
                Record({pattern, 30, 2});  // frames after 3, 5, ..., 19
            }
            if (step == 21) {
                QVERIFY(m_seed->text().contains(QStringLiteral(">REC<")));
                m_record->trigger();
                QVERIFY(!Window().Recording());
                QVERIFY(!m_record->isChecked());
                QVERIFY(!m_seed->text().contains(QStringLiteral("REC")));
            }
            if (step > 21) {
                ++stepsAfter;
            }
        });
        QCOMPARE(stepsAfter, 19);
        QCOMPARE(Window().RecordedFrames(), 9);
        QVERIFY(QFile::exists(Path(QStringLiteral("m8.png"))));
        QVERIFY(!QFile::exists(Path(QStringLiteral("m9.png"))));
    }

    // An MP4 at the rate asked for, 528 x 388, a frame every K steps; the last one looks like
    // the run's last picture.
    void mp4HoldsEveryKthStepAtItsRate() {
        const QString mp4 = Path(QStringLiteral("run.mp4"));
        Run(61, [&](std::int64_t step) {
            if (step == 2) {
                Record({mp4, 25, 5});  // step 1 is drawn: frames after 6, 11, ..., 61
            }
        });
        QCOMPARE(Window().RecordedFrames(), 12);
        const auto video = boids::testing::DecodeVideo(mp4.toStdString());
        QCOMPARE(QString::fromStdString(video.Error), QString());
        QCOMPARE(QString::fromStdString(video.Codec), QStringLiteral("h264"));
        QCOMPARE(video.Width, 528);
        QCOMPARE(video.Height, 388);
        QCOMPARE(video.Rate.num, 25);
        QCOMPARE(video.Rate.den, 1);
        QCOMPARE(video.Frames.size(), std::size_t{12});
        const TRgb last = Shown(m_ui->Image1);
        QVERIFY(boids::testing::Psnr(video.Frames.back().data(), 528, last.data(), 528, 528, 387) >=
                35.0);
        QVERIFY(boids::testing::Psnr(video.Frames.front().data(), 528, last.data(), 528, 528, 387) <
                35.0);
    }

    // "as shown": at most the frame rate a second, and the video ends with the run's last
    // picture.
    void asShownFramesEndWithTheLastPicture() {
        const QString pattern = Path(QStringLiteral("s%05d.png"));
        qint64 started = 0;
        m_ui->txtStepLimit->setValue(120);
        Window().Component<QLineEdit>("txtStopAfter").setText(QStringLiteral("60"));
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step == 2) {
                started = QDateTime::currentMSecsSinceEpoch();
                Record({pattern, 20, 0});
            }
        });
        RunScripted(Window(), script);
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() - started;
        const std::int64_t frames = Window().RecordedFrames();
        QVERIFY2(frames >= 2 && frames <= 2 + ms * 20 / 1000,
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(frames).arg(ms)));
        const auto png = boids::testing::DecodePng(boids::test::ReadFile(
            Path(QStringLiteral("s%1.png").arg(frames - 1, 5, 10, QLatin1Char('0')))
                .toStdString()));
        QVERIFY(png.Rgb == Shown(m_ui->Image1));
        QVERIFY(
            !QFile::exists(Path(QStringLiteral("s%1.png").arg(frames, 5, 10, QLatin1Char('0')))));
    }

    // A write that fails ends the recording with one message, keeps the frames written
    // whole, and the run goes on to its end.
    void aFailedWriteEndsTheRecordingNotTheRun() {
        // A folder that vanishes under a PNG sequence.
        const QString folder = Path(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(folder));
        std::int64_t stepsAfter = 0;
        Run(80, [&](std::int64_t step) {
            if (step == 2) {
                Record({folder + QStringLiteral("/%05d.png"), 30, 5});
            }
            if (step == 38) {
                QVERIFY(QDir(folder).removeRecursively());  // frames after 6 to 36 are there
            }
            if (step > 40 && Window().Running) {
                ++stepsAfter;
            }
        });
        QCOMPARE(stepsAfter, 40);
        QCOMPARE(g_errors.size(), 1);
        QVERIFY2(g_errors[0].startsWith(QStringLiteral("The recording has stopped: cannot write ") +
                                        folder + QStringLiteral("/00007.png")),
                 qPrintable(g_errors[0]));
        QVERIFY2(g_errors[0].endsWith(QStringLiteral("; the recording keeps its first 7 frames")),
                 qPrintable(g_errors[0]));
        QCOMPARE(Window().RecordedFrames(), 7);
        QVERIFY(!Window().Recording());
        QVERIFY(!m_record->isChecked());
        g_errors.clear();

        // A full disk under an MP4: here a file size limit on this process.
        const QString mp4 = Path(QStringLiteral("full.mp4"));
        constexpr rlim_t Limit = 40000;
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{Limit, before.rlim_max};
        stepsAfter = 0;
        std::int64_t endedAt = 0;
        Run(400, [&](std::int64_t step) {
            if (step == 2) {
                QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
                Record({mp4, 30, 1});
            }
            if (step > 2 && endedAt == 0 && !Window().Recording()) {
                endedAt = step;
            }
            if (endedAt > 0 && step > endedAt) {
                ++stepsAfter;
            }
        });
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(endedAt > 5 && endedAt < 390, qPrintable(QString::number(endedAt)));
        QCOMPARE(stepsAfter, 400 - endedAt);
        QCOMPARE(g_errors.size(), 1);
        const std::int64_t kept = Window().RecordedFrames();
        QVERIFY2(g_errors[0] == QStringLiteral("The recording has stopped: cannot write ") + mp4 +
                                    QStringLiteral(": File too large; the video keeps its first "
                                                   "%1 frames")
                                        .arg(kept),
                 qPrintable(g_errors[0]));
        QVERIFY(QFileInfo(mp4).size() <= static_cast<qint64>(Limit));
        const auto video = boids::testing::DecodeVideo(mp4.toStdString());
        QCOMPARE(QString::fromStdString(video.Error), QString());
        QCOMPARE(static_cast<std::int64_t>(video.Frames.size()), kept);
        g_errors.clear();
    }

    // A name of neither kind, or a folder that cannot be written, is refused with a message
    // before anything is written; the run goes on.
    void aBadNameIsRefusedWithAMessage() {
        Run(20, [&](std::int64_t step) {
            if (step == 3) {
                Record({Path(QStringLiteral("run.avi")), 30, 1});
                Record({Path(QStringLiteral("missing/%d.png")), 30, 1});
                QVERIFY(!Window().Recording());
                QVERIFY(!m_record->isChecked());
            }
        });
        QCOMPARE(g_errors.size(), 2);
        QVERIFY2(g_errors[0].contains(QStringLiteral("expected a name ending in .mp4")),
                 qPrintable(g_errors[0]));
        QVERIFY2(g_errors[0].startsWith(QStringLiteral("Cannot record: ")),
                 qPrintable(g_errors[0]));
        QVERIFY2(g_errors[1].contains(QStringLiteral("missing/0.png")), qPrintable(g_errors[1]));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
        g_errors.clear();
    }

    // Without a limit the colour mode's picture may lag the engine by a few milliseconds;
    // paused, the window shows (and Save picture... saves) the frozen flock's own picture.
    void aPausedRunShowsItsOwnColouredPicture() {
        ChooseColour("ColourbyHeading1");
        m_ui->txtStepLimit->setValue(0);
        QAction& pause = Window().Component<QAction>("Pause1");
        // A pause lands after a step or in the middle of one, as the timer falls: several,
        // each compared while paused, then resumed before the next.
        constexpr int Pauses = 6;
        int compared = 0;
        std::function<void()> pauseAndCompare = [&] {
            pause.trigger();
            QVERIFY(pause.isChecked());
            boids::test::Later(Window(), 150, [&] {
                boids::TColourPainter painter(TColourMode::Heading);
                painter.Paint(*Window().Engine);
                QTRY_VERIFY(Shown(m_ui->Image1) == RgbOf(painter.Frame()));
                ++compared;
                if (compared == Pauses) {
                    // Save picture... saves the picture as shown.
                    const QString png = Path(QStringLiteral("shown.png"));
                    Window().SavePicture(png);
                    QVERIFY(
                        boids::testing::DecodePng(boids::test::ReadFile(png.toStdString())).Rgb ==
                        Shown(m_ui->Image1));
                    Window().cmdStopClick();
                    return;
                }
                pause.trigger();  // on again
                boids::test::Later(Window(), 100, pauseAndCompare);
            });
        };
        boids::test::Later(Window(), 100, pauseAndCompare);
        Window().Flock.Random().Reset();
        Window().RunBoids();
        QCOMPARE(compared, Pauses);
    }

    // The colour modes change what is shown alone: the flock, step by step, and the engine's
    // drawing are the same bits in every mode; back in the action mode the window shows the
    // engine's drawing again, the same pixels as a run that never left it.
    void colourModesChangeThePictureAlone() {
        const auto run = [&](const std::vector<std::pair<std::int64_t, const char*>>& modes) {
            std::vector<std::vector<double>> states;
            Run(60, [&](std::int64_t step) {
                for (const auto& [at, item] : modes) {
                    if (at == step) {
                        ChooseColour(item);
                    }
                }
                if (step % 10 == 0) {
                    states.push_back(FlockState(*Window().Engine));
                }
            });
            return std::make_tuple(states, RgbOf(m_ui->Image1->Bitmap()), Shown(m_ui->Image1));
        };
        const auto [plainStates, plainDrawn, plainShown] = run({});
        QVERIFY(plainShown == plainDrawn);
        for (const auto& modes : std::vector<std::vector<std::pair<std::int64_t, const char*>>>{
                 {{5, "ColourbyHeading1"}},
                 {{5, "ColourbyGroup1"}},
                 {{5, "ColourbySpeed1"}},
                 {{5, "ColourbyGroup1"}, {20, "ColourbyAction1"}}}) {
            const auto [states, drawn, shown] = run(modes);
            QVERIFY(states == plainStates);
            QVERIFY(drawn == plainDrawn);
            if (modes.back().second == std::string_view("ColourbyAction1")) {
                QCOMPARE(Window().ColourMode(), TColourMode::Action);
                QVERIFY(shown == plainShown);
            } else {
                QVERIFY(Window().ColourMode() != TColourMode::Action);
                QVERIFY(shown != plainShown);
                QVERIFY(Window().Component<QAction>(modes.back().second).isChecked());
            }
        }
    }
};

int main(int argc, char** argv) {
    boids::TBoidsApplication application(argc, argv);
    TestRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "tfrmboids_record_test.moc"
