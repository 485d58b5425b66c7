"""How fast a capture turns into a journal: `rocof-viewer --replay FILE
--speed max` over a capture of the simulator's stream, without a terminal."""

import os
import shutil
import subprocess
import tempfile
import time

WINDOW = 62  # characters the viewer takes for each report it shows
LINE_RATE = 960.0  # characters a second on the relay's line


def make_capture(sim, folder, reports, looks=False):
    """A capture of `reports` windows of the simulator's stream (trips every
    ten seconds of stream time), with a timing line per window as a capture
    taken on a real line would have, and with `looks` the viewer's drain and
    window looks around each, as the viewer's own capture has them. Returns
    its path."""
    path = os.path.join(folder, "bench.cap")
    characters = reports * WINDOW
    # The simulator's reports are 31 characters: two to a window.
    with open(path, "wb") as f:
        subprocess.run([sim, "--no-pacing", "--reports", str(2 * reports)], stdout=f, check=True)
    with open(path, "rb+") as f:
        f.truncate(characters)
    delay = WINDOW / LINE_RATE
    with open(path + ".timing", "w") as f:
        f.write("H 0.000000 START_TIME 2026-12-24 00:00:00.000+00:00\n")
        f.write("H 0.000000 PORT /dev/ttyS0\nH 0.000000 LINE 9600 8N2\n")
        line = "O %.6f %d\n" % (delay, WINDOW)
        if not looks:
            f.write(line * reports)
        for k in range(reports if looks else 0):
            f.write("L 0.000000 drain %d\n%sL 0.000010 window %d\n"
                    % (k * WINDOW, line, (k + 1) * WINDOW))
    return path


def reports_per_second(viewer, sim, reports, extra=(), looks=False):
    """Reports the viewer processes per second of wall-clock time, best of
    three runs."""
    folder = tempfile.mkdtemp(prefix="rocof-bench-replay-")
    try:
        capture = make_capture(sim, folder, reports, looks)
        best = 0.0
        for run in range(3):
            options = [o.replace("{run}", os.path.join(folder, "run%d" % run)) for o in extra]
            started = time.monotonic()
            subprocess.run([viewer, "--replay", capture, "--speed", "max", *options],
                           stdout=subprocess.DEVNULL, check=True)
            best = max(best, reports / (time.monotonic() - started))
        return best
    finally:
        shutil.rmtree(folder, ignore_errors=True)
