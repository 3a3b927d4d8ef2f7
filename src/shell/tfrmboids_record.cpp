#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "engine/movableengine.h"
#include "headless/pngwriter.h"
#include "platform/atomicfile.h"
#include "shell/errordisplay.h"
#include "shell/tfrmboids.h"
#include "shell/timage.h"

// Beyond the designed window: File, Record video... (the drawing area, as shown, to an MP4
// or a numbered PNG sequence) and View, Colour by (the picture by action, heading, group or
// speed; the flock itself is never touched).

namespace boids {

namespace {

// The painter's picture waits at most this long behind the engine's drawing during a
// run: a frame the display shows is never older, and the painter costs a run without a
// limit little.
constexpr std::int64_t ColourPaintNs = 8'000'000;
constexpr std::int64_t SecondNs = 1'000'000'000;
constexpr int LargestEvery = 1'000'000;

// The bitmap as an image; shares the pixels (TColor is the bytes R, G, B, 0).
QImage ImageOf(const TBitmap& bitmap) {
    return QImage(reinterpret_cast<const uchar*>(bitmap.Pixels().data()), bitmap.Width(),
                  bitmap.Height(), bitmap.Width() * 4, QImage::Format_RGBX8888);
}

// Calls `seen` with each event of the watched object, before the object has it.
class TEventWatcher final : public QObject {
public:
    TEventWatcher(QObject* parent, std::function<void(const QEvent&)> seen)
        : QObject(parent), m_seen(std::move(seen)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        m_seen(*event);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QEvent&)> m_seen;
};

// The dialog of File, Record video...: the file, the frame rate and the steps per frame.
class TRecordDialog final : public QDialog {
public:
    TRecordDialog(QWidget* parent, const TfrmBoids::TRecordRequest& last) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Record video"));
        m_file = new QLineEdit(last.FileName, this);
        m_file->setObjectName(QStringLiteral("txtRecordFile"));
        m_file->setPlaceholderText(QStringLiteral("run.mp4 or frames/%05d.png"));
        m_file->setMinimumWidth(260);
        auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
        connect(browse, &QPushButton::clicked, this, &TRecordDialog::Browse);
        auto* fileRow = new QHBoxLayout;
        fileRow->addWidget(m_file);
        fileRow->addWidget(browse);

        m_fps = new QSpinBox(this);
        m_fps->setObjectName(QStringLiteral("txtRecordFps"));
        m_fps->setRange(1, MaxVideoFps);
        m_fps->setValue(last.Fps);
        m_fps->setSuffix(QStringLiteral(" frames/s"));
        m_every = new QSpinBox(this);
        m_every->setObjectName(QStringLiteral("txtRecordEvery"));
        m_every->setRange(0, LargestEvery);
        m_every->setValue(last.Every);
        m_every->setSpecialValueText(QStringLiteral("as shown"));
        m_every->setToolTip(
            QStringLiteral("A frame every this many steps; \"as shown\": each new picture "
                           "the drawing area shows, at most the frame rate a second"));

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Record"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* form = new QFormLayout(this);
        // A row of a layout gets no buddy of its own: without one the label showed its "&".
        auto* fileLabel = new QLabel(QStringLiteral("&File:"), this);
        fileLabel->setBuddy(m_file);
        form->addRow(fileLabel, fileRow);
        form->addRow(QStringLiteral("Frame &rate:"), m_fps);
        form->addRow(QStringLiteral("A frame &every:"), m_every);
        form->addRow(buttons);
    }

    [[nodiscard]] TfrmBoids::TRecordRequest Request() const {
        return {m_file->text(), m_fps->value(), m_every->value()};
    }

private:
    void Browse() {
        const QString mp4 = QStringLiteral("MP4 video (*.mp4)");
        const QString png = QStringLiteral("Numbered PNG pictures (*.png)");
        QString filter;
        QString name =
            QFileDialog::getSaveFileName(this, QStringLiteral("Record video"), m_file->text(),
                                         mp4 + QStringLiteral(";;") + png, &filter);
        if (name.isEmpty()) {
            return;
        }
        if (filter == png) {
            // The picked name numbered: "frames.png" gives frames00000.png, frames00001.png...
            if (name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
                name.chop(4);
            }
            name += QStringLiteral("%05d.png");
        } else if (!name.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive)) {
            name += QStringLiteral(".mp4");
        }
        m_file->setText(name);
    }

    QLineEdit* m_file;
    QSpinBox* m_fps;
    QSpinBox* m_every;
};

}  // namespace

/// Shows the colour mode's picture over the drawing area, which keeps the engine's drawing
/// underneath (Save picture... and the statistics read the flock, not this). Mouse events
/// pass through it to the drawing area.
class TColourView final : public QWidget {
public:
    TColourView(QWidget* parent, std::function<const TBitmap*()> picture)
        : QWidget(parent), m_picture(std::move(picture)) {
        setObjectName(QStringLiteral("ColourView"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (const TBitmap* picture = m_picture()) {
            QPainter(this).drawImage(0, 0, ImageOf(*picture));
        }
    }

private:
    std::function<const TBitmap*()> m_picture;
};

void TfrmBoids::CreateRecordItem(QMenu* file) {
    Recordvideo1 = file->addAction(QStringLiteral("Record &video..."));
    Recordvideo1->setObjectName(QStringLiteral("Recordvideo1"));
    Recordvideo1->setCheckable(true);
    Recordvideo1->setToolTip(
        QStringLiteral("Record the drawing area to an MP4 or to numbered PNG pictures; "
                       "again to stop"));
    connect(Recordvideo1, &QAction::triggered, this, &TfrmBoids::Recordvideo1Click);
    AskRecording = [this]() -> std::optional<TRecordRequest> {
        TRecordDialog dialog(this, m_recordRequest);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.Request();
    };
}

void TfrmBoids::CreateColourMenu(QMenu* view) {
    QMenu* colours = view->addMenu(QStringLiteral("&Colour by"));
    colours->setObjectName(QStringLiteral("Colourby1"));
    m_colourItems = new QActionGroup(this);
    m_colourItems->setExclusive(true);
    const struct {
        const char* Name;
        const char* Caption;
        TColourMode Mode;
    } items[] = {
        {"ColourbyAction1", "&Action", TColourMode::Action},
        {"ColourbyHeading1", "&Heading", TColourMode::Heading},
        {"ColourbyGroup1", "&Group", TColourMode::Group},
        {"ColourbySpeed1", "&Speed", TColourMode::Speed},
    };
    for (const auto& item : items) {
        QAction* action = colours->addAction(QString::fromLatin1(item.Caption));
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setCheckable(true);
        action->setChecked(item.Mode == TColourMode::Action);
        action->setData(static_cast<int>(item.Mode));
        m_colourItems->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, mode = item.Mode] { SetColourMode(mode); });
    }

    m_colourView = new TColourView(Image1, [this]() -> const TBitmap* {
        if (m_pausedPicture) {
            return &PausedPictureAsShown();
        }
        return m_painter ? &m_painter->Frame() : nullptr;
    });
    m_colourView->setGeometry(Image1->rect());
    Image1->installEventFilter(new TEventWatcher(Image1, [this](const QEvent& event) {
        if (event.type() == QEvent::Resize) {
            m_colourView->setGeometry(Image1->rect());
            if (m_pausedPicture) {
                // The paused flock on the area's new bitmap; after the run, its own picture.
                ForgetPausedPicture();
                ShowPausedEdits();
            }
        } else if (event.type() == QEvent::Paint) {
            DrawingAreaPainted();
        }
    }));
}

void TfrmBoids::SetColourMode(TColourMode mode) {
    // Edits made while paused show in the new mode too.
    const bool editedWhilePaused = m_pausedPicture.has_value();
    ForgetPausedPicture();
    SetColourModeOnly(mode);
    if (editedWhilePaused) {
        ShowPausedEdits();
    }
}

void TfrmBoids::SetColourModeOnly(TColourMode mode) {
    for (QAction* action : m_colourItems->actions()) {
        if (action->data().toInt() == static_cast<int>(mode)) {
            action->setChecked(true);  // the menu follows a mode set by program too
        }
    }
    m_colourMode = mode;
    if (mode == TColourMode::Action) {
        // The designed picture, drawn by the engine alone, as if no mode had been chosen.
        m_painter.reset();
        m_colourView->hide();
        return;
    }
    m_painter = std::make_unique<TColourPainter>(mode);
    m_colourView->hide();  // until the painter has a picture of the run
    m_colourStale = true;
    m_paintedNs = 0;  // the next step paints
    CatchUpColours(true);
}

bool TfrmBoids::BetweenSteps() const noexcept {
    return Engine && m_inLoop && m_drawnStep == m_step;
}

void TfrmBoids::PaintColours() {
    m_painter->Paint(*Engine);
    m_colourStale = false;
    m_paintedNs = Clock();
    if (m_colourView->isHidden()) {
        m_colourView->setGeometry(Image1->rect());
        m_colourView->show();
    }
}

void TfrmBoids::CatchUpColours(bool show) {
    // A painting of the drawing area shows no picture that was hidden when it began.
    if (m_painter && m_colourStale && BetweenSteps() && (show || !m_colourView->isHidden())) {
        PaintColours();
        if (show) {
            Image1->Changed();  // at the drawing area's pace, as a step's picture
        }
    }
}

void TfrmBoids::ShowPausedEdits() {
    // While the run goes on, the next step draws the edit, as designed.
    if (!m_paused || !BetweenSteps()) {
        return;
    }
    if (m_painter) {
        // The mode's picture of the step is the painter's own: a copy paints the flock again
        // over it, so that the next step's picture is the one it would have been.
        TColourPainter painter = *m_painter;
        painter.Paint(*Engine);
        m_pausedPicture = painter.Frame();
    } else {
        // The step's drawing of the engine (trails and all, without blanking), the flock
        // drawn again over it as a step draws it, in a copy: the next step draws on the
        // engine's bitmap as it stood.
        TBitmap picture = Image1->Bitmap();
        TCanvas canvas(picture);
        if (Engine->Blanking) {
            BlankCanvas(canvas);
        }
        for (int i = 0; i < Engine->ObstacleList.Count(); ++i) {
            Engine->ObstacleList[i]->Draw(canvas);
        }
        for (int i = 0; i < Engine->MovableList.Count(); ++i) {
            Engine->MovableList[i]->Draw(canvas);
        }
        m_pausedPicture = std::move(picture);
    }
    m_pausedInActionColours = !m_painter;
    m_colourView->setGeometry(Image1->rect());
    m_colourView->show();
    m_colourView->update();
}

const TBitmap& TfrmBoids::PausedPictureAsShown() {
    if (!m_pausedInActionColours || !Image1->HighContrast()) {
        return *m_pausedPicture;
    }
    m_pausedShown = *m_pausedPicture;
    for (int y = 0; y < m_pausedShown.Height(); ++y) {
        TColor* row = m_pausedShown.Row(y);
        std::replace(row, row + m_pausedShown.Width(), clBlue, HighContrastBlue);
    }
    return m_pausedShown;
}

void TfrmBoids::ForgetPausedPicture() {
    if (m_pausedPicture) {
        m_pausedPicture.reset();
        if (!m_painter) {
            m_colourView->hide();
        }
        m_colourView->update();
    }
}

void TfrmBoids::AfterDrawnStep() {
    ForgetPausedPicture();  // the step's own drawing shows again
    m_drawnStep = m_step;
    const bool frameDue = m_recorder && m_recordRequest.Every > 0 &&
                          (m_step - m_recordStartStep) % m_recordRequest.Every == 0;
    if (m_painter) {
        // Without blanking the trails build up in the painter's picture too, so it paints
        // every step; otherwise when a frame wants it, or the picture would fall behind.
        const bool lastForNow = !Running || m_paused || (m_stopAfter > 0 && m_step >= m_stopAfter);
        if (!Engine->Blanking || frameDue || lastForNow || Clock() - m_paintedNs >= ColourPaintNs) {
            PaintColours();
        } else {
            m_colourStale = true;
        }
    }
    if (frameDue) {
        RecordFrame();
    }
}

const TBitmap& TfrmBoids::ShownFrame() {
    if (m_painter && !m_colourView->isHidden()) {
        return m_painter->Frame();
    }
    if (!Image1->HighContrast()) {
        return Image1->Bitmap();
    }
    const TBitmap& drawn = Image1->Bitmap();
    if (m_shownCopy.Width() != drawn.Width() || m_shownCopy.Height() != drawn.Height()) {
        m_shownCopy = TBitmap(drawn.Width(), drawn.Height());
    }
    const QImage shown = Image1->ShownPicture(Image1->rect());
    for (int y = 0; y < drawn.Height(); ++y) {
        std::copy_n(reinterpret_cast<const TColor*>(shown.constScanLine(y)), drawn.Width(),
                    m_shownCopy.Row(y));
    }
    return m_shownCopy;
}

void TfrmBoids::DrawingAreaPainted() {
    CatchUpColours(false);  // shown by this very painting
    if (!m_recorder || m_recordRequest.Every > 0 || m_drawnStep == m_recordedStep) {
        return;
    }
    const std::int64_t now = Clock();
    if (now < m_nextFrameNs) {
        return;
    }
    // Frames at most Fps a second, at an even pace: a frame that came late moves the next
    // one no later, unless the recording fell a whole frame behind.
    const std::int64_t period = SecondNs / m_recordRequest.Fps;
    m_nextFrameNs = std::max(m_nextFrameNs + period, now - period + 1);
    RecordFrame();
}

void TfrmBoids::RecordFrame() {
    try {
        const TBitmap& frame = ShownFrame();
        if (frame.Width() != m_recordWidth || frame.Height() != m_recordHeight) {
            EndFailedRecording(QStringLiteral("The recording has stopped: the drawing area "
                                              "changed its size; %1 keeps its first %2 frames")
                                   .arg(m_recordRequest.FileName)
                                   .arg(m_recorder->Frames()));
            return;
        }
        m_recorder->AddFrame(frame);
    } catch (const std::exception& error) {
        QString message = QStringLiteral("The recording has stopped: cannot write ") +
                          QString::fromStdString(error.what());
        if (!message.contains(QStringLiteral("keeps its first"))) {
            message += QStringLiteral("; the recording keeps its first %1 frames")
                           .arg(m_recorder->Frames());
        }
        EndFailedRecording(message);
        return;
    }
    m_recordedStep = m_drawnStep;  // the step whose picture stands, also amid the next
    m_recordedFrames = m_recorder->Frames();
}

void TfrmBoids::EndFailedRecording(const QString& message) {
    m_recordedFrames = m_recorder->Frames();
    m_recorder.reset();  // what was written stays: whole frames only
    Recordvideo1->setChecked(false);
    UpdateStatus();
    // Shown once the step is over, so that no message box opens inside a painting; the run
    // goes on when it is closed, as after every error.
    QTimer::singleShot(0, this, [message] { ShowError(message); });
}

bool TfrmBoids::SaveColourPicture(const QString& fileName) {
    if (m_colourView->isHidden() || (!m_pausedPicture && !m_painter)) {
        return false;
    }
    // As shown: the edits made while paused, or the colour mode's picture.
    const TBitmap& shown = m_pausedPicture ? PausedPictureAsShown() : m_painter->Frame();
    WriteFileAtomically(QFile::encodeName(fileName).toStdString(), EncodePng(shown));
    return true;
}

bool TfrmBoids::Recording() const noexcept {
    return m_recorder != nullptr;
}

void TfrmBoids::Recordvideo1Click() {
    if (Recording()) {
        StopRecording();
        return;
    }
    Recordvideo1->setChecked(false);
    if (!Running || !Engine) {
        return;  // a recording is of a run
    }
    const std::optional<TRecordRequest> request = AskRecording();
    if (!request) {
        return;
    }
    try {
        StartRecording(*request);
    } catch (const std::exception& error) {
        // A name of neither kind, a folder that cannot be written, no FFmpeg: nothing is
        // recorded, and the run goes on.
        ShowError(QStringLiteral("Cannot record: ") + QString::fromStdString(error.what()));
    }
}

void TfrmBoids::StartRecording(const TRecordRequest& request) {
    if (Recording() || !Running || !Engine) {
        return;
    }
    m_recordRequest = request;  // the dialog offers it again next time
    const TBitmap& frame = ShownFrame();
    const std::string name = QFile::encodeName(request.FileName).toStdString();
    if (request.Every < 0 || request.Fps < 1 || request.Fps > MaxVideoFps) {
        throw std::invalid_argument("a recording needs a frame rate from 1 to " +
                                    std::to_string(MaxVideoFps) +
                                    " and a whole number of steps per frame");
    }
    if (VideoKindOf(name) == TVideoKind::PngSequence) {
        // As every save: a folder that cannot take the first frame is refused now.
        const std::string why = WhyNotWritable(FrameFileName(name, 0));
        if (!why.empty()) {
            throw EFileError(FrameFileName(name, 0), why);
        }
    }
    m_recorder = OpenVideo(name, frame.Width(), frame.Height(), request.Fps);
    m_recordWidth = frame.Width();
    m_recordHeight = frame.Height();
    m_recordStartNs = Clock();
    m_recordStartStep = m_drawnStep;
    m_recordedStep = m_drawnStep;  // the picture at the start is no frame, as in the runner
    m_nextFrameNs = m_recordStartNs;
    m_recordedFrames = 0;
    Recordvideo1->setChecked(true);
    UpdateStatus();
}

void TfrmBoids::StopRecording() {
    if (!Recording()) {
        return;
    }
    FinishRecording();
}

void TfrmBoids::FinishRecording() {
    if (m_recordRequest.Every == 0 && m_drawnStep != m_recordedStep &&
        m_drawnStep > m_recordStartStep) {
        // The run's last picture ends the video, however soon it came after the frame before.
        RecordFrame();
        if (!m_recorder) {
            return;  // that frame failed, and said so
        }
    }
    try {
        m_recorder->Finish();
        m_recordedFrames = m_recorder->Frames();
    } catch (const std::exception& error) {
        EndFailedRecording(QStringLiteral("The recording has stopped: cannot write ") +
                           QString::fromStdString(error.what()));
        return;
    }
    m_recorder.reset();
    Recordvideo1->setChecked(false);
    UpdateStatus();
}

bool TfrmBoids::ShowRecording() {
    if (!m_recorder) {
        return false;
    }
    const std::int64_t seconds = std::max<std::int64_t>(0, Clock() - m_recordStartNs) / SecondNs;
    const QString time =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    lblSeed->setText(QStringLiteral("<b style=\"color:#e00000\">REC</b> %1, %2 frames")
                         .arg(time)
                         .arg(m_recordedFrames));
    return true;
}

}  // namespace boids
