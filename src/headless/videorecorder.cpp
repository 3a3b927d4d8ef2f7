#include "headless/videorecorder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "headless/pngwriter.h"
#include "platform/atomicfile.h"

namespace boids {

// ---------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------

namespace {

// Where the one number conversion of a PNG pattern starts and ends; npos when there is none.
struct TConversion {
    std::size_t At = std::string::npos;
    std::size_t End = 0;
    int Width = 0;  // 0: as many digits as the number has
};

// Finds the pattern's conversions; throws for a '%' that starts none or for a second one.
TConversion FindConversion(const std::string& name) {
    TConversion found;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        int width = 0;
        if (end < name.size() && name[end] == '0') {
            ++end;
            if (end < name.size() && name[end] >= '1' && name[end] <= '9') {
                width = name[end] - '0';
                ++end;
            } else {
                end = i + 1;  // "%0d" and the like: not a conversion
            }
        }
        if (end >= name.size() || name[end] != 'd' || (end != i + 1 && width == 0)) {
            throw std::invalid_argument(
                "'%' in a frame name must be %d, %0Nd (N from 1 to 9) or "
                "%%");
        }
        if (found.At != std::string::npos) {
            throw std::invalid_argument("a frame name holds one %d, the frame's number");
        }
        found.At = i;
        found.End = end + 1;
        found.Width = width;
        i = end;
    }
    return found;
}

bool EndsWithMp4(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return end == ".mp4";
}

}  // namespace

TVideoKind VideoKindOf(const std::string& name) {
    const TConversion conversion = FindConversion(name);
    if (conversion.At != std::string::npos) {
        if (name.back() == '/') {
            throw std::invalid_argument("a frame name ends in a file's name, not in '/'");
        }
        return TVideoKind::PngSequence;
    }
    const std::size_t slash = name.find_last_of('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!EndsWithMp4(name) || file.size() <= 4) {
        throw std::invalid_argument(
            "expected a name ending in .mp4, or a numbered PNG sequence such as "
            "frames/%05d.png, got '" +
            name + "'");
    }
    return TVideoKind::Mp4;
}

std::string FrameFileName(const std::string& pattern, std::int64_t number) {
    const TConversion conversion = FindConversion(pattern);
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < conversion.Width) {
        digits.insert(0, static_cast<std::size_t>(conversion.Width) - digits.size(), '0');
    }
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (i == conversion.At) {
            out += digits;
            i = conversion.End - 1;
        } else {
            out += pattern[i];
            if (pattern[i] == '%') {
                ++i;  // "%%"
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// PNG sequence
// ---------------------------------------------------------------------------------------

namespace {

class TPngSequence final : public TVideoRecorder {
public:
    explicit TPngSequence(std::string pattern) : m_pattern(std::move(pattern)) {}

    void AddFrame(const TBitmap& frame) override {
        TAtomicFile file(FrameFileName(m_pattern, m_frames));  // as every output is written
        file.Write(EncodePng(frame));
        file.Finish();
        file.Commit();
        ++m_frames;
    }
    void Finish() override {}
    [[nodiscard]] std::int64_t Frames() const noexcept override { return m_frames; }

private:
    std::string m_pattern;
    std::int64_t m_frames = 0;
};

// ---------------------------------------------------------------------------------------
// MP4
// ---------------------------------------------------------------------------------------

// FFmpeg's libraries are loaded when the first MP4 is opened, not when the runner starts:
// linked, their dependencies (about 130 shared libraries, X's among them) would take some
// 180 MB of address space from every run, sweep worker and memory-bounded test of the
// runner, recording or not. The sonames are those of the headers built against, so the
// functions are the ones declared there.
#define BOIDS_FFMPEG_FUNCTIONS(X)               \
    X(av_dict_free, avutil)                     \
    X(av_dict_set, avutil)                      \
    X(av_frame_alloc, avutil)                   \
    X(av_frame_free, avutil)                    \
    X(av_frame_get_buffer, avutil)              \
    X(av_frame_make_writable, avutil)           \
    X(av_free, avutil)                          \
    X(av_freep, avutil)                         \
    X(av_log_set_level, avutil)                 \
    X(av_malloc, avutil)                        \
    X(av_opt_set, avutil)                       \
    X(av_strerror, avutil)                      \
    X(av_packet_alloc, avcodec)                 \
    X(av_packet_free, avcodec)                  \
    X(av_packet_rescale_ts, avcodec)            \
    X(av_packet_unref, avcodec)                 \
    X(avcodec_find_encoder_by_name, avcodec)    \
    X(avcodec_free_context, avcodec)            \
    X(avcodec_parameters_from_context, avcodec) \
    X(avcodec_receive_packet, avcodec)          \
    X(avcodec_send_frame, avcodec)              \
    X(avcodec_alloc_context3, avcodec)          \
    X(avcodec_open2, avcodec)                   \
    X(av_guess_format, avformat)                \
    X(av_write_frame, avformat)                 \
    X(av_write_trailer, avformat)               \
    X(avformat_free_context, avformat)          \
    X(avformat_new_stream, avformat)            \
    X(avformat_write_header, avformat)          \
    X(avio_alloc_context, avformat)             \
    X(avio_context_free, avformat)              \
    X(avio_flush, avformat)                     \
    X(avformat_alloc_output_context2, avformat)

struct TAv {
#define BOIDS_FFMPEG_MEMBER(name, library) decltype(&::name) name = nullptr;
    BOIDS_FFMPEG_FUNCTIONS(BOIDS_FFMPEG_MEMBER)
#undef BOIDS_FFMPEG_MEMBER
    std::string Error;  // why loading failed; empty once every function is there
};

std::string Soname(const char* library, int major) {
    return std::string("lib") + library + ".so." + std::to_string(major);
}

TAv LoadAv() {
    TAv av;
    const std::pair<const char*, int> libraries[] = {{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                                     {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                                     {"avformat", LIBAVFORMAT_VERSION_MAJOR}};
    std::unordered_map<std::string, void*> handles;
    for (const auto& [library, major] : libraries) {
        void* handle = ::dlopen(Soname(library, major).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            av.Error = "an MP4 needs FFmpeg's libraries: cannot load " + Soname(library, major);
            return av;
        }
        handles[library] = handle;  // kept for the life of the process
    }
#define BOIDS_FFMPEG_LOOKUP(name, library)                                            \
    av.name = reinterpret_cast<decltype(&::name)>(::dlsym(handles[#library], #name)); \
    if (av.name == nullptr) {                                                         \
        av.Error = "an MP4 needs FFmpeg's libraries: lib" #library " has no " #name;  \
        return av;                                                                    \
    }
    BOIDS_FFMPEG_FUNCTIONS(BOIDS_FFMPEG_LOOKUP)
#undef BOIDS_FFMPEG_LOOKUP
    return av;
}

// FFmpeg's functions, loaded once; throws std::runtime_error where they cannot be.
const TAv& Av() {
    static const TAv av = LoadAv();
    if (!av.Error.empty()) {
        throw std::runtime_error(av.Error);
    }
    return av;
}

std::string AvMessage(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, text, sizeof text);
    return text;
}

// BT.601 in the limited range (Y 16 to 235, U and V 16 to 240), as the stream says (SMPTE
// 170M), with the usual coefficients in steps of 1/256, so that a pixel's sums stay within
// 16 bits and the loops below run on vectors of them. A channel of TColor: red in the low
// byte.
std::uint8_t Luma(TColor c) {
    const auto r = static_cast<std::uint16_t>(c & 0xFF);
    const auto g = static_cast<std::uint16_t>((c >> 8) & 0xFF);
    const auto b = static_cast<std::uint16_t>((c >> 16) & 0xFF);
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// The mean of one channel (`shift`: 0 red, 8 green, 16 blue) of four pixels.
std::int16_t Mean(TColor a, TColor b, TColor c, TColor d, int shift) {
    return static_cast<std::int16_t>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) +
                                     ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF) + 2) >>
           2;
}

// U and V of the square of pixels a, b (above) and c, d (below).
void Chroma(TColor a, TColor b, TColor c, TColor d, std::uint8_t* u, std::uint8_t* v) {
    const std::int16_t r = Mean(a, b, c, d, 0);
    const std::int16_t g = Mean(a, b, c, d, 8);
    const std::int16_t bl = Mean(a, b, c, d, 16);
    *u = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * bl + 128) >> 8) + 128);
    *v = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * bl + 128) >> 8) + 128);
}

// U and V of a row of squares of the rows `top` and `bottom`.
void ChromaRow(const TColor* top, const TColor* bottom, int width, std::uint8_t* u,
               std::uint8_t* v) {
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        Chroma(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1], u + x, v + x);
    }
    if ((width & 1) != 0) {  // the black column on the right
        Chroma(top[width - 1], clBlack, bottom[width - 1], clBlack, u + pairs, v + pairs);
    }
}

}  // namespace

void ToYuv420p(const TBitmap& frame, std::uint8_t* const planes[3], const int strides[3]) {
    const int width = frame.Width();
    const int height = frame.Height();
    const int codedWidth = width + (width & 1);
    for (int y = 0; y < height; ++y) {
        const TColor* row = frame.Row(y);
        std::uint8_t* luma = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
        for (int x = 0; x < width; ++x) {
            luma[x] = Luma(row[x]);
        }
        if ((width & 1) != 0) {
            luma[width] = Luma(clBlack);
        }
    }
    if ((height & 1) != 0) {
        std::fill_n(planes[0] + static_cast<std::ptrdiff_t>(height) * strides[0], codedWidth,
                    Luma(clBlack));
    }
    const std::vector<TColor> black((height & 1) != 0 ? static_cast<std::size_t>(width) : 0,
                                    clBlack);  // the row below a frame of odd height
    for (int y = 0; 2 * y < height; ++y) {
        ChromaRow(frame.Row(2 * y), 2 * y + 1 < height ? frame.Row(2 * y + 1) : black.data(), width,
                  planes[1] + static_cast<std::ptrdiff_t>(y) * strides[1],
                  planes[2] + static_cast<std::ptrdiff_t>(y) * strides[2]);
    }
}

namespace {

class TMp4 final : public TVideoRecorder {
public:
    TMp4(std::string path, int width, int height, int fps);
    ~TMp4() override;
    TMp4(const TMp4&) = delete;
    TMp4& operator=(const TMp4&) = delete;

    void AddFrame(const TBitmap& frame) override;
    void Finish() override;
    [[nodiscard]] std::int64_t Frames() const noexcept override { return m_frames; }

private:
    static int WritePacket(void* opaque, std::uint8_t* data, int size);
    void Open(int fps);
    // Sends the frame (none: the encoder's end) and muxes every packet that comes out.
    void Encode(const AVFrame* frame);
    // Writes what the muxer holds as one fragment and flushes it to the file; the file then
    // ends after a whole frame.
    void FlushFragment();
    // Cuts the file back to its last whole frame, closes it and throws.
    [[noreturn]] void Fail(const std::string& reason);
    void Release() noexcept;

    std::string m_path;
    int m_width;  // of the frames given
    int m_height;
    int m_codedWidth;  // even
    int m_codedHeight;
    int m_fd = -1;
    int m_errno = 0;             // of the write that failed
    std::int64_t m_written = 0;  // bytes written to the file
    std::int64_t m_whole = 0;    // bytes up to the end of the last whole frame
    std::int64_t m_frames = 0;
    bool m_failed = false;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

// A fragment of at most this many bytes is handed to the file in one write.
constexpr int IoBufferBytes = 1 << 16;

// The encoder's threads. A fixed count, not the machine's cores: the slices (and so the
// file's bytes) follow it, and the same run gives the same file everywhere. Four halve the
// time of a dense frame (2,500 boids) and leave a sparse one's about as it was, for more
// CPU time (the benchmark RecordFrame, README "Recording"); they work only while a frame is
// encoded, between the steps, when the steps' own threads wait.
constexpr int EncoderThreads = 4;

TMp4::TMp4(std::string path, int width, int height, int fps)
    : m_path(std::move(path)),
      m_width(width),
      m_height(height),
      m_codedWidth(width + (width & 1)),
      m_codedHeight(height + (height & 1)) {
    Av().av_log_set_level(AV_LOG_QUIET);  // loads FFmpeg first; the runner reports every failure
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        throw EFileError(m_path, std::strerror(errno));
    }
    try {
        Open(fps);
    } catch (...) {
        Release();
        throw;
    }
}

TMp4::~TMp4() {
    Release();
}

void TMp4::Release() noexcept {
    Av().av_packet_free(&m_packet);
    Av().av_frame_free(&m_frame);
    Av().avcodec_free_context(&m_codec);
    if (m_format != nullptr) {
        Av().avformat_free_context(m_format);
        m_format = nullptr;
    }
    if (m_io != nullptr) {
        Av().av_freep(&m_io->buffer);
        Av().avio_context_free(&m_io);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int TMp4::WritePacket(void* opaque, std::uint8_t* data, int size) {
    auto& self = *static_cast<TMp4*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t wrote = ::write(self.m_fd, data, static_cast<std::size_t>(left));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            self.m_errno = errno;
            return AVERROR(errno);
        }
        self.m_written += wrote;
        data += wrote;
        left -= static_cast<int>(wrote);
    }
    return size;
}

void TMp4::Open(int fps) {
    const AVCodec* encoder = Av().avcodec_find_encoder_by_name("libx264");
    if (encoder == nullptr) {
        throw std::runtime_error("this FFmpeg has no H.264 encoder (libx264)");
    }
    const AVOutputFormat* mp4 = Av().av_guess_format("mp4", nullptr, nullptr);
    if (mp4 == nullptr ||
        Av().avformat_alloc_output_context2(&m_format, mp4, nullptr, nullptr) < 0) {
        throw std::runtime_error("this FFmpeg cannot write MP4");
    }
    auto* buffer = static_cast<unsigned char*>(Av().av_malloc(IoBufferBytes));
    m_io = Av().avio_alloc_context(buffer, IoBufferBytes, 1, this, nullptr, &TMp4::WritePacket,
                                   nullptr);
    if (m_io == nullptr) {
        Av().av_free(buffer);
        throw std::bad_alloc();
    }
    m_io->seekable = 0;  // written in one pass, so that it plays at any moment
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;

    m_codec = Av().avcodec_alloc_context3(encoder);
    m_stream = Av().avformat_new_stream(m_format, nullptr);
    m_frame = Av().av_frame_alloc();
    m_packet = Av().av_packet_alloc();
    if (m_codec == nullptr || m_stream == nullptr || m_frame == nullptr || m_packet == nullptr) {
        throw std::bad_alloc();
    }
    m_codec->width = m_codedWidth;
    m_codec->height = m_codedHeight;
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m_codec->time_base = AVRational{1, fps};
    m_codec->framerate = AVRational{fps, 1};
    m_codec->gop_size = fps;  // a key frame every second, for seeking
    m_codec->max_b_frames = 0;
    // x264's sliced threads: each frame is cut into EncoderThreads slices, encoded at once,
    // so a frame still comes out before the next goes in.
    m_codec->thread_count = EncoderThreads;
    m_codec->thread_type = FF_THREAD_SLICE;
    m_codec->colorspace = AVCOL_SPC_SMPTE170M;
    m_codec->color_primaries = AVCOL_PRI_SMPTE170M;
    m_codec->color_trc = AVCOL_TRC_SMPTE170M;
    m_codec->color_range = AVCOL_RANGE_MPEG;
    if ((m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // No look-ahead and no reordering: every frame comes out as soon as it goes in, so each
    // fragment holds the frame just given. CRF 16 keeps the one-pixel lines within the
    // error the tests allow (a PSNR of at least 35 dB). "ultrafast" kept a frame of 2,500
    // boids near 3.7 ms where "veryfast" took 8.9 ms (on one thread, the benchmark
    // RecordFrame), for files about half as large again.
    Av().av_opt_set(m_codec->priv_data, "preset", "ultrafast", 0);
    Av().av_opt_set(m_codec->priv_data, "tune", "zerolatency", 0);
    Av().av_opt_set(m_codec->priv_data, "crf", "16", 0);
    if (const int status = Av().avcodec_open2(m_codec, encoder, nullptr); status < 0) {
        throw std::runtime_error("cannot start the H.264 encoder: " + AvMessage(status));
    }
    if (Av().avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0) {
        throw std::bad_alloc();
    }
    m_stream->time_base = m_codec->time_base;
    m_stream->avg_frame_rate = m_codec->framerate;

    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = m_codedWidth;
    m_frame->height = m_codedHeight;
    if (Av().av_frame_get_buffer(m_frame, 0) < 0) {
        throw std::bad_alloc();
    }

    // An empty index first, then a fragment for each frame whenever FlushFragment says so.
    AVDictionary* options = nullptr;
    Av().av_dict_set(&options, "movflags", "empty_moov+default_base_moof+frag_custom", 0);
    const int status = Av().avformat_write_header(m_format, &options);
    Av().av_dict_free(&options);
    if (status < 0) {
        Fail(m_errno != 0 ? std::strerror(m_errno) : AvMessage(status));
    }
    Av().avio_flush(m_io);
    if (m_io->error < 0) {
        Fail(std::strerror(m_errno != 0 ? m_errno : EIO));
    }
    m_whole = m_written;
}

void TMp4::Fail(const std::string& reason) {
    m_failed = true;
    // What the failed write left after the last whole frame is no frame; the file keeps
    // those before it. A file cut back to its index alone still opens, with no frames.
    if (m_fd >= 0 && m_written > m_whole) {
        (void)!::ftruncate(m_fd, static_cast<off_t>(m_whole));
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    throw EFileError(m_path, reason + "; the video keeps its first " + std::to_string(m_frames) +
                                 (m_frames == 1 ? " frame" : " frames"));
}

void TMp4::Encode(const AVFrame* frame) {
    int status = Av().avcodec_send_frame(m_codec, frame);
    if (status < 0) {
        Fail("the H.264 encoder failed: " + AvMessage(status));
    }
    while ((status = Av().avcodec_receive_packet(m_codec, m_packet)) == 0) {
        Av().av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        status = Av().av_write_frame(m_format, m_packet);
        Av().av_packet_unref(m_packet);
        if (status < 0) {
            Fail(m_errno != 0 ? std::strerror(m_errno) : AvMessage(status));
        }
    }
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
        Fail("the H.264 encoder failed: " + AvMessage(status));
    }
}

void TMp4::FlushFragment() {
    const int status = Av().av_write_frame(m_format, nullptr);
    Av().avio_flush(m_io);
    if (status < 0 || m_io->error < 0) {
        Fail(std::strerror(m_errno != 0 ? m_errno : EIO));
    }
}

void TMp4::AddFrame(const TBitmap& frame) {
    if (m_failed) {
        throw EFileError(m_path, "the recording has failed");
    }
    if (frame.Width() != m_width || frame.Height() != m_height) {
        throw std::invalid_argument("a frame of another size than the recording's");
    }
    if (Av().av_frame_make_writable(m_frame) < 0) {
        throw std::bad_alloc();
    }
    ToYuv420p(frame, m_frame->data, m_frame->linesize);
    m_frame->pts = m_frames;
    Encode(m_frame);
    FlushFragment();
    ++m_frames;
    m_whole = m_written;
}

void TMp4::Finish() {
    if (m_failed) {
        throw EFileError(m_path, "the recording has failed");
    }
    Encode(nullptr);
    FlushFragment();
    m_whole = m_written;
    const int status = Av().av_write_trailer(m_format);
    Av().avio_flush(m_io);
    if (status < 0 || m_io->error < 0) {
        Fail(std::strerror(m_errno != 0 ? m_errno : EIO));
    }
    m_whole = m_written;
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        Fail(std::strerror(errno));
    }
    m_failed = true;  // no frame after the end
    if (::close(m_fd) != 0) {
        m_fd = -1;
        throw EFileError(m_path, std::strerror(errno));
    }
    m_fd = -1;
}

}  // namespace

std::unique_ptr<TVideoRecorder> OpenVideo(const std::string& name, int width, int height, int fps) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("a video needs frames at least 1 pixel wide and high");
    }
    if (VideoKindOf(name) == TVideoKind::PngSequence) {
        return std::make_unique<TPngSequence>(name);
    }
    return std::make_unique<TMp4>(name, width, height, fps);
}

}  // namespace boids
