// Reads arbitrary bytes as RTF, writes the result and reads that again: nothing may
// crash, hang or grow without bound, and the writer's output must read back as the same
// document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const boids::TRtfDocument first = boids::ReadRtf(bytes);
    const std::string written = boids::WriteRtf(first);
    const boids::TRtfDocument second = boids::ReadRtf(written);
    if (!(second == first) || boids::WriteRtf(second) != written) {
        __builtin_trap();
    }
    return 0;
}
