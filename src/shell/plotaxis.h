#pragma once

// The tick marks of the statistics window's x axis: round values, labelled with thousands
// separators, so that step 1,851,800 reads as such.

#include <QLocale>
#include <QString>
#include <vector>

namespace boids {

/// The values of at most `mostTicks` tick marks on an axis from `from` to `to`: the
/// multiples within it of one step of 1, 2 or 5 times a power of ten, the smallest such
/// step that gives no more than `mostTicks`; with `whole`, no step below 1. Never empty: a
/// range without width, or with `whole` and no whole number in it, has one tick, at `from`.
[[nodiscard]] std::vector<double> NiceTicks(double from, double to, int mostTicks, bool whole);

/// A tick's value as its label: thousands separated by the locale's group separator, and
/// as many decimals as the step between the ticks needs ("1,851,800", "12.5").
[[nodiscard]] QString TickLabel(double value, double step, const QLocale& locale);

/// `locale` with its group separator in numbers, also where it omits it by default (the C
/// locale).
[[nodiscard]] QLocale WithGroupSeparator(QLocale locale);

}  // namespace boids
