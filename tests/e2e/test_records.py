"""Disturbance records of trips, as an engineer gets them: a live run on the
simulator whose every trip has a record that agrees with the journal, the
records of its capture replayed at full speed twice, byte for byte, and
records that a full disk or a killed viewer could not finish."""

import csv
import os
import re
import signal
import subprocess
import time

from comtrade import read_configuration, read_data
from harness import Tmux
from trip_rows import trips
from waiting import wait_for

ANALOGS = [("Frequency", "Hz", 0.001), ("Vector shift limit", "deg", 0.01),
           ("Vector shift tripped", "deg", 0.01), ("ROCOF limit", "Hz/s", 0.05),
           ("ROCOF present", "Hz/s", 0.05), ("ROCOF tripped", "Hz/s", 0.05)]
STATUSES = ["Vector trip", "ROCOF trip"]
VALUE_COLUMNS = ["frequency_hz", "vector_limit_deg", "vector_tripped_deg", "rocof_limit_hz_s",
                 "rocof_present_hz_s", "rocof_tripped_hz_s"]
TRIP_EVENTS = ("vector-trip", "rocof-trip")


def rows_of(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def events_of(folder):
    return rows_of(os.path.join(folder, "events.csv"))


def values_of(folder):
    rows = []
    for name in sorted(os.listdir(folder)):
        if name.startswith("values-"):
            rows += rows_of(os.path.join(folder, name))
    return rows


def record_files(folder):
    records = os.path.join(folder, "records")
    return sorted(os.listdir(records)) if os.path.isdir(records) else []


def read_record(folder, name):
    with open(os.path.join(folder, "records", name + ".cfg"), "rb") as f:
        cfg = read_configuration(f.read(), name + ".cfg")
    with open(os.path.join(folder, "records", name + ".dat"), "rb") as f:
        return cfg, read_data(f.read(), cfg, name + ".dat")


def check_layout(cfg, samples, station):
    assert (cfg["station"], cfg["revision"]) == (station, 2013), cfg
    assert re.match(r"rocof-viewer \d+\.\d+\.\d+$", cfg["device"]), cfg["device"]
    assert (cfg["total"], cfg["A"], cfg["D"]) == (8, 6, 2), cfg
    for number, (channel, (name, unit, scale)) in enumerate(zip(cfg["analogs"], ANALOGS), 1):
        assert (channel["n"], channel["id"], channel["uu"], channel["a"], channel["b"]) == \
            (number, name, unit, scale, 0), channel
        assert channel["min"] <= channel["max"] and channel["ps"] == "P", channel
    assert [(s["n"], s["id"], s["y"]) for s in cfg["statuses"]] == \
        [(1, STATUSES[0], 0), (2, STATUSES[1], 0)], cfg["statuses"]
    assert cfg["lf"] == 50 and cfg["nrates"] == 0, cfg
    assert cfg["rates"] == [("0", str(len(samples)))], cfg["rates"]
    assert (cfg["ft"], cfg["timemult"], cfg["time_code"]) == ("ASCII", 1, "0"), cfg
    assert re.match(r"^(0|[+-]\d{1,2}(h\d\d)?)$", cfg["local_code"]), cfg["local_code"]
    assert re.match(r"^[0-9A-F]$", cfg["tmq_code"]) and cfg["leapsec"] in (0, 1, 2, 3), cfg
    assert [s["n"] for s in samples] == list(range(1, len(samples) + 1)), "sample numbers"
    times = [s["t"] for s in samples]
    assert times[0] == 0 and all(a < b for a, b in zip(times, times[1:])), "times do not ascend"
    assert cfg["first"] <= cfg["trigger"], "the trigger before the first sample"


def trigger_sample(cfg, samples, at_micros):
    """The index of the first sample not before an instant."""
    return next(i for i, s in enumerate(samples) if cfg["first"] + s["t"] >= at_micros)


def end_at_next_report(tmux):
    tmux.send_keys("C-c")
    return tmux.wait_dead(timeout=10.0)


def test_every_trip_has_a_record_that_agrees_with_the_journal(programs, start, tmp_path):
    log = os.path.join(tmp_path, "log")
    capture = os.path.join(tmp_path, "site.cap")
    sim = start.simulator("--trip-every", "6")
    station = os.path.basename(sim.path)
    with Tmux([programs.viewer, "--port", sim.path, "--log", log, "--log-every", "0",
               "--capture", capture, "--record-seconds", "2,2"]) as tmux:
        tmux.wait_until(lambda: len(trips(tmux.screen())) >= 3, 30.0, "three trips")
        # The third trip's record is written 2 s after it.
        wait_for(lambda: len([n for n in record_files(log) if n.endswith(".cfg")]) >= 3, 10.0,
                 "three records")
        assert end_at_next_report(tmux) == 0, "the viewer's status"
        shown = trips(tmux.screen())
    sim.stop()

    events = events_of(log)
    tripped = [row for row in events if row["event"] in TRIP_EVENTS]
    assert len(tripped) == len(shown) >= 3, "trips: %r on the screen, %r" % (shown, tripped)
    names = sorted({row["record"] for row in tripped})
    assert all(names), "a trip row without its record: %r" % tripped
    files = record_files(log)
    assert files == sorted([n + ".cfg" for n in names] + [n + ".dat" for n in names]), files
    values = values_of(log)
    stamps = [int(row["unix_ms"]) for row in values]

    for name in names:
        cfg, samples = read_record(log, name)
        check_layout(cfg, samples, station)
        own = [row for row in tripped if row["record"] == name]
        first = own[0]
        assert name.endswith("-vector" if first["event"] == "vector-trip" else "-rocof"), name
        assert abs(cfg["trigger"] - int(first["unix_ms"]) * 1000) <= 1000, \
            "%s: trigger %d, the journal's trip at %s" % (name, cfg["trigger"], first["unix_ms"])
        for row in own:
            at = trigger_sample(cfg, samples, int(row["unix_ms"]) * 1000)
            column = 0 if row["event"] == "vector-trip" else 1
            assert samples[at]["statuses"][column] == 1 and \
                samples[at - 1]["statuses"][column] == 0, \
                "%s: the %s status does not rise at sample %d" % (name, row["event"], at + 1)
            assert abs(samples[at]["analogs"][0] * 0.001 - float(row["frequency_hz"])) < 0.0006, \
                "%s: frequency %d at the trigger, %s in the journal" % (
                    name, samples[at]["analogs"][0], row["frequency_hz"])
        # Each report of the two seconds around the trigger is the journal's.
        for sample in samples:
            ms = (cfg["first"] + sample["t"]) // 1000
            if abs(ms * 1000 - cfg["trigger"]) > 2000000:
                continue
            nearest = min(range(len(stamps)), key=lambda i: abs(stamps[i] - ms))
            assert abs(stamps[nearest] - ms) <= 2, "%s: no value row at %d" % (name, ms)
            for code, (_, _, scale), column in zip(sample["analogs"], ANALOGS, VALUE_COLUMNS):
                assert abs(code * scale - float(values[nearest][column])) <= scale / 2 + 1e-6, \
                    "%s at %d: %s %d against %s" % (name, ms, column, code,
                                                   values[nearest][column])

    # The capture replayed at full speed writes the same records every time.
    replayed = []
    for run in range(2):
        folder = os.path.join(tmp_path, "replay%d" % run)
        done = subprocess.run([programs.viewer, "--replay", capture, "--speed", "max", "--log",
                               folder, "--record-seconds", "2,2", "--relay-id", "site"],
                              capture_output=True, timeout=60)
        assert done.returncode == 0, "status %d: %r" % (done.returncode, done.stderr)
        contents = {}
        for name in record_files(folder):
            with open(os.path.join(folder, "records", name), "rb") as f:
                contents[name] = f.read()
        replayed.append(contents)
        tripped = [row for row in events_of(folder) if row["event"] in TRIP_EVENTS]
        assert len(tripped) >= 3, "the replay's trips: %r" % tripped
        assert sorted({row["record"] + ".cfg" for row in tripped}) == \
            [n for n in contents if n.endswith(".cfg")], "the replay's records: %r" % contents
        for name in {row["record"] for row in tripped}:
            cfg, samples = read_record(folder, name)
            check_layout(cfg, samples, "site")
            assert (cfg["local_code"], cfg["tmq_code"], cfg["leapsec"]) == ("0", "F", 0), cfg
    assert replayed[0] == replayed[1], "two replays of the capture wrote different records"


def test_a_full_disk_loses_records_whole_and_says_so(programs, tmp_path):
    stream = os.path.join(tmp_path, "stream.log")
    with open(stream, "wb") as f:
        subprocess.run([programs.sim, "--no-pacing", "--reports", "300", "--trip-every", "6"],
                       stdout=f, check=True, timeout=30)
    log = os.path.join(tmp_path, "log")
    # Each file may hold 4 KiB: the journal's fit, a record of 20 s does not.
    done = subprocess.run(["prlimit", "--fsize=4096", programs.viewer, "--replay", stream,
                           "--speed", "max", "--log", log], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 1, "status %d: %s" % (done.returncode, done.stderr)
    tripped = [row for row in events_of(log) if row["event"] in TRIP_EVENTS]
    assert len(tripped) >= 2 and all(row["record"] for row in tripped), tripped
    lost = len({row["record"] for row in tripped})
    said = "records %s/records: %d record%s lost (cannot write " % (
        log, lost, " was" if lost == 1 else "s were")
    assert said in done.stderr and "File too large" in done.stderr, done.stderr
    assert record_files(log) == [], "left in the records folder: %r" % record_files(log)


def test_a_killed_viewer_leaves_no_partial_record_and_the_next_run_says_it_was_lost(
        programs, start, tmp_path):
    log = os.path.join(tmp_path, "log")
    sim = start.simulator("--trip-every", "6")
    viewer = subprocess.Popen([programs.viewer, "--headless", "--port", sim.path, "--log", log,
                               "--record-seconds", "2,60"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def open_record():
            tripped = [r for r in events_of(log) if r["event"] in TRIP_EVENTS]
            if tripped and "." + tripped[0]["record"] + ".open" in record_files(log):
                return tripped[0]["record"]
            return None
        name = wait_for(open_record, 20.0, "a trip whose record is open", interval=0.05,
                        ignoring=FileNotFoundError)
        viewer.send_signal(signal.SIGKILL)
        viewer.wait(timeout=10)
    finally:
        if viewer.poll() is None:
            viewer.kill()
            viewer.wait()
    sim.stop()
    assert not [n for n in record_files(log) if not n.startswith(".")], record_files(log)

    stream = os.path.join(tmp_path, "stream.log")
    with open(stream, "wb") as f:
        subprocess.run([programs.sim, "--no-pacing", "--reports", "20", "--trip-every", "0"],
                       stdout=f, check=True, timeout=30)
    done = subprocess.run([programs.viewer, "--replay", stream, "--speed", "max", "--log", log],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, "status %d: %s" % (done.returncode, done.stderr)
    gaps = [row for row in events_of(log) if row["event"] == "log-gap"]
    assert [(row["record"], row["message"]) for row in gaps] == \
        [(name, "record %s was lost: the run that made it ended before writing it" % name)], gaps
    assert record_files(log) == [], record_files(log)
