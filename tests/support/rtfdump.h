#pragma once

#include <string>

#include "rtf/rtfdocument.h"

namespace boids {

/// The whole document as readable text, one line per paragraph and per run, with every
/// property that differs from its default, then each footnote ("F 0") with its paragraphs
/// indented; two documents are equal exactly when their dumps are. Test failures then show which
/// paragraph or run differs.
[[nodiscard]] std::string DumpRtf(const TRtfDocument& document);

}  // namespace boids
