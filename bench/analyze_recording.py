#!/usr/bin/env python3
"""Finds when sound starts and stops in a 16-bit WAV recording.

usage: analyze_recording.py FILE onset AFTER_SECONDS
       analyze_recording.py FILE silence AFTER_SECONDS [AT_LEAST_SECONDS]
       analyze_recording.py FILE end AFTER_SECONDS
Prints the time in seconds from the start of the recording, or "none": of the first
sound, of the first silence (one that lasts at least AT_LEAST_SECONDS, or to the end of
the recording; shorter ones are listed on standard error), or of the silence that lasts
to the end of the recording.
       analyze_recording.py FILE start SEEN_TIME SEEN_SIZE
Prints the wall-clock time of the first sample, given that the file had SEEN_SIZE
bytes at SEEN_TIME.
"""
import array
import math
import os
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


def start(path, seen_time, seen_size):
    with wave.open(path, "rb") as w:
        frames, frame_bytes, rate = w.getnframes(), w.getnchannels() * w.getsampwidth(), w.getframerate()
    header = os.path.getsize(path) - frames * frame_bytes
    print(f"{seen_time - (seen_size - header) / frame_bytes / rate:.6f}")


def main():
    if sys.argv[2] == "start":
        start(sys.argv[1], float(sys.argv[3]), int(sys.argv[4]))
        return
    path, what, after = sys.argv[1], sys.argv[2], float(sys.argv[3])
    if what == "end":
        last = None
        for t, rms in windows(path):
            if t >= after and rms > THRESHOLD:
                last = t + WINDOW
        print("none" if last is None else f"{last:.4f}")
        return
    if what == "silence":
        silence(path, after, float(sys.argv[4]) if len(sys.argv) > 4 else WINDOW)
        return
    for t, rms in windows(path):
        if t >= after and rms > THRESHOLD:
            print(f"{t:.4f}")
            return
    print("none")


def silence(path, after, at_least):
    began = None
    for t, rms in windows(path):
        if t < after:
            continue
        if rms < THRESHOLD:
            if began is None:
                began = t
            if t + WINDOW - began >= at_least - 1e-9:
                print(f"{began:.4f}")
                return
        elif began is not None:
            print(f"short gap at {began:.3f} s ({(t - began) * 1000:.0f} ms)", file=sys.stderr)
            began = None
    print("none" if began is None else f"{began:.4f}")


if __name__ == "__main__":
    main()
