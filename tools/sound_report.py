#!/usr/bin/env python3
"""Prints how clean a recorded sound stream is: clipped samples and the share of its energy above a
frequency (6000 Hz unless given), in decibels below the whole.

Usage: tools/sound_report.py STREAM.raw [RATE [FREQUENCY]]
STREAM.raw holds signed 16-bit little-endian stereo at RATE (48000 unless given), as SDL's disk
audio driver writes it (tools/record_show.sh). The energy above FREQUENCY is measured by sox
through a steep windowed-sinc high-pass filter that passes all from FREQUENCY up; its transition
band, TRANSITION_HZ wide, lies below FREQUENCY, so the figure errs on the high side.
"""
import array
import math
import re
import subprocess
import sys

FULL_SCALE = 32768
TRANSITION_HZ = 100


def sox_rms_db(path, rate, *effects):
    """The RMS level over both channels (sox's "Overall" column), dB full scale, after the effects."""
    command = ["sox", "-t", "raw", "-r", str(rate), "-e", "signed-integer", "-b", "16", "-c", "2", "-L",
               path, "-n", *effects, "stats"]
    out = subprocess.run(command, capture_output=True, text=True, check=True).stderr
    return float(re.search(r"^RMS lev dB\s+(\S+)", out, re.M).group(1))


def main():
    if not 2 <= len(sys.argv) <= 4:
        sys.exit(__doc__)
    path = sys.argv[1]
    rate = int(sys.argv[2]) if len(sys.argv) > 2 else 48000
    above = float(sys.argv[3]) if len(sys.argv) > 3 else 6000.0
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    clipped = samples.count(32767) + samples.count(-32768)
    peak = max(max(samples), -min(samples))
    total = sox_rms_db(path, rate)
    high = sox_rms_db(path, rate, "sinc", "-t", str(TRANSITION_HZ), str(above - TRANSITION_HZ / 2))
    print(f"seconds: {len(samples) / 2 / rate:.1f}")
    print(f"clipped samples: {clipped} of {len(samples)} ({100.0 * clipped / max(1, len(samples)):.3f} %)")
    print(f"peak: {peak} ({20 * math.log10(max(peak, 1) / FULL_SCALE):.1f} dBFS)")
    print(f"energy above {above:.0f} Hz relative to the total: {high - total:.1f} dB")


if __name__ == "__main__":
    main()
