#pragma once

#include <string>

#include "rtf/rtfdocument.h"

namespace boids {

/// The document as RTF 1.x that WordPad, Word and LibreOffice read: code page 1252, a font
/// table and a colour table of what the document uses, every non-ASCII character as \uN,
/// whatever code page it came from, so that no letter changes on the way. For readers
/// without Unicode each \uN is followed by the character's byte in code page 1252 (\'e9
/// after \u233), or by "?" for a character outside it. Lists are written as Word writes
/// them, a \listtable and a \listoverridetable with \lsN and \ilvlN in every item, and
/// each item's marker in \listtext for readers without lists. Footnotes are written as
/// word processors write them: at the reference the automatic number (\chftn, in
/// superscript) and a \footnote group with the note's paragraphs, the first of them
/// beginning with the number again. ReadRtf gives the same document back.
[[nodiscard]] std::string WriteRtf(const TRtfDocument& document);

}  // namespace boids
