#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agents/cursorboid.h"
#include "engine/boidengine.h"
#include "engine/colourmode.h"
#include "engine/obstacleedits.h"
#include "engine/programflock.h"
#include "engine/trackbars.h"
#include "headless/videorecorder.h"
#include "platform/inifile.h"
#include "shell/boidsapplication.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace boids {

class TFocusMark;
class TPointerMark;
class TColourView;
class TImage;
struct TPreset;
class TfrmStatistics;

/// The main window: the drawing area, the flock controls, the presets and the run loop.
/// tfrmboids.cpp holds the window and its run loop, tfrmboids_flock.cpp the flock
/// controls, tfrmboids_presets.cpp the presets.
///
/// The simulation runs only inside RunBoids, on the GUI thread: it steps the engine back to
/// back and processes pending events after every step (and the engine once more in the
/// middle of each step), so every other handler runs nested inside it.
class TfrmBoids : public QMainWindow {
    Q_OBJECT

public:
    /// The status bar's height, pixels: the window is the menu bar, the designed client area
    /// and this.
    static constexpr int StatusBarHeight = 20;

    explicit TfrmBoids(QWidget* parent = nullptr);
    ~TfrmBoids() override;

    /// Starts a run and returns only when it has ended. Returns at once when a run is under
    /// way; a start while a stopped run has not yet left its loop waits for that run's end.
    void RunBoids();
    void LoadPreset();
    void SavePreset();
    void ApplyAllTrackBars();
    /// Writes the drawing area to `fileName` as a PNG.
    void SavePicture(const QString& fileName);

    // The window's state.
    bool Running = false;
    // The program's generator, which CursorBoid and every run's engine draw from; it outlives
    // both.
    TProgramFlock Flock;
    std::unique_ptr<TBoidEngine> Engine;  // the current run's engine; empty between runs
    std::unique_ptr<TIniFile> IniFile;    // the presets file, from the first showing on
    std::unique_ptr<TCursorBoid> CursorBoid;
    std::int32_t MouseX = 0;  // last mouse position over the drawing area
    std::int32_t MouseY = 0;
    std::int32_t BoidMoveCount = 0;  // boid moves since the last timer tick
    bool AutoStarted = false;        // the timer has made its one automatic start

    /// The presets file; empty for "boids.ini" in the folder of the program file.
    QString PresetsFile;
    /// The About window, shown by Help, About...; not owned.
    QWidget* AboutWindow = nullptr;
    /// The time on a steady clock, nanoseconds; the pacing of the steps reads it. Tests
    /// replace it.
    std::function<std::int64_t()> Clock;
    /// Threads each run's engine steps on: every core the process may use. The engine keeps
    /// small flocks on this thread alone, and a flock is the same on any number of threads.
    int StepThreads = QThread::idealThreadCount();
    /// Asks for the file Save picture... writes; empty for none. Tests replace the save
    /// dialog. A name without an extension gets ".png".
    std::function<QString()> AskPictureFileName;
    /// Ends the process; Exit and closing the window call it. Tests replace it.
    std::function<void(int)> ExitProcess;
    /// Asks the user a yes-or-no question (saving over a preset, erasing one); true for yes.
    /// Tests replace the message box.
    std::function<bool(const QString& question)> AskQuestion;
    /// Asks for the seed Run, Seed... sets: a whole number or "random"; a null text for
    /// none (cancelled). Tests replace the input dialog.
    std::function<QString()> AskSeed;

    /// The component named `name`, its object name ("txtNumberOfBoids", "tbMaxSpeed",
    /// "Hideobstacles1", "tmrBoidCount", ...), for tests and tools that drive the window as
    /// a user does; the window keeps its components to itself. Throws std::logic_error when
    /// it has no component of kind T by that name.
    template <typename T>
    [[nodiscard]] T& Component(std::string_view name) const {
        T* found =
            findChild<T*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        if (found == nullptr) {
            throw std::logic_error("the main window has no component " + std::string(name) +
                                   " of that kind");
        }
        return *found;
    }
    /// The statistics window of View, Statistics (a window of its own, not a component).
    [[nodiscard]] TfrmStatistics& Statistics() const;
    /// The drawing area's size as the window shows it: "528 x 387".
    [[nodiscard]] QString AreaSizeText() const;

    // File, Record video... and View, Colour by (tfrmboids_record.cpp).
    /// What a recording writes: the file (an MP4, or a numbered PNG sequence such as
    /// "frames/%05d.png"), its frame rate and a frame every `Every` steps (0: each new
    /// picture the drawing area shows, at most `Fps` a second).
    struct TRecordRequest {
        QString FileName;
        int Fps = 30;
        int Every = 0;
    };
    /// Asks for the recording File, Record video... starts; none when cancelled. Tests
    /// replace the dialog.
    std::function<std::optional<TRecordRequest>()> AskRecording;
    /// Starts recording the drawing area, as shown, during a run; throws when the file
    /// cannot be opened (std::invalid_argument for a name of neither kind).
    void StartRecording(const TRecordRequest& request);
    /// Ends the recording and closes its file; nothing when none is under way.
    void StopRecording();
    [[nodiscard]] bool Recording() const noexcept;
    /// The frames written whole by the current (or last) recording.
    [[nodiscard]] std::int64_t RecordedFrames() const noexcept { return m_recordedFrames; }
    [[nodiscard]] TColourMode ColourMode() const noexcept { return m_colourMode; }

public slots:
    // The window (start-up, run loop, rate, mouse, commands).
    void FormShow();
    void cmdStartClick();
    void cmdStopClick();
    void tmrBoidCountTimer();
    void Image1MouseMove(int x, int y);
    void Image1Click();
    void About1Click();
    void Exit1Click();
    void Savepicture1Click();

    // The flock controls (the track bars' changes: TrackBarChange).
    void cmdAdjustBoidCountClick();
    void chkObstacleClick();
    void chkBlankingClick();
    void Clearallobstacles1Click();
    void Hideobstacles1Click();
    void Causesometurmoil1Click();

    // The Run and View menus.
    void Pause1Click();
    void Singlestep1Click();
    void Statistics1Click();
    // Beyond the designed window: the Run menu's seed and reset, the Flock menu
    // (tfrmboids_speed.cpp).
    void Seed1Click();
    void Reset1Click();
    void Resetsettings1Click();
    // View, Fit area to window and View, High-contrast colours (tfrmboids_view.cpp).
    void Fitareatowindow1Click();
    void Highcontrastcolours1Click();
    // File, Record video... and View, Colour by (tfrmboids_record.cpp).
    void Recordvideo1Click();
    void SetColourMode(TColourMode mode);

    // The presets.
    void cboBoidStylesChange();
    void cmdSaveSettingsClick();
    void cmdEraseStyleClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TTrackBar {
        QSlider* Bar;
        const TTrackBarInfo* Info;
    };

    void CreateBottomPanel();
    void CreateRightPanel();
    void CreateMenus();
    void SetTabOrder();
    void CreateTrackBars();       // in tfrmboids_flock.cpp
    void CreatePresetControls();  // in tfrmboids_presets.cpp
    /// The change of track bar `index` (component order), as the user moves it: sets the
    /// engine's setting from the bar's position and copies the settings into every boid;
    /// nothing without an engine.
    void TrackBarChange(std::size_t index);
    /// The track bars from the top of the panel down.
    [[nodiscard]] std::vector<QWidget*> TrackBarsOnScreen() const;
    void QueueRun(bool fromTimer);
    void CreateCursorBoid();
    void WaitForNextStep(std::int64_t& nextDueNs);
    // In tfrmboids_run.cpp: the Run and View menus, and their part in the run loop.
    void CreateRunMenus();
    void BeginRunLoop();
    void AfterStep();
    /// Returns at once unless the run is paused; then waits for events (using no CPU) until
    /// the pause ends, a single step is asked for or the run stops.
    void WaitWhilePaused();
    void WakeRunLoop();
    /// Puts the statistics window beside this one, as far as the screen allows.
    void PlaceStatisticsWindow();
    /// Whether `event` asks if a number box (which takes no letters) keeps a key that is
    /// one of the Run menu's shortcuts.
    [[nodiscard]] bool IsRunMenuKeyInNumberBox(const QObject* watched, const QEvent* event) const;
    void EndRunLoop() noexcept;
    // In tfrmboids_speed.cpp: the "Speed" slider and "Stop after" box of the bottom panel,
    // the seed of a run, the Flock menu.
    void CreateSpeedControls();
    void CreateFlockMenu();
    /// Run, Reset and Run, Seed..., at the end of the Run menu.
    void AddSeedItems(QMenu* run);
    /// Reseeds the generator when Run, Seed... or Run, Reset asked for a seed, and notes
    /// the seed the run starts from (none when it goes on from the runs before).
    void SeedTheRun();
    /// Shows the value of track bar `index` beside its caption.
    void ShowTrackBarValue(std::size_t index);
    // In tfrmboids_status.cpp: the status bar and the commands that can act.
    void CreateStatusBar();
    /// Shows the run's state, step, rates, seed and flock size; enables the commands that
    /// can act now.
    void UpdateStatus();
    /// The steps and frames per second since the last timer tick, for the status bar.
    void CountRates();
    // In tfrmboids_view.cpp: the View menu's options.
    void CreateViewOptions(QMenu* view);
    /// Puts the drawing area and the two panels in the client area: the designed layout, or
    /// with Fit area to window the drawing area takes what the panels leave.
    void LayOutClientArea();
    void ShowAreaSize();
    /// A preset that holds an area size turns Fit area to window on and sizes the window
    /// for it; one without leaves the area alone.
    void ApplyPresetArea(const TPreset& preset);
    /// Enter in the preset box: loads the preset the box names, if the list holds it.
    void PresetBoxEnter();
    void ReadPresetNames();
    /// Whether the presets file has a section that `name` names (as a lookup matches it).
    [[nodiscard]] bool IsSavedPreset(const std::string& name) const;
    void OpenPresetsFile();
    [[nodiscard]] std::string PresetName() const;
    [[nodiscard]] TTrackBarPositions TrackBarPositions() const;

    // Components, named as their object names; the track bars are m_trackBars.
    TImage* Image1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* lblBoidsPerSecond = nullptr;
    QLineEdit* txtNumberOfBoids = nullptr;
    QCheckBox* chkObstacle = nullptr;
    QCheckBox* chkBlanking = nullptr;
    QPushButton* cmdAdjustBoidCount = nullptr;
    QSpinBox* txtStepLimit = nullptr;  // steps per second, 0 = no limit
    QComboBox* cboBoidStyles = nullptr;
    QPushButton* cmdSaveSettings = nullptr;
    QPushButton* cmdEraseStyle = nullptr;
    QTimer* tmrBoidCount = nullptr;
    // The Run and View menus (tfrmboids_run.cpp).
    QAction* Pause1 = nullptr;
    QAction* Singlestep1 = nullptr;
    QAction* Statistics1 = nullptr;
    // Beyond the designed window (tfrmboids_speed.cpp, tfrmboids_status.cpp).
    QAction* Startboids1 = nullptr;
    QAction* Stopboids1 = nullptr;
    QAction* Reset1 = nullptr;
    QSlider* sldSpeed = nullptr;         // tied to txtStepLimit, logarithmic
    QLineEdit* txtStopAfter = nullptr;   // steps after which a run stops; empty for never
    std::vector<QLabel*> m_valueLabels;  // beside each track bar's caption, component order
    QLabel* lblRunState = nullptr;
    QLabel* lblStep = nullptr;
    QLabel* lblRates = nullptr;
    QLabel* lblSeed = nullptr;
    QLabel* lblFlockSize = nullptr;
    QTimer* tmrStatus = nullptr;
    /// The statistics window, hidden until View, Statistics.
    std::unique_ptr<TfrmStatistics> StatisticsWindow;

    std::vector<TTrackBar> m_trackBars;  // in component order
    TQtMessageProcessing m_messages;
    bool m_inLoop = false;                    // a run loop is on the call stack
    bool m_startPending = false;              // a start waits for the stopping run to end
    int m_itemIndex = -1;                     // the preset list's selected entry, -1 for none
    bool m_presetEditLeaving = false;         // the focus is leaving the preset box's edit field
    bool m_paused = false;                    // Run, Pause is checked during a run
    int m_stepsAsked = 0;                     // single steps asked for and not yet taken
    QEventLoop* m_pauseWait = nullptr;        // the loop a paused run waits in
    bool m_statisticsPlaced = false;          // the statistics window was put beside this one
    std::int64_t m_step = 0;                  // steps of the current (or last) run
    std::int64_t m_stopAfter = 0;             // "Stop after" steps; 0 for never
    std::optional<std::uint64_t> m_nextSeed;  // the next start's seed, from Seed... or Reset
    std::optional<std::uint64_t> m_runSeed;   // the current (or last) run's seed, if known
    // The seed the generator started from while it has drawn nothing since but one cursor
    // boid: the next run is then the runner's flock from that seed.
    std::optional<std::uint64_t> m_freshSeed = TRandom::DefaultSeed;
    int m_cursorBoidsSinceSeed = 0;
    std::int64_t m_stepsAtTick = 0;   // m_step at the last timer tick
    std::int64_t m_framesShown = 0;   // frames the drawing area has painted
    std::int64_t m_framesAtTick = 0;  // m_framesShown at the last timer tick
    std::int64_t m_stepRate = 0;      // steps in the second before the last tick
    std::int64_t m_frameRate = 0;     // frames in the second before the last tick
    // The View menu's options (tfrmboids_view.cpp).
    QAction* Fitareatowindow1 = nullptr;
    QAction* Highcontrastcolours1 = nullptr;
    QSize m_designedClientSize;  // the fixed sizes of the designed layout
    QSize m_designedWindowSize;
    QString m_titleWithoutArea;         // the title while the area has its designed size
    TFocusMark* m_focusMark = nullptr;  // the high-contrast focus mark of the track bars

    // Obstacles by hand (tfrmboids_obstacles.cpp): a drag with the left button moves one, the
    // right button or Delete removes the one under the pointer, the wheel resizes it, and
    // Obstacles, Undo takes the changes back.
    void CreateObstacleEditing(QMenu* obstacles);
    void Image1LeftPressed(int x, int y);
    void Image1Dragged(int x, int y);
    void Image1WheelTurned(int x, int y, int notches);
    void RemoveObstacleAt(int x, int y);
    void Undo1Click();
    /// The designed click has just added the engine's last obstacle.
    void ObstacleAdded();
    /// The obstacle list changed otherwise (cleared, a preset's, the run's end): Undo has
    /// nothing left to take back, and a drag under way ends.
    void ForgetObstacleEdits();
    /// Ends a drag under way, as one change for Undo when the obstacle moved.
    void EndObstacleDrag();
    /// The obstacle a drag under way moves; none when there is no drag or its obstacle went.
    [[nodiscard]] TObstacle* DraggedObstacle();
    void ShowObstacleUndo();
    struct TObstacleDrag {
        int Index;                  // the obstacle's place in the engine's list
        const TObstacle* Obstacle;  // the obstacle at that place when the drag began
        double FromX;               // where it stood
        double FromY;
        int PressedX;  // where the button went down
        int PressedY;
    };
    std::optional<TObstacleDrag> m_obstacleDrag;
    TObstacleEdits m_obstacleEdits;
    QAction* Undo1 = nullptr;

    // Recording and colour modes (tfrmboids_record.cpp).
    void CreateRecordItem(QMenu* file);
    void CreateColourMenu(QMenu* view);
    /// After each drawn step of the run loop: paints the colour mode's picture and records
    /// the frame when they are due.
    void AfterDrawnStep();
    /// Whether the engine stands between two steps, with the last drawn step's picture.
    [[nodiscard]] bool BetweenSteps() const noexcept;
    void PaintColours();
    /// Paints the colour mode's picture if a step was drawn since and the engine stands
    /// between steps; `show`: and has the drawing area show it.
    void CatchUpColours(bool show);
    /// The drawing area painted itself: records its picture in the "as shown" mode.
    void DrawingAreaPainted();
    /// The picture the drawing area shows: the colour mode's, or the engine's drawing (in
    /// the high-contrast colours when they are on).
    [[nodiscard]] const TBitmap& ShownFrame();
    void RecordFrame();
    void FinishRecording();
    /// Ends a failed recording (the file keeps its whole frames) and shows why; the run goes
    /// on.
    void EndFailedRecording(const QString& message);
    /// Save picture... in a colour mode or after edits while paused: writes the picture
    /// shown over the drawing area as a PNG at `fileName`; false otherwise, where the drawing
    /// area saves its own.
    [[nodiscard]] bool SaveColourPicture(const QString& fileName);
    /// The status bar's recording mark and time; false when no recording is under way.
    [[nodiscard]] bool ShowRecording();
    QAction* Recordvideo1 = nullptr;
    QActionGroup* m_colourItems = nullptr;
    std::unique_ptr<TVideoRecorder> m_recorder;  // the recording under way; none between
    TRecordRequest m_recordRequest;
    int m_recordWidth = 0;  // the frames' size, as the recording began
    int m_recordHeight = 0;
    std::int64_t m_recordStartNs = 0;
    std::int64_t m_recordStartStep = 0;  // the step drawn when the recording began
    std::int64_t m_recordedStep = 0;     // the step of the last frame recorded
    std::int64_t m_nextFrameNs = 0;      // the "as shown" mode's next frame, at the earliest
    std::int64_t m_recordedFrames = 0;
    TColourMode m_colourMode = TColourMode::Action;
    std::unique_ptr<TColourPainter> m_painter;  // none in the action mode
    TColourView* m_colourView = nullptr;        // shows the painter's picture over Image1
    bool m_colourStale = false;                 // a step was drawn since the painter painted
    std::int64_t m_drawnStep = 0;               // the step AfterDrawnStep saw last
    std::int64_t m_paintedNs = 0;               // when the painter painted last
    TBitmap m_shownCopy;                        // the high-contrast picture that is recorded

    // The pointer as a boid: Run, Pointer and the predator's range (tfrmboids_pointer.cpp).
    /// Run, Pointer, after Single step, and the range control, hidden.
    void CreatePointerMenu(QMenu* run);
    void SetPointerMode(TPointerMode mode);
    /// Gives the run's engine the cursor boid in the chosen mode with the control's range.
    void UsePointerInRun();
    /// At the start of a run, and after every step: the cursor boid goes to the mouse
    /// position (only while the pointer leads or hunts).
    void PointerRunBegins();
    void MovePointer();
    QFrame* pnlPredatorRange = nullptr;  // shown only while the pointer is a predator
    QSlider* tbPredatorRange = nullptr;  // pixels
    QLabel* lblPredatorRangeValue = nullptr;
    TPointerMode m_pointerMode = TPointerMode::pmOff;

    // What the window shows of the pointer and of edits while paused.
    /// After an obstacle edit: while the run is paused between steps, the drawing area shows
    /// the step's flock with the obstacles as they stand now (tfrmboids_record.cpp); the
    /// next step's own drawing takes over.
    void ShowPausedEdits();
    /// The drawing area shows the step's own picture again (or the colour mode's).
    void ForgetPausedPicture();
    /// View, Colour by without the edits made while paused.
    void SetColourModeOnly(TColourMode mode);
    /// The paused picture as the area shows it (in the high-contrast colours when they are
    /// on and the action colours are shown).
    [[nodiscard]] const TBitmap& PausedPictureAsShown();
    std::optional<TBitmap> m_pausedPicture;  // shown over the area; none but after such edits
    bool m_pausedInActionColours = false;    // drawn as the engine draws
    TBitmap m_pausedShown;                   // the paused picture in the high-contrast colours
    TPointerMark* m_pointerMark = nullptr;   // the pointer's mode, over the drawing area
};

}  // namespace boids
