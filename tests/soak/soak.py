#!/usr/bin/env python3
"""Soak test: the viewer, built with the sanitizers, on an unpaced stream of
reports with varying values and trips, for a given number of minutes.

    python3 tests/soak/soak.py [--minutes 10] [--build-dir build-asan]

Not part of the normal test run. It checks, all along, that the viewer keeps
refreshing its live values; that its resident memory after the warm-up does
not grow; and that after every trip the trip log on the screen lists the
last eight trips the stream contained, in order. At the end SIGTERM must
end the run with status 0, the terminal restored, and the sanitizers silent
(a leak at exit makes the status non-zero). The build folder is configured
with ROCOF_SANITIZE=ON and built when it is missing.

Trips are episodes of the stream: reports with a vector-shift count, or with
a tripped R.O.C.O.F. value, written unpaced until the viewer has shown the
trip, then ordinary reports until it has shown the tripped value back at 0.
So every trip is seen, whatever reports the viewer samples."""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import FakePort  # noqa: E402
from pty_terminal import ProgramOnTerminal, memory_kib  # noqa: E402
from relay_streams import UnpacedWriter, report  # noqa: E402
from waiting import TimedOut, wait_for  # noqa: E402

REPORT_LENGTH = 31
TRIP_ROWS = range(10, 18)
VECTOR_TRIPPED = slice(24, 30)  # row 7, columns 25 to 30
ROCOF_TRIPPED = slice(66, 72)   # row 7, columns 67 to 72
STAMP = r" at \d\d:\d\d:\d\d on \d\d-\d\d-\d{4}"
SAMPLE_SECONDS = 5.0
# No quarantine: AddressSanitizer's store of freed blocks (256 MiB by
# default, kept to catch uses after free, which the normal sanitizer test run
# does) would make the resident size grow for a long time and say nothing
# of the viewer's own memory.
ASAN_DEFAULTS = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_leaks=1"


class SoakFailure(Exception):
    pass


def fail(message, viewer=None):
    if viewer is not None:
        message += "\nscreen:\n" + "\n".join(viewer.screen.screen())
        message += "\nlast output: %r" % viewer.tail[-2000:]
    raise SoakFailure(message)


# -- the stream ----------------------------------------------------------
def ordinary_block(chance, count=64):
    """Reports with a wandering frequency (45 to 55 Hz) and a varying present
    R.O.C.O.F., no trips."""
    return b"".join(report(chance.randint(36364, 44444), 0, 0) for _ in range(count))


def vector_episode(chance):
    """Reports at 50 Hz (period 40000) with a field 3 that makes a shift of
    a multiple of 0.09 degrees: 360 * 10m / 40000. The trip message shows
    it with two decimals."""
    steps = chance.randint(95, 400) * chance.choice((1, -1))
    data = report(40000, 40000 - 10 * steps, 0) * 64
    shift = 0.09 * steps
    text = "%s%.2f" % (" " if shift > 0 else "", shift) if abs(shift) >= 1 else "%.2f" % shift
    return data, "Vector Trip of %s Degrees" % text


def rocof_episode(chance):
    """Reports with a tripped R.O.C.O.F. of 0.25 to 3 Hz/second, a multiple
    of 0.25 (exact in single precision)."""
    steps = 5 * chance.randint(1, 12)
    value = 0.05 * steps
    data = b"".join(report(chance.randint(36364, 44444), 0, steps) for _ in range(64))
    text = ("%.2f" % value) if value < 1 else (" %.2f" % value)
    return data, "R.O.C.O.F. Trip of %s Hz/second" % text


# -- the screen ----------------------------------------------------------
def trip_rows(viewer):
    return [viewer.row(row) for row in TRIP_ROWS]


def log_shows(viewer, expected):
    """The trip list on the screen: the last eight expected messages, each
    followed by its time stamp (the end of a longer message written before
    may follow)."""
    rows = trip_rows(viewer)
    last = expected[-8:]
    for row, message in zip(rows, last):
        if not re.match(re.escape(message) + STAMP, row):
            return False
    return True


def wait_while_running(viewer, predicate, timeout, what):
    """Waits for predicate(); fails at once when the viewer ends meanwhile."""
    def holds():
        if predicate():
            return True
        if not viewer.alive():
            fail("the viewer ended while waiting for %s (status %r)" % (what, viewer.wait(0)),
                 viewer)
        return False
    try:
        wait_for(holds, timeout, what, interval=0.005)
    except TimedOut as timed_out:
        fail(str(timed_out), viewer)


# -- the run -------------------------------------------------------------
def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, *generator, "-DROCOF_SANITIZE=ON",
                        "-DROCOF_BENCHMARKS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "rocof-viewer"], check=True,
                   stdout=subprocess.DEVNULL)


class Memory:
    """Resident memory samples; the warm-up ends at `warm_up` seconds."""

    def __init__(self, pid, warm_up):
        self.pid, self.warm_up, self.start = pid, warm_up, time.monotonic()
        self.samples = []  # (seconds, KiB) after the warm-up
        self.next = self.start + SAMPLE_SECONDS

    def sample(self):
        now = time.monotonic()
        if now < self.next:
            return False
        self.next = now + SAMPLE_SECONDS
        if now - self.start >= self.warm_up:
            self.samples.append((now - self.start, memory_kib(self.pid, "VmRSS")))
        return True

    def growth(self):
        """KiB from the first sample after the warm-up to the largest after it."""
        if len(self.samples) < 2:
            return 0
        return max(kib for _, kib in self.samples) - self.samples[0][1]


def soak(viewer_binary, minutes, chance, allowed_growth_kib):
    port = FakePort()
    environment = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", ASAN_DEFAULTS)}
    viewer = ProgramOnTerminal([viewer_binary, "--port", port.path], environment)
    writer = None
    expected = []
    try:
        port.wait_until_raw(timeout=30)
        writer = UnpacedWriter(port.master, ordinary_block(chance), REPORT_LENGTH)
        seconds = 60.0 * minutes
        memory = Memory(viewer.pid, warm_up=max(30.0, seconds / 4))
        deadline = time.monotonic() + seconds
        updates = viewer.field_updates()
        while time.monotonic() < deadline:
            # Ordinary reports for a while: the live values must keep changing.
            writer.switch(ordinary_block(chance))
            time.sleep(chance.uniform(0.05, 0.5))  # as long as chance says, on purpose
            if memory.sample():
                now = viewer.field_updates()
                if now == updates:
                    fail("the live values stopped changing", viewer)
                updates = now
                print("%6.0f s: %d trips, %d frequency updates, %d KiB resident" % (
                    time.monotonic() - memory.start, len(expected), now,
                    memory_kib(viewer.pid, "VmRSS")), flush=True)
            # A trip, until the viewer lists it; then ordinary reports until
            # the viewer shows the tripped value back at 0.
            vector = chance.random() < 0.5
            data, message = vector_episode(chance) if vector else rocof_episode(chance)
            writer.switch(data)
            expected.append(message)
            wait_while_running(viewer, lambda: log_shows(viewer, expected), 30,
                               "trip %d (%s) in the trip log" % (len(expected), message))
            writer.switch(ordinary_block(chance))
            column = VECTOR_TRIPPED if vector else ROCOF_TRIPPED
            wait_while_running(viewer, lambda: viewer.row(7)[column].strip() == "0.00", 30,
                               "the tripped value back at 0 after trip %d" % len(expected))
        if len(expected) < 2:
            fail("only %d trips in the whole run" % len(expected), viewer)
        if not log_shows(viewer, expected):
            fail("the trip log does not list the last trips", viewer)
        growth = memory.growth()
        if growth > allowed_growth_kib:
            fail("resident memory grew by %d KiB after the warm-up: %r" % (
                growth, memory.samples))
        writer.stop()
        writer = None
        os.kill(viewer.pid, signal.SIGTERM)
        status = viewer.wait(timeout=30)
        if status != 0:
            fail("exit status %r after SIGTERM" % status, viewer)
        if b"Sanitizer" in viewer.tail or b"runtime error" in viewer.tail:
            fail("the sanitizers reported a fault", viewer)
        lflag = viewer.terminal_settings()[3]
        if not lflag & termios.ICANON or not lflag & termios.ECHO:
            fail("the terminal's settings were not restored")
        return len(expected), viewer.field_updates(), memory.samples
    finally:
        if writer:
            writer.stop()
        viewer.close()
        port.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-asan"))
    parser.add_argument("--allowed-growth-kib", type=int, default=256,
                        help="resident memory growth after the warm-up taken as none")
    parser.add_argument("--random-start", type=int, default=1)
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    build(build_dir)
    chance = random.Random(options.random_start)
    try:
        trips, updates, samples = soak(os.path.join(build_dir, "rocof-viewer"), options.minutes,
                                       chance, options.allowed_growth_kib)
    except SoakFailure as failure:
        print("FAILED soak:", failure)
        print("0 passed, 1 failed")
        return 1
    first, largest = samples[0][1] if samples else 0, max((k for _, k in samples), default=0)
    print("ok soak: %.1f minutes, %d trips all listed, %d frequency updates, resident memory "
          "after the warm-up %d to %d KiB" % (options.minutes, trips, updates, first, largest))
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
