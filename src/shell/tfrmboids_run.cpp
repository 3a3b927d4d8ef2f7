/*
 * Builds the Run and View menus and lets the user hold a run, move it on step by step and watch it
 * in the statistics window. The menu handlers do no stepping themselves: they change the pause
 * flag and the count of steps asked for, then wake the wait. WaitWhilePaused reads both and blocks
 * in a nested event loop, so menus and windows stay alive during a pause. BeginRunLoop and
 * EndRunLoop reset this state, so no pause or pending step passes from one run to the next.
 */
#include <QAction>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>

#include "shell/tfrmboids.h"
#include "shell/tfrmstatistics.h"
#include "shell/windowplacement.h"

// The Run menu (pause and single step of the current run) and the View menu (the statistics
// window), with their part in the run loop.

namespace boids {

namespace {

constexpr int StatisticsGap = 8;  // pixels between this window and the statistics window

}  // namespace

// The three number boxes must exist before this runs, since the event filter is installed on them
// at the end.
void TfrmBoids::CreateRunMenus() {
    const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                             const QKeySequence& shortcut, void (TfrmBoids::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QMenu* run = menuBar()->addMenu(QStringLiteral("&Run"));
    run->setObjectName(QStringLiteral("Run1"));
    Pause1 = item(run, "Pause1", QStringLiteral("&Pause"), QKeySequence(Qt::Key_P),
                  &TfrmBoids::Pause1Click);
    Pause1->setCheckable(true);
    Singlestep1 = item(run, "Singlestep1", QStringLiteral("Single &step"), QKeySequence(Qt::Key_N),
                       &TfrmBoids::Singlestep1Click);
    CreatePointerMenu(run);
    AddSeedItems(run);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    Statistics1 = item(view, "Statistics1", QStringLiteral("&Statistics"),
                       QKeySequence(Qt::CTRL | Qt::Key_T), &TfrmBoids::Statistics1Click);
    Statistics1->setCheckable(true);
    CreateViewOptions(view);

    StatisticsWindow = std::make_unique<TfrmStatistics>();
    StatisticsWindow->setFont(font());
    // The tick follows the window, also when its close box hides it.
    connect(StatisticsWindow.get(), &TfrmStatistics::VisibilityChanged, Statistics1,
            &QAction::setChecked);
    // The three keys work in the statistics window too.
    StatisticsWindow->addActions({Pause1, Singlestep1, Statistics1});
    // A box that takes no letters lets the letter keys of the Run menu through.
    for (QWidget* box :
         {static_cast<QWidget*>(txtNumberOfBoids), static_cast<QWidget*>(txtStepLimit),
          static_cast<QWidget*>(txtStopAfter)}) {
        box->installEventFilter(this);
    }
}

bool TfrmBoids::IsRunMenuKeyInNumberBox(const QObject* watched, const QEvent* event) const {
    if (event->type() != QEvent::ShortcutOverride ||
        (watched != txtNumberOfBoids && watched != txtStepLimit && watched != txtStopAfter)) {
        return false;
    }
    // The combination includes the modifiers: P alone matches the Pause shortcut, Shift+P does not
    // and stays with the box.
    const QKeySequence key(static_cast<const QKeyEvent*>(event)->keyCombination());
    return key == Pause1->shortcut() || key == Singlestep1->shortcut();
}

TfrmStatistics& TfrmBoids::Statistics() const {
    return *StatisticsWindow;
}

void TfrmBoids::Pause1Click() {
    if (!Running || !m_inLoop) {
        // Qt has already flipped the tick when triggered arrives, so a refused click has to take
        // it back.
        Pause1->setChecked(false);  // nothing to pause
        return;
    }
    m_paused = Pause1->isChecked();
    StatisticsWindow->SetPaused(m_paused);
    WakeRunLoop();
}

void TfrmBoids::Singlestep1Click() {
    if (!Running || !m_inLoop || !m_paused) {
        return;
    }
    // Counted, not flagged, so that quick presses add up: two presses before the loop looks give
    // two steps.
    ++m_stepsAsked;
    StatisticsWindow->StepRequested();
    WakeRunLoop();
}

void TfrmBoids::Statistics1Click() {
    if (!Statistics1->isChecked()) {
        StatisticsWindow->hide();
        return;
    }
    // Placed at the first showing only; later ones leave the window where the user moved it.
    if (!m_statisticsPlaced) {
        m_statisticsPlaced = true;
        PlaceStatisticsWindow();
    }
    StatisticsWindow->show();
    StatisticsWindow->raise();
    StatisticsWindow->activateWindow();
}

void TfrmBoids::PlaceStatisticsWindow() {
    const QScreen* display = screen();
    if (display == nullptr) {
        return;
    }
    // A window not shown yet has no frame: take this window's decorations for its own.
    const QRect frame = frameGeometry();
    // For example, a frame starting at x = 100 around contents starting at x = 108 gives a left
    // margin of 8.
    const QMargins decorations(geometry().left() - frame.left(), geometry().top() - frame.top(),
                               frame.right() - geometry().right(),
                               frame.bottom() - geometry().bottom());
    const QRect room = display->availableGeometry();
    const QSize fits = room.size().shrunkBy(decorations);
    // Only ever shrinks the window, so that it fits the screen with its decorations.
    StatisticsWindow->resize(StatisticsWindow->size().boundedTo(fits));
    const QSize size = StatisticsWindow->size().grownBy(decorations);
    StatisticsWindow->move(PlaceBeside(frame, size, room, StatisticsGap));
}

void TfrmBoids::BeginRunLoop() {
    m_paused = false;
    m_stepsAsked = 0;
    // setChecked emits toggled, not triggered, so Pause1Click does not run from here.
    Pause1->setChecked(false);
    StatisticsWindow->BeginRun(*Engine);
    PointerRunBegins();
}

void TfrmBoids::AfterStep() {
    StatisticsWindow->AfterStep(*Engine);
    MovePointer();
}

// Returns at once unless the run is paused with no step asked for. With two steps pending, two
// calls pass, leaving 1 and then 0, and the third waits.
void TfrmBoids::WaitWhilePaused() {
    // The condition is tested again only after exec returns, so whatever clears Running during a
    // pause must also wake the loop.
    while (Running && m_paused && m_stepsAsked == 0) {
        QEventLoop wait;
        m_pauseWait = &wait;
        wait.exec();
        m_pauseWait = nullptr;
    }
    if (m_stepsAsked > 0 && Running) {
        --m_stepsAsked;
    }
}

void TfrmBoids::WakeRunLoop() {
    // The pointer is set only while the wait's event loop exists; at other times there is nothing
    // to wake.
    if (m_pauseWait != nullptr) {
        m_pauseWait->quit();
    }
}

void TfrmBoids::EndRunLoop() noexcept {
    StatisticsWindow->EndRun();
    m_paused = false;
    m_stepsAsked = 0;
    Pause1->setChecked(false);
}

}  // namespace boids
