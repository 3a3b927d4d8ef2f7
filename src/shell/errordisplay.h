#pragma once

#include <QString>
#include <functional>

namespace boids {

/// The program's standard error display: a message box with the error's text. Tests put a
/// recorder in its place so that no modal box blocks them.
using TErrorDisplay = std::function<void(const QString& message)>;

void ShowError(const QString& message);
/// Replaces the display; an empty function restores the message box. Gives the old one.
TErrorDisplay SetErrorDisplay(TErrorDisplay display);

}  // namespace boids
