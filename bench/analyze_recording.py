#!/usr/bin/env python3
"""Finds when sound starts and stops in a 16-bit WAV recording.

usage: analyze_recording.py FILE onset AFTER_SECONDS
       analyze_recording.py FILE silence AFTER_SECONDS
Prints the time in seconds from the start of the recording, or "none".
"""
import array
import math
import sys
import wave

WINDOW = 0.005  # seconds
THRESHOLD = 0.02  # RMS, full scale 1.0


def windows(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        if width != 2:
            raise SystemExit("expects 16-bit samples")
        data = array.array("h", w.readframes(w.getnframes()))
    step = max(1, int(rate * WINDOW)) * channels
    for i in range(0, len(data) - step + 1, step):
        chunk = data[i:i + step]
        rms = math.sqrt(sum(s * s for s in chunk) / len(chunk)) / 32768.0
        yield i / channels / rate, rms


def main():
    path, what, after = sys.argv[1], sys.argv[2], float(sys.argv[3])
    for t, rms in windows(path):
        if t < after:
            continue
        if (what == "onset" and rms > THRESHOLD) or (what == "silence" and rms < THRESHOLD):
            print(f"{t:.4f}")
            return
    print("none")


if __name__ == "__main__":
    main()
