/*
 * Shows the statistics of a boids run as a column of labelled values beside three plots, and hands
 * the samples on as CSV or as a picture. Samples come from Sampler: a timer drives Refresh, which
 * collects the new ones, writes the latest into the labels and redraws the plots less often.
 * BeginRun and EndRun bracket a run, and between them the window keeps a pointer to the engine, so
 * that a paused run can still have its last step sampled. The timer stops itself once a paused run
 * has nothing left to show; SetPaused and StepRequested start it again. The labels and the CSV
 * text both follow the MeasureColumns table, while the plots read the measures directly.
 */
#include "shell/tfrmstatistics.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/atomicfile.h"
#include "shell/plotaxis.h"
#include "shell/savefilename.h"

namespace boids {

namespace {

const QString NoValue = QStringLiteral("-");
const QString StepsTitle = QStringLiteral("step");
const QString RunTimeTitle = QStringLiteral("run time, s");

QString Decimal(double value, int decimals, const QString& unit = {}) {
    return QString::number(value, 'f', decimals) + unit;
}

// The words carry their own colon and are appended to the state's name. A state without a case
// here would be shown by its name alone.
QString StateInWords(TFlockState state) {
    const char* words = "";
    switch (state) {
        case TFlockState::Polarised:
            words = ": flying one way";
            break;
        case TFlockState::Milling:
            words = ": circling round its centre";
            break;
        case TFlockState::Swarm:
            words = ": together, without a common heading";
            break;
        case TFlockState::Transition:
            words = ": between the other states";
            break;
    }
    const std::string_view name = FlockStateName(state);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
           QString::fromLatin1(words);
}

// A string_view need not end in a zero byte, so its length is passed along.
QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A column's value as the window shows it.
QString Shown(TColumnFormat format, const TColumnValue& value) {
    // The value's own type is asked first: a state or a whole number is shown the same way
    // whatever the format says. The format only chooses the unit and decimals of a real number.
    if (const auto* state = std::get_if<TFlockState>(&value)) {
        return StateInWords(*state);
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return QString::number(*whole);
    }
    const auto* real = std::get_if<double>(&value);
    // What is neither a state, a whole number nor a real one counts as no value and shows the
    // dash.
    if (real == nullptr) {
        return NoValue;
    }
    switch (format) {
        // Shares are kept as fractions: 0.256 is shown as "25.6 %".
        case TColumnFormat::Share:
            return Decimal(*real * 100.0, 1, QStringLiteral(" %"));
        case TColumnFormat::Pixels:
            return Decimal(*real, 2, QStringLiteral(" px"));
        case TColumnFormat::SpeedFactor:
            return Decimal(*real, 3, QStringLiteral(" of maximum"));
        // These formats have no unit for a real number; it leaves the switch and gets three plain
        // decimals.
        case TColumnFormat::Count:
        case TColumnFormat::Order:
        case TColumnFormat::State:
            break;
    }
    return Decimal(*real, 3);
}

// "lbl" and a column's name in PascalCase: "mean_speed" gives "lblMeanSpeed".
QString ValueLabelName(std::string_view column) {
    QString name = QStringLiteral("lbl");
    bool upper = true;
    // An underscore is dropped and raises the next letter. The result becomes the label's object
    // name, so renaming a column renames its label as well.
    for (const char c : column) {
        if (c == '_') {
            upper = true;
            continue;
        }
        name += upper ? QChar::fromLatin1(c).toUpper() : QChar::fromLatin1(c);
        upper = false;
    }
    return name;
}

// The top of an axis from 0 that shows values up to `largest`: 1, 2, 2.5 or 5 times a power
// of ten (whole numbers only for a count), with the number of tick marks that gives round
// steps.
double AxisTop(double largest, bool whole, int& ticks) {
    ticks = 5;
    // Written as a negation so that NaN is caught along with zero and negative values, none of
    // which may reach log10 below. The axis then runs from 0 to 1 in quarters.
    if (!(largest > 0)) {
        return 1.0;
    }
    // Small counts get one tick per whole number: 3 gives a top of 3 and four ticks, 0 to 3. The
    // rounding used further down could put ticks between whole numbers here.
    if (whole && largest <= 5) {
        const double top = std::max(1.0, std::ceil(largest));
        ticks = static_cast<int>(top) + 1;
        return top;
    }
    // The power of ten at or below the value. For 0.37 it is 0.1, and the candidates 0.1, 0.2 and
    // 0.25 are too small, so the top is 0.5 with six ticks, 0.1 apart. For 12 it is 10, which
    // gives a top of 20 with five ticks, 5 apart.
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (step * power >= largest) {
            ticks = step == 2.0 ? 5 : 6;  // steps of a quarter, else of a fifth
            return step * power;
        }
    }
    // Reached only if rounding in log10 and pow leaves even ten times the power just below the
    // value.
    return 10.0 * power;
}

}  // namespace

const QString TfrmStatistics::ExportFilter = QStringLiteral("CSV files (*.csv)");
// The two semicolons separate the choices in the file dialog. SavePlots picks the format from the
// file name's suffix, not from the choice made here.
const QString TfrmStatistics::PlotsFilter =
    QStringLiteral("PNG images (*.png);;SVG pictures (*.svg)");

// Builds the whole window once. The labels, buttons and plots must exist before ShowValues runs at
// the end, and the timer gets its interval here but is started by BeginRun.
TfrmStatistics::TfrmStatistics(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmStatistics"));
    setWindowTitle(QStringLiteral("Statistics"));
    // cmdExportClick asks for the name through this callable instead of opening the dialog itself,
    // so the way of asking can be replaced without touching the handler.
    AskExportFileName = [this] {
        return AskSaveFileName(this, QStringLiteral("Export statistics"),
                               QStringLiteral("statistics.csv"), ExportFilter);
    };

    auto* values = CreateValues();
    cmdExport = new QPushButton(QStringLiteral("Export..."), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdExport->setToolTip(QStringLiteral("Write the samples of this run to a CSV file"));
    connect(cmdExport, &QPushButton::clicked, this, &TfrmStatistics::cmdExportClick);
    cmdCopy = new QPushButton(QStringLiteral("Copy"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdCopy->setToolTip(QStringLiteral("Put the plotted samples on the clipboard as CSV"));
    connect(cmdCopy, &QPushButton::clicked, this, &TfrmStatistics::cmdCopyClick);
    AskPlotsFileName = [this] {
        return AskSaveFileName(this, QStringLiteral("Save plots"), QStringLiteral("plots.png"),
                               PlotsFilter);
    };
    cmdSavePlots = new QPushButton(QStringLiteral("Save plots..."), this);
    cmdSavePlots->setObjectName(QStringLiteral("cmdSavePlots"));
    cmdSavePlots->setToolTip(QStringLiteral("Write the plots to a PNG or SVG picture"));
    connect(cmdSavePlots, &QPushButton::clicked, this, &TfrmStatistics::cmdSavePlotsClick);

    cboXAxis = new QComboBox(this);
    cboXAxis->setObjectName(QStringLiteral("cboXAxis"));
    cboXAxis->addItems({QStringLiteral("Steps"), QStringLiteral("Run time")});
    cboXAxis->setToolTip(QStringLiteral("What the plots' x axis counts"));
    // Connected after the items are added, because adding the first item to an empty box already
    // changes its index, and SetXAxis may lead to a redraw of plots that are not made yet. The
    // indices must match the order of the items: 0 for steps, 1 for run time.
    connect(cboXAxis, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetXAxis(index == 1 ? TXAxis::RunTime : TXAxis::Steps); });
    auto* axisLabel = new QLabel(QStringLiteral("&x axis"), this);
    axisLabel->setBuddy(cboXAxis);

    auto* axis = new QHBoxLayout;
    axis->addWidget(axisLabel);
    axis->addWidget(cboXAxis, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdCopy);
    // A row of its own: three buttons side by side would widen the window past a small
    // screen.
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(cmdSavePlots);
    pictures->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(values);
    left->addStretch(1);
    left->addLayout(axis);
    left->addLayout(buttons);
    left->addLayout(pictures);

    // The empty last title makes both lines share the left axis, as polarisation and milling have
    // the same range. The other two plots get a right axis of their own.
    chtOrder = CreatePlot(m_order, "chtOrder", QStringLiteral("Polarisation and milling"),
                          QStringLiteral("Polarisation"), QStringLiteral("Milling"),
                          QStringLiteral("0 to 1"), QString());
    chtGroups = CreatePlot(m_groups, "chtGroups", QStringLiteral("Groups"),
                           QStringLiteral("Groups"), QStringLiteral("Largest group"),
                           QStringLiteral("groups"), QStringLiteral("share"));
    chtSpacing = CreatePlot(m_spacing, "chtSpacing", QStringLiteral("Spacing and speed"),
                            QStringLiteral("Nearest neighbour"), QStringLiteral("Mean speed"),
                            QStringLiteral("pixels"), QStringLiteral("of maximum"));
    auto* plots = new QVBoxLayout;
    plots->addWidget(chtOrder);
    plots->addWidget(chtGroups);
    plots->addWidget(chtSpacing);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(plots, 1);
    resize(860, 640);

    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TfrmStatistics::Refresh);
    // No sample yet: dashes in the labels, and the three buttons disabled.
    ShowValues(nullptr);
}

TfrmStatistics::~TfrmStatistics() = default;

// Fills m_values in the order of MeasureColumns, an index that ShowValues and ValueLabel rely on,
// and sets lblRunTime.
QWidget* TfrmStatistics::CreateValues() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto row = [&](const QString& name, const QString& caption) {
        // A new grid already reports one row, so the first caption lands in row 1 and each call
        // takes the row after the last.
        const int at = grid->rowCount();
        grid->addWidget(new QLabel(caption, box), at, 0);
        auto* value = new QLabel(box);
        value->setObjectName(name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Room for twelve digits, so that the column keeps its width while shorter values change.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
        grid->addWidget(value, at, 1);
        return value;
    };
    // One row per series column, and the run time after the step.
    for (std::size_t i = 0; i < std::size(MeasureColumns); ++i) {
        const TMeasureColumn& column = MeasureColumns[i];
        m_values[i] = row(ValueLabelName(column.Name), Latin1(column.Title));
        // The state is shown as a phrase, far longer than the numbers, and would widen the whole
        // column on a single line.
        m_values[i]->setWordWrap(column.Format == TColumnFormat::State);
        // The step is taken to be the first entry of MeasureColumns; with another order the run
        // time's row would follow a different value.
        if (i == 0) {
            lblRunTime = row(QStringLiteral("lblRunTime"), QStringLiteral("Run time"));
        }
    }
    return box;
}

// Finds a label by its column's name in the table, such as "mean_speed", not by its caption.
// Returns null for a name the table does not have.
QLabel* TfrmStatistics::ValueLabel(std::string_view column) const {
    for (std::size_t i = 0; i < std::size(MeasureColumns); ++i) {
        if (MeasureColumns[i].Name == column) {
            return m_values[i];
        }
    }
    return nullptr;
}

// Fills `plot` with pointers it does not own: the chart owns the series and axes added to it, the
// view owns the chart, and this window owns the view. They stay valid as long as the view does.
QChartView* TfrmStatistics::CreatePlot(TPlot& plot, const char* name, const QString& title,
                                       const QString& first, const QString& second,
                                       const QString& leftTitle, const QString& rightTitle) {
    plot.Chart = new QChart;
    plot.Chart->setToolTip(title);  // the legend names the lines; a title would take room
    plot.Chart->setAnimationOptions(QChart::NoAnimation);
    plot.Chart->legend()->setAlignment(Qt::AlignTop);
    plot.Chart->setMargins(QMargins(2, 2, 2, 2));

    plot.First = new QLineSeries;
    plot.First->setName(first);
    plot.Second = new QLineSeries;
    plot.Second->setName(second);
    plot.Chart->addSeries(plot.First);
    plot.Chart->addSeries(plot.Second);

    plot.X = new QCategoryAxis;
    plot.X->setTitleText(StepsTitle);
    plot.X->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    plot.Left = new QValueAxis;
    plot.Left->setTitleText(leftTitle);
    plot.Left->setRange(0, 1);
    // An axis has to belong to the chart before a series of that chart can be attached to it, so
    // the axes are added first.
    plot.Chart->addAxis(plot.X, Qt::AlignBottom);
    plot.Chart->addAxis(plot.Left, Qt::AlignLeft);
    plot.First->attachAxis(plot.X);
    plot.First->attachAxis(plot.Left);
    plot.Second->attachAxis(plot.X);
    if (rightTitle.isEmpty()) {
        // Left and Right are then the same axis, and it must not be added to the chart a second
        // time. Code that sets the range of one sets the other too.
        plot.Right = plot.Left;
    } else {
        plot.Right = new QValueAxis;
        plot.Right->setTitleText(rightTitle);
        plot.Right->setRange(0, 1);
        plot.Chart->addAxis(plot.Right, Qt::AlignRight);
    }
    plot.Second->attachAxis(plot.Right);

    auto* view = new QChartView(plot.Chart, this);  // owns the chart
    view->setObjectName(QString::fromLatin1(name));
    view->setMinimumSize(520, 200);
    return view;
}

// Keeps the engine's address without owning it, so the engine must live until EndRun is called.
// The values are cleared before the timer starts, so nothing of the run before stays in the
// labels.
void TfrmStatistics::BeginRun(const TMovableEngine& Engine) {
    m_engine = &Engine;
    Sampler.BeginRun();
    ShowValues(nullptr);
    UpdatePlots();
    m_refresh.start();
}

void TfrmStatistics::EndRun() {
    // Cleared before the refresh, which then collects the last samples without asking the engine
    // for another one.
    m_engine = nullptr;
    Refresh();  // without an engine the plots show the last samples at once
    m_refresh.stop();
}

void TfrmStatistics::SetPaused(bool paused) {
    Sampler.SetPaused(paused);
    // Refresh stops the timer during a pause, so it has to be started again on resuming too, not
    // just on pausing.
    if (m_engine != nullptr && !m_refresh.isActive()) {
        m_refresh.start();  // to show the last step of the run before the pause
    }
}

// Wakes the timer that a pause has put to sleep, so that a single step is picked up. Refresh stops
// it again once that step is shown.
void TfrmStatistics::StepRequested() {
    if (m_engine != nullptr && !m_refresh.isActive()) {
        m_refresh.start();
    }
}

// The timer's work, also called directly by EndRun and ShownCsv. The labels follow every
// collection that brings something new, while the plots are marked stale and redrawn when their
// turn comes.
void TfrmStatistics::Refresh() {
    if (m_engine != nullptr && Sampler.Paused()) {
        // The flock stands as the last step left it: its sample may be taken now.
        Sampler.CatchUp(*m_engine);
    }
    if (Sampler.Collect() > 0) {
        // Of several new samples the labels show just the last; the others are still in the plots.
        ShowValues(&Sampler.Samples().back());
        m_plotsStale = true;
    }
    // Redrawing the plots costs the run more than sampling: a few times a second is enough,
    // but a paused run shows its last step at once.
    if (m_plotsStale && isVisible() &&
        (Sampler.Paused() || m_engine == nullptr || m_sincePlotted.elapsed() >= PlotMs)) {
        // While the window is hidden the stale mark stays set and showEvent does the drawing.
        UpdatePlots();
    }
    // The timer goes on while the sampler is behind or a visible plot is still stale. Stale plots
    // of a hidden window do not keep it awake.
    if (Sampler.Paused() && !Sampler.Behind() && !(m_plotsStale && isVisible())) {
        m_refresh.stop();  // a paused run wakes nobody; a single step starts it again
    }
}

// Null means there is no sample: every value becomes a dash, and the export, copy and save buttons
// are disabled because they would have nothing to write.
void TfrmStatistics::ShowValues(const TFlockSample* sample) {
    cmdExport->setEnabled(sample != nullptr);
    cmdCopy->setEnabled(sample != nullptr);
    cmdSavePlots->setEnabled(sample != nullptr);
    if (sample == nullptr) {
        lblRunTime->setText(NoValue);
        for (QLabel* label : m_values) {
            label->setText(NoValue);
        }
        return;
    }
    lblRunTime->setText(QString::number(sample->RunSeconds, 'f', 1) + QStringLiteral(" s"));
    for (std::size_t i = 0; i < std::size(MeasureColumns); ++i) {
        const TMeasureColumn& column = MeasureColumns[i];
        m_values[i]->setText(Shown(column.Format, column.Value(sample->Step, sample->Measures)));
    }
}

// Rebuilds the six lines from the samples between PlotStart and the newest, then fits the axes to
// them. Clearing the stale mark and restarting the clock here lets any redraw, whoever asked for
// it, count against the PlotMs limit in Refresh.
void TfrmStatistics::UpdatePlots() {
    m_plotsStale = false;
    m_sincePlotted.start();
    const auto& samples = Sampler.Samples();
    const std::size_t first = Sampler.PlotStart();
    // PlotStart must not lie beyond the number of samples, as the unsigned subtraction would wrap
    // round.
    const auto count = static_cast<qsizetype>(samples.size() - first);
    QList<QPointF> polarisation, milling, groups, largest, nearest, speed;
    for (QList<QPointF>* points : {&polarisation, &milling, &groups, &largest, &nearest, &speed}) {
        points->reserve(count);
    }
    double mostGroups = 0;
    double farthest = 0;
    double fastest = 0;
    const bool runTime = m_xAxis == TXAxis::RunTime;
    const auto xOf = [runTime](const TFlockSample& sample) {
        return runTime ? sample.RunSeconds : static_cast<double>(sample.Step);
    };
    for (std::size_t i = first; i < samples.size(); ++i) {
        const TFlockMeasures& m = samples[i].Measures;
        const double x = xOf(samples[i]);
        // A measure without a value adds no point, so the line runs straight from the sample
        // before to the one after. A zero in its place would look like a measurement.
        const auto add = [x](QList<QPointF>& points, const std::optional<double>& value) {
            if (value) {
                points.append(QPointF(x, *value));
            }
        };
        add(polarisation, m.Polarisation);
        add(milling, m.Milling);
        add(largest, m.LargestGroup);
        add(nearest, m.NearestNeighbour);
        add(speed, m.MeanSpeed);
        if (m.Groups) {
            groups.append(QPointF(x, *m.Groups));
            mostGroups = std::max(mostGroups, static_cast<double>(*m.Groups));
        }
        // The maxima start at 0, so a missing value counted as 0 leaves them unchanged.
        farthest = std::max(farthest, m.NearestNeighbour.value_or(0.0));
        fastest = std::max(fastest, m.MeanSpeed.value_or(0.0));
    }
    // Each line is replaced in one go, so the chart hears of one change per line instead of one
    // per point.
    m_order.First->replace(polarisation);
    m_order.Second->replace(milling);
    m_groups.First->replace(groups);
    m_groups.Second->replace(largest);
    m_spacing.First->replace(nearest);
    m_spacing.Second->replace(speed);

    // The x range shown when there are no samples. With a single sample at step 40 the range
    // becomes 40 to 41, never empty.
    double from = 0;
    double to = 1;
    if (count > 0) {
        // At least a step, or a sample's interval of run time, wide.
        from = xOf(samples[first]);
        to = std::max(from + (runTime ? 0.1 : 1.0), xOf(samples.back()));
    }
    SetXRange(from, to);
    int ticks = 5;
    // AxisTop also sets `ticks`, so each tick count must be applied before the next call
    // overwrites it. With 7 groups the top is 10 with six ticks: 0, 2, 4 and so on. The axes for
    // order and for the largest group's share keep the 0 to 1 they were made with.
    m_groups.Left->setRange(0, AxisTop(mostGroups, true, ticks));
    m_groups.Left->setTickCount(ticks);
    m_groups.Left->setLabelFormat(QStringLiteral("%.0f"));
    m_spacing.Left->setRange(0, AxisTop(farthest, false, ticks));
    m_spacing.Left->setTickCount(ticks);
    // The speed axis does not shrink below the full 0 to 1, so slow flocks look slow; a mean of
    // 1.2 raises it to 2.
    m_spacing.Right->setRange(0, std::max(1.0, AxisTop(fastest, false, ticks)));
    m_spacing.Right->setTickCount(ticks);
}

// Gives the three plots the same x range and tick labels, so that they can be read one above the
// other.
void TfrmStatistics::SetXRange(double from, double to) {
    const std::vector<double> ticks = NiceTicks(from, to, XTicks, m_xAxis == TXAxis::Steps);
    // One tick alone has no distance to measure, so 1 stands in for it.
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    const QLocale locale = WithGroupSeparator(QLocale());
    // The labels change only when the range passes a tick: most redraws keep them.
    const bool sameTicks = ticks == m_xTicks;
    m_xTicks = ticks;
    for (const TPlot* plot : {&m_order, &m_groups, &m_spacing}) {
        QCategoryAxis* axis = plot->X;
        if (sameTicks) {
            // With the same ticks the labels stay where they are in value and only the visible
            // range moves over them.
            axis->setRange(from, to);
            continue;
        }
        {
            // Every change of a category lays the chart out anew: one layout for them all.
            const QSignalBlocker quiet(axis);
            // categoriesLabels returns a list of its own, so removing categories does not disturb
            // the loop.
            for (const QString& label : axis->categoriesLabels()) {
                axis->remove(label);
            }
            // A category ends at each tick, where its label stands; the first begins a step
            // before the axis, where nothing of it shows.
            axis->setStartValue(ticks.front() - step);
            // Ticks of 100, 120 and 140 give a start of 80 and categories ending at 100, 120 and
            // 140. The axis accepts a category only if its label is new and its end lies above the
            // last one, so the ticks must rise and their labels must differ.
            for (const double tick : ticks) {
                axis->append(TickLabel(tick, step, locale), tick);
            }
        }
        // Sent by hand because the blocker held back the axis's own signals. It has to come after
        // the inner block, where the blocker has gone, or the chart would not hear it.
        emit axis->categoriesChanged();
        axis->setRange(from, to);
        axis->setTitleText(m_xAxis == TXAxis::Steps ? StepsTitle : RunTimeTitle);
    }
}

// Serves both the box and callers in code, and keeps the two in step. Setting the axis already in
// use does nothing.
void TfrmStatistics::SetXAxis(TXAxis axis) {
    if (axis == m_xAxis) {
        return;
    }
    m_xAxis = axis;
    // Steps and run time can happen to have equal ticks, for which SetXRange would otherwise keep
    // the old title and labels.
    m_xTicks.clear();  // the title and labels change with the axis
    // The box follows a change made from code without calling back into this method.
    const QSignalBlocker quiet(cboXAxis);
    cboXAxis->setCurrentIndex(axis == TXAxis::RunTime ? 1 : 0);
    UpdatePlots();
}

void TfrmStatistics::Export(const QString& fileName) {
    // Samples taken since the last refresh are gathered first, so that the file has them too.
    Sampler.Collect();
    WriteFileAtomically(fileName.toStdString(), Sampler.Csv());
}

// The CSV text behind the Copy button: the same samples as the plots, from PlotStart on, with the
// step, the run time and the columns of PlottedColumns in that list's order. It refreshes first,
// so the newest samples are included.
QString TfrmStatistics::ShownCsv() {
    Refresh();
    std::vector<const TMeasureColumn*> columns;
    for (const std::string_view name : PlottedColumns) {
        // Each name in PlottedColumns must also stand in MeasureColumns, since the search result
        // is dereferenced as it comes.
        columns.push_back(
            &*std::find_if(std::begin(MeasureColumns), std::end(MeasureColumns),
                           [name](const auto& column) { return column.Name == name; }));
    }
    // The rows below write the step and the run time first as well; header and rows must keep the
    // same order.
    std::string text = "step,run_seconds";
    for (const TMeasureColumn* column : columns) {
        text += ',';
        text += column->Name;
    }
    text += CsvLineEnd;
    const auto& samples = Sampler.Samples();
    for (std::size_t i = Sampler.PlotStart(); i < samples.size(); ++i) {
        const TFlockSample& sample = samples[i];
        text += std::to_string(sample.Step);
        text += ',';
        AppendCsvReal(text, sample.RunSeconds);
        for (const TMeasureColumn* column : columns) {
            text += ',';
            AppendColumnValue(text, column->Value(sample.Step, sample.Measures));
        }
        text += CsvLineEnd;
    }
    return QString::fromStdString(text);
}

// Draws the three plots below each other as they are on screen, at their present size, and writes
// them as SVG or PNG. Throws EFileError if the picture cannot be made.
void TfrmStatistics::SavePlots(const QString& fileName) {
    const std::string path = fileName.toStdString();
    const QList<QChartView*> views = {chtOrder, chtGroups, chtSpacing};
    int width = 0;
    int height = 0;
    // As wide as the widest plot and as high as all together: three views of 520 by 200 make a
    // picture of 520 by 600, with their tops at 0, 200 and 400.
    for (const QChartView* view : views) {
        width = std::max(width, view->width());
        height += view->height();
    }
    const auto paint = [&](QPainter& painter) {
        int top = 0;
        for (QChartView* view : views) {
            // Source and target have the view's size, so nothing is scaled.
            view->render(&painter, QRectF(0, top, view->width(), view->height()),
                         view->viewport()->rect());
            top += view->height();
        }
    };
    // The picture is made in memory first; if drawing or encoding fails, the exception leaves
    // before the file is written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // "plots.SVG" counts as SVG too; any other suffix, or none, gives a PNG.
    if (QFileInfo(fileName).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setResolution(96);  // a pixel of the window is a pixel in a browser
        svg.setTitle(QStringLiteral("Statistics"));
        QPainter painter;
        if (!painter.begin(&svg)) {
            throw EFileError(path, "the plots could not be drawn as SVG");
        }
        paint(painter);
        // The generator writes its document when painting ends, so the bytes are not complete
        // until then.
        painter.end();
    } else {
        QImage picture(width, height, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and a plot narrower than the widest one leaves part
        // of its strip unpainted.
        picture.fill(Qt::white);
        QPainter painter(&picture);
        paint(painter);
        painter.end();
        if (!picture.save(&buffer, "PNG")) {
            throw EFileError(path, "the plots could not be made into a PNG");
        }
    }
    WriteFileAtomically(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TfrmStatistics::cmdExportClick() {
    // The extension is settled before the test, and an empty name writes nothing.
    const QString fileName = WithFilterExtension(AskExportFileName(), ExportFilter);
    if (!fileName.isEmpty()) {
        Export(fileName);
    }
}

void TfrmStatistics::cmdCopyClick() {
    QGuiApplication::clipboard()->setText(ShownCsv());
}

void TfrmStatistics::cmdSavePlotsClick() {
    const QString fileName = WithFilterExtension(AskPlotsFileName(), PlotsFilter);
    if (!fileName.isEmpty()) {
        SavePlots(fileName);
    }
}

void TfrmStatistics::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. They are not the program showing the window, so no change of visibility is
    // reported for them.
    if (!event->spontaneous()) {
        // Refresh leaves the plots alone while the window is hidden, so they are brought up to
        // date here.
        UpdatePlots();
        emit VisibilityChanged(true);
    }
}

void TfrmStatistics::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // As in showEvent, minimising the window does not count as hiding it.
    if (!event->spontaneous()) {
        emit VisibilityChanged(false);
    }
}

}  // namespace boids
