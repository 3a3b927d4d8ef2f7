// The View menu's options: Fit area to window (a drawing area that follows the window, kept
// in presets) and High-contrast colours (what is shown changes, what is drawn does not).

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/programflock.h"
#include "runscript.h"
#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"
#include "shell/timage.h"
#include "shownerrors.h"
#include "windowcontrols.h"

using boids::TfrmBoids;
using boids::test::Later;
using boids::test::RunScripted;
using boids::test::SortedPositions;
using boids::test::TControls;
using boids::test::TStepScript;

namespace {

QStringList& g_errors = boids::test::ShownErrors();

const QSize DesignedArea(boids::FlockWidth, boids::FlockHeight);

// The widget as it shows on screen, pixel by pixel.
QImage Shown(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb AsRgb(boids::TColor color) {
    return qRgb(boids::GetRValue(color), boids::GetGValue(color), boids::GetBValue(color));
}

}  // namespace

class TestViewOptions : public boids::test::TWindowTest {
    Q_OBJECT

private:
    QAction* m_fit = nullptr;
    QAction* m_contrast = nullptr;

    QSize Area() const { return {Ui().Image1->Bitmap().Width(), Ui().Image1->Bitmap().Height()}; }

    // Grows (or shrinks) the window so that the drawing area becomes `area`.
    void ResizeAreaTo(const QSize& area) {
        Window().resize(Window().size() + (area - Area()));
        QTRY_COMPARE(Area(), area);
    }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() {
        OpenWindow(true, [this] {
            m_fit = &m_window->Component<QAction>("Fitareatowindow1");
            m_contrast = &m_window->Component<QAction>("Highcontrastcolours1");
        });
    }

    void cleanup() { CloseWindow(); }

    // Off, the designed fixed layout; on, the area takes what the panels leave and the
    // title gives its size; off again, the designed layout and title exactly.
    void fitAreaFollowsTheWindow() {
        for (QAction* option : {m_fit, m_contrast}) {
            QVERIFY(option->isCheckable());
            QVERIFY(!option->isChecked());
        }
        const QSize window = Window().size();
        const QString title = Window().windowTitle();
        const QRect bottom = Ui().Panel1->geometry();
        const QRect right = Ui().Panel2->geometry();
        QCOMPARE(Window().minimumSize(), window);
        QCOMPARE(Window().maximumSize(), window);
        QCOMPARE(Area(), DesignedArea);
        QCOMPARE(Window().AreaSizeText(), QStringLiteral("528 x 387"));

        m_fit->trigger();
        QVERIFY(m_fit->isChecked());
        QCOMPARE(Window().minimumSize(), window);
        ResizeAreaTo({800, 500});
        QCOMPARE(Ui().Image1->size(), QSize(800, 500));
        QCOMPARE(Ui().Image1->Canvas().ClipRect(), (boids::TRect{0, 0, 800, 500}));
        QCOMPARE(Ui().Panel2->geometry(), QRect(800, 0, right.width(), 500));
        QCOMPARE(Ui().Panel1->geometry(), QRect(0, 500, 800 + right.width(), bottom.height()));
        QCOMPARE(Window().windowTitle(), title + QStringLiteral(" - area 800 x 500"));
        QCOMPARE(Window().statusBar()->currentMessage(), QStringLiteral("Drawing area 800 x 500"));

        m_fit->trigger();
        QVERIFY(!m_fit->isChecked());
        QTRY_COMPARE(Window().size(), window);
        QCOMPARE(Area(), DesignedArea);
        QCOMPARE(Ui().Panel1->geometry(), bottom);
        QCOMPARE(Ui().Panel2->geometry(), right);
        QCOMPARE(Window().maximumSize(), window);
        QCOMPARE(Window().windowTitle(), title);
        QVERIFY(Window().statusBar()->currentMessage().isEmpty());
    }

    // A resize during a run keeps every boid where it is; the boids then wrap at the new
    // edges, and at the designed ones again when the option goes off.
    void resizingKeepsBoidsAndWrapsAtTheNewEdge() {
        std::vector<boids::TMovable*> tracked;
        bool done = false;
        TStepScript script(Window(), [&](std::int64_t step) {
            auto& engine = *Window().Engine;
            if (step == 5) {
                // Between the preparing and the moving of step 5: set three boids on course.
                const auto before = SortedPositions(engine);
                m_fit->trigger();
                ResizeAreaTo({800, 500});
                QCOMPARE(SortedPositions(engine), before);
                QCOMPARE(engine.Canvas, &Ui().Image1->Canvas());
                const struct {
                    double X, Y, Heading;
                } courses[] = {{600, 100, 0.0},                    // beyond the old right edge
                               {797, 200, 0.0},                    // crosses the new right edge
                               {300, 497, std::numbers::pi / 2}};  // crosses the new bottom
                for (int i = 0; i < 3; ++i) {
                    boids::TMovable* boid = engine.MovableList[i];
                    boid->X = courses[i].X;
                    boid->Y = courses[i].Y;
                    boid->Heading = courses[i].Heading;
                    boid->Speed = 1.0;
                    boid->MaxSpeed = 6.0;
                    tracked.push_back(boid);
                }
            } else if (step == 6) {
                QCOMPARE(tracked[0]->X, 606.0);  // the designed area would have wrapped it
                QCOMPARE(tracked[1]->X, 0.0);
                QCOMPARE(tracked[2]->Y, 0.0);
                tracked[0]->Heading = 0.0;
                tracked[0]->Speed = 1.0;
                m_fit->trigger();  // off: back to 528 x 387
                QTRY_COMPARE(Area(), DesignedArea);
            } else if (step == 7) {
                QCOMPARE(tracked[0]->X, 0.0);  // 612 is past the designed right edge
                done = true;
                Window().cmdStopClick();
            }
        });
        RunScripted(Window(), script);
        QVERIFY(done);
    }

    // The area's size goes into a preset only when it is not the designed one; a preset
    // with it turns the option on and sizes the window, one without leaves the area alone.
    void presetKeepsTheAreaSize() {
        const QString path = m_folder->filePath(QStringLiteral("boids.ini"));
        const auto fileText = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
        };
        Ui().cboBoidStyles->setEditText(QStringLiteral("Designed"));
        Window().cmdSaveSettingsClick();
        QVERIFY(!fileText().contains(QStringLiteral("area")));

        m_fit->trigger();
        ResizeAreaTo({700, 450});
        Ui().cboBoidStyles->setEditText(QStringLiteral("Big"));
        Window().cmdSaveSettingsClick();
        QVERIFY2(fileText().contains(QStringLiteral("areawidth=700\r\nareaheight=450\r\n")),
                 qPrintable(fileText()));

        // An older preset, without the keys, loads as before and leaves the area alone.
        Ui().cboBoidStyles->setEditText(QStringLiteral("Designed"));
        Window().LoadPreset();
        QCOMPARE(Area(), QSize(700, 450));
        QVERIFY(m_fit->isChecked());
        m_fit->trigger();
        QTRY_COMPARE(Area(), DesignedArea);
        Window().LoadPreset();
        QCOMPARE(Area(), DesignedArea);
        QVERIFY(!m_fit->isChecked());

        Ui().cboBoidStyles->setEditText(QStringLiteral("Big"));
        Window().LoadPreset();
        QVERIFY(m_fit->isChecked());
        QTRY_COMPARE(Area(), QSize(700, 450));
        QVERIFY(g_errors.isEmpty());
    }

    // With the high-contrast colours a sped-up boid shows lighter while its Color, which
    // the steering reads, stays clBlue; off, the frame shown is the frame drawn.
    void highContrastShowsSpedUpBoidsLighter() {
        bool done = false;
        bool paused = false;
        TStepScript script(Window(), [&](std::int64_t) {
            // The first step in which a boid speeds up, with the frame that step draws.
            const auto& movables = Window().Engine->MovableList;
            bool anyBlue = false;
            for (int i = 0; i < movables.Count(); ++i) {
                anyBlue = anyBlue || movables[i]->Color == boids::clBlue;
            }
            if (paused || !anyBlue) {
                return;
            }
            paused = true;
            Ui().Pause1->trigger();
            Later(Window(), 100, [&] {
                // Paused: the frame shows the boids as they stand.
                const boids::TBitmap& bitmap = Ui().Image1->Bitmap();
                const auto& engine = *Window().Engine;
                int spedUp = 0;
                for (int i = 0; i < engine.MovableList.Count(); ++i) {
                    spedUp += engine.MovableList[i]->Color == boids::clBlue ? 1 : 0;
                }
                QVERIFY(spedUp > 0);
                const std::vector<boids::TColor> drawn = bitmap.Pixels();
                const auto blue = std::count(drawn.begin(), drawn.end(), boids::clBlue);
                QVERIFY(blue > 0);

                const auto compare = [&](bool highContrast) {
                    const QImage shown = Shown(Ui().Image1);
                    QCOMPARE(shown.size(), DesignedArea);
                    int lighter = 0;
                    for (int y = 0; y < shown.height(); ++y) {
                        for (int x = 0; x < shown.width(); ++x) {
                            boids::TColor color = bitmap.Pixel(x, y);
                            if (highContrast && color == boids::clBlue) {
                                color = boids::HighContrastBlue;
                                ++lighter;
                            }
                            if (shown.pixel(x, y) != AsRgb(color)) {
                                QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
                            }
                        }
                    }
                    QCOMPARE(lighter, highContrast ? static_cast<int>(blue) : 0);
                };
                compare(false);
                m_contrast->trigger();
                compare(true);
                // The drawing and the boids' colours are as they were.
                QVERIFY(bitmap.Pixels() == drawn);
                int stillBlue = 0;
                for (int i = 0; i < engine.MovableList.Count(); ++i) {
                    stillBlue += engine.MovableList[i]->Color == boids::clBlue ? 1 : 0;
                }
                QCOMPARE(stillBlue, spedUp);
                // A saved picture is the one shown.
                const QString picture = m_folder->filePath(QStringLiteral("shown.png"));
                Window().SavePicture(picture);
                QCOMPARE(QImage(picture).convertToFormat(QImage::Format_RGB32), Shown(Ui().Image1));
                m_contrast->trigger();
                compare(false);
                done = true;
                Window().cmdStopClick();
            });
        });
        RunScripted(Window(), script);
        QVERIFY(done);
    }

    // With the high-contrast colours the focused track bar carries a bright frame; without
    // them, and on any other control, there is none.
    void focusMarkOnTheTrackBars() {
        auto* mark = Window().findChild<QWidget*>(QStringLiteral("FocusMark"));
        QVERIFY(mark != nullptr);
        const auto markPixels = [&](QSlider* bar) {
            const QImage panel = Shown(Ui().Panel2);
            int count = 0;
            const QRect area = bar->geometry();
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    count += panel.pixel(x, y) == qRgb(255, 176, 0) ? 1 : 0;
                }
            }
            return count;
        };
        Ui().tbTurnRate->setFocus();
        QTRY_VERIFY(Ui().tbTurnRate->hasFocus());
        QVERIFY(!mark->isVisible());
        QCOMPARE(markPixels(Ui().tbTurnRate), 0);

        m_contrast->trigger();
        QVERIFY(mark->isVisible());
        QCOMPARE(mark->geometry(), Ui().tbTurnRate->geometry());
        QVERIFY(markPixels(Ui().tbTurnRate) > 2 * Ui().tbTurnRate->width());
        Ui().tbMaxSpeed->setFocus();
        QTRY_COMPARE(mark->geometry(), Ui().tbMaxSpeed->geometry());
        QCOMPARE(markPixels(Ui().tbTurnRate), 0);
        QVERIFY(markPixels(Ui().tbMaxSpeed) > 0);
        Ui().txtNumberOfBoids->setFocus();
        QTRY_VERIFY(!mark->isVisible());

        Ui().tbMaxSpeed->setFocus();
        QTRY_VERIFY(mark->isVisible());
        m_contrast->trigger();
        QVERIFY(!mark->isVisible());
        QCOMPARE(markPixels(Ui().tbMaxSpeed), 0);
    }
};

int main(int argc, char** argv) {
    boids::TBoidsApplication application(argc, argv);
    TestViewOptions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tfrmboids_view_test.moc"
