#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Records a sound server's sink and says, in wall-clock time, when something was heard.

  sound_recorder.py record RAW TIMES [parec options...]
      runs parec (16 kHz mono s16le) into RAW until killed; after each piece, appends to TIMES the wall
      time it arrived and the bytes recorded so far, so every sample can be put on the wall clock, and
      writes to TIMES.covered the wall time up to which the recording reaches (for a shell to poll without
      starting Python)
  sound_recorder.py covered RAW TIMES            wall time up to which the recording reaches
  sound_recorder.py first RAW TIMES FROM TO      seconds from FROM to the first loud 10 ms in [FROM, TO], or "none"
  sound_recorder.py last RAW TIMES FROM TO       seconds from FROM to the last loud 10 ms in [FROM, TO], or "none"

The sink must be running throughout (something playing silence into it): an idle sink's monitor sends
nothing, and the samples would no longer follow the clock.
"""
import array
import math
import os
import subprocess
import sys
import time

RATE = 16000
WINDOW = RATE // 100  # 10 ms
LOUD = 300            # RMS of a window that counts as heard; the null sink's silence is exact zeros


def record(raw, times, extra):
    parec = subprocess.Popen(["parec", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
                              "--latency-msec=10"] + extra, stdout=subprocess.PIPE)
    total = 0
    start = None
    covered = times + ".covered"
    with open(raw, "wb") as out, open(times, "w") as marks:
        fd = parec.stdout.fileno()
        while True:
            piece = os.read(fd, 65536)
            if not piece:
                break
            now = time.time()
            out.write(piece)
            out.flush()
            total += len(piece)
            marks.write("%.6f %d\n" % (now, total))
            marks.flush()
            # The same clock as clock() below, kept as the pieces come.
            candidate = now - (total // 2) / RATE
            start = candidate if start is None else min(start, candidate)
            with open(covered + ".new", "w") as f:
                f.write("%.6f\n" % (start + (total // 2) / RATE))
            os.replace(covered + ".new", covered)


def clock(times):
    """The wall time of sample 0: the earliest a piece's end could have been recorded, over all pieces."""
    start = None
    last = (0.0, 0)
    with open(times) as marks:
        for line in marks:
            parts = line.split()
            if len(parts) != 2:
                continue
            now, total = float(parts[0]), int(parts[1])
            candidate = now - (total // 2) / RATE
            start = candidate if start is None else min(start, candidate)
            last = (now, total)
    return start, last


def loud_windows(raw, times, since, until):
    start, _ = clock(times)
    if start is None:
        return []
    samples = array.array("h")
    with open(raw, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    first = max(0, int((since - start) * RATE))
    end = min(len(samples), int((until - start) * RATE))
    found = []
    for at in range(first, end - WINDOW + 1, WINDOW):
        window = samples[at : at + WINDOW]
        if math.sqrt(sum(s * s for s in window) / WINDOW) > LOUD:
            found.append(start + at / RATE - since)
    return found


def main(argv):
    command = argv[1]
    if command == "record":
        record(argv[2], argv[3], argv[4:])
    elif command == "covered":
        start, (_, total) = clock(argv[3])
        print("%.6f" % ((start or 0) + (total // 2) / RATE))
    elif command in ("first", "last"):
        found = loud_windows(argv[2], argv[3], float(argv[4]), float(argv[5]))
        if not found:
            print("none")
        else:
            print("%.3f" % (found[0] if command == "first" else found[-1]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
