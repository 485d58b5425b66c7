"""Capturing the line and replaying it, as a user does: a capture of the
simulator beside what it sent, its replay in real time and at full speed, a
raw log taken by picocom, and captures that cannot be played."""

import csv
import datetime
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from harness import HEADER, Tmux, build_dir, check, main
from trip_rows import same_trips, trips

BUILD = build_dir()
VIEWER = os.path.join(BUILD, "rocof-viewer")
SIM = os.path.join(BUILD, "rocof-sim")

# The simulator without noise settles on this report some 5 s after its
# R.O.C.O.F. trip: all reports from then on are the same.
STEADY_ROW = ("  50.000      8.00        0.00          0.50         0.00           0.00").ljust(80)


class Simulator:
    """rocof-sim on a pseudo-terminal, writing a copy of what it sends."""

    def __init__(self, copy, *options):
        self.process = subprocess.Popen([SIM, "--pty", "--copy", copy, *options],
                                        stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.path = self.process.stdout.readline().strip()
        check(self.path.startswith("/dev/"), "no device from rocof-sim")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)


def timing_characters(path):
    with open(path) as f:
        return sum(int(line.split()[2]) for line in f if line.startswith("O "))


def end_without_reports(tmux):
    """A break waits for the next report; a second one ends the run at once."""
    tmux.send_keys("C-c")
    time.sleep(0.2)
    tmux.send_keys("C-c")
    return tmux.wait_dead()


def capture_of_the_simulator(folder):
    """Captures the simulator until both kinds of trip are on the screen and
    its reports have settled, then ends the stream; returns the capture's
    path, what was sent and the screen at the end. Which reports a viewer
    samples in real time depends on its own pace; a steady end makes the last
    one shown the same in any run."""
    capture = os.path.join(folder, "site.cap")
    sent = os.path.join(folder, "sent.bin")
    sim = Simulator(sent, "--noise", "0")
    tmux = Tmux([VIEWER, "--port", sim.path, "--capture", capture])
    try:
        tmux.wait_until(lambda: len(trips(tmux.screen())) == 2, 15.0, "both trips")
        tmux.wait_until(lambda: tmux.screen()[6] == STEADY_ROW, 15.0, "the steady report")
        time.sleep(0.5)
        sim.stop()  # the stream ends: the last report stays on the screen
        time.sleep(0.5)
        check(end_without_reports(tmux) == 0, "the capturing viewer's status")
        return capture, sent, tmux.screen(), sim.path
    finally:
        tmux.close()
        sim.stop()


def test_a_capture_is_part_of_what_was_sent_and_replays_the_same():
    folder = tempfile.mkdtemp(prefix="rocof-capture-")
    try:
        capture, sent, live, sim_path = capture_of_the_simulator(folder)
        with open(capture, "rb") as f:
            captured = f.read()
        with open(sent, "rb") as f:
            everything = f.read()
        check(len(captured) > 2000, "only %d characters captured" % len(captured))
        check(captured in everything, "the capture is not a contiguous part of what was sent")
        check(timing_characters(capture + ".timing") == len(captured),
              "the timing lines do not add up to the capture")
        with open(capture + ".timing") as f:
            header = [next(f) for _ in range(4)]
        check(re.match(r"H 0\.000000 START_TIME \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\+00:00\n$",
                       header[0]) and
              header[1] in ("H 0.000000 CLOCK synced\n", "H 0.000000 CLOCK unsynced\n") and
              header[2] == "H 0.000000 PORT %s\n" % sim_path and
              header[3] == "H 0.000000 LINE 9600 8N2\n",
              "header: %r" % header)

        # In real time (here twice as fast), with the capture's clock: the
        # same trips with the same stamps, and the same last report.
        tmux = Tmux([VIEWER, "--replay", capture, "--speed", "2"])
        try:
            status = tmux.wait_dead(timeout=30.0)
            replayed = tmux.screen()
        finally:
            tmux.close()
        check(status == 0, "replay status %d" % status)
        check(replayed[:5] == [row.ljust(80) for row in HEADER], "header rows")
        check(same_trips(trips(live), trips(replayed)),
              "trips differ:\n%s\n%s" % (trips(live), trips(replayed)))
        check(replayed[6] == live[6], "last live rows differ:\n%r\n%r" % (live[6], replayed[6]))

        # A capture that exists already is never overwritten.
        tmux = Tmux(["sh", "-c", "exec %s --demo --capture %s 2>%s/err" % (VIEWER, capture,
                                                                            folder)])
        try:
            check(tmux.wait_dead() == 1, "an existing capture was not refused")
        finally:
            tmux.close()
        with open(os.path.join(folder, "err")) as f:
            check("exists already" in f.read(), "no reason given")
        with open(capture, "rb") as f:
            check(f.read() == captured, "the capture changed")

        # At full speed on a terminal: drawn now and then, the last picture exact.
        tmux = Tmux([VIEWER, "--replay", capture, "--speed", "max"])
        try:
            status = tmux.wait_dead(timeout=30.0)
            fastest = tmux.screen()
        finally:
            tmux.close()
        check(status == 0, "status %d at full speed" % status)
        check(same_trips(trips(fastest), trips(live)) and fastest[6] == STEADY_ROW,
              "at full speed:\n" + "\n".join(fastest))

        # At full speed without a terminal: the last picture as text, the
        # same every time, with the trips of the capture.
        runs = [subprocess.run([VIEWER, "--replay", capture, "--speed", "max"],
                               capture_output=True, text=True, timeout=30) for _ in range(2)]
        for run in runs:
            check(run.returncode == 0, "status %d: %s" % (run.returncode, run.stderr))
        check(runs[0].stdout == runs[1].stdout, "two runs printed different pictures")
        lines = runs[0].stdout.split("\n")
        check(len(lines) == 26 and lines[25] == "", "not 25 lines: %r" % runs[0].stdout)
        check(all(line == line.rstrip() for line in lines), "trailing blanks")
        check(lines[:5] == [row.rstrip() for row in HEADER], "header: %r" % lines[:5])
        check(same_trips(trips([l.ljust(80) for l in lines]), trips(live)),
              "trips at full speed: %s" % lines[9:12])

        # With a journal, at full speed: the same rows every time, the trips
        # of the capture with its times, and the end of the replay.
        journals = []
        for run in range(2):
            journal = os.path.join(folder, "journal%d" % run)
            done = subprocess.run([VIEWER, "--replay", capture, "--speed", "max", "--log", journal],
                                  capture_output=True, text=True, timeout=60)
            check(done.returncode == 0, "status %d: %s" % (done.returncode, done.stderr))
            check(done.stdout == runs[0].stdout, "the journal changed the picture")
            with open(os.path.join(journal, "events.csv"), "rb") as f:
                journals.append(f.read())
        check(journals[0] == journals[1], "two journals of the same capture differ")
        rows = list(csv.DictReader(journals[0].decode("ascii").splitlines()))
        check(rows[0]["event"] == "start" and rows[-1]["event"] == "end" and
              rows[-1]["message"] == "end of replay", "first and last rows: %r" % [rows[0], rows[-1]])
        logged = [(row["message"], row["time_utc"]) for row in rows if row["event"].endswith("-trip")]
        padded = [""] * 9 + [message.ljust(80) for message, _ in logged]
        check(same_trips(trips(padded), trips(live)), "journal trips %r" % logged)
        with open(capture + ".timing") as f:
            start = datetime.datetime.strptime(f.readline().split(" ", 3)[3][:23],
                                               "%Y-%m-%d %H:%M:%S.%f")
        for _, stamp in logged:
            at = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ")
            check(datetime.timedelta(0) < at - start < datetime.timedelta(seconds=30),
                  "a trip at %s in a capture that started at %s" % (stamp, start))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def test_a_raw_log_taken_by_picocom_replays():
    folder = tempfile.mkdtemp(prefix="rocof-picocom-")
    log = os.path.join(folder, "picocom.log")
    sim = Simulator(os.path.join(folder, "sent.bin"))
    picocom = Tmux(["picocom", "--baud", "9600", "--quiet", "--logfile", log, sim.path])
    try:
        # The simulator's first two trips come 2 and 6 seconds into the stream.
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and (not os.path.exists(log) or
                                               os.path.getsize(log) < 7.5 * 960):
            time.sleep(0.1)
        os.kill(picocom.pid(), signal.SIGTERM)
        picocom.wait_dead()
        sim.stop()
        with open(log, "rb") as f:
            logged = f.read()
        check(len(logged) >= 7 * 960, "picocom logged %d characters" % len(logged))
        # Without timing, at the line's rate (here four times as fast).
        started = time.monotonic()
        tmux = Tmux([VIEWER, "--replay", log, "--speed", "4"])
        try:
            status = tmux.wait_dead(timeout=30.0)
            rows = tmux.screen()
        finally:
            tmux.close()
        took = time.monotonic() - started
        check(status == 0, "status %d" % status)
        kinds = [what.split(" Trip")[0] for what, _ in trips(rows)]
        check(kinds[:2] == ["Vector", "R.O.C.O.F."], "trips: %r" % rows[9:12])
        seconds = len(logged) / 960.0 / 4
        check(seconds * 0.8 < took < seconds + 5, "took %.1f s for %.1f s" % (took, seconds))
    finally:
        picocom.close()
        sim.stop()
        shutil.rmtree(folder, ignore_errors=True)


def test_captures_that_cannot_be_played_are_refused():
    folder = tempfile.mkdtemp(prefix="rocof-bad-")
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
    try:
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
                run = subprocess.run([VIEWER, "--replay", path, "--speed", speed],
                                     capture_output=True, text=True, timeout=10)
                check(run.returncode == 1, "%s at %s: status %d" % (name, speed, run.returncode))
                check(reason in run.stderr, "%s at %s: %r" % (name, speed, run.stderr))
                check(run.stdout == "", "%s printed %r" % (name, run.stdout))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
