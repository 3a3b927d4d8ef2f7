#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"

namespace boids {

/// What `--video NAME` writes: an MP4 file for a name that ends in ".mp4" (in any letter
/// case), a numbered PNG sequence for a name that holds one "%d" (or "%0Nd", N from 1 to 9),
/// which the frame's number, counted from 0, replaces ("%%" stands for "%").
enum class TVideoKind : std::uint8_t { Mp4, PngSequence };

/// The kind of `name`; throws std::invalid_argument, with a message that says what a name
/// must be, for a name of neither kind (empty, a folder, another extension, two numbers).
[[nodiscard]] TVideoKind VideoKindOf(const std::string& name);

/// The name of frame `number` of the PNG sequence `pattern` (a name VideoKindOf accepts as
/// one).
[[nodiscard]] std::string FrameFileName(const std::string& pattern, std::int64_t number);

/// The frames of a run, as a video. Each frame is the drawing area as it stands; all have
/// the size given when the recording was opened.
class TVideoRecorder {
public:
    virtual ~TVideoRecorder() = default;
    /// Appends one frame. Throws EFileError when the frame cannot be written; what was
    /// recorded before stays whole (see OpenVideo) and the recorder takes no further frame.
    virtual void AddFrame(const TBitmap& frame) = 0;
    /// Ends the recording. Throws EFileError as AddFrame does.
    virtual void Finish() = 0;
    /// The frames written whole so far.
    [[nodiscard]] virtual std::int64_t Frames() const noexcept = 0;
};

/// Opens a recording of `width` x `height` frames (each at least 1) at `fps` frames per
/// second, of the kind VideoKindOf gives `name`.
///
/// MP4: H.264 in yuv420p (FFmpeg's libraries, the libx264 encoder), which wants even sizes,
/// so a frame of odd width or height gets one black column or row on the right or at the
/// bottom (528 x 387 becomes 528 x 388); nothing is scaled. The file is a log written in
/// place, not a save: it is a fragmented MP4 (an empty index at the start, then one
/// fragment per frame, flushed to the file before AddFrame returns), so that at every moment
/// it plays the frames written so far; a write that fails (a full disk, a size limit) is cut
/// back to the end of the last whole frame, and the error names the frames kept. Throws
/// EFileError when the file cannot be made, std::runtime_error when the FFmpeg at hand has
/// no H.264 encoder.
///
/// PNG sequence: every frame a file of its own, written as every output is (a temporary
/// file renamed over it), so a frame file is whole or absent.
[[nodiscard]] std::unique_ptr<TVideoRecorder> OpenVideo(const std::string& name, int width,
                                                        int height, int fps);

/// Converts `frame` into the planes (Y, U, V) of a yuv420p picture, in BT.601's limited
/// range, one column and one row larger where its width or height is odd, that column and
/// row black: Y for each pixel, U and V for each square of 2 x 2 pixels from the mean of its
/// four colours.
void ToYuv420p(const TBitmap& frame, std::uint8_t* const planes[3], const int strides[3]);

/// The largest frame rate `--fps` accepts.
inline constexpr int MaxVideoFps = 1000;

}  // namespace boids
