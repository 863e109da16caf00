/*
 * Lays a mix of sound files under a video: the video packets are copied as they are, and the sound
 * is decoded, trimmed, resampled, summed, limited and encoded to AAC in a new MP4. Mixer::run
 * opens the inputs, the output and the encoder, builds the filter graph and then drives one loop.
 * Each turn either copies a video packet or feeds decoded sound to the graph and pulls the mix out
 * through the encoder, whichever stream is behind. One frame and one packet are shared by all
 * steps, so each step must leave them empty for the next. The output is committed only after
 * everything is written and closed.
 */
#include "platform/codec/MixAudioVideoTracks.h"

#include "platform/codec/TavCodecMemory.h"
#include "platform/codec/TavH264Writer.h"
#include "platform/codec/TavLibav.h"
#include "platform/codec/TavOutputFile.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QDebug>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBitRate = 192000;
/// Peaks are held just below full scale, with room for what AAC adds to them.
constexpr double kPeakLimit = 0.977;

struct GraphDeleter {
    // avfilter_graph_free wants the pointer's address and nulls it; here that is only the local
    // copy. It frees the filters too, so Source::buffer and Mixer::mSink are borrowed and must not
    // be used after it.
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct InOutDeleter {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};

/// One sound file being decoded into its buffer source.
struct Source {
    QString path;
    TavAV::Input input;
    TavAV::CodecContext decoder;
    int stream = -1;
    // For 16-bit stereo this is 2 * 2 = 4. feed uses it to cut off a broken last sample frame.
    int frameBytes = 0; ///< of one sample frame of plain PCM; 0 for other codings
    AVFilterContext* buffer = nullptr;
    bool ended = false;
};

// Good for one run: the sample count, the end flag and the error are not reset, so each call of
// MixAudioVideoTracks makes a new one.
class Mixer {
public:
    bool run(const QString& videoPath, const QList<AudioTrack>& tracks, const QString& outputPath,
             const std::function<void(int)>& progress);
    QString error;
    bool outputFailed = false;

private:
    // The first error is kept, since later ones are often only its consequences. It returns false,
    // so that callers can return it directly.
    bool fail(const QString& text) {
        if (error.isEmpty())
            error = text;
        return false;
    }
    // Marks the output as the culprit only if no earlier error is recorded, so that the flag and
    // the text speak of the same failure.
    bool failOutput(const QString& text) {
        if (error.isEmpty())
            outputFailed = true;
        return fail(text);
    }
    bool openSource(const AudioTrack& track, Source& source);
    bool buildGraph(const QList<AudioTrack>& tracks);
    bool feed(Source& source);
    bool endSource(Source& source);
    bool pullAudio(bool flushing);
    bool writePacket(AVPacket* packet);

    TavAV::Input mVideo;
    int mVideoStream = -1;
    std::vector<Source> mSources;
    std::unique_ptr<AVFilterGraph, GraphDeleter> mGraph;
    AVFilterContext* mSink = nullptr;
    TavAV::CodecContext mEncoder;
    TavAV::Output mOutput;
    AVStream* mOutVideo = nullptr;
    AVStream* mOutAudio = nullptr;
    TavAV::Frame mFrame;
    TavAV::Packet mPacket;
    // Samples sent to the encoder so far. It gives each frame its timestamp and tells run how far
    // the sound has come.
    int64_t mAudioSamples = 0;
    // Set once the encoder has given out its last packet, not when the sources end.
    bool mAudioDone = false;
};

QString describeLayout(const AVChannelLayout& layout) {
    AVChannelLayout known;
    // A file may give only a number of channels, without saying which they are. Such a layout has
    // no name that the filter could parse, so the usual one for the count is taken: 2 becomes
    // "stereo".
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&known, layout.nb_channels);
    else
        av_channel_layout_copy(&known, &layout);
    char text[128] = {};
    av_channel_layout_describe(&known, text, sizeof text);
    // The copy of a custom layout owns memory, so it is released once the text is made.
    av_channel_layout_uninit(&known);
    return QString::fromLatin1(text);
}

bool Mixer::openSource(const AudioTrack& track, Source& source) {
    source.path = track.path;
    AVFormatContext* context = nullptr;
    const QByteArray file = TavAV::fileName(track.path);
    int result = avformat_open_input(&context, file.constData(), nullptr, nullptr);
    if (result < 0)
        return fail(TavAV::errorText(qPrintable("Cannot open the sound file " + track.path), result));
    // Owned from here on, so each later failure closes the file when the Source goes. A failed
    // avformat_open_input has already freed its context.
    source.input.reset(context);
    if ((result = avformat_find_stream_info(context, nullptr)) < 0)
        return fail(TavAV::errorText(qPrintable("Cannot read the sound file " + track.path), result));
    const AVCodec* codec = nullptr;
    source.stream = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (source.stream < 0 || !codec)
        return fail(QStringLiteral("No sound in %1").arg(track.path));
    source.decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(source.decoder.get(), context->streams[source.stream]->codecpar);
    source.decoder->pkt_timebase = context->streams[source.stream]->time_base;
    if ((result = avcodec_open2(source.decoder.get(), codec, nullptr)) < 0)
        return fail(TavAV::errorText(qPrintable("Cannot decode the sound file " + track.path), result));
    if (source.decoder->sample_rate <= 0 || source.decoder->ch_layout.nb_channels <= 0)
        return fail(QStringLiteral("The sound file %1 has no rate or no channels").arg(track.path));
    // Gives 0 for codings without a fixed sample size, and less than 8 for some packed ones. Both
    // leave frameBytes at 0, and feed then passes packets on uncut.
    const int bits = av_get_exact_bits_per_sample(source.decoder->codec_id);
    if (bits >= 8 && bits % 8 == 0)
        source.frameBytes = bits / 8 * source.decoder->ch_layout.nb_channels;
    return true;
}

// Builds one chain for each source, joined by a mixer and a limiter. Two plain sources give
// "[in0]...[m0];[in1]...[m1];[m0][m1]amix=...[out]". It needs tracks in the same order as
// mSources, and an open encoder, whose frame size it reads.
bool Mixer::buildGraph(const QList<AudioTrack>& tracks) {
    mGraph.reset(avfilter_graph_alloc());
    const AVFilter* bufferFilter = avfilter_get_by_name("abuffer");
    const AVFilter* sinkFilter = avfilter_get_by_name("abuffersink");
    QStringList chains;
    QString mixInputs;
    AVFilterInOut* outputs = nullptr;
    for (size_t i = 0; i < mSources.size(); ++i) {
        Source& source = mSources[i];
        const AVCodecContext* c = source.decoder.get();
        const QString args = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                                 .arg(QString::number(c->sample_rate),
                                      QString::fromLatin1(av_get_sample_fmt_name(c->sample_fmt)),
                                      describeLayout(c->ch_layout));
        const QByteArray name = "in" + QByteArray::number(int(i));
        if (avfilter_graph_create_filter(&source.buffer, bufferFilter, name.constData(),
                                         args.toUtf8().constData(), nullptr, mGraph.get()) < 0)
            return fail(QStringLiteral("Cannot take the sound of %1").arg(tracks[int(i)].path));
        // The names are from the graph's outside: the sources' open outputs feed the labels [in0],
        // [in1] and so on, and the sink's open input takes [out].
        AVFilterInOut* link = avfilter_inout_alloc();
        link->name = av_strdup(name.constData());
        link->filter_ctx = source.buffer;
        link->pad_idx = 0;
        link->next = outputs;
        outputs = link;

        QStringList steps;
        const AudioTrack& track = tracks[int(i)];
        QStringList trim;
        // Cuts are counted in samples at the file's own rate, as they come before the resampling:
        // 1500 ms at 44100 Hz is sample 66150. A negative end means up to the end of the file.
        if (track.trimStartMs > 0)
            trim
                << QStringLiteral("start_sample=%1").arg(qint64(track.trimStartMs * c->sample_rate / 1000.0));
        if (track.trimEndMs >= 0)
            trim << QStringLiteral("end_sample=%1").arg(qint64(track.trimEndMs * c->sample_rate / 1000.0));
        // atrim keeps the old timestamps. Without the reset, a sound cut at 1.5 s would enter the
        // mix 1.5 s late instead of at its start.
        if (!trim.isEmpty())
            steps << "atrim=" + trim.join(':') << "asetpts=PTS-STARTPTS";
        // Fills a file that ends too soon with silence up to the length of its cut: 1500 to 3000
        // ms at 44100 Hz is 132300 - 66150 = 66150 samples. Without an end there is no length to
        // fill.
        if (track.padded && track.trimEndMs >= 0) {
            const qint64 first = qint64(std::max(track.trimStartMs, 0.0) * c->sample_rate / 1000.0);
            const qint64 last = qint64(track.trimEndMs * c->sample_rate / 1000.0);
            // A whole length of 0 would pad for ever.
            if (last > first)
                steps << QStringLiteral("apad=whole_len=%1").arg(last - first);
        }
        // One channel goes to both sides at its own level (a plain down-mix would lower it by 3 dB).
        if (c->ch_layout.nb_channels == 1)
            steps << "pan=stereo|c0=c0|c1=c0";
        // The chains must meet in one rate, sample format and layout before they are mixed.
        steps << QStringLiteral("aresample=%1").arg(kSampleRate)
              << "aformat=sample_fmts=fltp:channel_layouts=stereo";
        chains << QStringLiteral("[%1]%2[m%3]")
                      .arg(QString::fromLatin1(name), steps.join(','), QString::number(i));
        mixInputs += QStringLiteral("[m%1]").arg(i);
    }
    // Summed, not averaged; only what would pass full scale is held back.
    const QString limiter = QStringLiteral("alimiter=limit=%1:level=0:latency=1,aformat=sample_fmts=fltp:"
                                           "sample_rates=%2:channel_layouts=stereo")
                                .arg(QString::number(kPeakLimit), QString::number(kSampleRate));
    // With normalize=0 the levels stay as they are when sources start or end, and duration=longest
    // plays on until the last source is done. A single source skips the mixer but still passes the
    // limiter.
    if (mSources.size() > 1)
        chains << QStringLiteral("%1amix=inputs=%2:normalize=0:duration=longest:dropout_transition=0,%3[out]")
                      .arg(mixInputs, QString::number(mSources.size()), limiter);
    else
        chains << QStringLiteral("%1%2[out]").arg(mixInputs, limiter);

    if (avfilter_graph_create_filter(&mSink, sinkFilter, "out", nullptr, nullptr, mGraph.get()) < 0)
        return fail(QStringLiteral("Cannot make the sound mixer"));
    AVFilterInOut* inputs = avfilter_inout_alloc();
    inputs->name = av_strdup("out");
    inputs->filter_ctx = mSink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    const QByteArray description = chains.join(';').toUtf8();
    // The parser takes over the lists and leaves in them what it did not connect; both are freed
    // whether it succeeds or not.
    const int result =
        avfilter_graph_parse_ptr(mGraph.get(), description.constData(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (result < 0)
        return fail(TavAV::errorText("Cannot make the sound mixer", result));
    if (avfilter_graph_config(mGraph.get(), nullptr) < 0)
        return fail(QStringLiteral("Cannot start the sound mixer"));
    // The sink then gives out frames of just the size the encoder takes, 1024 samples for AAC;
    // only the last may be shorter. The size is known only after avcodec_open2, so run opens the
    // encoder before it builds the graph.
    av_buffersink_set_frame_size(mSink, unsigned(mEncoder->frame_size));
    return true;
}

// Passes one decoded frame to the mixer, or ends the source. It first asks the decoder for a frame
// and reads packets only while the decoder has none, as one packet may hold several frames.
bool Mixer::feed(Source& source) {
    if (source.ended)
        return true;
    while (true) {
        int result = avcodec_receive_frame(source.decoder.get(), mFrame.get());
        if (result == 0) {
            // With KEEP_REF the mixer takes a reference of its own, so the shared frame is
            // released here whether or not it was accepted.
            result = av_buffersrc_add_frame_flags(source.buffer, mFrame.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
            av_frame_unref(mFrame.get());
            return result >= 0 || fail(TavAV::errorText("The sound mixer refused sound", result));
        }
        if (result == AVERROR_EOF)
            return endSource(source);
        if (result != AVERROR(EAGAIN)) {
            // What was decoded up to here is kept, and the other sources play on.
            qWarning().noquote() << "[MixAudioVideoTracks]"
                                 << TavAV::errorText(qPrintable("The sound of " + source.path +
                                                                " cannot be decoded further and ends here"),
                                                     result);
            return endSource(source);
        }
        result = av_read_frame(source.input.get(), mPacket.get());
        if (result < 0) {
            // A null packet tells the decoder to give out what it still holds. The loop goes on
            // until it answers AVERROR_EOF, so the last frames are not lost. A read error is
            // treated like the end of the file.
            avcodec_send_packet(source.decoder.get(), nullptr);
            continue;
        }
        if (mPacket->stream_index == source.stream) {
            // A writer that died in the middle of a write leaves part of a last sample frame,
            // which the decoder would refuse with the whole packet: the sound ends at the last
            // whole frame.
            if (source.frameBytes > 0)
                mPacket->size -= mPacket->size % source.frameBytes;
            if (mPacket->size > 0)
                avcodec_send_packet(source.decoder.get(), mPacket.get());
        }
        av_packet_unref(mPacket.get());
    }
}

bool Mixer::endSource(Source& source) {
    source.ended = true;
    // A null frame marks the end of this input. Without it the mixer would wait for more, and the
    // mix would never finish.
    const int result = av_buffersrc_add_frame(source.buffer, nullptr);
    return result >= 0 || fail(TavAV::errorText("The sound mixer refused the end", result));
}

bool Mixer::writePacket(AVPacket* packet) {
    const int result = av_interleaved_write_frame(mOutput.get(), packet);
    // The muxer holds packets back to interleave them, so a failed write may show only in the I/O
    // context; both places are checked.
    if (result < 0 || mOutput->pb->error < 0)
        return failOutput(
            TavAV::errorText("Cannot write the video file", result < 0 ? result : mOutput->pb->error));
    return true;
}

// Moves all the sound that the graph can give now through the encoder into the file. It returns
// true when the graph wants more input, and sets mAudioDone when the encoder is empty. flushing
// may be true only when all sources have ended, because the encoder takes nothing after its end
// signal.
bool Mixer::pullAudio(bool flushing) {
    while (true) {
        int result = av_buffersink_get_frame(mSink, mFrame.get());
        if (result == AVERROR(EAGAIN))
            return true;
        if (result == AVERROR_EOF) {
            if (!flushing)
                return true;
            // The null frame starts the draining. From then on the encoder answers with packets
            // and at last AVERROR_EOF, which ends the outer loop below.
            avcodec_send_frame(mEncoder.get(), nullptr);
        } else if (result < 0) {
            return fail(TavAV::errorText("The sound mixer failed", result));
        } else {
            // Times are counted here instead of taken from the graph, so they run on without gaps:
            // with frames of 1024 samples the third gets 2048, in units of 1/48000 s.
            mFrame->pts = mAudioSamples;
            mAudioSamples += mFrame->nb_samples;
            result = avcodec_send_frame(mEncoder.get(), mFrame.get());
            av_frame_unref(mFrame.get());
            if (result < 0)
                return fail(TavAV::errorText("Cannot encode sound", result));
        }
        while ((result = avcodec_receive_packet(mEncoder.get(), mPacket.get())) == 0) {
            // Writing the header may have changed the stream's time base, so it is read from the
            // stream for each packet.
            av_packet_rescale_ts(mPacket.get(), mEncoder->time_base, mOutAudio->time_base);
            mPacket->stream_index = mOutAudio->index;
            if (!writePacket(mPacket.get()))
                return false;
        }
        if (result == AVERROR_EOF) {
            mAudioDone = true;
            return true;
        }
        if (result != AVERROR(EAGAIN))
            return fail(TavAV::errorText("Cannot encode sound", result));
    }
}

bool Mixer::run(const QString& videoPath, const QList<AudioTrack>& tracks, const QString& outputPath,
                const std::function<void(int)>& progress) {
    TavAV::routeLogging();
    TavCodecMemory::keepLargeBlocksApart();
    mFrame.reset(av_frame_alloc());
    mPacket.reset(av_packet_alloc());
    if (tracks.isEmpty())
        return fail(QStringLiteral("No sound to mix"));

    AVFormatContext* context = nullptr;
    int result = avformat_open_input(&context, TavAV::fileName(videoPath).constData(), nullptr, nullptr);
    if (result < 0)
        return fail(TavAV::errorText("Cannot open the video file", result));
    mVideo.reset(context);
    if ((result = avformat_find_stream_info(context, nullptr)) < 0)
        return fail(TavAV::errorText("Cannot read the video file", result));
    mVideoStream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (mVideoStream < 0)
        return fail(QStringLiteral("No video in %1").arg(videoPath));

    // A sound file that cannot be read is left out: the others are mixed without it.
    QList<AudioTrack> readable;
    for (const AudioTrack& track : tracks) {
        Source source;
        // On failure source goes out of scope and closes whatever was opened. On success it is
        // moved, and its track is added to readable, so the two lists keep matching indexes for
        // buildGraph.
        if (openSource(track, source)) {
            mSources.push_back(std::move(source));
            readable.append(track);
        } else {
            qWarning().noquote() << "[MixAudioVideoTracks]" << error << "- mixed without it";
            // Must be emptied: fail and failOutput keep the first error, so a skipped sound file
            // would otherwise hide a later, fatal one.
            error.clear();
        }
    }
    if (mSources.empty())
        return fail(QStringLiteral("None of the sound files can be read"));

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return fail(QStringLiteral("The AAC encoder is not available"));
    TavAV::OutputFile target;
    if (!target.begin(outputPath, false))
        return failOutput(target.error());
    if ((result = mOutput.open(target.descriptor(), "mp4")) < 0)
        return failOutput(TavAV::errorText("Cannot create the video file", result));

    mEncoder.reset(avcodec_alloc_context3(aac));
    mEncoder->sample_rate = kSampleRate;
    mEncoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&mEncoder->ch_layout, 2);
    mEncoder->bit_rate = kBitRate;
    mEncoder->time_base = AVRational{1, kSampleRate};
    // MP4 keeps the codec's setup data in its header. The flag must be set before the encoder
    // opens, since that is when the data is made.
    if (mOutput->oformat->flags & AVFMT_GLOBALHEADER)
        mEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(mEncoder.get(), aac, nullptr)) < 0)
        return fail(TavAV::errorText("Cannot start the AAC encoder", result));
    if (!buildGraph(readable))
        return false;

    const AVStream* inVideo = context->streams[mVideoStream];
    mOutVideo = avformat_new_stream(mOutput.get(), nullptr);
    mOutAudio = avformat_new_stream(mOutput.get(), nullptr);
    if (!mOutVideo || !mOutAudio)
        return fail(QStringLiteral("Cannot add the streams"));
    avcodec_parameters_copy(mOutVideo->codecpar, inVideo->codecpar);
    // The tag belongs to the input's container and may not be valid in MP4. With 0 the muxer
    // chooses its own.
    mOutVideo->codecpar->codec_tag = 0;
    mOutVideo->time_base = inVideo->time_base;
    mOutVideo->avg_frame_rate = inVideo->avg_frame_rate;
    mOutVideo->sample_aspect_ratio = inVideo->sample_aspect_ratio;
    avcodec_parameters_from_context(mOutAudio->codecpar, mEncoder.get());
    mOutAudio->time_base = mEncoder->time_base;
    // The picture size that the video's 4:2:0 could not code goes with it.
    if (const AVDictionaryEntry* size = av_dict_get(context->metadata, TavAV::kFrameSizeKey, nullptr, 0))
        av_dict_set(&mOutput->metadata, TavAV::kFrameSizeKey, size->value, 0);

    AVDictionary* options = nullptr;
    // faststart puts the index before the media data, so playback can begin before the whole file
    // is there. use_metadata_tags lets MP4 keep keys it does not know, which the frame size entry
    // needs.
    av_dict_set(&options, "movflags", "faststart+write_colr+use_metadata_tags", 0);
    result = avformat_write_header(mOutput.get(), &options);
    av_dict_free(&options);
    if (result < 0)
        return failOutput(TavAV::errorText("Cannot write the video header", result));

    // Video and sound go out side by side, each packet when the other has caught up with it.
    const double videoDuration = context->duration > 0 ? context->duration / double(AV_TIME_BASE) : 0;
    int reported = -1;
    bool videoDone = false;
    double videoTime = 0;
    // Each turn serves the stream that is behind. Both start at 0, so video goes first. After a
    // packet at 0.033 s it is the sound's turn until two frames of 1024 samples (0.043 s) or more
    // are out. This keeps the muxer from having to hold much of either stream.
    while (!videoDone || !mAudioDone) {
        const double audioTime = mAudioSamples / double(kSampleRate);
        if (!videoDone && (mAudioDone || videoTime <= audioTime)) {
            result = av_read_frame(context, mPacket.get());
            if (result < 0) {
                videoDone = true;
                continue;
            }
            // Sound that the video file already has is dropped here, as are its other streams;
            // only the mix goes into the output.
            if (mPacket->stream_index != mVideoStream) {
                av_packet_unref(mPacket.get());
                continue;
            }
            // Packets come in decoding order, where times can step back, so the highest one
            // counts. A packet without a time leaves videoTime as it was.
            if (mPacket->pts != AV_NOPTS_VALUE)
                videoTime = std::max(videoTime, mPacket->pts * av_q2d(inVideo->time_base));
            av_packet_rescale_ts(mPacket.get(), inVideo->time_base, mOutVideo->time_base);
            mPacket->stream_index = mOutVideo->index;
            // The byte position is that of the input file and means nothing in the new one.
            mPacket->pos = -1;
            if (!writePacket(mPacket.get()))
                return false;
            if (progress && videoDuration > 0) {
                // 5 s of a 20 s video give 25. It stops at 99, because 100 is reported only after
                // the file is committed. The test below calls progress only when the number
                // changes.
                const int percent = std::clamp(int(100 * videoTime / videoDuration), 0, 99);
                if (percent != reported)
                    progress(reported = percent);
            }
            continue;
        }
        // More sound: feed the sources that the mixer waits for (all of them at first), so that
        // none runs ahead of the others and piles up in the mixer.
        bool fed = false;
        for (Source& source : mSources) {
            // The count rises when the graph asks a source for sound and finds none.
            if (!source.ended && av_buffersrc_get_nb_failed_requests(source.buffer) > 0) {
                if (!feed(source))
                    return false;
                fed = true;
            }
        }
        for (Source& source : mSources) {
            // If the graph has asked for nothing yet, each open source gets one frame, so the loop
            // moves on.
            if (!fed && !source.ended && !feed(source))
                return false;
        }
        bool allEnded = true;
        for (const Source& source : mSources)
            allEnded &= source.ended;
        // Once all sources have ended nothing is fed any more, and this call drains the graph and
        // then the encoder.
        if (!pullAudio(allEnded))
            return false;
    }
    if ((result = av_write_trailer(mOutput.get())) < 0)
        return failOutput(TavAV::errorText("Cannot finish the video file", result));
    // Closing can still report a failed write, so it comes before the commit. Each failure up to
    // here returns with the target uncommitted.
    if ((result = mOutput.close()) < 0)
        return failOutput(TavAV::errorText("Cannot close the video file", result));
    if (!target.commit())
        return failOutput(target.error());
    if (progress)
        progress(100);
    return true;
}

} // namespace

bool MixAudioVideoTracks(const QString& videoPath, const QList<AudioTrack>& tracks, const QString& outputPath,
                         std::function<void(int)> progress, MixFailure& failure, QString& error) {
    const TavAV::CNumbers numbers;
    Mixer mixer;
    const bool ok = mixer.run(videoPath, tracks, outputPath, progress);
    // Whatever is not an output failure counts as Input, also a missing encoder or a filter graph
    // that cannot be built.
    failure = ok ? MixFailure::None : mixer.outputFailed ? MixFailure::Output : MixFailure::Input;
    error = ok ? QString() : mixer.error;
    if (!ok)
        qWarning().noquote() << "[MixAudioVideoTracks]" << mixer.error;
    return ok;
}

bool MixAudioVideoTracks(const QString& videoPath, const QList<AudioTrack>& tracks, const QString& outputPath,
                         std::function<void(int)> progress, MixFailure& failure) {
    // For callers that need only the kind of failure; the text still goes to the log.
    QString error;
    return MixAudioVideoTracks(videoPath, tracks, outputPath, std::move(progress), failure, error);
}

bool MixAudioVideoTracks(const QString& videoPath, const QList<AudioTrack>& tracks, const QString& outputPath,
                         std::function<void(int)> progress) {
    MixFailure failure = MixFailure::None;
    return MixAudioVideoTracks(videoPath, tracks, outputPath, std::move(progress), failure);
}
