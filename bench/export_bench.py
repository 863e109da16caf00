#!/usr/bin/env python3
"""Times the export of a 1920 x 1080 recording of scrolling text against the ffmpeg command that
turns the same screen video into the same frames, and measures the export's peak memory for one
and for five minutes of recording.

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


def make_recording(folder, video, frames):
    """A recording folder around a screen video: one logic frame for each of its frames."""
    os.makedirs(os.path.join(folder, "Screen"))
    shutil.copy(video, os.path.join(folder, "Screen", "screen_record.mp4"))
    with open(os.path.join(folder, "Screen", "frame_indexes.dat"), "wb") as index:
        index.write(struct.pack(">ii", 1, frames) + b"".join(struct.pack(">i", i) for i in range(frames)))
    meta = {"recordArea": {"x": 0, "y": 0, "width": codec_bench.WIDTH, "height": codec_bench.HEIGHT},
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


def export_memory(folder, output):
    """Peak resident memory (MB) of one export, from the kernel's count for the child."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen([HOST, "export", folder, output], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError("export failed")
    return usage.ru_maxrss / 1024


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
            good = ratio <= limit and memory < MEMORY_LIMIT_MB
            failed |= not good
            rows.append((fmt, frames, their_time, our_time, ratio, limit, os.path.getsize(theirs) / 1024,
                         os.path.getsize(ours) / 1024, memory, "ok" if good else "FAILED"))
        print(f"Exporting a {codec_bench.WIDTH} x {codec_bench.HEIGHT} recording of scrolling text: "
              "tavro-host export against the ffmpeg command")
        print(f"medians of {codec_bench.ROUNDS} runs each; load average {os.getloadavg()[0]:.1f}")
        print(f"{'export':6} {'frames':>6} {'ffmpeg s':>8} {'ours s':>7} {'time':>6} {'limit':>5} "
              f"{'ffmpeg KB':>10} {'ours KB':>9} {'peak MB':>8}")
        for r in rows:
            print(f"{r[0]:6} {r[1]:6d} {r[2]:8.2f} {r[3]:7.2f} {r[4]:6.2f} {r[5]:5.1f} {r[6]:10.0f} {r[7]:9.0f} "
                  f"{r[8]:8.0f}  {r[9]}")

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
        return 1 if failed else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
