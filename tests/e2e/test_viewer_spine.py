"""The viewer as a user meets it: a missing port, Ctrl+C on a busy line, and
a port that goes away and comes back."""

import os
import time

from harness import HEADER, cpu_seconds
from relay_streams import PERIODS, report
from waiting import wait_for


def noise():
    return b"no report here, just characters " * 4


def noise_then(period, pieces=4):
    """A stream source: `pieces` of noise (half a second of the line), then
    reports of `period` once, then noise for good. Once the reports show,
    the viewer has read through the noise before them."""
    texts = iter([noise()] * pieces + [report(period) * 4])
    return lambda: next(texts, None) or noise()


def shows(tmux, period):
    """Waits until row 7 shows the frequency of `period`."""
    frequency = dict(PERIODS)[period]
    tmux.wait_until(lambda: tmux.screen()[6].startswith("  " + frequency), 10.0,
                    "the report of %s Hz after the noise" % frequency)


def holds(pid, path):
    """Whether the process has a descriptor open on the device `path`, also
    one whose node is gone."""
    folder = "/proc/%d/fd" % pid
    for name in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, name)) in (path, path + " (deleted)"):
                return True
        except OSError:
            pass  # closed meanwhile
    return False


def test_missing_port_reports_error_68_and_keeps_the_picture(programs, start):
    tmux = start.tmux([programs.viewer, "--port", "/nonexistent/serial-device"])
    status = tmux.wait_dead()
    screen = tmux.screen()
    assert status == 1, "exit status %d after the failure report" % status
    for row, text in enumerate(HEADER):
        assert screen[row] == text.ljust(80), "row %d: %r" % (row + 1, screen[row])
    assert screen[5].strip() == "", "row 6 is not empty: %r" % screen[5]
    assert screen[6].startswith("Error 68  at pgm-ctr: "), "row 7: %r" % screen[6]
    assert screen[6][22:].strip().isdigit(), "no position on row 7: %r" % screen[6]
    assert "/nonexistent/serial-device" in screen[7], "no reason on row 8: %r" % screen[7]
    assert tmux.info()["alternate_on"] == "0", "the pane is on the alternate screen"


def test_ctrl_c_ends_a_run_on_a_streaming_line(programs, start):
    port = start.fake_port()
    tmux = start.tmux([programs.viewer, "--port", port.path])
    port.wait_until_raw()
    port.stream(noise_then(PERIODS[0][0]))
    shows(tmux, PERIODS[0][0])  # the noise before it did not end the run
    assert tmux.info()["pane_dead"] == "0", "the viewer ended by itself"
    assert tmux.info()["alternate_on"] == "0", "the pane is on the alternate screen"
    assert tmux.info()["cursor_flag"] == "0", "the cursor is shown while running"
    # No report completes, so the first press waits (half a second at
    # most); the second, sooner, ends the run at once.
    tmux.send_keys("C-c")
    time.sleep(0.3)  # the second press comes while the first still waits
    tmux.send_keys("C-c")
    status = tmux.wait_dead()
    assert status == 0, "exit status %d" % status
    assert tmux.screen()[0].startswith(HEADER[0]), "the picture is gone"


def test_the_viewer_opens_the_port_again_when_it_comes_back(programs, start, tmp_path):
    link = os.path.join(tmp_path, "relay-port")
    first = start.fake_port()
    os.symlink(first.path, link)
    tmux = start.tmux([programs.viewer, "--port", link])
    first.wait_until_raw()
    first.stream(noise_then(PERIODS[0][0]))
    shows(tmux, PERIODS[0][0])  # the viewer reads the line before it goes
    # Unplugged: its name goes with it, as udev's link to a USB adapter does,
    # so that it never leads to a terminal that the next program gets.
    os.unlink(link)
    first.close()
    pid = tmux.pid()
    wait_for(lambda: not holds(pid, first.path), 5.0, "the viewer to close the lost port")
    before = cpu_seconds(pid)
    time.sleep(1.0)  # the CPU it takes in a second without its port
    used = cpu_seconds(pid) - before
    assert tmux.info()["pane_dead"] == "0", "the viewer ended when the port went away"
    assert used < 0.2, "the viewer spins while the port is away: %.2f s of CPU" % used
    second = start.fake_port()  # plugged in again, under the same name
    os.symlink(second.path, link)
    second.wait_until_raw()
    second.stream(noise_then(PERIODS[1][0]))
    shows(tmux, PERIODS[1][0])  # the noise on the port that came back did not end the run
    assert tmux.info()["pane_dead"] == "0", "the viewer ended after the port came back"
    for _ in range(2):
        tmux.send_keys("C-c")
        time.sleep(0.2)  # two presses apart, as a user makes them
    assert tmux.wait_dead() == 0, "non-zero exit status"
