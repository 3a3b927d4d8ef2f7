#include "shell/plotaxis.h"

#include <algorithm>
#include <cmath>

namespace boids {

std::vector<double> NiceTicks(double from, double to, int mostTicks, bool whole) {
    const double span = to - from;
    if (!(span > 0) || mostTicks < 2) {
        return {from};
    }
    double step = 0;
    double stepFactor = 1;
    int exponent = static_cast<int>(std::floor(std::log10(span / mostTicks)));
    if (whole) {
        exponent = std::max(exponent, 0);
    }
    while (step == 0) {
        const double power = std::pow(10.0, exponent);
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double candidate = factor * power;
            // 0.3 / 0.1 is 2.9999999999999996: a hair of slack keeps such a tick.
            const double first = std::ceil(from / candidate - 1e-9);
            const double last = std::floor(to / candidate + 1e-9);
            if (last - first + 1 <= mostTicks) {
                step = candidate;
                stepFactor = factor;
                break;
            }
        }
        ++exponent;
    }
    --exponent;
    std::vector<double> ticks;
    // Each value from its own multiple, and below 1 divided by a power of ten rather than
    // multiplied by its inexact inverse, so that 3 x 0.1 is 0.3 and nothing adds up.
    const double last = std::floor(to / step + 1e-9);
    for (double k = std::ceil(from / step - 1e-9); k <= last; ++k) {
        ticks.push_back(exponent < 0 ? k * stepFactor / std::pow(10.0, -exponent) : k * step);
    }
    if (ticks.empty()) {
        ticks.push_back(from);  // whole ticks, and no whole number in the range
    }
    return ticks;
}

QString TickLabel(double value, double step, const QLocale& locale) {
    int decimals = 0;
    if (step > 0 && step < 1) {
        decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    }
    // -0 reads as 0.
    const double shown = value == 0 ? 0.0 : value;
    return locale.toString(shown, 'f', decimals);
}

QLocale WithGroupSeparator(QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace boids
