#pragma once

#include "rtf/rtfdocument.h"

class QTextDocument;

namespace boids {

/// Twips per document pixel: 1440 twips = 96 pixels. Every whole number of twips survives
/// the way to pixels and back.
inline constexpr double TwipsPerPixel = 15.0;

/// Replaces the whole content of `target` by `document`, clears its undo history and its
/// modified flag. Runs without a font family take the document's default font.
void LoadRtfDocument(const TRtfDocument& document, QTextDocument& target);

/// The content of `source` in the RTF model. Font family and size that the text leaves
/// unset come from the document's default font. Images are left out; text in tables
/// becomes one paragraph per cell. Each model list is a QTextList per level, numbered
/// afresh after an item of a higher level; a list made in the editor is a list of its own.
[[nodiscard]] TRtfDocument RtfDocumentFrom(const QTextDocument& source);

}  // namespace boids
