#!/usr/bin/env python3
"""Times our encoders against the ffmpeg command on a 1920 x 1080 screen video of scrolling text.

Run by scripts/bench on an X display of its own. Times are ratios within one run; the PSNR of
each file is measured against the screen video afterwards, outside the timed part. Other work
on the machine comes and goes: each side runs ROUNDS times (BENCH_ROUNDS, 3 unless told), in
turn with the other, and the median counts.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/release"
PROGRAM = os.path.join(BUILD, "bin", "tavro-bench-codec")
FPS = 25
WIDTH, HEIGHT = 1920, 1080

# format: (frames, their options, our time at most, PSNR slack in dB)
CASES = {
    "mp4": (250, ["-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p"], 1.5, 2.0),
    "gif": (50, ["-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"], 0.5, 1.0),
    "apng": (50, ["-pix_fmt", "rgb24", "-plays", "0", "-f", "apng"], 0.5, 1.0),
    "webp": (50, ["-c:v", "libwebp_anim", "-quality", "90"], 0.5, 1.0),
}
QUALITY = 90  # what an export asks for
ROUNDS = max(1, int(os.environ.get("BENCH_ROUNDS", "3")))


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def run_measured(command):
    """Runs a command; its wall time in seconds and its peak memory in MB."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command, stderr=process.stderr.read())
    return elapsed, usage.ru_maxrss / 1024


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def in_turn(theirs, ours):
    """Runs two measured commands in turn, ROUNDS times each: the median of each of what they
    return, value by value."""
    results = ([], [])
    for _ in range(ROUNDS):
        results[0].append(theirs())
        results[1].append(ours())
    return tuple(tuple(median(column) for column in zip(*side)) for side in results)


def make_screen_video(folder):
    """The screen video of scrolling text, encoded as the ffmpeg screen grabber would. Its pictures
    are drawn, not grabbed: a grab on a loaded machine misses scroll steps, and a video that
    differs from run to run made the sizes differ by a third."""
    path = os.path.join(folder, "screen.mp4")
    pictures = subprocess.Popen([PROGRAM, "render", "250", str(FPS)], stdout=subprocess.PIPE,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    try:
        run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{WIDTH}x{HEIGHT}",
             "-framerate", str(FPS), "-i", "-", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18",
             "-pix_fmt", "yuv420p", path], stdin=pictures.stdout)
    finally:
        pictures.stdout.close()
        if pictures.wait() != 0:
            raise RuntimeError("drawing the scrolling text failed")
    return path


def psnr(path, source, frames, fmt, folder):
    if fmt == "webp":
        raw = os.path.join(folder, "source.bgra")
        if not os.path.exists(raw):
            run(["ffmpeg", "-v", "error", "-y", "-i", source, "-frames:v", str(frames), "-f", "rawvideo",
                 "-pix_fmt", "bgra", raw])
        return float(run([PROGRAM, "psnr-webp", path, raw, str(WIDTH), str(HEIGHT), str(FPS)]).stdout.decode())
    out = run(["ffmpeg", "-v", "info", "-i", path, "-i", source, "-frames:v", str(frames), "-lavfi",
               f"[0:v]format=rgb24[a];[1:v]trim=end_frame={frames},format=rgb24[b];[a][b]psnr=shortest=1", "-f", "null", "-"]).stderr.decode()
    match = re.search(r"average:([\d.]+|inf)", out)
    return float("inf") if match.group(1) == "inf" else float(match.group(1))


def cpu_seconds(command):
    """CPU time of a command and its threads, user and system."""
    before = os.times()
    run(command)
    after = os.times()
    return (after.children_user - before.children_user) + (after.children_system - before.children_system)


def screen_encoder(source, folder):
    """The screen encoder's CPU time for 300 full-screen pictures, beside the ffmpeg command's
    x264 (ultrafast, crf 18) on the same pictures as raw BGRA; for the recording, not bounded here."""
    raw = os.path.join(folder, "screen30.bgra")
    run(["ffmpeg", "-v", "error", "-y", "-i", source, "-frames:v", "30", "-f", "rawvideo", "-pix_fmt", "bgra", raw])
    repeated = os.path.join(folder, "screen300.bgra")
    with open(repeated, "wb") as out, open(raw, "rb") as pictures:
        data = pictures.read()
        for _ in range(10):
            out.write(data)
    (theirs,), (ours_ms,) = in_turn(
        lambda: (cpu_seconds(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                              f"{WIDTH}x{HEIGHT}", "-framerate", "60", "-i", repeated, "-c:v", "libx264",
                              "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p",
                              os.path.join(folder, "theirs_screen.mp4")]),),
        lambda: (float(run([PROGRAM, "screen", source, os.path.join(folder, "ours_screen.mp4"),
                            "300"]).stdout.decode()),))
    return (f"screen encoder, 300 pictures: ffmpeg {theirs:.2f} s CPU, ours {ours_ms / 1000:.2f} s CPU, "
            f"ratio {ours_ms / 1000 / theirs:.2f}")


def main():
    folder = tempfile.mkdtemp(prefix="tavro-bench-")
    try:
        source = make_screen_video(folder)
        rows = []
        failed = False
        for fmt, (frames, options, time_limit, slack) in CASES.items():
            # Both sides read a video of just these frames: given a longer one, ffmpeg's palette
            # filter reads it to its end before it writes the first picture.
            video = os.path.join(folder, f"source-{frames}.mp4")
            if not os.path.exists(video):
                run(["ffmpeg", "-v", "error", "-y", "-i", source, "-frames:v", str(frames), "-c", "copy", video])
            theirs = os.path.join(folder, "theirs." + fmt)
            ours = os.path.join(folder, "ours." + fmt)
            (their_time, their_memory), (our_time, our_memory) = in_turn(
                lambda: run_measured(
                    ["ffmpeg", "-v", "error", "-y", "-i", video, "-frames:v", str(frames)] + options + [theirs]),
                lambda: run_measured([PROGRAM, "encode", fmt, video, ours, str(frames), str(FPS), str(QUALITY)]))
            their_size, our_size = os.path.getsize(theirs), os.path.getsize(ours)
            their_psnr = psnr(theirs, source, frames, fmt, folder)
            our_psnr = psnr(ours, source, frames, fmt, folder)
            time_ratio, size_ratio = our_time / their_time, our_size / their_size
            good = (time_ratio <= time_limit and size_ratio <= 1.1 and
                    (our_psnr > 45 or our_psnr >= their_psnr - slack))
            failed |= not good
            rows.append((fmt, frames, their_time, our_time, time_ratio, time_limit, their_size, our_size,
                         size_ratio, their_psnr, our_psnr, their_memory, our_memory, "ok" if good else "FAILED"))
        print(f"Encoding {WIDTH} x {HEIGHT} scrolling text: our encoders against the ffmpeg command")
        print(f"medians of {ROUNDS} runs each; load average {os.getloadavg()[0]:.1f}")
        print(f"{'format':6} {'frames':>6} {'ffmpeg s':>8} {'ours s':>7} {'time':>6} {'limit':>5} "
              f"{'ffmpeg KB':>10} {'ours KB':>9} {'size':>5} {'ffmpeg dB':>9} {'ours dB':>8} "
              f"{'ffmpeg MB':>9} {'ours MB':>8}")
        for r in rows:
            print(f"{r[0]:6} {r[1]:6d} {r[2]:8.2f} {r[3]:7.2f} {r[4]:6.2f} {r[5]:5.1f} {r[6] / 1024:10.0f} "
                  f"{r[7] / 1024:9.0f} {r[8]:5.2f} {r[9]:9.2f} {r[10]:8.2f} {r[11]:9.0f} {r[12]:8.0f}  {r[13]}")
        print(screen_encoder(source, folder))
        return 1 if failed else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
