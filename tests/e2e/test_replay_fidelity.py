"""A replay of the viewer's own capture gives the live run's journal: the
live viewer with --capture and --log on rocof-sim's pseudo-terminal or
through ser2net, then the capture replayed with --log at full speed and in
real time (scaled), the two journals read back with Python's csv module."""

import csv
import os
import subprocess
import time

from harness import Tmux
from waiting import wait_for


def journal_rows(folder):
    path = os.path.join(folder, "events.csv")
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def trip_rows(rows):
    return [row for row in rows if row["event"].endswith("-trip")]


def live_run(command, folder, trips_wanted):
    """Runs the viewer (`command`, with --log folder) until its journal has
    `trips_wanted` trips, then ends it with the break key."""
    with Tmux(command) as tmux:
        wait_for(lambda: len(trip_rows(journal_rows(folder))) >= trips_wanted, 60.0,
                 "%d trips in the live journal" % trips_wanted)
        tmux.send_keys("C-c")
        time.sleep(0.2)  # two presses apart, as a user makes them
        tmux.send_keys("C-c")
        assert tmux.wait_dead() == 0, "the live viewer's status"
    return journal_rows(folder)


def replayed(viewer, capture, folder, speed="max"):
    done = subprocess.run([viewer, "--replay", capture, "--speed", speed, "--log", folder],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, "replay at %s: status %d: %s" % (speed, done.returncode,
                                                                  done.stderr)
    return journal_rows(folder)


def assert_same_trips(live, replay, tolerance_ms=2):
    """The same trip messages, values and frequencies, in the same order,
    stamped within `tolerance_ms`."""
    kept = ("event", "message", "value", "frequency_hz", "clock")
    live_trips, replay_trips = trip_rows(live), trip_rows(replay)
    assert [{k: row[k] for k in kept} for row in replay_trips] == \
        [{k: row[k] for k in kept} for row in live_trips], \
        "trip rows differ:\nlive   %r\nreplay %r" % (
            [(r["message"], r["value"], r["frequency_hz"]) for r in live_trips],
            [(r["message"], r["value"], r["frequency_hz"]) for r in replay_trips])
    late = [(a["unix_ms"], b["unix_ms"]) for a, b in zip(live_trips, replay_trips)
            if abs(int(a["unix_ms"]) - int(b["unix_ms"])) > tolerance_ms]
    assert not late, "trip stamps more than %d ms apart (live, replay): %r" % (tolerance_ms, late)


def test_a_pty_capture_replayed_at_full_speed_gives_the_live_trip_rows(programs, start,
                                                                       tmp_path):
    capture = str(tmp_path / "site.cap")
    sim = start.simulator("--trip-every", "6")
    live = live_run([programs.viewer, "--port", sim.path, "--capture", capture,
                     "--log", str(tmp_path / "live")], str(tmp_path / "live"), 4)
    for run in range(2):
        replay = replayed(programs.viewer, capture, str(tmp_path / ("max%d" % run)))
        assert_same_trips(live, replay)
