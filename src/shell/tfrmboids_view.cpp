#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QSizePolicy>
#include <QSlider>
#include <algorithm>
#include <functional>
#include <utility>

#include "engine/preset.h"
#include "shell/tfrmboids.h"
#include "shell/timage.h"

// The View menu's options beyond the statistics window: Fit area to window (a drawing area
// that follows the window's size) and High-contrast colours (what is drawn stays, what is
// shown is easier to see). Both start off, and off the window is as designed.

namespace boids {

namespace {

const QColor FocusMarkColor(255, 176, 0);
constexpr int FocusMarkWidth = 2;

// Calls `resized` whenever the watched widget's size changes.
class TResizeWatcher final : public QObject {
public:
    TResizeWatcher(QObject* parent, std::function<void()> resized)
        : QObject(parent), m_resized(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            m_resized();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_resized;
};

}  // namespace

/// A frame drawn over the track bar that has the focus: the style's own focus mark on a bar
/// is a faint dotted line.
class TFocusMark final : public QWidget {
public:
    explicit TFocusMark(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FocusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(FocusMarkColor, FocusMarkWidth));
        painter.setBrush(Qt::NoBrush);
        const int inset = FocusMarkWidth / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset, -inset));
    }
};

void TfrmBoids::CreateViewOptions(QMenu* view) {
    Fitareatowindow1 = view->addAction(QStringLiteral("&Fit area to window"));
    Fitareatowindow1->setObjectName(QStringLiteral("Fitareatowindow1"));
    Fitareatowindow1->setCheckable(true);
    Fitareatowindow1->setToolTip(
        QStringLiteral("Let the window be resized, with the drawing area following it"));
    connect(Fitareatowindow1, &QAction::triggered, this, &TfrmBoids::Fitareatowindow1Click);

    Highcontrastcolours1 = view->addAction(QStringLiteral("&High-contrast colours"));
    Highcontrastcolours1->setObjectName(QStringLiteral("Highcontrastcolours1"));
    Highcontrastcolours1->setCheckable(true);
    Highcontrastcolours1->setToolTip(
        QStringLiteral("Show sped-up boids in a lighter blue and mark the focused track bar"));
    connect(Highcontrastcolours1, &QAction::triggered, this, &TfrmBoids::Highcontrastcolours1Click);

    m_focusMark = new TFocusMark(Panel2);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { MarkFocusedTrackBar(now); });
}

void TfrmBoids::MarkFocusedTrackBar(QWidget* focused) {
    const bool onBar = std::any_of(m_trackBars.begin(), m_trackBars.end(),
                                   [focused](const TTrackBar& bar) { return bar.Bar == focused; });
    if (!onBar || !Highcontrastcolours1->isChecked()) {
        m_focusMark->hide();
        return;
    }
    m_focusMark->setGeometry(focused->geometry());
    m_focusMark->raise();
    m_focusMark->show();
}

QString TfrmBoids::AreaSizeText() const {
    return QStringLiteral("%1 x %2").arg(Image1->Bitmap().Width()).arg(Image1->Bitmap().Height());
}

void TfrmBoids::Fitareatowindow1Click() {
    QWidget* client = centralWidget();
    if (!m_designedClientSize.isValid()) {
        // The designed layout has fixed sizes; keep them for when the option goes off.
        m_designedClientSize = client->size();
        m_designedWindowSize = size();
        client->installEventFilter(new TResizeWatcher(client, [this] { LayOutClientArea(); }));
    }
    if (Fitareatowindow1->isChecked()) {
        m_titleWithoutArea = windowTitle();
        client->setMinimumSize(m_designedClientSize);
        client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        client->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(m_designedWindowSize);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        if (isMaximized() || isFullScreen()) {
            showNormal();
        }
        client->setFixedSize(m_designedClientSize);
        setFixedSize(m_designedWindowSize);
        setWindowTitle(m_titleWithoutArea);
    }
    LayOutClientArea();
}

void TfrmBoids::LayOutClientArea() {
    if (!m_designedClientSize.isValid()) {
        return;  // never fitted: the layout stands as the window was made
    }
    const bool fit = Fitareatowindow1->isChecked();
    const QSize client =
        fit ? centralWidget()->size().expandedTo(m_designedClientSize) : m_designedClientSize;
    // The panels keep their designed width and height; the drawing area takes the rest.
    const int rightWidth = m_designedClientSize.width() - FlockWidth;
    const int bottomHeight = m_designedClientSize.height() - FlockHeight;
    const int areaWidth = client.width() - rightWidth;
    const int areaHeight = client.height() - bottomHeight;
    Image1->Resize(areaWidth, areaHeight);
    Panel1->setGeometry(0, areaHeight, client.width(), bottomHeight);
    Panel2->setGeometry(areaWidth, 0, rightWidth, areaHeight);
    ShowAreaSize();
}

void TfrmBoids::ShowAreaSize() {
    // Until the window has a status bar, the title says how large the area is.
    if (Fitareatowindow1->isChecked()) {
        setWindowTitle(m_titleWithoutArea + QStringLiteral(" - area ") + AreaSizeText());
    }
}

void TfrmBoids::ApplyPresetArea(const TPreset& preset) {
    const bool designed = preset.AreaWidth == FlockWidth && preset.AreaHeight == FlockHeight;
    if (!preset.HasArea || (designed && !Fitareatowindow1->isChecked())) {
        return;
    }
    if (!Fitareatowindow1->isChecked()) {
        Fitareatowindow1->setChecked(true);
        Fitareatowindow1Click();
    }
    if (isMaximized() || isFullScreen()) {
        showNormal();
    }
    resize(size() + QSize(preset.AreaWidth - Image1->Bitmap().Width(),
                          preset.AreaHeight - Image1->Bitmap().Height()));
}

void TfrmBoids::Highcontrastcolours1Click() {
    Image1->SetHighContrast(Highcontrastcolours1->isChecked());
    MarkFocusedTrackBar(QApplication::focusWidget());
}

}  // namespace boids
