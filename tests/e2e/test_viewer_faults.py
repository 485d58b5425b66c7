"""The viewer on a bad day: ended by SIGTERM or SIGHUP at any moment, flooded
with noise, its terminal resized while it runs. Each run has a
pseudo-terminal of its own as its controlling terminal, so that the
terminal's settings can be checked after the end."""

import os
import random
import signal
import termios
import time

from harness import FakePort, build_dir, check, main
from pty_terminal import ProgramOnTerminal
from relay_streams import UnpacedWriter

VIEWER = os.path.join(build_dir(), "rocof-viewer")
TITLE = "Velmora R.O.C.O.F. Data Viewer, Version 2.2"
REPORT = b"\r9C40\r0379\r0000\r0014\r0002\r0000\r"

# The settings a program must leave as it found them: line input, echo,
# signals from keys, CR to NL on input, output processing.
LOCAL_FLAGS = termios.ICANON | termios.ECHO | termios.ISIG
INPUT_FLAGS = termios.ICRNL
OUTPUT_FLAGS = termios.OPOST | termios.ONLCR


def settings_restored(settings):
    iflag, oflag, _, lflag = settings[:4]
    return (lflag & LOCAL_FLAGS == LOCAL_FLAGS and iflag & INPUT_FLAGS == INPUT_FLAGS and
            oflag & OUTPUT_FLAGS == OUTPUT_FLAGS)


def check_clean_end(viewer, status, what):
    check(status == 0, "%s: exit status %r" % (what, status))
    settings = viewer.terminal_settings()
    check(settings_restored(settings), "%s: terminal settings not restored: %r" % (what, settings))
    check(viewer.screen.cursor_visible, "%s: the cursor is left hidden" % what)
    check(not viewer.screen.alternate, "%s: left on the alternate screen" % what)


def test_sigterm_and_sighup_at_random_moments_end_the_run_cleanly():
    chance = random.Random(1215)
    for run in range(16):
        how = (signal.SIGTERM, signal.SIGHUP)[run % 2]
        line = ("streaming", "silent", "unplugged")[run % 3]
        delay = chance.uniform(0.0, 1.2)
        what = "run %d: %s after %.2f s on a %s line" % (run, how.name, delay, line)
        port = FakePort()
        viewer = ProgramOnTerminal([VIEWER, "--port", port.path])
        try:
            if line == "streaming":
                port.stream(lambda: REPORT * 8)
            elif line == "unplugged":
                port.wait_until_raw()
                port.close()
            time.sleep(delay)
            check(viewer.alive(), "%s: the viewer ended by itself" % what)
            os.kill(viewer.pid, how)
            status = viewer.wait(timeout=5.0)
            check_clean_end(viewer, status, what)
            if delay > 0.5:
                check(viewer.screen.text(1).startswith(TITLE), "%s: the picture is gone" % what)
        finally:
            viewer.close()
            port.close()


def test_sigterm_ends_a_run_flooded_with_noise():
    port = FakePort()
    viewer = ProgramOnTerminal([VIEWER, "--port", port.path])
    writer = None
    try:
        port.wait_until_raw()
        writer = UnpacedWriter(port.master, b"no report in here, only noise " * 64)
        time.sleep(0.5)
        check(viewer.alive(), "the viewer ended by itself")
        os.kill(viewer.pid, signal.SIGTERM)
        status = viewer.wait(timeout=3.0)
        check(status is not None, "the viewer did not end within 3 s of SIGTERM")
        check_clean_end(viewer, status, "SIGTERM on a flooded line")
    finally:
        if writer:
            writer.stop()
        viewer.close()
        port.close()


if __name__ == "__main__":
    main([
        test_sigterm_and_sighup_at_random_moments_end_the_run_cleanly,
        test_sigterm_ends_a_run_flooded_with_noise,
    ])
