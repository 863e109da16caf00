#pragma once

// Owners for the C handles of the libav libraries, and the text of their error codes.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <memory>

namespace TavAV {

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct InputDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct BufferRefDeleter {
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using BufferRef = std::unique_ptr<AVBufferRef, BufferRefDeleter>;

/// An output file: closes its I/O (reporting nothing) and frees the context when dropped.
/// Those who need to know whether the file was written call close() themselves.
class Output {
public:
    Output() = default;
    ~Output() { close(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    /// Opens path for writing in the format that its suffix names, or in formatName when given.
    int open(const QString& path, const char* formatName = nullptr);
    /// Writes in formatName through fd, a file opened for writing and reading, which it then owns
    /// (closed by close(), also when this fails): libav never looks the file up by name.
    int open(int fd, const char* formatName);
    AVFormatContext* get() const { return mContext; }
    AVFormatContext* operator->() const { return mContext; }
    /// Closes the file; a negative value when it could not be written whole.
    int close();

private:
    AVFormatContext* mContext = nullptr;
    int mFd = -1; ///< the descriptor behind our own I/O context, or -1 when libav opened the file
};

/// Sends what the libav libraries report as errors to Qt's logger (as warnings, prefixed
/// "[libav]"), and keeps their progress talk off the host's standard error. Called by every
/// object of this library that uses them; the first call installs it.
void routeLogging();

/// What libav is given to open or write a file: "file:" and its absolute path, in the system's
/// encoding. libav reads a name as a URL, so "clip:1" would name a protocol and "file:rec" a
/// file other than the one meant; this name is always the file itself.
QByteArray fileName(const QString& path);

/// While it lives, this thread reads and writes numbers as the C locale does. libav parses the
/// numbers in its filter and option texts with the C library, which follows the user's language:
/// under de_DE or tr_TR "0.9" would end at the point. Only this thread is touched. One source
/// file for each system (TavCNumbersLinux.cpp, TavCNumbersWin.cpp).
class CNumbers {
public:
    CNumbers();
    ~CNumbers();
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> mSaved;
};

/// "what: the library's words for code".
QString errorText(const char* what, int code);

} // namespace TavAV
