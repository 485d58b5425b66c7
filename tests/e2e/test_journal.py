"""The journal as a user meets it: the viewer with --log beside its screen,
rocof-sim or a scripted relay on a pseudo-terminal, the files read back with
Python's csv module. Trips of both kinds, SIGKILL at random moments, a torn
last row, a folder in use or not writable, and a full disk."""

import calendar
import csv
import decimal
import os
import random
import signal
import struct
import subprocess
import time

from harness import FakePort
from pty_terminal import ProgramOnTerminal
from relay_streams import report
from waiting import wait_for

EVENT_COLUMNS = ["time_utc", "unix_ms", "seq", "event", "value", "frequency_hz", "message",
                 "clock", "record"]
VALUE_COLUMNS = ["time_utc", "unix_ms", "frequency_hz", "vector_limit_deg",
                 "vector_tripped_deg", "rocof_limit_hz_s", "rocof_present_hz_s",
                 "rocof_tripped_hz_s"]
TRIP_EVENTS = ("vector-trip", "rocof-trip")


# -- reading the files back ------------------------------------------------------

def read_rows(path, columns):
    """The rows of a journal file as dicts, after checking what a spreadsheet
    and a collector rely on: ASCII, LF line ends, every row whole, the
    header once at the top."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\n"), "%s does not end with a whole row: %r" % (path, data[-60:])
    assert b"\r" not in data, "%s holds a carriage return" % path
    data.decode("ascii")  # raises on anything else
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    assert rows and rows[0] == columns, "%s: header %r" % (path, rows[:1])
    assert rows.count(columns) == 1, "%s holds its header more than once" % path
    for row in rows:
        assert len(row) == len(columns), "%s: a row of %d fields: %r" % (path, len(row), row)
    return [dict(zip(columns, row)) for row in rows[1:]]


def events_of(folder):
    return read_rows(os.path.join(folder, "events.csv"), EVENT_COLUMNS)


def values_of(folder):
    rows = []
    for name in sorted(os.listdir(folder)):
        if name.startswith("values-"):
            rows += read_rows(os.path.join(folder, name), VALUE_COLUMNS)
    return rows


def check_seq(events, what):
    seqs = [int(row["seq"]) for row in events]
    assert seqs == list(range(1, len(seqs) + 1)), "%s: seq not 1, 2, 3, ...: %r" % (what, seqs)


def check_stamp(row):
    """time_utc and unix_ms name the same instant."""
    seconds = calendar.timegm(time.strptime(row["time_utc"][:19], "%Y-%m-%dT%H:%M:%S"))
    expected = seconds * 1000 + int(row["time_utc"][20:23])
    assert row["time_utc"].endswith("Z") and expected == int(row["unix_ms"]), \
        "time_utc %s and unix_ms %s differ" % (row["time_utc"], row["unix_ms"])


# -- the screen's pictures of a single ------------------------------------------

def single(text):
    """The exact value of the single that a shortest decimal text names."""
    value = struct.unpack("f", struct.pack("f", float(text)))[0]
    assert repr_single(value) == text, "%r is not the shortest text of its single" % text
    return decimal.Decimal(value)


def repr_single(value):
    """The shortest decimal that reads back as the same single."""
    for digits in range(1, 10):
        text = "%.*g" % (digits, value)
        if struct.unpack("f", struct.pack("f", float(text)))[0] == value:
            return text
    return repr(value)


def picture(value, integer_digits, decimals):
    """A value that fits, written into "#" positions with one ".": rounded
    half away from zero, leading zeros blank except the one before the
    point."""
    rounded = value.quantize(decimal.Decimal(1).scaleb(-decimals), decimal.ROUND_HALF_UP)
    return ("%.*f" % (decimals, rounded)).rjust(integer_digits + 1 + decimals)


def row_seven(values):
    """Row 7 for the six values of a value row."""
    f, limit, tripped, rocof_limit, present, rocof_tripped = (
        single(values[column]) for column in VALUE_COLUMNS[2:])
    return ("  " + picture(f, 2, 3) + " " * 5 + picture(limit, 2, 2) + " " * 6 +
            picture(tripped, 3, 2) + " " * 8 + picture(rocof_limit, 3, 2) + " " * 9 +
            picture(present, 1, 2) + " " * 9 + picture(rocof_tripped, 3, 2))


def stamp_of(message):
    """The local time of a trip message's stamp, in seconds since 1970."""
    words = message.split()
    clock, date = words[-3], words[-1]
    return time.mktime(time.strptime(date + " " + clock, "%m-%d-%Y %H:%M:%S"))


def trips_listed(screen_rows):
    return [row.rstrip() for row in screen_rows[9:17]
            if row.startswith(("Vector Trip of", "R.O.C.O.F. Trip of"))]


# -- relays -----------------------------------------------------------------------

def tripping_reports(cycle):
    """One cycle of a relay that trips twice: ordinary reports, then reports
    with a vector-shift count (a trip at the second the viewer takes), then
    ordinary ones, then a tripped R.O.C.O.F. value (a trip at the first).
    Each kind repeats, so that the viewer samples it whatever it takes; the
    values change from cycle to cycle, and so do the messages."""
    shift_count = 39000 + (cycle % 10) * 50
    rocof_steps = 1 + cycle % 9
    return (report(40000) * 6 + report(40000, shift_count) * 6 + report(40000) * 6 +
            report(40000, 0, rocof_steps) * 6)


class TrippingRelay:
    def __init__(self, port, rate):
        self.cycle = 0
        port.stream(self.next, rate)

    def next(self):
        self.cycle += 1
        return tripping_reports(self.cycle)


def window(period, vector_trip=0, rocof_tripped=0):
    """62 characters whose report completes at the last one."""
    text = report(period, vector_trip, rocof_tripped)
    return b"0" * (62 - len(text) - 1) + b"\r" + text


def wait_for_file(predicate, what, timeout=20.0):
    """Waits for predicate() on files the viewer writes meanwhile: a file
    not there yet or a row not yet whole counts as not yet."""
    wait_for(predicate, timeout, what, ignoring=(OSError, AssertionError, ValueError))


# -- the tests --------------------------------------------------------------------

def test_trips_on_the_screen_are_in_the_journal(programs, start, tmp_path):
    log = os.path.join(tmp_path, "site", "relay")  # made with its parents
    sim = start.simulator("--trip-every", "6")
    tmux = start.tmux([programs.viewer, "--port", sim.path, "--log", log, "--log-every", "0"])
    tmux.wait_until(lambda: len(trips_listed(tmux.screen())) >= 2, timeout=30.0,
                    what="a vector-shift and a R.O.C.O.F. trip")
    sim.stop()  # the screen keeps the last report
    wait_for_file(lambda: "port-lost" in [row["event"] for row in events_of(log)],
                  "the end of the stream in the journal")
    screen = tmux.screen()
    # No report comes any more: the second Ctrl+C ends the run.
    tmux.send_keys("C-c")
    tmux.send_keys("C-c")
    assert tmux.wait_dead() == 0, "the run did not end with status 0"

    events = events_of(log)
    check_seq(events, "one run")
    for row in events:
        check_stamp(row)
        assert row["clock"] in ("synced", "unsynced"), "clock column: %r" % row["clock"]
    kinds = [row["event"] for row in events]
    assert kinds[0] == "start" and kinds[-1] == "end", "first and last events: %r" % kinds
    assert sim.path in events[0]["message"] and "rocof-viewer 0." in events[0]["message"], \
        "the start row names neither port nor version: %r" % events[0]["message"]
    assert events[-1]["message"] == "ended by the break key (Ctrl+C)", \
        "the end row: %r" % events[-1]["message"]
    assert "port-lost" in kinds, "the simulator's end is not a port-lost row: %r" % kinds

    trips = [row for row in events if row["event"] in TRIP_EVENTS]
    listed = trips_listed(screen)
    assert [row["message"] for row in trips] == listed, \
        "trips in the journal %r, on the screen %r" % (
            [row["message"] for row in trips], listed)
    assert [row["event"] for row in trips] == ["vector-trip", "rocof-trip"], \
        "trip kinds: %r" % [row["event"] for row in trips]
    for row in trips:
        lag = int(row["unix_ms"]) / 1000.0 - stamp_of(row["message"])
        assert -1.0 < lag < 1.0, "time_utc %s is %.3f s from the stamp of %r" % (
            row["time_utc"], lag, row["message"])
        assert float(row["frequency_hz"]) > 45, "frequency of a trip: %r" % row
    for row in trips:
        # The message's value has two decimals; the row's is the single itself.
        shown = float(row["message"].split(" of ")[1].split()[0])
        assert abs(float(single(row["value"])) - shown) <= 0.01, \
            "trip value %r for the message %r" % (row["value"], row["message"])

    values = values_of(log)
    assert len(values) > 40, "only %d value rows in %d s" % (len(values), 7)
    times = [int(row["unix_ms"]) for row in values]
    assert times == sorted(times), "value rows out of order"
    for row in values[::10]:
        check_stamp(row)
    assert row_seven(values[-1]) == screen[6].rstrip(), \
        "the last value row %r is not row 7 %r" % (row_seven(values[-1]), screen[6])


def test_sigkill_at_random_moments_loses_no_trip_that_was_shown(programs, tmp_path):
    chance = random.Random(20261224)
    folder = str(tmp_path)
    shown_in_all = 0
    for run in range(20):
        with FakePort() as port, ProgramOnTerminal(
                [programs.viewer, "--port", port.path, "--log", folder]) as viewer:
            port.wait_until_raw()
            # Three times the line's pace: a trip every 0.13 s or so.
            TrippingRelay(port, 2880)
            time.sleep(chance.uniform(0.2, 0.9))  # a random moment to kill at
            os.kill(viewer.pid, signal.SIGKILL)
            viewer.wait(timeout=20.0)
            listed = trips_listed(viewer.screen.screen())
        events = events_of(folder)  # every row whole, after every kill
        check_seq(events, "after kill %d" % run)
        starts = [i for i, row in enumerate(events) if row["event"] == "start"]
        assert len(starts) == run + 1, "run %d: %d start rows" % (run, len(starts))
        this_run = [row["message"] for row in events[starts[-1]:]
                    if row["event"] in TRIP_EVENTS]
        for message in listed:
            assert message in this_run, "run %d: %r was on the screen, not in the file" % (
                run, message)
            this_run.remove(message)
        shown_in_all += len(listed)
        values_of(folder)
    assert shown_in_all > 40, "only %d trips shown in 20 runs" % shown_in_all
    assert not any(row["event"] == "end" for row in events_of(folder)), \
        "a killed run wrote an end row"


def run_on_a_terminal(command):
    """Runs `command` with standard input and output on a pseudo-terminal of
    its own, as the viewer needs them; standard error is kept apart. The
    result has the status, the error text and what reached the terminal."""
    master, slave = os.openpty()
    try:
        done = subprocess.run(command, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                              timeout=60, env=dict(os.environ, TERM="xterm"))
    finally:
        os.close(slave)
    shown = b""
    os.set_blocking(master, False)
    try:
        while True:
            chunk = os.read(master, 65536)
            if not chunk:
                break
            shown += chunk
    except OSError:  # nothing more waiting, or the terminal is gone
        pass
    os.close(master)
    return subprocess.CompletedProcess(command, done.returncode, shown, done.stderr.decode())


def test_a_torn_row_is_cut_and_a_folder_in_use_or_unwritable_is_refused(programs, tmp_path):
    viewer_program = programs.viewer
    folder = str(tmp_path)
    header = ",".join(EVENT_COLUMNS) + "\n"
    row41 = "2026-12-24T07:29:09.123Z,1798097349123,41,end,,,ended,synced,\n"
    with open(os.path.join(folder, "events.csv"), "w") as f:
        f.write(header + row41 + "2026-12-24T07:29:10.000Z,17980973")
    today = "values-%s.csv" % time.strftime("%Y-%m-%d", time.gmtime())
    value_header = ",".join(VALUE_COLUMNS) + "\n"
    value_row = "2026-12-24T07:29:09.123Z,1798097349123,50,8,0,0.5,0.25,0\n"
    with open(os.path.join(folder, today), "w") as f:
        f.write(value_header + value_row + "2026-12-24T07:29:09.2")
    with FakePort() as port, ProgramOnTerminal(
            [viewer_program, "--port", port.path, "--log", folder]) as viewer:
        wait_for_file(lambda: len(events_of(folder)) == 2, "a start row after the cut")
        events = events_of(folder)
        assert [row["seq"] for row in events] == ["41", "42"] and events[1]["event"] == "start", \
            "seq does not go on from the last whole row: %r" % events
        with open(os.path.join(folder, today)) as f:
            assert f.read() == value_header + value_row, "the torn value row is still there"

        second = run_on_a_terminal([viewer_program, "--port", port.path, "--log", folder])
        assert second.returncode == 1, "a second viewer: status %d" % second.returncode
        assert (second.stderr == "rocof-viewer: the journal folder %s is in use by another "
                "rocof-viewer\n" % folder), "a second viewer: %r" % second.stderr
        assert b"Velmora" not in second.stdout, "a second viewer drew its picture"
        status = viewer.stop()
    assert status == 0, "the first viewer ended with %r" % status

    with open(os.path.join(folder, "a-file"), "w") as f:
        f.write("not a folder")
    cases = [(os.path.join(folder, "a-file", "journal"), "cannot create the journal folder ")]
    if os.geteuid() == 0:
        # Even root cannot make files in this folder.
        cases.append(("/sys/kernel", "cannot open /sys/kernel/events.csv: Permission denied"))
    else:
        locked = os.path.join(folder, "read-only")
        os.mkdir(locked, 0o555)
        cases.append((locked, "cannot open %s/events.csv: Permission denied" % locked))
    for where, reason in cases:
        refused = run_on_a_terminal([viewer_program, "--port", "/dev/null", "--log", where])
        assert refused.returncode == 1, "%s: status %d" % (where, refused.returncode)
        assert refused.stderr.startswith("rocof-viewer: " + reason), \
            "%s: %r" % (where, refused.stderr)


def test_a_link_or_a_foreign_file_at_a_journal_name_is_refused_and_kept(programs, tmp_path):
    elsewhere = tmp_path / "elsewhere.csv"
    elsewhere.write_text("kept,as,it,was\ntorn")
    linked = tmp_path / "linked"
    linked.mkdir()
    (linked / "events.csv").symlink_to(elsewhere)
    foreign = tmp_path / "foreign"
    foreign.mkdir()
    (foreign / "events.csv").write_text("name,address\nAda,1 Main St\nBob,2 Hi")
    cases = [(linked, "it is a symbolic link"),
             (foreign, "its first line is not the journal's header")]
    for folder, reason in cases:
        refused = run_on_a_terminal([programs.viewer, "--port", "/dev/null", "--log", str(folder)])
        assert refused.returncode == 1, "%s: status %d" % (folder, refused.returncode)
        said = refused.stderr.splitlines()
        assert len(said) == 1 and said[0].startswith(
            "rocof-viewer: cannot use %s/events.csv: %s" % (folder, reason)) \
            and "move it away" in said[0], "%s: %r" % (folder, refused.stderr)
    assert elsewhere.read_text() == "kept,as,it,was\ntorn"
    assert (foreign / "events.csv").read_text() == "name,address\nAda,1 Main St\nBob,2 Hi"


def test_a_full_disk_costs_rows_but_not_the_screen(programs, start, tmp_path):
    log = os.path.join(tmp_path, "log")
    errors = os.path.join(tmp_path, "stderr")
    port = start.fake_port()
    # The viewer's standard error goes to a file; exec keeps its process id.
    viewer = start.on_terminal(["/bin/sh", "-c", 'exec "$0" "$@" 2>"%s"' % errors,
                                programs.viewer, "--port", port.path, "--log", log,
                                "--log-every", "0", "--log-buffer", "16"])
    periods = iter(range(40000, 40800))
    sent = []

    def send(vector_trip=0, rocof_tripped=0):
        """One report, processed exactly once: waits until row 7 shows it."""
        before = viewer.row(7)[2:8]
        period = next(periods)
        os.write(port.master, window(period, vector_trip, rocof_tripped))
        viewer.wait_until(lambda screen: screen.text(7)[2:8] != before, 20.0,
                          "the refresh for report %d" % len(sent))
        sent.append(period)
        # The cycle after the refresh drains what waits: the next report
        # must not begin before that.
        viewer.quiet(0.02)

    def frequency_of(period):
        return repr_single(struct.unpack("f", struct.pack("f", 2000000.0 / period))[0])

    port.wait_until_raw()
    for _ in range(5):
        send()
    wait_for_file(lambda: len(values_of(log)) == 5, "the first value rows")
    before_failure = int(values_of(log)[-1]["unix_ms"])

    subprocess.run(["prlimit", "--pid", str(viewer.pid), "--fsize=1:"], check=True)
    for k in range(30):
        # Two trips among 30 reports: a vector-shift trip at the 11th, a
        # R.O.C.O.F. trip at the 20th.
        send(vector_trip=39200 if k in (9, 10) else 0, rocof_tripped=7 if k == 19 else 0)
    failing = sent[5:]
    subprocess.run(["prlimit", "--pid", str(viewer.pid), "--fsize=unlimited:"], check=True)
    wait_for_file(lambda: events_of(log)[-1]["event"] == "log-gap",
                  "a log-gap row after the limit was lifted", timeout=20.0)
    for _ in range(3):
        send()
    status = viewer.stop()

    events = events_of(log)
    check_seq(events, "the full disk")
    kinds = [row["event"] for row in events]
    assert kinds == ["start", "vector-trip", "rocof-trip", "log-gap", "end"], "events: %r" % kinds
    # The buffer kept 16 rows, the two trips first: 14 value rows of the 30.
    dropped = len(failing) - 14
    gap = events[3]
    values = values_of(log)
    kept = [row for row in values if before_failure < int(row["unix_ms"])][:14]
    prefix = "dropped %d value rows from " % dropped
    assert gap["message"].startswith(prefix) and gap["message"].endswith(": File too large"), \
        "the log-gap row: %r" % gap["message"]
    first, last = gap["message"][len(prefix):-len(": File too large")].split(" to ")
    assert before_failure < unix_ms_of(first) <= unix_ms_of(last) < int(kept[0]["unix_ms"]), \
        "the gap %s to %s is not between the rows kept" % (first, last)
    assert [row["frequency_hz"] for row in kept] == [frequency_of(p) for p in failing[-14:]], \
        "the newest value rows were not the ones kept"
    assert len(values) == 5 + 14 + 3, "%d value rows in all" % len(values)
    assert status == 1, "a run that lost rows ended with status %r" % status
    with open(errors) as f:
        said = f.read()
    assert (said.strip().endswith("rocof-viewer: journal %s: %d value rows were lost "
                                  "(File too large)" % (log, dropped))), \
        "standard error: %r" % said


def unix_ms_of(text):
    seconds = calendar.timegm(time.strptime(text[:19], "%Y-%m-%dT%H:%M:%S"))
    return seconds * 1000 + int(text[20:23])
