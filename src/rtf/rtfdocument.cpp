#include "rtf/rtfdocument.h"

#include <algorithm>

namespace boids {

void AppendRun(TRtfParagraph& paragraph, std::string_view text, const TRtfCharFormat& format) {
    if (text.empty()) {
        return;
    }
    if (!paragraph.Runs.empty() && paragraph.Runs.back().Format == format) {
        paragraph.Runs.back().Text += text;
        return;
    }
    paragraph.Runs.push_back(TRtfRun{std::string(text), format});
}

void AddTabStop(std::vector<int>& tabStops, int position) {
    const auto at = std::lower_bound(tabStops.begin(), tabStops.end(), position);
    if ((at != tabStops.end() && *at == position) || tabStops.size() >= kRtfMaxTabStops) {
        return;
    }
    tabStops.insert(at, position);
}

std::string ParagraphText(const TRtfParagraph& paragraph) {
    std::string text;
    for (const TRtfRun& run : paragraph.Runs) {
        text += run.Text;
    }
    return text;
}

}  // namespace boids
