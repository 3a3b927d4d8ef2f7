#include "shell/tfrmstatistics.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QList>
#include <QPointF>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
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

#include "platform/atomicfile.h"
#include "shell/savefilename.h"

namespace boids {

namespace {

const QString NoValue = QStringLiteral("-");

QString Decimal(double value, int decimals, const QString& unit = {}) {
    return QString::number(value, 'f', decimals) + unit;
}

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

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A column's value as the window shows it.
QString Shown(TColumnFormat format, const TColumnValue& value) {
    if (const auto* state = std::get_if<TFlockState>(&value)) {
        return StateInWords(*state);
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return QString::number(*whole);
    }
    const auto* real = std::get_if<double>(&value);
    if (real == nullptr) {
        return NoValue;
    }
    switch (format) {
        case TColumnFormat::Share:
            return Decimal(*real * 100.0, 1, QStringLiteral(" %"));
        case TColumnFormat::Pixels:
            return Decimal(*real, 2, QStringLiteral(" px"));
        case TColumnFormat::SpeedFactor:
            return Decimal(*real, 3, QStringLiteral(" of maximum"));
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
    if (!(largest > 0)) {
        return 1.0;
    }
    if (whole && largest <= 5) {
        const double top = std::max(1.0, std::ceil(largest));
        ticks = static_cast<int>(top) + 1;
        return top;
    }
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (step * power >= largest) {
            ticks = step == 2.0 ? 5 : 6;  // steps of a quarter, else of a fifth
            return step * power;
        }
    }
    return 10.0 * power;
}

}  // namespace

const QString TfrmStatistics::ExportFilter = QStringLiteral("CSV files (*.csv)");

TfrmStatistics::TfrmStatistics(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmStatistics"));
    setWindowTitle(QStringLiteral("Statistics"));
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
    cmdCopy->setToolTip(QStringLiteral("Put the current values on the clipboard"));
    connect(cmdCopy, &QPushButton::clicked, this, &TfrmStatistics::cmdCopyClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdCopy);
    auto* left = new QVBoxLayout;
    left->addWidget(values);
    left->addStretch(1);
    left->addLayout(buttons);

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
    ShowValues(nullptr);
}

TfrmStatistics::~TfrmStatistics() = default;

QWidget* TfrmStatistics::CreateValues() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto row = [&](const QString& name, const QString& caption) {
        const int at = grid->rowCount();
        grid->addWidget(new QLabel(caption, box), at, 0);
        auto* value = new QLabel(box);
        value->setObjectName(name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
        grid->addWidget(value, at, 1);
        return value;
    };
    // One row per series column, and the run time after the step.
    for (std::size_t i = 0; i < std::size(MeasureColumns); ++i) {
        const TMeasureColumn& column = MeasureColumns[i];
        m_values[i] = row(ValueLabelName(column.Name), Latin1(column.Title));
        m_values[i]->setWordWrap(column.Format == TColumnFormat::State);
        if (i == 0) {
            lblRunTime = row(QStringLiteral("lblRunTime"), QStringLiteral("Run time"));
        }
    }
    return box;
}

QLabel* TfrmStatistics::ValueLabel(std::string_view column) const {
    for (std::size_t i = 0; i < std::size(MeasureColumns); ++i) {
        if (MeasureColumns[i].Name == column) {
            return m_values[i];
        }
    }
    return nullptr;
}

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

    plot.Steps = new QValueAxis;
    plot.Steps->setTitleText(QStringLiteral("step"));
    plot.Steps->setLabelFormat(QStringLiteral("%.0f"));
    plot.Steps->setTickCount(5);
    plot.Left = new QValueAxis;
    plot.Left->setTitleText(leftTitle);
    plot.Left->setRange(0, 1);
    plot.Chart->addAxis(plot.Steps, Qt::AlignBottom);
    plot.Chart->addAxis(plot.Left, Qt::AlignLeft);
    plot.First->attachAxis(plot.Steps);
    plot.First->attachAxis(plot.Left);
    plot.Second->attachAxis(plot.Steps);
    if (rightTitle.isEmpty()) {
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

void TfrmStatistics::BeginRun(const TMovableEngine& Engine) {
    m_engine = &Engine;
    Sampler.BeginRun();
    ShowValues(nullptr);
    UpdatePlots();
    m_refresh.start();
}

void TfrmStatistics::EndRun() {
    m_engine = nullptr;
    Refresh();  // without an engine the plots show the last samples at once
    m_refresh.stop();
}

void TfrmStatistics::SetPaused(bool paused) {
    Sampler.SetPaused(paused);
    if (m_engine != nullptr && !m_refresh.isActive()) {
        m_refresh.start();  // to show the last step of the run before the pause
    }
}

void TfrmStatistics::StepRequested() {
    if (m_engine != nullptr && !m_refresh.isActive()) {
        m_refresh.start();
    }
}

void TfrmStatistics::Refresh() {
    if (m_engine != nullptr && Sampler.Paused()) {
        // The flock stands as the last step left it: its sample may be taken now.
        Sampler.CatchUp(*m_engine);
    }
    if (Sampler.Collect() > 0) {
        ShowValues(&Sampler.Samples().back());
        m_plotsStale = true;
    }
    // Redrawing the plots costs the run more than sampling: a few times a second is enough,
    // but a paused run shows its last step at once.
    if (m_plotsStale && isVisible() &&
        (Sampler.Paused() || m_engine == nullptr || m_sincePlotted.elapsed() >= PlotMs)) {
        UpdatePlots();
    }
    if (Sampler.Paused() && !Sampler.Behind() && !(m_plotsStale && isVisible())) {
        m_refresh.stop();  // a paused run wakes nobody; a single step starts it again
    }
}

void TfrmStatistics::ShowValues(const TFlockSample* sample) {
    cmdExport->setEnabled(sample != nullptr);
    cmdCopy->setEnabled(sample != nullptr);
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

void TfrmStatistics::UpdatePlots() {
    m_plotsStale = false;
    m_sincePlotted.start();
    const auto& samples = Sampler.Samples();
    const std::size_t first = Sampler.PlotStart();
    const auto count = static_cast<qsizetype>(samples.size() - first);
    QList<QPointF> polarisation, milling, groups, largest, nearest, speed;
    for (QList<QPointF>* points : {&polarisation, &milling, &groups, &largest, &nearest, &speed}) {
        points->reserve(count);
    }
    double mostGroups = 0;
    double farthest = 0;
    double fastest = 0;
    for (std::size_t i = first; i < samples.size(); ++i) {
        const TFlockMeasures& m = samples[i].Measures;
        const auto x = static_cast<double>(samples[i].Step);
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
        farthest = std::max(farthest, m.NearestNeighbour.value_or(0.0));
        fastest = std::max(fastest, m.MeanSpeed.value_or(0.0));
    }
    m_order.First->replace(polarisation);
    m_order.Second->replace(milling);
    m_groups.First->replace(groups);
    m_groups.Second->replace(largest);
    m_spacing.First->replace(nearest);
    m_spacing.Second->replace(speed);

    double from = 0;
    double to = 1;
    if (count > 0) {
        from = static_cast<double>(samples[first].Step);
        to = std::max(from + 1, static_cast<double>(samples.back().Step));
    }
    int ticks = 5;
    for (const TPlot* plot : {&m_order, &m_groups, &m_spacing}) {
        plot->Steps->setRange(from, to);
    }
    m_groups.Left->setRange(0, AxisTop(mostGroups, true, ticks));
    m_groups.Left->setTickCount(ticks);
    m_groups.Left->setLabelFormat(QStringLiteral("%.0f"));
    m_spacing.Left->setRange(0, AxisTop(farthest, false, ticks));
    m_spacing.Left->setTickCount(ticks);
    m_spacing.Right->setRange(0, std::max(1.0, AxisTop(fastest, false, ticks)));
    m_spacing.Right->setTickCount(ticks);
}

void TfrmStatistics::Export(const QString& fileName) {
    Sampler.Collect();
    WriteFileAtomically(fileName.toStdString(), Sampler.Csv());
}

QString TfrmStatistics::CurrentValues() {
    Refresh();
    if (Sampler.Samples().empty()) {
        return {};
    }
    const TFlockSample& sample = Sampler.Samples().back();
    std::string text;
    for (const TMeasureColumn& column : MeasureColumns) {
        text += column.Name;
        text += '\t';
        AppendColumnValue(text, column.Value(sample.Step, sample.Measures));
        text += '\n';
    }
    return QString::fromStdString(text);
}

void TfrmStatistics::cmdExportClick() {
    const QString fileName = WithFilterExtension(AskExportFileName(), ExportFilter);
    if (!fileName.isEmpty()) {
        Export(fileName);
    }
}

void TfrmStatistics::cmdCopyClick() {
    QGuiApplication::clipboard()->setText(CurrentValues());
}

void TfrmStatistics::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        UpdatePlots();
        emit VisibilityChanged(true);
    }
}

void TfrmStatistics::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        emit VisibilityChanged(false);
    }
}

}  // namespace boids
