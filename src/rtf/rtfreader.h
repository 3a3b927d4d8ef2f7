#pragma once

#include <string_view>

#include "rtf/rtfdocument.h"

namespace boids {

/// Reads an RTF document as WordPad, Word and LibreOffice write it. Never fails: damaged
/// or truncated input gives what could be read up to the damage, and input that does not
/// begin with "{\rtf" (after an optional UTF-8 byte order mark and white space) is taken as
/// plain text, UTF-8 when it is well-formed and code page 1252 otherwise, one paragraph per
/// line. Time and memory grow linearly with the input.
///
/// Read: the font and colour tables; paragraphs (\par, \pard) with alignment, indents,
/// spacing and left tab stops; runs with bold, italic, underline, strike, font, size,
/// colour and background (\cb, \highlight, \chcbpat); \tab, \line, \uN with \ucN, \'hh,
/// the special characters (\~, \-, \_, \emdash, \lquote, ...); field results; the text of
/// list markers (\pntext, \listtext) as ordinary text. Every code page, and every font
/// charset except the symbol charset's bullet, is read as 1252.
/// Dropped: pictures, objects, shapes, the style sheet, the document information, headers,
/// footers, footnotes, annotations, hidden text, list definitions, and all formatting not
/// listed above (tables read as paragraphs with tabs between the cells).
[[nodiscard]] TRtfDocument ReadRtf(std::string_view bytes);

}  // namespace boids
