#!/usr/bin/env python3
"""The benchmark's parsing on recorded samples: the figures themselves stay out of the
tests, but a change that breaks how they are read fails here rather than at the next run
of the benchmark."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
BENCH = HERE.parent.parent / "bench"
SAMPLE = HERE / "sample"


def run(script, *args):
    done = subprocess.run([sys.executable, str(BENCH / script), *map(str, args)],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{script} {args}: exit {done.returncode}\n{done.stderr}")
    return done.stdout


class Events(unittest.TestCase):
    def test_first_playback_stream_is_found(self):
        # Client and sink events come first; the stream's restart later is not the firing.
        self.assertEqual(run("figures.py", "first-stream", SAMPLE / "events.log").strip(),
                         "1765951200.402117")

    def test_no_stream_is_said(self):
        with tempfile.NamedTemporaryFile("w", suffix=".log") as f:
            f.write("1765951200.1 Event 'new' on client #7\nnot a stamp Event 'new' on sink-input #1\n")
            f.flush()
            self.assertEqual(run("figures.py", "first-stream", f.name).strip(), "none")


class Table(unittest.TestCase):
    def test_golden_table(self):
        # Min, median and max of interleaved rounds, single figures as they are, and the
        # ratios of the medians to the floor and to the peer.
        self.assertEqual(run("figures.py", "table", SAMPLE / "results.txt"),
                         (SAMPLE / "table.md").read_text(encoding="utf-8"))

    def test_malformed_line_is_refused(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write("dawnling start_s\n")
            f.flush()
            done = subprocess.run([sys.executable, str(BENCH / "figures.py"), "table", f.name],
                                  capture_output=True, text=True, check=False)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn(":1: expected PROGRAM FIGURE VALUE", done.stderr)


@unittest.skipUnless(shutil.which("sox"), "needs sox to make the recording")
class Recording(unittest.TestCase):
    """A recording made as the monitor gives it: 0.5 s of silence, 1 s of tone, 0.02 s of
    silence (a gap), 0.5 s of tone, then silence."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.wav = os.path.join(cls.folder.name, "rec.wav")
        parts = []
        for i, (kind, seconds) in enumerate([("silence", 0.5), ("tone", 1.0), ("silence", 0.02),
                                             ("tone", 0.5), ("silence", 1.0)]):
            part = os.path.join(cls.folder.name, f"{i}.wav")
            synth = ["sine", "440", "vol", "0.5"] if kind == "tone" else ["sine", "440", "vol", "0"]
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", part, "synth",
                            str(seconds), *synth], check=True)
            parts.append(part)
        subprocess.run(["sox", *parts, cls.wav], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def at(self, what, after):
        return float(run("analyze_recording.py", self.wav, what, after))

    def test_cases(self):
        cases = [  # what, after, expected seconds
            ("onset", 0, 0.5),
            ("silence", 0.6, 1.5),  # the gap is the first silence
            ("end", 0.6, 2.02),  # the last sound, past the gap
            ("onset", 1.505, 1.52),  # sound again after the gap
        ]
        for what, after, expected in cases:
            with self.subTest(what=what, after=after):
                self.assertAlmostEqual(self.at(what, after), expected, delta=0.011)

    def test_silence_that_lasts(self):
        cases = [  # at least, expected seconds
            (0.01, 1.5),  # the gap lasts long enough
            (0.1, 2.02),  # the gap is passed over: the silence after the last sound
            (5.0, 2.02),  # a silence to the end of the recording counts, however short
        ]
        for at_least, expected in cases:
            with self.subTest(at_least=at_least):
                self.assertAlmostEqual(
                    float(run("analyze_recording.py", self.wav, "silence", 0.6, at_least)),
                    expected, delta=0.011)

    def test_nothing_after_the_end(self):
        self.assertEqual(run("analyze_recording.py", self.wav, "onset", 2.6).strip(), "none")

    def test_start_places_the_first_sample(self):
        # A file of 44 + 4 * 44100 bytes seen at t = 100 s began one second earlier.
        size = 44 + 4 * 44100
        self.assertAlmostEqual(float(run("analyze_recording.py", self.wav, "start", 100.0, size)),
                               99.0, delta=0.001)


if __name__ == "__main__":
    unittest.main()
