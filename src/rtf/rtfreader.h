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
/// the special characters (\~, \-, \_, \emdash, \lquote, ...); field results; lists: a
/// paragraph with a marker (\listtext, \pntext) is a list item of the list that its \lsN
/// or its {\*\pn} group names (lists are numbered in order of first use), at the level of
/// its \ilvl, in the style of the first marker of that list and level ("•", "1.", "a.",
/// "iv."...); the marker itself is not text, and an empty one (a lone tab, as outline
/// numbering writes for a heading) makes no list item.
/// Code pages: bytes of text (\'hh or raw) are read, through iconv, in the code page of the
/// font they stand in: its \cpg, else that of its \fcharset (238: 1250, 204: 1251,
/// 161: 1253, 162: 1254, 177: 1255, 178: 1256, 186: 1257, 163: 1258, 222: 874, and the
/// double-byte 128: 932, 134: 936, 129: 949, 136: 950). The ANSI and default charsets,
/// unknown ones and text without a font take the document's \ansicpg, 1252 when it names
/// none of these. The symbol charset's bullet (\'b7) gives U+2022.
/// Footnotes and endnotes (\footnote groups): each becomes a note of the document, numbered
/// in order, and a reference where its group stands; the automatic number (\chftn) at the
/// reference and before the note's text is the note's number, not text; \ftnalt makes the
/// note an endnote. A note inside a note is dropped.
/// Dropped: pictures, objects, shapes, the style sheet, the document information, headers,
/// footers, annotations, hidden text, the list table, and all formatting not listed above
/// (tables read as paragraphs with tabs between the cells; nested tables likewise, so the
/// plain-text fallback that writers add for readers without them, \nonesttables, is
/// dropped too).
[[nodiscard]] TRtfDocument ReadRtf(std::string_view bytes);

}  // namespace boids
