#pragma once

// Choosing the name of a file to save, shared by Save picture and the statistics' Export.

#include <QString>

class QWidget;

namespace boids {

/// `fileName` with the extension of `filter` (the first "*.EXT" in it: "PNG images
/// (*.png)" gives "png") added when the name has none: "pic1" becomes "pic1.png" and
/// "pic1." becomes "pic1.png"; "pic1.v2", "pic1.PNG" and the empty name (no file) stay.
[[nodiscard]] QString WithFilterExtension(const QString& fileName, const QString& filter);

/// Asks for the name of a file to save with the toolkit's save dialog, which adds the
/// filter's extension before it asks whether to replace a file; empty when cancelled.
[[nodiscard]] QString AskSaveFileName(QWidget* parent, const QString& caption,
                                      const QString& suggested, const QString& filter);

}  // namespace boids
