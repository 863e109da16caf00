#!/usr/bin/env python3
"""Times the export of a 1920 x 1080 recording of scrolling text against the ffmpeg command that
turns the same screen video into the same frames, measures the export's peak memory against the
command's and for one and for five minutes of recording, and the memory that one process keeps
over many exports.

Run by scripts/bench on an X display of its own. Times are ratios within one run, each the
median of runs in turn with the other side (see codec_bench.in_turn).
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import codec_bench  # noqa: E402  (the screen video and the ffmpeg options)

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/release"
HOST = os.path.join(BUILD, "bin", "tavro-host")
FPS = codec_bench.FPS
MEMORY_LIMIT_MB = 900
PEAK_RATIO_LIMIT = 1.5
KEPT_LIMIT_MB = 100
SMALL_FRAMES, SMALL_WIDTH, SMALL_HEIGHT = 60, 1280, 720


def make_recording(folder, video, frames, width=codec_bench.WIDTH, height=codec_bench.HEIGHT):
    """A recording folder around a screen video: one logic frame for each of its frames."""
    os.makedirs(os.path.join(folder, "Screen"))
    shutil.copy(video, os.path.join(folder, "Screen", "screen_record.mp4"))
    with open(os.path.join(folder, "Screen", "frame_indexes.dat"), "wb") as index:
        index.write(struct.pack(">ii", 1, frames) + b"".join(struct.pack(">i", i) for i in range(frames)))
    meta = {"recordArea": {"x": 0, "y": 0, "width": width, "height": height},
            "fps": FPS, "duration": frames * 1000 // FPS, "pixelRatio": 1, "devicePixelRatio": 1,
            "tracks": {"screenTrack": True, "mouseTrack": False}}
    with open(os.path.join(folder, "TrackManager.meta"), "w") as file:
        json.dump(meta, file)


def timed(command, env=None):
    """Seconds that a command takes."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, err = process.communicate()
    seconds = time.monotonic() - start
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {err.decode(errors='replace')[-2000:]}")
    return seconds


def peak_memory(command, env=None):
    """Peak resident memory (MB) of a command, from the kernel's count for the child."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError(f"{command[0]} failed")
    return usage.ru_maxrss / 1024


def export_memory(folder, output):
    """Peak resident memory (MB) of one export."""
    return peak_memory([HOST, "export", folder, output], dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def exports_in_one_process(recording, output, count, formats):
    """The resident memory (MB) of one process before its first export and after each of count
    rounds of exports in the given formats (tavro-bench-exports), with the highest peak of one."""
    program = os.path.join(BUILD, "bin", "tavro-bench-exports")
    out = codec_bench.run([program, recording, output, str(count)] + formats,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.decode()
    before, after, peak = 0.0, [], 0.0
    for line in out.splitlines():
        words = line.split()
        if words[0] == "before":
            before = float(words[1])
        else:
            after.append(float(words[2]))
            peak = max(peak, float(words[3]))
    return before, after, peak


def main():
    folder = tempfile.mkdtemp(prefix="tavro-export-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    failed = False
    try:
        source = codec_bench.make_screen_video(folder)
        rows = []
        for fmt, (frames, options, limit, _) in codec_bench.CASES.items():
            video = os.path.join(folder, f"source-{frames}.mp4")
            if not os.path.exists(video):
                codec_bench.run(["ffmpeg", "-v", "error", "-y", "-i", source, "-frames:v", str(frames),
                                 "-c", "copy", video])
            recording = os.path.join(folder, f"recording-{frames}")
            if not os.path.exists(recording):
                make_recording(recording, video, frames)
            theirs = os.path.join(folder, "theirs." + fmt)
            ours = os.path.join(folder, "ours." + fmt)
            (their_time,), (our_time,) = codec_bench.in_turn(
                lambda: (timed(["ffmpeg", "-v", "error", "-y", "-i", video, "-frames:v", str(frames)] + options
                               + [theirs]),),
                lambda: (timed([HOST, "export", recording, ours], env),))
            ratio = our_time / their_time
            memory = export_memory(recording, ours)
            their_memory = peak_memory(["ffmpeg", "-v", "error", "-y", "-i", video, "-frames:v", str(frames)]
                                       + options + [theirs])
            # An MP4 export holds at most half again what the ffmpeg command holds for the same work.
            memory_bound = PEAK_RATIO_LIMIT * their_memory if fmt == "mp4" else MEMORY_LIMIT_MB
            good = ratio <= limit and memory <= memory_bound
            failed |= not good
            rows.append((fmt, frames, their_time, our_time, ratio, limit, os.path.getsize(theirs) / 1024,
                         os.path.getsize(ours) / 1024, memory, their_memory, memory_bound,
                         "ok" if good else "FAILED"))
        print(f"Exporting a {codec_bench.WIDTH} x {codec_bench.HEIGHT} recording of scrolling text: "
              "tavro-host export against the ffmpeg command")
        print(f"medians of {codec_bench.ROUNDS} runs each; load average {os.getloadavg()[0]:.1f}")
        print(f"{'export':6} {'frames':>6} {'ffmpeg s':>8} {'ours s':>7} {'time':>6} {'limit':>5} "
              f"{'ffmpeg KB':>10} {'ours KB':>9} {'peak MB':>8} {'ffmpeg MB':>9} {'bound':>6}")
        for r in rows:
            print(f"{r[0]:6} {r[1]:6d} {r[2]:8.2f} {r[3]:7.2f} {r[4]:6.2f} {r[5]:5.1f} {r[6]:10.0f} {r[7]:9.0f} "
                  f"{r[8]:8.0f} {r[9]:9.0f} {r[10]:6.0f}  {r[11]}")

        # Memory stays flat: an MP4 of five minutes of recording needs no more than one of one minute.
        peaks = {}
        for minutes in (1, 5):
            frames = minutes * 60 * FPS
            video = os.path.join(folder, f"long-{minutes}.mp4")
            codec_bench.run(["ffmpeg", "-v", "error", "-y", "-stream_loop", str(frames // 250), "-i", source,
                             "-frames:v", str(frames), "-c", "copy", video])
            recording = os.path.join(folder, f"long-{minutes}")
            make_recording(recording, video, frames)
            peaks[minutes] = export_memory(recording, os.path.join(folder, f"long-{minutes}-out.mp4"))
        flat = peaks[5] <= peaks[1] * 1.1 + 20 and peaks[5] < MEMORY_LIMIT_MB
        failed |= not flat
        print(f"peak memory of an MP4 export: {peaks[1]:.0f} MB for one minute, {peaks[5]:.0f} MB for five"
              f"  {'ok' if flat else 'FAILED'}")

        # A host that exports all day: after every export the process holds at most
        # KEPT_LIMIT_MB more than before its first (60 frames of 1280 x 720 text, as the window's
        # recordings are).
        small_video = os.path.join(folder, "small.mp4")
        codec_bench.run(["ffmpeg", "-v", "error", "-y", "-i", source, "-frames:v", str(SMALL_FRAMES), "-vf",
                         f"scale={SMALL_WIDTH}:{SMALL_HEIGHT}", "-c:v", "libx264", "-preset", "ultrafast",
                         "-crf", "18", "-pix_fmt", "yuv420p", small_video])
        small = os.path.join(folder, "small")
        make_recording(small, small_video, SMALL_FRAMES, SMALL_WIDTH, SMALL_HEIGHT)
        print(f"Exports in one process of {SMALL_FRAMES} frames of {SMALL_WIDTH} x {SMALL_HEIGHT}: resident MB "
              f"before the first, after each (highest, last), peak of one")
        for count, formats in ((24, ["gif"]), (24, ["mp4"]), (6, ["mp4", "gif", "apng", "webp"])):
            before, after, peak = exports_in_one_process(small, folder, count, formats)
            kept = max(after) - before
            good = kept <= KEPT_LIMIT_MB
            failed |= not good
            print(f"{count * len(formats):3d} exports, {'/'.join(formats):17} {before:6.0f} {max(after):6.0f} "
                  f"{after[-1]:6.0f} {peak:6.0f}  kept {kept:.0f} MB (at most {KEPT_LIMIT_MB})"
                  f"  {'ok' if good else 'FAILED'}")
        return 1 if failed else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
