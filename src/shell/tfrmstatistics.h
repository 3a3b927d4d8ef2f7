#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string_view>

#include "shell/flocksampler.h"

class QChart;
class QChartView;
class QHideEvent;
class QLabel;
class QLineSeries;
class QPushButton;
class QShowEvent;
class QValueAxis;

namespace boids {

class TMovableEngine;

/// The statistics window: the current measures of the run's flock, with its state in words,
/// and live plots of them over the last minute of run time, with the step number along the
/// x axis. Export... writes the run's samples as CSV, Copy puts the current values on the
/// clipboard. Not modal; closing it only hides it.
///
/// The main window feeds it: BeginRun when a run loop starts, AfterStep after every step,
/// SetPaused and StepRequested from the Run menu, EndRun when the loop ends. It samples in
/// every run, also while hidden, so that the plots and the export cover the whole run.
class TfrmStatistics : public QWidget {
    Q_OBJECT

public:
    static constexpr int RefreshMs = 100;  // how often the values catch up
    static constexpr int PlotMs = 250;     // how often the plots of a running flock do

    explicit TfrmStatistics(QWidget* parent = nullptr);
    ~TfrmStatistics() override;

    /// A run loop starts on Engine: the samples, values and plots start afresh. Engine
    /// must live until EndRun.
    void BeginRun(const TMovableEngine& Engine);
    void EndRun();
    void SetPaused(bool paused);
    /// A single step of the paused run is coming.
    void StepRequested();
    /// Called by the run loop after every step; allocates nothing in a steady run.
    void AfterStep(const TMovableEngine& Engine) { Sampler.AfterStep(Engine); }

    /// Takes the pending samples and shows the newest; plots them while visible.
    void Refresh();
    /// Writes the run's samples to fileName as CSV, replacing the file at once or not at
    /// all. Throws EFileError.
    void Export(const QString& fileName);
    /// The newest sample as the text Copy puts on the clipboard: one line per column of the
    /// series, name, tab, value.
    [[nodiscard]] QString CurrentValues();

    TFlockSampler Sampler;
    /// Asks for the file Export... writes; empty for none. Tests replace the save dialog.
    /// A name without an extension gets ".csv".
    std::function<QString()> AskExportFileName;
    /// The save dialog's filter for Export....
    static const QString ExportFilter;

    /// The label that shows the value of the series column `column` ("mean_speed"), named
    /// "lbl" and the column's name in PascalCase ("lblMeanSpeed"); null for no such column.
    [[nodiscard]] QLabel* ValueLabel(std::string_view column) const;

    // Components, named as their object names.
    QLabel* lblRunTime = nullptr;
    QChartView* chtOrder = nullptr;    // polarisation and milling
    QChartView* chtGroups = nullptr;   // groups and the largest group's share
    QChartView* chtSpacing = nullptr;  // nearest-neighbour distance and mean speed
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdCopy = nullptr;

public slots:
    void cmdExportClick();
    void cmdCopyClick();

signals:
    /// The window was shown or hidden by the program or the user (not by minimising).
    void VisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A chart of two series, the second one on an axis of its own on the right unless it
    // shares the left one.
    struct TPlot {
        QChart* Chart = nullptr;
        QLineSeries* First = nullptr;
        QLineSeries* Second = nullptr;
        QValueAxis* Steps = nullptr;
        QValueAxis* Left = nullptr;
        QValueAxis* Right = nullptr;  // the left one when both share it
    };

    QWidget* CreateValues();
    QChartView* CreatePlot(TPlot& plot, const char* name, const QString& title,
                           const QString& first, const QString& second, const QString& leftTitle,
                           const QString& rightTitle);
    void ShowValues(const TFlockSample* sample);
    void UpdatePlots();

    std::array<QLabel*, std::size(MeasureColumns)> m_values{};  // by the columns' order
    TPlot m_order;
    TPlot m_groups;
    TPlot m_spacing;
    QTimer m_refresh{this};
    QElapsedTimer m_sincePlotted;
    bool m_plotsStale = false;                 // samples came since the plots were drawn
    const TMovableEngine* m_engine = nullptr;  // the run's engine, between BeginRun and EndRun
};

}  // namespace boids
