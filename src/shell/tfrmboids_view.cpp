#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QSizePolicy>
#include <QSlider>
#include <QStatusBar>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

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
// How long the status bar shows the drawing area's new size, milliseconds.
constexpr int AreaMessageMs = 4000;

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

/// A frame drawn over the track bar that has the focus while the high-contrast colours are
/// on: the style's own focus mark on a bar is a faint dotted line. It follows the focus by
/// itself and knows only its bars, so that the focus changes while the window is being
/// destroyed reach nothing of the window.
class TFocusMark final : public QWidget {
public:
    TFocusMark(QWidget* parent, std::vector<const QWidget*> bars)
        : QWidget(parent), m_bars(std::move(bars)) {
        setObjectName(QStringLiteral("FocusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        m_following = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget*, QWidget* now) { Follow(now); });
    }
    ~TFocusMark() override { disconnect(m_following); }

    void SetOn(bool on) {
        m_on = on;
        Follow(QApplication::focusWidget());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(FocusMarkColor, FocusMarkWidth));
        painter.setBrush(Qt::NoBrush);
        const int inset = FocusMarkWidth / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset, -inset));
    }

private:
    void Follow(const QWidget* focused) {
        if (!m_on || std::find(m_bars.begin(), m_bars.end(), focused) == m_bars.end()) {
            hide();
            return;
        }
        setGeometry(focused->geometry());
        raise();
        show();
    }

    std::vector<const QWidget*> m_bars;
    bool m_on = false;
    QMetaObject::Connection m_following;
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

    CreateColourMenu(view);

    std::vector<const QWidget*> bars;
    for (const TTrackBar& bar : m_trackBars) {
        bars.push_back(bar.Bar);
    }
    m_focusMark = new TFocusMark(Panel2, std::move(bars));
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
    // The title keeps the size; the status bar shows it for a while after each change (its
    // sections fill the designed width, so a section of its own would not fit there).
    if (Fitareatowindow1->isChecked()) {
        setWindowTitle(m_titleWithoutArea + QStringLiteral(" - area ") + AreaSizeText());
        statusBar()->showMessage(QStringLiteral("Drawing area ") + AreaSizeText(), AreaMessageMs);
    } else {
        statusBar()->clearMessage();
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
    m_focusMark->SetOn(Highcontrastcolours1->isChecked());
}

}  // namespace boids
