#!/usr/bin/env python3
"""Measures what publishing to an MQTT broker costs, against a real mosquitto
on 127.0.0.1 started here (its own configuration, port and folder):

    bench/mqtt_publishing.py [--build-dir build] [--cpu-seconds 15]
                             [--backlog 100000] [--fleet 32] [--fleet-seconds 30]

1. The streaming viewer with --log DIR --mqtt URL beside the same viewer with
   --log DIR only, on the same machine at the same time, four rounds
   (the extra CPU is the median of their ratios).
2. A backlog of events in a journal, none acknowledged, drained to the
   broker by one headless viewer: events a second, until the cursor file
   names the last.
3. A fleet of headless viewers on simulated relays with trips, all
   publishing to one broker: the viewers' CPU together, the broker's, and
   whether every event of every journal reached the witness."""

import argparse
import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import whole_program  # noqa: E402
from harness import Simulator, terminate  # noqa: E402
from mqtt_broker import Broker  # noqa: E402
from pty_terminal import cpu_nanoseconds  # noqa: E402
from waiting import wait_for  # noqa: E402

HEADER = "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock\n"


def streaming_cpu(programs, url, seconds):
    rounds = []
    for turn in range(4):
        folders = [tempfile.mkdtemp(prefix="rocof-bench-mqtt-") for _ in range(2)]
        try:
            plain = [programs.viewer, "--log", folders[0], "--port"]
            published = [programs.viewer, "--log", folders[1], "--relay-id", "bench-%d" % turn,
                         "--mqtt", url, "--port"]
            pair = [plain, published] if turn % 2 == 0 else [published, plain]
            figures = whole_program.cpu_percent_side_by_side(pair, programs.sim, seconds)
            rounds.append(figures if turn % 2 == 0 else figures[::-1])
        finally:
            for folder in folders:
                shutil.rmtree(folder, ignore_errors=True)
    ratios = sorted(100.0 * (b / a - 1.0) for a, b in rounds)
    return (sum(r[0] for r in rounds) / 4, sum(r[1] for r in rounds) / 4,
            (ratios[1] + ratios[2]) / 2, ", ".join("%+.1f%%" % r for r in ratios))


def acknowledged(folder):
    try:
        with open(os.path.join(folder, "mqtt-sent")) as f:
            return int(f.read().split()[1])
    except (OSError, IndexError, ValueError):
        return 0


def backlog_drain(programs, url, count):
    folder = tempfile.mkdtemp(prefix="rocof-bench-backlog-")
    try:
        with open(os.path.join(folder, "events.csv"), "w") as f:
            f.write(HEADER)
            for seq in range(1, count + 1):
                f.write("2026-12-24T07:29:09.123Z,1798097349123,%d,vector-trip,10.097242,"
                        "49.99625,Vector Trip of  10.10 Degrees at 07:29:09 on 12-24-2026,"
                        "synced\n" % seq)
        began = time.monotonic()
        viewer = subprocess.Popen([programs.viewer, "--headless", "--demo", "--log", folder,
                                   "--relay-id", "backlog", "--mqtt", url],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: acknowledged(folder) >= count, 600, "the backlog acknowledged",
                     interval=0.01)
            elapsed = time.monotonic() - began
        finally:
            terminate(viewer)
        return count / elapsed, elapsed
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def fleet(programs, broker, size, seconds):
    root = tempfile.mkdtemp(prefix="rocof-bench-fleet-")
    witness_lines = []
    witness = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port),
                                "-t", "rocof/+/events", "-q", "1", "-v"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    reader = threading.Thread(target=lambda: witness_lines.extend(witness.stdout), daemon=True)
    reader.start()
    sims, viewers = [], []
    try:
        time.sleep(0.5)  # the witness subscribes
        for i in range(size):
            sims.append(Simulator(programs.sim, "--trip-every", "6", "--random-start", str(i + 1)))
        for i, sim in enumerate(sims):
            viewers.append(subprocess.Popen(
                [programs.viewer, "--headless", "--port", sim.path, "--log",
                 os.path.join(root, "r%d" % i), "--relay-id", "relay-%d" % i, "--mqtt",
                 "mqtt://127.0.0.1:%d" % broker.port],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(2.0)
        before = [cpu_nanoseconds(v.pid) for v in viewers]
        broker_before = cpu_nanoseconds(broker.process.pid)
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        viewers_cpu = sum(cpu_nanoseconds(v.pid) - b for v, b in zip(viewers, before))
        broker_cpu = cpu_nanoseconds(broker.process.pid) - broker_before
        for v in viewers:
            v.send_signal(signal.SIGTERM)
        for v in viewers:
            v.wait(timeout=30)
        expected = set()
        for i in range(size):
            with open(os.path.join(root, "r%d" % i, "events.csv"), newline="") as f:
                expected |= {("relay-%d" % i, int(row["seq"])) for row in csv.DictReader(f)}

        def arrived():
            got = set()
            for line in list(witness_lines):
                topic, _, payload = line.partition(" ")
                got.add((topic.split("/")[1], json.loads(payload)["seq"]))
            return got

        try:
            wait_for(lambda: expected <= arrived(), 30, "every event at the witness")
        except AssertionError:
            pass
        missing = len(expected - arrived())
        return (100.0 * viewers_cpu / 1e9 / elapsed, 100.0 * broker_cpu / 1e9 / elapsed,
                len(expected), missing)
    finally:
        for v in viewers:
            if v.poll() is None:
                v.kill()
                v.wait()
        for sim in sims:
            sim.close()
        terminate(witness)
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--cpu-seconds", type=float, default=15)
    parser.add_argument("--backlog", type=int, default=100000)
    parser.add_argument("--fleet", type=int, default=32)
    parser.add_argument("--fleet-seconds", type=float, default=30)
    options = parser.parse_args()
    programs = whole_program.Programs(os.path.abspath(options.build_dir))
    folder = tempfile.mkdtemp(prefix="rocof-bench-broker-")
    broker = Broker(folder)
    url = "mqtt://127.0.0.1:%d" % broker.port
    try:
        plain, published, extra, ratios = streaming_cpu(programs, url, options.cpu_seconds)
        print("| CPU, streaming with --log DIR --mqtt URL (%% of one core) | %.3f | "
              "within 10%%: %s | --log only %.3f: median %+.1f%% (rounds %s) |"
              % (published, "met" if extra <= 10 else "missed", plain, extra, ratios))
        rate, elapsed = backlog_drain(programs, url, options.backlog)
        print("| Backlog of %d events drained to the broker (events/s) | %.0f | >= 5000: %s | "
              "%.1f s in all, start included |"
              % (options.backlog, rate, "met" if rate >= 5000 else "missed", elapsed))
        viewers, broker_cpu, events, missing = fleet(programs, broker, options.fleet,
                                                     options.fleet_seconds)
        print("| %d headless viewers, trips every 6 s, one broker (%% of one core) | "
              "viewers %.2f in all, broker %.2f | no event lost: %s | %d events, %d missing |"
              % (options.fleet, viewers, broker_cpu, "met" if missing == 0 else "missed",
                 events, missing))
    finally:
        broker.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
