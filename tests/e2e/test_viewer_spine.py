"""The viewer as a user meets it: a missing port, Ctrl+C on a busy line, and
a port that goes away and comes back."""

import os
import tempfile
import time

from harness import HEADER, FakePort, Tmux, build_dir, check, cpu_seconds, main

VIEWER = os.path.join(build_dir(), "rocof-viewer")


def noise():
    return b"no report here, just characters " * 4


def test_missing_port_reports_error_68_and_keeps_the_picture():
    tmux = Tmux([VIEWER, "--port", "/nonexistent/serial-device"])
    try:
        status = tmux.wait_dead()
        screen = tmux.screen()
        check(status == 1, "exit status %d after the failure report" % status)
        for row, text in enumerate(HEADER):
            check(screen[row] == text.ljust(80), "row %d: %r" % (row + 1, screen[row]))
        check(screen[5].strip() == "", "row 6 is not empty: %r" % screen[5])
        check(screen[6].startswith("Error 68  at pgm-ctr: "), "row 7: %r" % screen[6])
        check(screen[6][22:].strip().isdigit(), "no position on row 7: %r" % screen[6])
        check("/nonexistent/serial-device" in screen[7], "no reason on row 8: %r" % screen[7])
        check(tmux.info()["alternate_on"] == "0", "the pane is on the alternate screen")
    finally:
        tmux.close()


def test_ctrl_c_ends_a_run_on_a_streaming_line():
    port = FakePort()
    tmux = Tmux([VIEWER, "--port", port.path])
    try:
        port.wait_until_raw()
        port.stream(noise)
        time.sleep(0.5)
        check(tmux.info()["pane_dead"] == "0", "the viewer ended by itself")
        check(tmux.info()["alternate_on"] == "0", "the pane is on the alternate screen")
        check(tmux.info()["cursor_flag"] == "0", "the cursor is shown while running")
        # No report completes, so the first press waits (half a second at
        # most); the second, sooner, ends the run at once.
        tmux.send_keys("C-c")
        time.sleep(0.3)
        tmux.send_keys("C-c")
        status = tmux.wait_dead()
        check(status == 0, "exit status %d" % status)
        check(tmux.screen()[0].startswith(HEADER[0]), "the picture is gone")
    finally:
        port.close()
        tmux.close()


def test_the_viewer_opens_the_port_again_when_it_comes_back():
    folder = tempfile.mkdtemp(prefix="rocof-replug-")
    link = os.path.join(folder, "relay-port")
    first = FakePort()
    os.symlink(first.path, link)
    tmux = Tmux([VIEWER, "--port", link])
    second = None
    try:
        first.wait_until_raw()
        first.stream(noise)
        time.sleep(0.3)
        first.close()  # unplugged
        time.sleep(0.5)
        pid = tmux.pid()
        before = cpu_seconds(pid)
        time.sleep(1.0)
        used = cpu_seconds(pid) - before
        check(tmux.info()["pane_dead"] == "0", "the viewer ended when the port went away")
        check(used < 0.2, "the viewer spins while the port is away: %.2f s of CPU" % used)
        second = FakePort()  # plugged in again, under the same name
        os.unlink(link)
        os.symlink(second.path, link)
        second.wait_until_raw()
        second.stream(noise)
        time.sleep(0.3)
        check(tmux.info()["pane_dead"] == "0", "the viewer ended after the port came back")
        for _ in range(2):
            tmux.send_keys("C-c")
            time.sleep(0.2)
        check(tmux.wait_dead() == 0, "non-zero exit status")
    finally:
        first.close()
        if second:
            second.close()
        tmux.close()
        if os.path.lexists(link):
            os.unlink(link)
        os.rmdir(folder)


if __name__ == "__main__":
    main()
