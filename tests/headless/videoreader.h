#pragma once

// Reads a video back with FFmpeg's libraries, as any player would: every frame decoded and
// converted to 8-bit RGB.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace boids::testing {

struct TDecodedVideo {
    std::string Error;  // empty when the file opened and decoded without an error
    std::string Codec;
    std::string PixelFormat;
    int Width = 0;
    int Height = 0;
    AVRational Rate{0, 1};
    std::vector<std::vector<std::uint8_t>> Frames;  // RGB, row by row, 3 bytes a pixel
};

inline TDecodedVideo DecodeVideo(const std::string& path) {
    TDecodedVideo video;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.Error = "cannot open";
        return video;
    }
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    const auto takeFrames = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            scale = sws_getCachedContext(scale, frame->width, frame->height,
                                         static_cast<AVPixelFormat>(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                         nullptr, nullptr);
            // swscale may write a little past the last pixel; the spare bytes go afterwards.
            const auto bytes = static_cast<std::size_t>(3 * frame->width * frame->height);
            std::vector<std::uint8_t> rgb(bytes + 256);
            std::uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {3 * frame->width};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            rgb.resize(bytes);
            video.Frames.push_back(std::move(rgb));
        }
    };
    do {
        if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
            video.Error = "no single stream";
            break;
        }
        const AVStream* stream = format->streams[0];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, stream->codecpar);
        if (decoder == nullptr || avcodec_open2(codec, decoder, nullptr) < 0) {
            video.Error = "no decoder";
            break;
        }
        video.Codec = decoder->name;
        video.PixelFormat = av_get_pix_fmt_name(codec->pix_fmt);
        video.Width = codec->width;
        video.Height = codec->height;
        video.Rate = stream->avg_frame_rate;
        int status = 0;
        while ((status = av_read_frame(format, packet)) >= 0) {
            if (avcodec_send_packet(codec, packet) < 0) {
                video.Error = "a packet does not decode";
            }
            av_packet_unref(packet);
            takeFrames();
        }
        if (status != AVERROR_EOF) {
            video.Error = "the file does not read to its end";
        }
        avcodec_send_packet(codec, nullptr);
        takeFrames();
    } while (false);
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return video;
}

/// The peak signal-to-noise ratio, dB, of `rows` rows of two RGB images of `width` pixels
/// whose rows are `strideA` and `strideB` pixels apart; infinity for equal images.
inline double Psnr(const std::uint8_t* a, int strideA, const std::uint8_t* b, int strideB,
                   int width, int rows) {
    double sum = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 3 * width; ++x) {
            const double d = static_cast<double>(a[3 * y * strideA + x]) -
                             static_cast<double>(b[3 * y * strideB + x]);
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * width * rows);
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace boids::testing
