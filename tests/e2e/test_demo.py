"""The viewer with a simulated relay, as a user runs it: the built-in demo, and
rocof-sim on a pseudo-terminal with the viewer on its device."""

import csv
import datetime
import os
import re

from harness import HEADER

# The live-values row of the simulator's default relay before its R.O.C.O.F.
# trip: 50 Hz within its noise, the limits of 8 degrees and 0.5 Hz/second,
# each value in its columns.
LIVE_VALUES = re.compile(r"  (50\.0|49\.9)\d\d {5} 8\.00 {6}[ \d]{3}\.\d\d {8}  0\.50 {9}"
                         r"\d\.\d\d {9}[ \d]{3}\.\d\d {8}$")
STAMP = r"(\d\d:\d\d:\d\d) on (\d\d-\d\d-\d\d\d\d)"
VECTOR_TRIP = re.compile(r"Vector Trip of  ?(\d+\.\d\d) Degrees at " + STAMP + " {10}")
ROCOF_TRIP = re.compile(r"R\.O\.C\.O\.F\. Trip of ([ \d]\d*\.\d\d) Hz/second at " + STAMP + " *$")


def live_values_shown(tmux):
    return LIVE_VALUES.match(tmux.screen()[6]) is not None


def stamped_within(match, start, end):
    """The message's time and date lie between start and end (local clock)."""
    stamp = datetime.datetime.strptime(match.group(3) + " " + match.group(2),
                                       "%m-%d-%Y %H:%M:%S")
    return start.replace(microsecond=0) <= stamp <= end


def test_demo_shows_live_values_and_both_kinds_of_trip(programs, start):
    started = datetime.datetime.now()
    tmux = start.tmux([programs.viewer, "--demo"])
    tmux.wait_until(lambda: live_values_shown(tmux), 5.0, "the live-values row")
    screen = tmux.screen()
    for row, text in enumerate(HEADER):
        assert screen[row] == text.ljust(80), "row %d: %r" % (row + 1, screen[row])
    assert tmux.info()["alternate_on"] == "0", "the pane is on the alternate screen"

    def both_trips():
        rows = tmux.screen()
        return VECTOR_TRIP.match(rows[9]) and ROCOF_TRIP.match(rows[10])
    remaining = 15.0 - (datetime.datetime.now() - started).total_seconds()
    tmux.wait_until(both_trips, remaining, "both trip messages within 15 seconds")
    seen = datetime.datetime.now()
    rows = tmux.screen()
    vector, rocof = VECTOR_TRIP.match(rows[9]), ROCOF_TRIP.match(rows[10])
    # A jump of one to five degrees beyond the limit; a fall faster than
    # the limit, at most twice it.
    assert 9.0 <= float(vector.group(1)) <= 13.01, "vector shift: %r" % rows[9]
    assert 0.5 < float(rocof.group(1)) <= 1.0, "R.O.C.O.F.: %r" % rows[10]
    for match, row in ((vector, rows[9]), (rocof, rows[10])):
        assert stamped_within(match, started, seen), "not stamped with today's clock: %r" % row
    assert rows[11].strip() == "", "a third message: %r" % rows[11]
    # The frequency is away from its setting now; the limits stay as set.
    assert rows[6][13:18] == " 8.00" and rows[6][38:44] == "  0.50", \
        "the limits moved: %r" % rows[6]

    tmux.send_keys("C-c")
    status = tmux.wait_dead()
    assert status == 0, "exit status %d" % status
    after = tmux.screen()
    assert after[:5] == screen[:5], "the header is gone:\n" + "\n".join(after)
    assert VECTOR_TRIP.match(after[9]) and ROCOF_TRIP.match(after[10]), \
        "the trip messages are gone:\n" + "\n".join(after)
    assert tmux.info()["alternate_on"] == "0", "the pane ended on the alternate screen"


def test_the_simulator_on_a_pseudo_terminal_feeds_the_viewer(programs, start):
    sim = start.tmux([programs.sim, "--pty"])
    sim.wait_until(lambda: re.match(r"/dev/pts/\d+ *$", sim.screen()[0]), 5.0,
                   "the device path")
    path = sim.screen()[0].strip()
    viewer = start.tmux([programs.viewer, "--port", path])
    viewer.wait_until(lambda: live_values_shown(viewer), 5.0, "the live-values row")
    row = viewer.screen()[9]
    assert row.startswith("No trips recorded") or VECTOR_TRIP.match(row), "row 10: %r" % row

    viewer.send_keys("C-c")
    assert viewer.wait_dead() == 0, "the viewer's exit status is not 0"
    assert sim.info()["pane_dead"] == "0", "the simulator ended with the viewer"
    sim.send_keys("C-c")
    assert sim.wait_dead() == 0, "the simulator's exit status is not 0"


def test_the_demos_start_row_names_the_demo_and_its_terminal(programs, start, tmp_path):
    folder = str(tmp_path / "journal")
    tmux = start.tmux([programs.viewer, "--demo", "--log", folder])
    tmux.wait_until(lambda: live_values_shown(tmux), 5.0, "the live-values row")
    tmux.send_keys("C-c")
    assert tmux.wait_dead() == 0, "the viewer's exit status is not 0"
    with open(os.path.join(folder, "events.csv"), newline="") as f:
        start_row = next(csv.DictReader(f))
    assert start_row["event"] == "start", start_row
    assert re.fullmatch(r"rocof-viewer \S+ listening on demo relay on /dev/pts/\d+ as demo",
                        start_row["message"]), start_row


def test_the_demo_runs_with_standard_input_closed(programs, start):
    # Closed standard input must not let the demo's own pseudo-terminal take
    # descriptor 0 and then be refused as the viewer's own terminal.
    tmux = start.tmux(["sh", "-c", 'exec "$0" --demo <&-', programs.viewer])
    tmux.wait_until(lambda: live_values_shown(tmux), 5.0, "the live-values row")
    assert "Error" not in "\n".join(tmux.screen()), "\n".join(tmux.screen())
    tmux.send_keys("C-c")
    assert tmux.wait_dead() == 0, "the viewer's exit status is not 0"
    assert live_values_shown(tmux), "the last picture is gone:\n" + "\n".join(tmux.screen())
