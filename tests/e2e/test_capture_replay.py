"""Capturing the line and replaying it, as a user does: a capture of the
simulator beside what it sent, its replay in real time and at full speed, a
raw log taken by picocom, and captures that cannot be played."""

import csv
import datetime
import os
import re
import signal
import subprocess
import time

from harness import HEADER, Tmux
from trip_rows import same_trips, trips
from waiting import wait_for

# The simulator without noise settles on this report some 5 s after its
# R.O.C.O.F. trip: all reports from then on are the same.
STEADY_ROW = ("  50.000      8.00        0.00          0.50         0.00           0.00").ljust(80)


def timing_text(capture):
    with open(capture + ".timing") as f:
        return f.read()


def timing_characters(path):
    with open(path) as f:
        return sum(int(line.split()[2]) for line in f if line.startswith("O "))


def end_without_reports(tmux):
    """A break waits for the next report; a second one ends the run at once."""
    tmux.send_keys("C-c")
    time.sleep(0.2)  # two presses apart, as a user makes them
    tmux.send_keys("C-c")
    return tmux.wait_dead()


def capture_of_the_simulator(programs, start, folder):
    """Captures the simulator until both kinds of trip are on the screen and
    its reports have settled, then ends the stream; returns the capture's
    path, what was sent and the screen at the end. Which reports a viewer
    samples in real time depends on its own pace; a steady end makes the last
    one shown the same in any run."""
    capture = os.path.join(folder, "site.cap")
    sent = os.path.join(folder, "sent.bin")
    sim = start.simulator("--copy", sent, "--noise", "0")
    with Tmux([programs.viewer, "--port", sim.path, "--capture", capture]) as tmux:
        tmux.wait_until(lambda: len(trips(tmux.screen())) == 2, 15.0, "both trips")
        tmux.wait_until(lambda: tmux.screen()[6] == STEADY_ROW, 15.0, "the steady report")
        time.sleep(0.5)  # the capture goes on a while into the steady reports
        sim.stop()  # the stream ends: the last report stays on the screen
        wait_for(lambda: "port-lost" in timing_text(capture), 5.0,
                 "the end of the stream in the capture")
        assert end_without_reports(tmux) == 0, "the capturing viewer's status"
        return capture, sent, tmux.screen(), sim.path


def test_a_capture_is_part_of_what_was_sent_and_replays_the_same(programs, start, tmp_path):
    viewer = programs.viewer
    folder = str(tmp_path)
    capture, sent, live, sim_path = capture_of_the_simulator(programs, start, folder)
    with open(capture, "rb") as f:
        captured = f.read()
    with open(sent, "rb") as f:
        everything = f.read()
    assert len(captured) > 2000, "only %d characters captured" % len(captured)
    assert captured in everything, "the capture is not a contiguous part of what was sent"
    assert timing_characters(capture + ".timing") == len(captured), \
        "the timing lines do not add up to the capture"
    with open(capture + ".timing") as f:
        header = [next(f) for _ in range(4)]
    assert (re.match(r"H 0\.000000 START_TIME \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\+00:00\n$",
                     header[0]) and
            header[1] in ("H 0.000000 CLOCK synced\n", "H 0.000000 CLOCK unsynced\n") and
            header[2] == "H 0.000000 PORT %s\n" % sim_path and
            header[3] == "H 0.000000 LINE 9600 8N2\n"), \
        "header: %r" % header

    # In real time (here twice as fast), with the capture's clock: the
    # same trips with the same stamps, and the same last report.
    with Tmux([viewer, "--replay", capture, "--speed", "2"]) as tmux:
        status = tmux.wait_dead(timeout=30.0)
        replayed = tmux.screen()
    assert status == 0, "replay status %d" % status
    assert replayed[:5] == [row.ljust(80) for row in HEADER], "header rows"
    assert same_trips(trips(live), trips(replayed)), \
        "trips differ:\n%s\n%s" % (trips(live), trips(replayed))
    assert replayed[6] == live[6], "last live rows differ:\n%r\n%r" % (live[6], replayed[6])

    # A capture that exists already is never overwritten.
    again = "exec %s --demo --capture %s 2>%s/err" % (viewer, capture, folder)
    with Tmux(["sh", "-c", again]) as tmux:
        assert tmux.wait_dead() == 1, "an existing capture was not refused"
    with open(os.path.join(folder, "err")) as f:
        assert "exists already" in f.read(), "no reason given"
    with open(capture, "rb") as f:
        assert f.read() == captured, "the capture changed"

    # At full speed on a terminal: drawn now and then, the last picture exact.
    with Tmux([viewer, "--replay", capture, "--speed", "max"]) as tmux:
        status = tmux.wait_dead(timeout=30.0)
        fastest = tmux.screen()
    assert status == 0, "status %d at full speed" % status
    assert same_trips(trips(fastest), trips(live)) and fastest[6] == STEADY_ROW, \
        "at full speed:\n" + "\n".join(fastest)

    # At full speed without a terminal: the last picture as text, the
    # same every time, with the trips of the capture.
    runs = [subprocess.run([viewer, "--replay", capture, "--speed", "max"],
                           capture_output=True, text=True, timeout=30) for _ in range(2)]
    for run in runs:
        assert run.returncode == 0, "status %d: %s" % (run.returncode, run.stderr)
    assert runs[0].stdout == runs[1].stdout, "two runs printed different pictures"
    lines = runs[0].stdout.split("\n")
    assert len(lines) == 26 and lines[25] == "", "not 25 lines: %r" % runs[0].stdout
    assert all(line == line.rstrip() for line in lines), "trailing blanks"
    assert lines[:5] == [row.rstrip() for row in HEADER], "header: %r" % lines[:5]
    assert same_trips(trips([l.ljust(80) for l in lines]), trips(live)), \
        "trips at full speed: %s" % lines[9:12]

    # With a journal, at full speed: the same rows every time, the trips
    # of the capture with its times, and the end of the replay.
    journals = []
    for run in range(2):
        journal = os.path.join(folder, "journal%d" % run)
        done = subprocess.run([viewer, "--replay", capture, "--speed", "max", "--log", journal],
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, "status %d: %s" % (done.returncode, done.stderr)
        assert done.stdout == runs[0].stdout, "the journal changed the picture"
        with open(os.path.join(journal, "events.csv"), "rb") as f:
            journals.append(f.read())
    assert journals[0] == journals[1], "two journals of the same capture differ"
    rows = list(csv.DictReader(journals[0].decode("ascii").splitlines()))
    assert (rows[0]["event"] == "start" and rows[-1]["event"] == "end" and
            rows[-1]["message"] == "end of replay"), "first and last rows: %r" % [rows[0], rows[-1]]
    logged = [(row["message"], row["time_utc"]) for row in rows if row["event"].endswith("-trip")]
    padded = [""] * 9 + [message.ljust(80) for message, _ in logged]
    assert same_trips(trips(padded), trips(live)), "journal trips %r" % logged
    with open(capture + ".timing") as f:
        started = datetime.datetime.strptime(f.readline().split(" ", 3)[3][:23],
                                           "%Y-%m-%d %H:%M:%S.%f")
    for _, stamp in logged:
        at = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ")
        assert datetime.timedelta(0) < at - started < datetime.timedelta(seconds=30), \
            "a trip at %s in a capture that started at %s" % (stamp, started)


def test_a_raw_log_taken_by_picocom_replays(programs, start, tmp_path):
    viewer = programs.viewer
    log = os.path.join(tmp_path, "picocom.log")
    sim = start.simulator("--copy", os.path.join(tmp_path, "sent.bin"))
    picocom = start.tmux(["picocom", "--baud", "9600", "--quiet", "--logfile", log, sim.path])
    # The simulator's first two trips come 2 and 6 seconds into the stream.
    wait_for(lambda: os.path.getsize(log) >= 7.5 * 960, 15.0,
             "7.5 seconds of the stream in picocom's log", interval=0.1,
             ignoring=FileNotFoundError)
    os.kill(picocom.pid(), signal.SIGTERM)
    picocom.wait_dead()
    sim.stop()
    with open(log, "rb") as f:
        logged = f.read()
    assert len(logged) >= 7 * 960, "picocom logged %d characters" % len(logged)
    # Without timing, at the line's rate (here four times as fast).
    started = time.monotonic()
    with Tmux([viewer, "--replay", log, "--speed", "4"]) as tmux:
        status = tmux.wait_dead(timeout=30.0)
        rows = tmux.screen()
    took = time.monotonic() - started
    assert status == 0, "status %d" % status
    kinds = [what.split(" Trip")[0] for what, _ in trips(rows)]
    assert kinds[:2] == ["Vector", "R.O.C.O.F."], "trips: %r" % rows[9:12]
    seconds = len(logged) / 960.0 / 4
    assert seconds * 0.8 < took < seconds + 5, "took %.1f s for %.1f s" % (took, seconds)


def test_a_last_picture_that_cannot_be_written_fails_the_run(programs, tmp_path):
    # A raw stream replayed at full speed without a terminal: its answer is
    # the last picture on standard output. Where that cannot go (a full
    # device, no standard output at all), the run says so and fails.
    log = os.path.join(tmp_path, "stream.log")
    with open(log, "wb") as f:
        subprocess.run([programs.sim, "--no-pacing", "--reports", "200"], stdout=f, check=True,
                       timeout=20)
    viewer = programs.viewer
    for name, redirection in [("/dev/full", "> /dev/full"), ("a closed output", ">&-")]:
        done = subprocess.run(["sh", "-c", 'exec "$0" "$@" ' + redirection, viewer,
                               "--replay", log, "--speed", "max"],
                              capture_output=True, timeout=60)
        assert done.returncode == 1, "%s: status %d" % (name, done.returncode)
        assert b"cannot write the last picture to standard output" in done.stderr, \
            "%s: %r" % (name, done.stderr)
    done = subprocess.run([viewer, "--replay", log, "--speed", "max"], capture_output=True,
                          timeout=60)
    assert done.returncode == 0 and done.stdout.startswith(HEADER[0].encode()), done.stderr


def test_captures_that_cannot_be_played_are_refused(programs, tmp_path):
    viewer = programs.viewer
    folder = str(tmp_path)
    report = b"\r9C40\r0379\r0000\r000A\r0000\r0000\r" * 4
    start = "H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00\n"
    cases = [
        ("empty.cap", b"", None, "is empty"),
        ("truncated.cap", report[:100], start + "O 0.1 62\nO 0.1 62\n", "the capture is truncated"),
        ("malformed.cap", report, start + "O 0.1 62\nO 0.1 sixty\n",
         "malformed.cap.timing, line 3: the character count 'sixty' is not a whole number"),
        ("binary.cap", report, "\x00\xff\n", "line 1: not a timing line"),
        ("folder.cap", None, None, "not a regular file"),
        ("missing.cap", False, None, "No such file or directory"),
    ]
    for name, data, timing, reason in cases:
        path = os.path.join(folder, name)
        if data is None:
            os.mkdir(path)
        elif data is not False:
            with open(path, "wb") as f:
                f.write(data)
        if timing is not None:
            with open(path + ".timing", "w", encoding="latin-1") as f:
                f.write(timing)
        for speed in ("1", "max"):
            run = subprocess.run([viewer, "--replay", path, "--speed", speed],
                                 capture_output=True, text=True, timeout=10)
            assert run.returncode == 1, "%s at %s: status %d" % (name, speed, run.returncode)
            assert reason in run.stderr, "%s at %s: %r" % (name, speed, run.stderr)
            assert run.stdout == "", "%s printed %r" % (name, run.stdout)
