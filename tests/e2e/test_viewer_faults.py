"""The viewer on a bad day: ended by SIGTERM or SIGHUP at any moment, random
bytes between reports, a flood of noise, a port that keeps going away, its
terminal resized while it runs. Each run has a pseudo-terminal of its own as
its controlling terminal, so that the terminal's settings can be checked
after the end."""

import os
import random
import signal
import time

from harness import HEADER, FakePort
from pty_terminal import ProgramOnTerminal, check_clean_end, set_window_size
from relay_streams import report
from waiting import wait_for

TITLE = "Velmora R.O.C.O.F. Data Viewer, Version 2.2"
REPORT = b"\r9C40\r0379\r0000\r0014\r0002\r0000\r"


def test_sigterm_and_sighup_at_random_moments_end_the_run_cleanly(programs):
    chance = random.Random(1215)
    for run in range(16):
        how = (signal.SIGTERM, signal.SIGHUP)[run % 2]
        line = ("streaming", "silent", "unplugged")[run % 3]
        delay = chance.uniform(0.0, 1.2)
        what = "run %d: %s after %.2f s on a %s line" % (run, how.name, delay, line)
        with FakePort() as port, \
                ProgramOnTerminal([programs.viewer, "--port", port.path]) as viewer:
            if line == "streaming":
                port.stream(lambda: REPORT * 8)
            elif line == "unplugged":
                port.wait_until_raw()
                port.close()
            time.sleep(delay)  # the random moment
            assert viewer.alive(), "%s: the viewer ended by itself" % what
            os.kill(viewer.pid, how)
            status = viewer.wait(timeout=20.0)
            check_clean_end(viewer, status, what)
            if delay > 0.5:
                assert viewer.screen.text(1).startswith(TITLE), "%s: the picture is gone" % what


def test_sigterm_ends_a_run_flooded_with_noise(programs, start):
    port = start.fake_port()
    viewer = start.on_terminal([programs.viewer, "--port", port.path])
    port.wait_until_raw()
    flood = start.unpaced_writer(port.master, b"no report in here, only noise " * 64)
    # The flood goes on, which must not end the run, until the viewer has
    # taken half a megabyte of it: far more than the pseudo-terminal holds.
    wait_for(lambda: flood.written >= 512 * 1024 or not viewer.alive(), 30.0,
             "the viewer to take the flood")
    assert viewer.alive(), "the viewer ended by itself"
    os.kill(viewer.pid, signal.SIGTERM)
    status = viewer.wait(timeout=20.0)
    assert status is not None, "the viewer did not end within 20 s of SIGTERM"
    check_clean_end(viewer, status, "SIGTERM on a flooded line")


# Period 40000 with field 3 = 39200: a shift of 7.2 degrees.
VECTOR_TRIP = "Vector Trip of  7.20 Degrees at "


def varying_reports(chance, count=32, vector_trip=0):
    return b"".join(report(chance.randint(38000, 42000), vector_trip, 0) for _ in range(count))


def picture(viewer):
    return "\n".join(viewer.screen.screen())


def wait_for_frequency(viewer, text, what):
    viewer.wait_until(lambda screen: screen.text(7)[2:8] == text, 20.0,
                      "%s at %s Hz" % (what, text))


def test_random_bytes_between_reports_never_stop_the_viewer(programs, start):
    chance = random.Random(3)
    port = start.fake_port()
    viewer = start.on_terminal([programs.viewer, "--port", port.path])
    port.wait_until_raw()
    # Reports with random bytes of every value between them: marked
    # errors, doubled 255s and stray carriage returns included.
    noisy = b"".join(report(chance.randint(38000, 42000)) +
                     bytes(chance.randrange(256) for _ in range(chance.randrange(40)))
                     for _ in range(400))
    noisy += b"\r" * (31 - len(noisy) % 31)
    writer = start.unpaced_writer(port.master, noisy, 31)
    # The noisy stream goes on, which must not end the run, until the viewer
    # has taken it 16 times over: far more than the pseudo-terminal holds.
    wait_for(lambda: writer.written >= 16 * len(noisy) or not viewer.alive(), 60.0,
             "the viewer to take the noisy stream")
    assert viewer.alive(), "the viewer ended on the noisy stream"
    # Clean reports again: first at 60.001 Hz, a value the noisy stream
    # does not show, with no vector-shift count; then two with a count
    # make a trip; then an ordinary report at 50.001 Hz.
    writer.switch(report(0x8235) * 8)
    viewer.wait_until(lambda screen: screen.text(7)[2:8] == "60.001" and
                      screen.text(7)[24:30] == "  0.00", 20.0, "a clean report")
    writer.switch(report(40000, 39200) * 8)
    # (A message of a garbage value can be longer than a row and push the
    # rest of the list down: look as far as the bottom.)
    viewer.wait_until(lambda screen: any(
        screen.text(row).startswith(VECTOR_TRIP) for row in range(10, 26)), 20.0,
        "the trip after the noise in the list")
    writer.switch(report(0x9C3F) * 8)
    wait_for_frequency(viewer, "50.001", "the last report")
    writer.stop()
    check_clean_end(viewer, viewer.stop(), "after the noisy stream")


def test_a_port_that_goes_away_and_comes_back_keeps_the_trip_log(programs, start, tmp_path):
    chance = random.Random(5)
    link = os.path.join(tmp_path, "relay-port")
    port = start.fake_port()
    os.symlink(port.path, link)
    viewer = start.on_terminal([programs.viewer, "--port", link])
    port.wait_until_raw()
    port.stream(lambda: report(40000, 39200) * 4)
    viewer.wait_until(lambda screen: screen.text(10).startswith(VECTOR_TRIP), 20.0,
                      "a trip before the first unplugging")
    for round_number in range(5):
        # Unplugged: its name goes with it, as udev's link to a USB adapter
        # does, so that it never leads to a terminal another program got.
        os.unlink(link)
        port.close()
        time.sleep(chance.uniform(0.0, 0.4))  # away for a random while
        port = start.fake_port()  # plugged in again, under the same name
        os.symlink(port.path, link)
        port.wait_until_raw()
        period = 0x9C3F if round_number % 2 == 0 else 0x9C40
        port.stream(lambda period=period: report(period) * 4)
        wait_for_frequency(viewer, "50.001" if period == 0x9C3F else "50.000",
                           "round %d: a report from the port that came back" % round_number)
        assert viewer.row(10).startswith(VECTOR_TRIP) and viewer.row(11).strip() == "", \
            "round %d: the trip log changed: %r" % (round_number, viewer.row(10))
    check_clean_end(viewer, viewer.stop(), "after the port came back")


def test_a_terminal_resized_while_running_gets_the_whole_picture_back(programs, start):
    chance = random.Random(11)
    port = start.fake_port()
    viewer = start.on_terminal([programs.viewer, "--port", port.path])
    port.wait_until_raw()
    port.stream(lambda: varying_reports(chance))
    viewer.wait_until(lambda screen: screen.text(9).strip() == "Trip Log", 20.0,
                      "a refresh before the resizing")
    for _ in range(20):
        set_window_size(viewer.master, chance.choice((1, 5, 12, 24, 25, 40, 60)),
                        chance.choice((1, 10, 40, 79, 80, 132)))
        time.sleep(chance.uniform(0.0, 0.1))  # resized again at a random moment
    set_window_size(viewer.master)

    def whole(screen):
        rows = screen.screen()
        return (all(rows[row] == text.ljust(80) for row, text in enumerate(HEADER)) and
                rows[8].strip() == "Trip Log" and rows[9].startswith("No trips recorded"))
    viewer.wait_until(whole, 20.0, "the whole picture after the resizing")
    assert viewer.alive(), "the viewer ended while its terminal was resized"
    screen = viewer.screen
    rows = [viewer.row(row) for row in range(1, 26)]
    for row, text in enumerate(HEADER):
        assert rows[row] == text.ljust(80), "row %d after the resizing: %r" % (row + 1, rows[row])
    assert rows[8].strip() == "Trip Log" and rows[9].startswith("No trips recorded"), \
        "the trip log is not shown after the resizing: %r" % rows[8:10]
    before = viewer.field_updates()
    wait_for(lambda: viewer.field_updates() > before, 20.0, "a refresh after the resizing")
    assert screen.text(7)[2:4] in ("47", "48", "49", "50", "51", "52"), \
        "row 7 after the resizing: %r" % screen.text(7)
    check_clean_end(viewer, viewer.stop(), "after the resizing")
