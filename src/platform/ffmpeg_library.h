// FFmpeg opened when it is first needed. Its libraries bring a long tail of
// codecs and their dependencies (x265, aom, librsvg, ...) that would be mapped
// at every start, although most starts never decode AAC or Ogg, convert a
// rate or export a video. The program therefore does not link them; the few
// places that use FFmpeg call it through the table below, which is filled on
// first use from the libraries of the very versions whose headers the build
// used (the headers still give the types, macros and inline helpers).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <optional>
#include <string>

namespace quor {

#define QUOR_FFMPEG_STR2(x) #x
#define QUOR_FFMPEG_STR(x) QUOR_FFMPEG_STR2(x)

// The sonames of the libraries the headers belong to.
struct FfmpegSonames {
  const char* avutil;
  const char* swresample;
  const char* swscale;
  const char* avcodec;
  const char* avformat;
};

inline constexpr FfmpegSonames kFfmpegSonames = {
    "libavutil.so." QUOR_FFMPEG_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." QUOR_FFMPEG_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." QUOR_FFMPEG_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." QUOR_FFMPEG_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." QUOR_FFMPEG_STR(LIBAVFORMAT_VERSION_MAJOR),
};

// Every FFmpeg function the program calls, with the library that holds it.
// One list, so that the table and its loading cannot drift apart.
#define QUOR_FFMPEG_FUNCTIONS(X)                                                                            \
  X(avutil, av_strerror)                                                                                    \
  X(avutil, av_log_set_level)                                                                               \
  X(avutil, av_rescale_q)                                                                                   \
  X(avutil, av_dict_set)                                                                                    \
  X(avutil, av_dict_free)                                                                                   \
  X(avutil, av_opt_set)                                                                                     \
  X(avutil, av_frame_alloc)                                                                                 \
  X(avutil, av_frame_free)                                                                                  \
  X(avutil, av_frame_unref)                                                                                 \
  X(avutil, av_frame_get_buffer)                                                                            \
  X(avutil, av_frame_make_writable)                                                                         \
  X(avutil, av_sample_fmt_is_planar)                                                                        \
  X(avutil, av_get_packed_sample_fmt)                                                                       \
  X(avutil, av_channel_layout_default)                                                                      \
  X(avutil, av_channel_layout_copy)                                                                         \
  X(avutil, av_channel_layout_uninit)                                                                       \
  X(swresample, swr_alloc_set_opts2)                                                                        \
  X(swresample, swr_init)                                                                                   \
  X(swresample, swr_free)                                                                                   \
  X(swresample, swr_get_out_samples)                                                                        \
  X(swresample, swr_convert)                                                                                \
  X(swscale, sws_getContext)                                                                                \
  X(swscale, sws_freeContext)                                                                               \
  X(swscale, sws_getCoefficients)                                                                           \
  X(swscale, sws_setColorspaceDetails)                                                                      \
  X(swscale, sws_scale)                                                                                     \
  X(avcodec, avcodec_alloc_context3)                                                                        \
  X(avcodec, avcodec_free_context)                                                                          \
  X(avcodec, avcodec_parameters_to_context)                                                                 \
  X(avcodec, avcodec_parameters_from_context)                                                               \
  X(avcodec, avcodec_open2)                                                                                 \
  X(avcodec, avcodec_find_encoder_by_name)                                                                  \
  X(avcodec, avcodec_flush_buffers)                                                                         \
  X(avcodec, avcodec_send_packet)                                                                           \
  X(avcodec, avcodec_receive_frame)                                                                         \
  X(avcodec, avcodec_send_frame)                                                                            \
  X(avcodec, avcodec_receive_packet)                                                                        \
  X(avcodec, av_packet_alloc)                                                                               \
  X(avcodec, av_packet_free)                                                                                \
  X(avcodec, av_packet_unref)                                                                               \
  X(avcodec, av_packet_rescale_ts)                                                                          \
  X(avformat, av_find_input_format)                                                                         \
  X(avformat, avformat_open_input)                                                                          \
  X(avformat, avformat_close_input)                                                                         \
  X(avformat, avformat_find_stream_info)                                                                    \
  X(avformat, av_find_best_stream)                                                                          \
  X(avformat, av_read_frame)                                                                                \
  X(avformat, av_seek_frame)                                                                                \
  X(avformat, avformat_alloc_output_context2)                                                               \
  X(avformat, avformat_free_context)                                                                        \
  X(avformat, avformat_new_stream)                                                                          \
  X(avformat, avformat_write_header)                                                                        \
  X(avformat, av_interleaved_write_frame)                                                                   \
  X(avformat, av_write_trailer)                                                                             \
  X(avformat, avio_open2)                                                                                   \
  X(avformat, avio_closep)

// The functions, named as in FFmpeg: `ff->avcodec_open2(...)`.
struct FfmpegApi {
#define QUOR_FFMPEG_FIELD(lib, fn) decltype(&::fn) fn = nullptr;
  QUOR_FFMPEG_FUNCTIONS(QUOR_FFMPEG_FIELD)
#undef QUOR_FFMPEG_FIELD
};

// The table, opened on the first call (any thread; later calls wait for the
// first and share its result). Null with the German message naming the
// library that could not be opened in `error` (also logged at Warn); the same
// answer on every later call.
const FfmpegApi* ffmpegApi(std::string& error);

// Opens `names` afresh, without keeping the result: ffmpegApi with other
// libraries. Nothing of a failed attempt stays open.
std::optional<FfmpegApi> openFfmpegLibraries(const FfmpegSonames& names, std::string& error);

}  // namespace quor
