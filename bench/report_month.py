#!/usr/bin/env python3
"""Measures rocof-report on a month-long journal: 30 days of one values row a
second (2 592 000 rows) with trips, port losses and line errors, written in
the journal's own format, then the report of the whole month made on one
core.

    bench/report_month.py [--build-dir build] [--days 30] [--keep DIR]

Prints the time the report took (wall clock and CPU), its peak resident
memory and the size of the page."""

import argparse
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

VALUES_HEADER = ("time_utc,unix_ms,frequency_hz,vector_limit_deg,vector_tripped_deg,"
                 "rocof_limit_hz_s,rocof_present_hz_s,rocof_tripped_hz_s\n")
EVENTS_HEADER = "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock\n"
START_MS = 1793491200000  # 2026-11-01T00:00:00Z


def stamp(ms):
    seconds, millis = divmod(ms, 1000)
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(seconds)) + ".%03dZ" % millis


def write_journal(folder, days):
    """The journal of one run over `days` days: values every second, a trip of
    each kind every six hours, the port lost for a minute each day."""
    events = [EVENTS_HEADER]
    seq = 1

    def event(ms, kind, value, frequency, message):
        nonlocal seq
        events.append("%s,%d,%d,%s,%s,%s,%s,synced\n" %
                      (stamp(ms), ms, seq, kind, value, frequency, message))
        seq += 1

    event(START_MS, "start", "", "", "rocof-viewer 0.1.0 listening on /dev/ttyUSB0")
    for day in range(days):
        day_ms = START_MS + day * 86400000
        lost_from = 43200 + day * 7 % 3600  # seconds into the day
        rows = [VALUES_HEADER]
        for second in range(86400):
            ms = day_ms + second * 1000 + 17
            if lost_from <= second < lost_from + 60:
                continue
            wander = 0.03 * math.sin(second / 700.0) + 0.01 * math.sin(second / 37.0)
            frequency = 50 + wander
            rocof = 0.002 * math.cos(second / 37.0)
            tripped_vector = 0
            if second % 21600 == 3600:
                frequency, tripped_vector = 49.99625, 10.097242
                event(ms, "vector-trip", tripped_vector, frequency,
                      "Vector Trip of  10.10 Degrees at %s on %s" %
                      (stamp(ms)[11:19], time.strftime("%m-%d-%Y", time.gmtime(ms // 1000))))
            elif second % 21600 == 7200:
                frequency, rocof = 49.75, -0.8
                event(ms, "rocof-trip", 0.8, frequency,
                      "R.O.C.O.F. Trip of 0.80 Hz/second at %s on %s" %
                      (stamp(ms)[11:19], time.strftime("%m-%d-%Y", time.gmtime(ms // 1000))))
            rows.append("%s,%d,%.6g,8.0004,%s,0.5,%.4g,0\n" %
                        (stamp(ms), ms, frequency, tripped_vector, rocof))
            if second == lost_from:
                event(ms, "port-lost", "", "", "serial device /dev/ttyUSB0 went away")
            elif second == lost_from + 60:
                event(ms, "port-back", "", "", "serial device /dev/ttyUSB0 is back")
        name = "values-%s.csv" % time.strftime("%Y-%m-%d", time.gmtime(day_ms // 1000))
        with open(os.path.join(folder, name), "w") as f:
            f.writelines(rows)
    event(START_MS + days * 86400000 - 1, "end", "", "", "ended by the break key (Ctrl+C)")
    with open(os.path.join(folder, "events.csv"), "w") as f:
        f.writelines(events)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--days", type=int, default=30)
    parser.add_argument("--keep", help="write the journal here and keep it")
    options = parser.parse_args()
    report = os.path.join(os.path.abspath(options.build_dir), "rocof-report")
    folder = options.keep or tempfile.mkdtemp(prefix="rocof-report-month-")
    try:
        os.makedirs(folder, exist_ok=True)
        began = time.monotonic()
        write_journal(folder, options.days)
        journal_bytes = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))
        print("journal: %d days, %.0f MB, written in %.1f s" %
              (options.days, journal_bytes / 1e6, time.monotonic() - began))
        output = os.path.join(folder, "report.html")
        pin = ["taskset", "-c", "0"] if shutil.which("taskset") else []
        # GNU time reads the report's own peak; the children's rusage would
        # count this script's memory too, from before the exec.
        peak_file = os.path.join(folder, "peak")
        timer = ["/usr/bin/time", "-f", "%M", "-o", peak_file] \
            if os.access("/usr/bin/time", os.X_OK) else []
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        began = time.monotonic()
        subprocess.run(timer + pin + [report, folder, "--output", output], check=True,
                       stderr=subprocess.DEVNULL)
        wall = time.monotonic() - began
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        peak = "not measured (no /usr/bin/time)"
        if timer:
            with open(peak_file) as f:
                peak = "%.1f MiB" % (int(f.read().split()[-1]) / 1024)
        print("report: %.2f s wall, %.2f s CPU on one core (target <= 10 s), "
              "peak resident memory %s" % (wall, cpu, peak))
        print("page: %.0f kB (target < 2 MB)" % (os.path.getsize(output) / 1e3))
    finally:
        if not options.keep:
            shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
