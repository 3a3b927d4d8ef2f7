#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/flocksampler.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QHideEvent;
class QLabel;
class QLineSeries;
class QPushButton;
class QShowEvent;
class QValueAxis;

namespace boids {

class TMovableEngine;

/// The statistics window: the current measures of the run's flock, with its state in words,
/// and live plots of them over the last minute of run time, with the step number or the
/// run time along the x axis (cboXAxis) at round tick values. Export... writes the run's
/// samples as CSV, Copy puts the plotted samples on the clipboard as CSV, Save plots...
/// writes the plots as a PNG or SVG picture. Not modal; closing it only hides it.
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
    /// The samples the plots show as the CSV text Copy puts on the clipboard: the header,
    /// then a row per sample, oldest first, with its step, its run time in seconds and the
    /// plotted measures (PlottedColumns), numbers as the series writes them.
    [[nodiscard]] QString ShownCsv();
    /// The plotted series, after "step" and "run_seconds", in the columns of ShownCsv.
    static constexpr std::string_view PlottedColumns[] = {
        "polarisation", "milling", "groups", "largest_group", "nearest_neighbour", "mean_speed"};

    /// What the x axis of the plots counts.
    enum class TXAxis { Steps, RunTime };
    void SetXAxis(TXAxis axis);
    [[nodiscard]] TXAxis XAxis() const noexcept { return m_xAxis; }
    /// Most tick marks on the x axis.
    static constexpr int XTicks = 6;

    /// Writes the three plots, one above the other as the window shows them, to fileName:
    /// an SVG picture when its extension is ".svg" (in any letter case), else a PNG; in one
    /// replacement of the file. Throws EFileError.
    void SavePlots(const QString& fileName);

    TFlockSampler Sampler;
    /// Asks for the file Export... writes; empty for none. Tests replace the save dialog.
    /// A name without an extension gets ".csv".
    std::function<QString()> AskExportFileName;
    /// The save dialog's filter for Export....
    static const QString ExportFilter;
    /// Asks for the file Save plots... writes; empty for none. Tests replace the save
    /// dialog. A name without an extension gets ".png".
    std::function<QString()> AskPlotsFileName;
    static const QString PlotsFilter;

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
    QPushButton* cmdSavePlots = nullptr;
    QComboBox* cboXAxis = nullptr;  // "Steps" or "Run time"

public slots:
    void cmdExportClick();
    void cmdCopyClick();
    void cmdSavePlotsClick();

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
        QCategoryAxis* X = nullptr;  // steps or run time, labelled at round values
        QValueAxis* Left = nullptr;
        QValueAxis* Right = nullptr;  // the left one when both share it
    };

    QWidget* CreateValues();
    QChartView* CreatePlot(TPlot& plot, const char* name, const QString& title,
                           const QString& first, const QString& second, const QString& leftTitle,
                           const QString& rightTitle);
    void ShowValues(const TFlockSample* sample);
    void UpdatePlots();
    /// Puts the x axis of every plot from `from` to `to`, with its tick marks.
    void SetXRange(double from, double to);

    std::array<QLabel*, std::size(MeasureColumns)> m_values{};  // by the columns' order
    TPlot m_order;
    TPlot m_groups;
    TPlot m_spacing;
    QTimer m_refresh{this};
    QElapsedTimer m_sincePlotted;
    bool m_plotsStale = false;  // samples came since the plots were drawn
    TXAxis m_xAxis = TXAxis::Steps;
    std::vector<double> m_xTicks;              // the x axis's tick values, as last labelled
    const TMovableEngine* m_engine = nullptr;  // the run's engine, between BeginRun and EndRun
};

}  // namespace boids
