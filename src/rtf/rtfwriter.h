#pragma once

#include <string>

#include "rtf/rtfdocument.h"

namespace boids {

/// The document as RTF 1.x that WordPad, Word and LibreOffice read: code page 1252, a font
/// table and a colour table of what the document uses, every non-ASCII character as \uN
/// with "?" for readers without Unicode. ReadRtf gives the same document back.
[[nodiscard]] std::string WriteRtf(const TRtfDocument& document);

}  // namespace boids
