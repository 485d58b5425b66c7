"""The journal over a long run, with real parts: Debian's logrotate rotating
a running viewer's files, reports the viewer rejects (rocof-sim --fields),
and value rows lost to a file size limit (prlimit) at the end."""

import gzip
import os
import re
import signal
import subprocess

import pytest

from test_journal import EVENT_COLUMNS, VALUE_COLUMNS, check_stamp, read_rows, wait_for_file
from waiting import wait_for

LOGROTATE = "/usr/sbin/logrotate"


class Viewer:
    """rocof-viewer --headless, standard error into a file."""

    def __init__(self, programs, arguments, folder, prefix=()):
        self.errors = os.path.join(folder, "stderr.txt")
        with open(self.errors, "wb") as errors:
            self.process = subprocess.Popen(
                [*prefix, programs.viewer, "--headless", *arguments],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                env=dict(os.environ, TERM="no-such-terminal"))

    def lines(self):
        with open(self.errors, encoding="utf-8", errors="replace") as errors:
            return errors.read().splitlines()

    def end(self, how=signal.SIGTERM):
        self.process.send_signal(how)
        return self.process.wait(timeout=20)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def viewer(start, programs, arguments, folder, prefix=()):
    run = Viewer(programs, arguments, folder, prefix)
    start.callback(run.close)
    return run


def events_in(path):
    return read_rows(path, EVENT_COLUMNS)


def kinds(rows):
    return [row["event"] for row in rows]


# -- log rotation ----------------------------------------------------------------

def unpacked(path):
    """The path of a rotated file, unpacked beside it when logrotate
    compressed it."""
    if os.path.exists(path) or not os.path.exists(path + ".gz"):
        return path
    with gzip.open(path + ".gz", "rb") as packed, open(path, "wb") as plain:
        plain.write(packed.read())
    return path


def rotate(config, state):
    done = subprocess.run([LOGROTATE, "--force", "--state", state, config],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, "logrotate failed: %s" % done.stderr


def test_logrotate_with_create_loses_no_row_and_seq_goes_on(programs, start, tmp_path):
    log = os.path.join(tmp_path, "log")
    events = os.path.join(log, "events.csv")
    config = os.path.join(tmp_path, "logrotate.conf")
    state = os.path.join(tmp_path, "logrotate.state")
    with open(config, "w") as f:
        # As README gives it, and the values files with it.
        f.write("%s/events.csv %s/values-*.csv {\n"
                "    monthly\n    rotate 24\n    create 0644\n    missingok\n    notifempty\n"
                "    compress\n    delaycompress\n}\n" % (log, log))
    sim = start.simulator("--trip-every", "6")
    run = viewer(start, programs, ["--port", sim.path, "--log", log, "--log-every", "0"],
                 tmp_path)
    wait_for_file(lambda: "vector-trip" in kinds(events_in(events)), "the first trip", 15.0)

    rotate(config, state)
    assert os.path.exists(events + ".1"), "logrotate did not rotate events.csv"
    # The viewer notices within a second or two: a row of its own (the
    # header) in the file that logrotate made empty, and the next trip there.
    wait_for_file(lambda: os.path.getsize(events) > 0, "a header in the new events.csv", 5.0)
    wait_for_file(lambda: "rocof-trip" in kinds(events_in(events)), "the next trip", 15.0)
    values_now = [name for name in os.listdir(log) if re.fullmatch(r"values-.*\.csv", name)]
    assert values_now, "no values file after the rotation: %r" % os.listdir(log)
    wait_for_file(lambda: len(read_rows(os.path.join(log, values_now[0]), VALUE_COLUMNS)) > 5,
                  "value rows in the new values file", 5.0)

    rotate(config, state)  # a second time: .1 becomes .2
    wait_for_file(lambda: os.path.getsize(events) > 0, "a header in the third events.csv", 5.0)
    assert run.end() == 0, "the run did not end with status 0: %s" % run.lines()

    parts = [unpacked(events + ".2"), events + ".1", events]
    rows = []
    for path in parts:
        rows += events_in(path)  # each with its header, once
    seqs = [int(row["seq"]) for row in rows]
    assert seqs == list(range(1, len(seqs) + 1)), "seq across the rotated files: %r" % seqs
    assert kinds(rows)[0] == "start" and kinds(rows)[-1] == "end", kinds(rows)
    assert kinds(events_in(parts[0]))[:2] == ["start", "vector-trip"], kinds(rows)
    assert "rocof-trip" in kinds(events_in(parts[1])), kinds(rows)
    assert kinds(events_in(parts[2]))[-1] == "end", kinds(rows)
    for row in rows:
        check_stamp(row)

    # The value rows, oldest file first: in order, none twice, no hole.
    names = sorted(os.listdir(log))
    series = []
    for stem in sorted({name.split(".csv")[0] for name in names if name.startswith("values-")}):
        for suffix in (".csv.2", ".csv.1", ".csv"):
            path = unpacked(os.path.join(log, stem + suffix))
            if os.path.exists(path):
                series += [int(row["unix_ms"]) for row in read_rows(path, VALUE_COLUMNS)]
    assert len(series) > 40, "only %d value rows" % len(series)
    steps = [b - a for a, b in zip(series, series[1:])]
    assert min(steps) > 0, "value rows twice or out of order across the rotation"
    assert max(steps) < 1000, "a hole of %d ms in the value rows" % max(steps)
    assert events + ".2.gz" in [os.path.join(log, name) for name in names], names
    assert not [name for name in names if name.startswith(".")], \
        "a hidden file left in the folder: %r" % names


@pytest.mark.parametrize("create", ["create 0644", "nocreate"])
def test_a_run_after_a_rotation_goes_on_with_seq(programs, start, tmp_path, create):
    """events.csv rotated away between two runs: the second run's rows go on
    from the first run's seq (kept in DIR/seq), not from 1 again."""
    log = os.path.join(tmp_path, "log")
    events = os.path.join(log, "events.csv")
    config = os.path.join(tmp_path, "logrotate.conf")
    state = os.path.join(tmp_path, "logrotate.state")
    with open(config, "w") as f:
        f.write("%s {\n    monthly\n    rotate 24\n    %s\n    missingok\n"
                "    compress\n    delaycompress\n}\n" % (events, create))
    sim = start.simulator("--trip-every", "6")
    first = viewer(start, programs, ["--port", sim.path, "--log", log], tmp_path)
    wait_for_file(lambda: "vector-trip" in kinds(events_in(events)), "the first trip", 15.0)
    assert first.end() == 0, "the first run did not end with status 0: %s" % first.lines()
    rotate(config, state)
    assert os.path.exists(events + ".1"), "logrotate did not rotate events.csv"

    sim.stop()
    sim = start.simulator()
    second = viewer(start, programs, ["--port", sim.path, "--log", log], tmp_path)
    wait_for_file(lambda: "start" in kinds(events_in(events)), "the second run's start", 15.0)
    assert second.end() == 0, "the second run did not end with status 0: %s" % second.lines()

    before, after = events_in(events + ".1"), events_in(events)
    assert kinds(after)[0] == "start" and kinds(after)[-1] == "end", kinds(after)
    seqs = [int(row["seq"]) for row in before + after]
    assert seqs == list(range(1, len(seqs) + 1)), "seq across the two runs: %r" % seqs
    with open(os.path.join(log, "seq")) as f:
        assert f.read() == "%d\n" % seqs[-1]
    names = os.listdir(log)
    assert not [name for name in names if name.startswith(".")], \
        "a hidden file left in the folder: %r" % names
    # The report reads the journal by its files' names: the seq file is none.
    report = subprocess.run([programs.report, log, "--output", os.path.join(tmp_path, "r.html")],
                            capture_output=True, text=True, timeout=60)
    assert report.returncode == 0, report.stderr


# -- reports the viewer rejects ----------------------------------------------------

ZERO_PERIOD = "0000,0379,0000,000A,0000,0014"
TOO_LARGE_LIMIT = "9C40,0064,9DD0,1" + "0" * 32 + ",0001,0014"


def test_rejected_reports_are_journal_events_and_the_screen_stays(programs, start, tmp_path):
    log = os.path.join(tmp_path, "log")
    # The same viewer on a silent line shows what the screen must stay.
    silent = start.fake_port()
    plain = start.tmux([programs.viewer, "--port", silent.path])
    silent.wait_until_raw()
    sim = start.simulator("--fields", ZERO_PERIOD, "--reports", "30")
    tmux = start.tmux([programs.viewer, "--port", sim.path, "--log", log])
    # The burst ends a second after the last report.
    rejected = wait_for(
        lambda: [row for row in events_in(os.path.join(log, "events.csv"))
                 if row["event"] == "rejected"], 20.0, "a rejected row",
        ignoring=(OSError, AssertionError, ValueError))
    assert tmux.screen() == plain.screen(), "the screen changed:\n%s" % "\n".join(tmux.screen())
    # One row a burst (a stalled machine may split the 30 reports in two).
    counted = 0
    for row in rejected:
        match = re.fullmatch(r"(\d+) reports? rejected \(error 11, division by zero\)"
                             r"(, the last at \S+Z)?", row["message"])
        assert match, row["message"]
        counted += int(match.group(1))
        check_stamp(row)
    assert 1 <= counted <= 30, rejected


def test_rejected_reports_are_told_on_standard_error_per_code(programs, start, tmp_path):
    cases = [(ZERO_PERIOD, "error 11, division by zero"), (TOO_LARGE_LIMIT, "error 6, overflow")]
    for fields, words in cases:
        folder = tmp_path / words.split(",")[0].replace(" ", "-")
        folder.mkdir()
        sim = start.simulator("--fields", fields)
        run = viewer(start, programs, ["--port", sim.path, "--log", str(folder / "log")], folder)
        told = "rejected: a report was rejected: " + words
        wait_for(lambda: any(line.endswith(told) for line in run.lines()), 15.0,
                 "the line %r" % told, detail=lambda: "\n".join(run.lines()))
        assert run.end() == 0
        rows = events_in(str(folder / "log" / "events.csv"))
        assert kinds(rows) == ["start", "rejected", "end"], kinds(rows)
        count = int(re.match(r"(\d+) reports? rejected \(" + words + r"\)",
                             rows[1]["message"]).group(1))
        # The rest of the burst is told at the end, with the journal's count.
        rest = [line for line in run.lines() if told + ", and " in line]
        if count > 1:
            assert len(rest) == 1 and ", and %d more in the burst" % (count - 1) in rest[0], \
                (count, run.lines())
        else:
            assert not rest, run.lines()
        sim.stop()


# -- losses at the end ---------------------------------------------------------------

def test_value_rows_lost_to_a_file_size_limit_are_a_log_gap_row_before_the_end(
        programs, start, tmp_path):
    log = os.path.join(tmp_path, "log")
    events = os.path.join(log, "events.csv")
    limit = 5000
    run = viewer(start, programs, ["--demo", "--log", log, "--log-every", "0"], tmp_path,
                 prefix=("prlimit", "--fsize=%d" % limit))

    def values_full():
        names = [name for name in os.listdir(log) if name.startswith("values-")]
        return names and os.path.getsize(os.path.join(log, names[0])) > limit - 400

    wait_for_file(values_full, "the values file at the limit", 20.0)
    # The demo's second trip comes seconds later: value rows wait by then.
    wait_for_file(lambda: "rocof-trip" in kinds(events_in(events)), "the second trip", 20.0)
    assert run.end(signal.SIGINT) == 1, "the losses did not fail the run"
    lost = [line for line in run.lines() if "value rows were lost" in line]
    assert lost, "no loss on standard error: %r" % run.lines()
    count = re.search(r"(\d+) value rows were lost", lost[0]).group(1)

    rows = events_in(events)
    assert kinds(rows)[-2:] == ["log-gap", "end"], kinds(rows)
    assert rows[-2]["message"].startswith("not written at the end: %s value rows from " % count), \
        rows[-2]["message"]
    seqs = [int(row["seq"]) for row in rows]
    assert seqs == list(range(1, len(seqs) + 1)), seqs
