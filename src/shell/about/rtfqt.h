#pragma once

#include <QTextCharFormat>

#include "rtf/rtfdocument.h"

class QTextDocument;

namespace boids {

/// Twips per document pixel: 1440 twips = 96 pixels. Every whole number of twips survives
/// the way to pixels and back.
inline constexpr double TwipsPerPixel = 15.0;

/// Replaces the whole content of `target` by `document`, clears its undo history and its
/// modified flag. Runs without a font family take the document's default font. Footnotes
/// show as numbered notes after the body, below a short rule, each beginning with its
/// number, and their references as the numbers in superscript; both can be edited there.
void LoadRtfDocument(const TRtfDocument& document, QTextDocument& target);

/// The content of `source` in the RTF model. Font family and size that the text leaves
/// unset come from the document's default font. Images are left out; text in tables
/// becomes one paragraph per cell. Each model list is a QTextList per level, numbered
/// afresh after an item of a higher level; a list made in the editor is a list of its own.
/// Notes are numbered afresh in the order of their references; a note whose reference was
/// deleted becomes text of the body where it stands, and a reference whose note text was
/// deleted keeps an empty note.
[[nodiscard]] TRtfDocument RtfDocumentFrom(const QTextDocument& source);

/// The format for text typed at a position of `format`: without what makes a footnote's
/// mark or number, so that typing beside one never lengthens it.
[[nodiscard]] QTextCharFormat TypingFormat(QTextCharFormat format);

}  // namespace boids
