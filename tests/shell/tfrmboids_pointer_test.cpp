// Run, Pointer driven as a user drives it: the three modes reach the run's engine and its
// boids, the cursor boid follows the mouse only while it leads or hunts, and the predator's
// range control shows only in Predator mode.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>

#include "agents/boid.h"
#include "runscript.h"
#include "shell/pointermark.h"
#include "shell/tfrmboids.h"
#include "shell/timage.h"
#include "shownerrors.h"
#include "windowcontrols.h"

using boids::TfrmBoids;
using boids::TPointerMark;
using boids::TPointerMode;
using boids::test::RunScripted;
using boids::test::TStepScript;

namespace {

// The pixels of `colour` in `picture`, or in the 3 x 3 square round `at` when given.
int PixelsOf(const QImage& picture, QRgb colour, std::optional<QPoint> at = std::nullopt) {
    const QRect area =
        at ? QRect(*at - QPoint(1, 1), QSize(3, 3)) & picture.rect() : picture.rect();
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            found += (picture.pixel(x, y) | 0xff000000) == (colour | 0xff000000) ? 1 : 0;
        }
    }
    return found;
}

}  // namespace

class TestPointerMenu : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmBoids> m_window;
    std::unique_ptr<QTemporaryDir> m_folder;

    TfrmBoids& Window() { return *m_window; }
    QAction& Mode(const char* name) { return Window().Component<QAction>(name); }
    QFrame& RangePanel() { return Window().Component<QFrame>("pnlPredatorRange"); }
    QSlider& Range() { return Window().Component<QSlider>("tbPredatorRange"); }
    boids::TImage& Image() { return Window().Component<boids::TImage>("Image1"); }
    // What the drawing area shows, the widgets over it included.
    QImage Shown() { return Image().grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Whether every boid of the run has `predator` to flee, at `range`.
    bool EveryBoidFlees(const boids::TMovable* predator, double range) {
        const auto& list = Window().Engine->MovableList;
        for (int i = 0; i < list.Count(); ++i) {
            const auto& boid = dynamic_cast<const boids::TBoid&>(*list[i]);
            if (boid.Predator != predator || (predator != nullptr && boid.PredatorRange != range)) {
                return false;
            }
        }
        return list.Count() > 0;
    }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() {
        boids::test::ShownErrors().clear();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_window = std::make_unique<TfrmBoids>();
        Window().Component<QTimer>("tmrBoidCount").stop();
        Window().ExitProcess = [](int) {};
        Window().PresetsFile = m_folder->filePath(QStringLiteral("boids.ini"));
        Window().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        m_window.reset();
        m_folder.reset();
        QVERIFY(boids::test::ShownErrors().isEmpty());
    }

    // Three radio items under Run, Pointer, Off ticked; the range control only with Predator,
    // on the drawing area, which otherwise holds nothing over its picture.
    void menuAndRangeControl() {
        auto& menu = Window().Component<QMenu>("Pointer1");
        QCOMPARE(menu.title(), QStringLiteral("Poi&nter"));
        QStringList captions;
        for (QAction* action : menu.actions()) {
            captions << action->text();
            QVERIFY(action->isCheckable());
            QVERIFY(action->actionGroup() != nullptr && action->actionGroup()->isExclusive());
        }
        QCOMPARE(captions, (QStringList{"&Off", "&Leader", "&Predator"}));
        QVERIFY(Mode("Pointeroff1").isChecked());
        auto& image = Window().Component<boids::TImage>("Image1");
        const auto shownOnImage = [&] {
            int shown = 0;
            for (QWidget* child : image.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                shown += child->isVisible() ? 1 : 0;
            }
            return shown;
        };
        QCOMPARE(shownOnImage(), 0);

        struct {
            const char* Item;
            bool Shown;
        } const steps[] = {{"Pointerpredator1", true},
                           {"Pointerleader1", false},
                           {"Pointerpredator1", true},
                           {"Pointeroff1", false}};
        for (const auto& step : steps) {
            Mode(step.Item).trigger();
            QVERIFY(Mode(step.Item).isChecked());
            QCOMPARE(RangePanel().isVisible(), step.Shown);
            QCOMPARE(shownOnImage(), step.Shown ? 1 : 0);
        }
        QCOMPARE(RangePanel().parentWidget(), &image);
        QVERIFY(image.rect().contains(RangePanel().geometry()));
        QCOMPARE(Range().minimum(), 5);
        QCOMPARE(Range().maximum(), 500);
        QCOMPARE(Range().value(), 80);
        Range().setValue(123);
        QCOMPARE(Window().Component<QLabel>("lblPredatorRangeValue").text(),
                 QStringLiteral("123 px"));
    }

    // The range control stays above a colour mode's picture, which a run lays over the
    // drawing area too, whichever of the two was chosen first.
    void rangeControlAboveTheColourPicture() {
        auto& image = Window().Component<boids::TImage>("Image1");
        const auto topmostShown = [&]() -> QWidget* {
            QWidget* top = nullptr;  // children are stacked in their order, the last on top
            for (QWidget* child : image.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                top = child->isVisible() ? child : top;
            }
            return top;
        };
        for (const bool colourFirst : {true, false}) {
            int shownOnTop = 0;
            TStepScript script(Window(), [&](std::int64_t step) {
                if (step == 2 || step == 5) {
                    if ((step == 2) == colourFirst) {
                        Window().Component<QAction>("ColourbyHeading1").trigger();
                    } else {
                        Mode("Pointerpredator1").trigger();
                    }
                } else if (step >= 8 && step < 12) {
                    QVERIFY(topmostShown() != nullptr);
                    shownOnTop += topmostShown() == &RangePanel() ? 1 : 0;
                } else if (step == 12) {
                    Window().cmdStopClick();
                }
            });
            RunScripted(Window(), script);
            QCOMPARE(shownOnTop, 4);
            Mode("Pointeroff1").trigger();
            Window().Component<QAction>("ColourbyAction1").trigger();
        }
    }

    // The mode's mark follows the pointer over the drawing area: the predator's ring with the
    // range as its radius, the leader's small mark, nothing with Off or once the pointer has
    // left the area.
    void theMarkFollowsPointerAndRange() {
        constexpr QRgb Ring = TPointerMark::RingColour;
        constexpr QRgb Leader = TPointerMark::LeaderColour;
        const auto leave = [&] {
            QEvent left(QEvent::Leave);
            QApplication::sendEvent(&Image(), &left);
        };
        const struct {
            std::function<void()> Do;
            QRgb Colour;  // 0: no mark
            QPoint At;
            int Radius;
        } steps[] = {
            {[&] {
                 QTest::mouseMove(&Image(), {200, 150});
             },
             0,
             {},
             0},
            {[&] { Mode("Pointerpredator1").trigger(); }, Ring, {200, 150}, 80},
            {[&] {
                 QTest::mouseMove(&Image(), {300, 200});
             },
             Ring,
             {300, 200},
             80},
            {[&] { Range().setValue(30); }, Ring, {300, 200}, 30},
            {leave, 0, {}, 0},
            {[&] {
                 QTest::mouseMove(&Image(), {100, 120});
             },
             Ring,
             {100, 120},
             30},
            {[&] { Mode("Pointerleader1").trigger(); },
             Leader,
             {100, 120},
             TPointerMark::LeaderMarkRadius},
            {[&] {
                 QTest::mouseMove(&Image(), {110, 130});
             },
             Leader,
             {110, 130},
             TPointerMark::LeaderMarkRadius},
            {[&] { Mode("Pointeroff1").trigger(); }, 0, {}, 0},
        };
        int i = 0;
        for (const auto& step : steps) {
            step.Do();
            const QImage shown = boids::test::ShownOnScreen(Image());
            // The screen was painted again where the mark went and where it left.
            QVERIFY2(shown == Shown(), qPrintable(QStringLiteral("step %1").arg(i)));
            const QString where = QStringLiteral("step %1").arg(i++);
            if (step.Colour == 0) {
                QVERIFY2(PixelsOf(shown, Ring) + PixelsOf(shown, Leader) == 0, qPrintable(where));
                continue;
            }
            QVERIFY2(PixelsOf(shown, step.Colour == Ring ? Leader : Ring) == 0, qPrintable(where));
            const int r = step.Radius;
            for (const QPoint on : {QPoint(r, 0), QPoint(-r, 0), QPoint(0, r), QPoint(0, -r)}) {
                QVERIFY2(PixelsOf(shown, step.Colour, step.At + on) > 0, qPrintable(where));
            }
            // Nothing between the ring and its centre, nor beyond it.
            for (const QPoint off : {QPoint(r / 2, r / 2), QPoint(r + 5, 0), QPoint(0, -r - 5)}) {
                if (shown.rect().contains(step.At + off)) {
                    QVERIFY2(PixelsOf(shown, step.Colour, step.At + off) == 0, qPrintable(where));
                }
            }
        }
    }

    // The mark lies over the drawing area alone: the engine's picture, Save picture... and
    // every recorded frame are without it, while the area shows it; the range control stays
    // on top of it.
    void theMarkIsInNoPictureOrRecording() {
        Mode("Pointerpredator1").trigger();
        Range().setValue(100);
        const QString frames = m_folder->filePath(QStringLiteral("frames"));
        QVERIFY(QDir().mkpath(frames));
        const QString saved = m_folder->filePath(QStringLiteral("saved.png"));
        int seen = 0;
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step == 2) {
                Window().StartRecording({frames + QStringLiteral("/%05d.png"), 30, 1});
                QTest::mouseMove(&Image(), {264, 193});
            } else if (step > 2 && step < 8) {
                QTest::mouseMove(&Image(), {264 + 3 * static_cast<int>(step), 193});
                QVERIFY(PixelsOf(Shown(), TPointerMark::RingColour) > 0);
                QCOMPARE(PixelsOf(Image().Picture(), TPointerMark::RingColour), 0);
                ++seen;
            } else if (step == 8) {
                Window().SavePicture(saved);
                Window().cmdStopClick();
            }
        });
        RunScripted(Window(), script);
        QCOMPARE(seen, 5);
        const auto children = Image().findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(children.back(), &RangePanel());
        QCOMPARE(PixelsOf(QImage(saved), TPointerMark::RingColour), 0);
        const QStringList names = QDir(frames).entryList(QDir::Files);
        QVERIFY(names.size() >= 5);
        for (const QString& name : names) {
            QCOMPARE(PixelsOf(QImage(frames + QLatin1Char('/') + name), TPointerMark::RingColour),
                     0);
        }
    }

    // In a run: Off leaves the cursor boid where it is and gives the engine nothing; Leader
    // puts it into the searches and makes it follow the mouse; Predator hands it to every
    // boid with the control's range, which follows the bar; Off again takes it back.
    void modesReachTheRunsEngineAndBoids() {
        Window().Image1MouseMove(200, 150);
        bool checked = false;
        TStepScript script(Window(), [&](std::int64_t step) {
            auto& engine = *Window().Engine;
            const boids::TCursorBoid* cursor = Window().CursorBoid.get();
            switch (step) {
                case 3:
                    QCOMPARE(cursor->X, 0.0);  // the design's cursor boid stays put
                    QCOMPARE(engine.Pointer, nullptr);
                    QVERIFY(EveryBoidFlees(nullptr, 0));
                    Mode("Pointerleader1").trigger();
                    break;
                case 4:
                    QCOMPARE(engine.Leader(), cursor);
                    QCOMPARE(cursor->X, 200.0);  // moved after the last step
                    QCOMPARE(cursor->Y, 150.0);
                    QVERIFY(EveryBoidFlees(nullptr, 0));
                    Window().Image1MouseMove(260, 150);
                    break;
                case 5:
                    QCOMPARE(cursor->X, 260.0);
                    // It went right: heading 0, give or take whole turns from where it started.
                    QVERIFY(std::fabs(std::remainder(cursor->Heading, 2 * std::numbers::pi)) <
                            1e-12);
                    Mode("Pointerpredator1").trigger();
                    QCOMPARE(engine.Leader(), nullptr);
                    QVERIFY(EveryBoidFlees(cursor, 80));
                    Range().setValue(150);
                    QVERIFY(EveryBoidFlees(cursor, 150));
                    QCOMPARE(engine.PredatorRange, 150.0);
                    break;
                case 6:
                    Mode("Pointeroff1").trigger();
                    QCOMPARE(engine.Pointer, nullptr);
                    QVERIFY(EveryBoidFlees(nullptr, 0));
                    checked = true;
                    Window().cmdStopClick();
                    break;
                default:
                    break;
            }
        });
        RunScripted(Window(), script);
        QVERIFY(checked);
    }

    // A run that starts in Predator mode hands the new cursor boid over before its first step
    // (the script takes the steps from the second on).
    void aRunBeginsInTheChosenMode() {
        Mode("Pointerpredator1").trigger();
        Range().setValue(40);
        Window().Image1MouseMove(100, 90);
        bool checked = false;
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step >= 2) {
                QCOMPARE(Window().CursorBoid->X, 100.0);
                QVERIFY(EveryBoidFlees(Window().CursorBoid.get(), 40));
                checked = true;
                Window().cmdStopClick();
            }
        });
        RunScripted(Window(), script);
        QVERIFY(checked);
        QVERIFY(!Window().Engine);
    }
};

QTEST_MAIN(TestPointerMenu)
#include "tfrmboids_pointer_test.moc"
