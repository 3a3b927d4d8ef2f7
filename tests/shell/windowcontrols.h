#pragma once

// The main window's components as the window tests reach them: through the window's
// accessor, by their names.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "shell/tfrmboids.h"
#include "shell/timage.h"
#include "shownerrors.h"

namespace boids::test {

struct TControls {
    explicit TControls(const TfrmBoids& window)
        : Image1(&window.Component<TImage>("Image1")),
          Panel1(&window.Component<QWidget>("Panel1")),
          Panel2(&window.Component<QWidget>("Panel2")),
          lblBoidsPerSecond(&window.Component<QLabel>("lblBoidsPerSecond")),
          txtNumberOfBoids(&window.Component<QLineEdit>("txtNumberOfBoids")),
          chkObstacle(&window.Component<QCheckBox>("chkObstacle")),
          chkBlanking(&window.Component<QCheckBox>("chkBlanking")),
          cmdAdjustBoidCount(&window.Component<QPushButton>("cmdAdjustBoidCount")),
          txtStepLimit(&window.Component<QSpinBox>("txtStepLimit")),
          tbMaxSpeed(&window.Component<QSlider>("tbMaxSpeed")),
          tbSpeedChange(&window.Component<QSlider>("tbSpeedChange")),
          tbSensorRange(&window.Component<QSlider>("tbSensorRange")),
          tbOptimalDistance(&window.Component<QSlider>("tbOptimalDistance")),
          tbStayInCenter(&window.Component<QSlider>("tbStayInCenter")),
          tbTooClose(&window.Component<QSlider>("tbTooClose")),
          tbTurnRate(&window.Component<QSlider>("tbTurnRate")),
          tbLineLength(&window.Component<QSlider>("tbLineLength")),
          cboBoidStyles(&window.Component<QComboBox>("cboBoidStyles")),
          cmdSaveSettings(&window.Component<QPushButton>("cmdSaveSettings")),
          cmdEraseStyle(&window.Component<QPushButton>("cmdEraseStyle")),
          tmrBoidCount(&window.Component<QTimer>("tmrBoidCount")),
          Pause1(&window.Component<QAction>("Pause1")),
          Singlestep1(&window.Component<QAction>("Singlestep1")),
          Statistics1(&window.Component<QAction>("Statistics1")) {}

    TImage* Image1;
    QWidget* Panel1;
    QWidget* Panel2;
    QLabel* lblBoidsPerSecond;
    QLineEdit* txtNumberOfBoids;
    QCheckBox* chkObstacle;
    QCheckBox* chkBlanking;
    QPushButton* cmdAdjustBoidCount;
    QSpinBox* txtStepLimit;
    QSlider* tbMaxSpeed;
    QSlider* tbSpeedChange;
    QSlider* tbSensorRange;
    QSlider* tbOptimalDistance;
    QSlider* tbStayInCenter;
    QSlider* tbTooClose;
    QSlider* tbTurnRate;
    QSlider* tbLineLength;
    QComboBox* cboBoidStyles;
    QPushButton* cmdSaveSettings;
    QPushButton* cmdEraseStyle;
    QTimer* tmrBoidCount;
    QAction* Pause1;
    QAction* Singlestep1;
    QAction* Statistics1;
};

/// What the screen shows of `widget`, once every pending repaint is done, so that what was
/// left unpainted shows too.
inline QImage ShownOnScreen(QWidget& widget) {
    // Widgets ask the window for a repaint at the display's pace; a wait well beyond a
    // display frame processes that request however late the process runs.
    QTest::qWait(100);
    QWidget& window = *widget.window();
    const QPoint at = widget.mapTo(&window, QPoint(0, 0));
    return window.screen()
        ->grabWindow(window.winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

/// What a window test function starts from: a window of its own with its presets file in a
/// new temporary folder, the rate timer stopped, ExitProcess harmless and no message shown
/// yet. A test class derives from it, calls OpenWindow in init (and returns there when the
/// test has failed) and CloseWindow in cleanup.
class TWindowTest : public QObject {
protected:
    /// Makes the window; between that and showing it `prepare` may take its components.
    void OpenWindow(bool active, const std::function<void()>& prepare = {}) {
        ShownErrors().clear();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_window = std::make_unique<TfrmBoids>();
        m_ui.emplace(*m_window);
        m_ui->tmrBoidCount->stop();
        m_window->ExitProcess = [](int) {};
        m_window->PresetsFile = m_folder->filePath(QStringLiteral("boids.ini"));
        if (prepare) {
            prepare();
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        if (active) {
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        }
    }

    /// Closes the window and removes its folder; the test fails if a message was shown.
    void CloseWindow() {
        m_ui.reset();
        m_window.reset();
        m_folder.reset();
        QVERIFY2(ShownErrors().isEmpty(), qPrintable(ShownErrors().join(QLatin1Char('\n'))));
    }

    TfrmBoids& Window() { return *m_window; }
    const TControls& Ui() const { return *m_ui; }

    std::unique_ptr<TfrmBoids> m_window;
    std::optional<TControls> m_ui;
    std::unique_ptr<QTemporaryDir> m_folder;
};

}  // namespace boids::test
