"""The metrics endpoint as Prometheus meets it: the viewer with --metrics on
rocof-sim's pseudo-terminal, the scrape checked by promtool, a real
Prometheus scraping it every second and evaluating the shipped alert
rules, and clients that misbehave while the screen is read in tmux."""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import termios
import time
import urllib.error
import urllib.parse
import urllib.request

import pytest

from waiting import wait_for

RULES = os.path.join(os.path.dirname(__file__), "..", "..", "packaging",
                     "rocof-alerts.rules.yml")
TRIP_ROW = re.compile(r"(Vector Trip of|R\.O\.C\.O\.F\. Trip of) ")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url, timeout=5.0):
    with urllib.request.urlopen(url, timeout=timeout) as answer:
        return answer.status, dict(answer.headers), answer.read().decode()


def scrape(port):
    return get("http://127.0.0.1:%d/metrics" % port)[2]


def samples(text):
    """{'name{labels}': value} of a scrape."""
    found = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            key, value = line.rsplit(" ", 1)
            found[key] = float(value)
    return found


def trips_on_screen(screen):
    return sum(1 for row in screen[9:17] if TRIP_ROW.match(row))


def frequency_on_screen(screen):
    return float(screen[6][:8])


def viewer_with_metrics(programs, start, *options, viewer_options=()):
    """rocof-sim --pty with `options`, the viewer on its device in tmux with
    --metrics and `viewer_options`; the simulator, the viewer's tmux and the
    metrics' port."""
    sim = start.simulator(*options)
    port = free_port()
    tmux = start.tmux([programs.viewer, "--port", sim.path, "--relay-id", "site-12",
                       "--metrics", str(port), *viewer_options])
    tmux.wait_until(lambda: tmux.screen()[6].strip(), 10.0, "the live values")
    wait_for(lambda: scrape(port), 10.0, "the metrics endpoint",
             ignoring=(OSError, urllib.error.URLError))
    return sim, tmux, port


class Prometheus:
    """Debian's prometheus on 127.0.0.1, scraping the viewer every second
    and evaluating `rules`, with its storage in a temporary folder."""

    def __init__(self, target_port, rules=None):
        self.folder = tempfile.mkdtemp(prefix="rocof-prom-")
        self.port = free_port()
        config = os.path.join(self.folder, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                    "  evaluation_interval: 1s\n")
            if rules:
                f.write("rule_files: [%s]\n" % json.dumps(rules))
            f.write("scrape_configs:\n  - job_name: rocof\n    static_configs:\n"
                    "      - targets: ['127.0.0.1:%d']\n" % target_port)
        self.process = subprocess.Popen(
            ["prometheus", "--config.file", config,
             "--storage.tsdb.path", os.path.join(self.folder, "data"),
             "--web.listen-address", "127.0.0.1:%d" % self.port, "--log.level", "warn"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "log"), "w"))
        try:
            wait_for(lambda: get(self.url("/-/ready"))[0] == 200, 30.0, "Prometheus to start",
                     ignoring=(OSError, urllib.error.URLError))
        except BaseException:
            self.close()
            raise

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def query(self, expression):
        """The value of an instant query that gives one sample, or None."""
        answer = json.loads(get(self.url("/api/v1/query?" + urllib.parse.urlencode(
            {"query": expression})))[2])
        result = answer["data"]["result"]
        return float(result[0]["value"][1]) if len(result) == 1 else None

    def alerts(self, name):
        answer = json.loads(get(self.url("/api/v1/alerts"))[2])
        return [a["state"] for a in answer["data"]["alerts"] if a["labels"]["alertname"] == name]

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def test_a_scrape_during_a_run_with_trips_is_valid_and_matches_the_screen(programs, start):
    journal = tempfile.mkdtemp(prefix="rocof-journal-")
    start.callback(shutil.rmtree, journal, True)
    sim, tmux, port = viewer_with_metrics(programs, start, "--noise", "0",
                                          "--trip-every", "3600",
                                          viewer_options=("--log", journal))
    tmux.wait_until(lambda: trips_on_screen(tmux.screen()) == 2, 20.0, "two trips")
    text = scrape(port)
    checked = subprocess.run(["promtool", "check", "metrics"], input=text, text=True,
                             capture_output=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr + text
    found = samples(text)
    assert found['rocof_trips_total{relay="site-12",kind="vector"}'] == 1
    assert found['rocof_trips_total{relay="site-12",kind="rocof"}'] == 1
    assert found['rocof_build_info{relay="site-12",version="0.1.0"}'] == 1
    assert found['rocof_port_up{relay="site-12"}'] == 1
    assert found['rocof_reports_total{relay="site-12"}'] > 0
    assert found['rocof_journal_rows_lost_total{relay="site-12"}'] == 0
    now = time.time()
    for stamp in ('rocof_last_report_timestamp_seconds{relay="site-12"}',
                  'rocof_last_trip_timestamp_seconds{relay="site-12",kind="vector"}',
                  'rocof_last_trip_timestamp_seconds{relay="site-12",kind="rocof"}',
                  'rocof_start_time_seconds{relay="site-12"}'):
        assert now - 60 < found[stamp] <= now + 1, stamp
    # The limits of row 7, unrounded.
    assert found['rocof_vector_shift_limit_degrees{relay="site-12"}'] == pytest.approx(8, abs=0.01)
    assert found['rocof_rocof_limit_hertz_per_second{relay="site-12"}'] == pytest.approx(0.5)

    status, headers, _ = get("http://127.0.0.1:%d/metrics" % port)
    assert status == 200
    assert headers["Content-Type"] == "text/plain; version=0.0.4; charset=utf-8"
    head = urllib.request.Request("http://127.0.0.1:%d/metrics" % port, method="HEAD")
    with urllib.request.urlopen(head, timeout=5) as answer:
        assert answer.status == 200 and answer.read() == b""
    for method, path, expected in (("GET", "/", 404), ("GET", "/metrics/x", 404),
                                   ("POST", "/metrics", 405), ("DELETE", "/metrics", 405)):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), method=method)
        with pytest.raises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=5)
        assert refused.value.code == expected, (method, path)
    tmux.send_keys("C-c")
    assert tmux.wait_dead() == 0


def test_prometheus_takes_in_the_trips_and_the_frequency_and_alerts_on_a_silent_relay(
        programs, start):
    sim, tmux, port = viewer_with_metrics(programs, start, "--noise", "0",
                                          "--trip-every", "3600")
    # The silent-relay rule as shipped, with a `for:` of 3 s in place of 30 s.
    with open(RULES) as f:
        rules = f.read()
    shorter = re.sub(r"(alert: RelaySilent\n(?:.*\n)*?\s*for: )30s", r"\g<1>3s", rules)
    assert shorter != rules, "the shipped rule file has no RelaySilent with for: 30s"
    folder = tempfile.mkdtemp(prefix="rocof-rules-")
    start.callback(shutil.rmtree, folder, True)
    rules_file = os.path.join(folder, "rules.yml")
    with open(rules_file, "w") as f:
        f.write(shorter)
    prometheus = Prometheus(port, rules_file)
    start.callback(prometheus.close)

    tmux.wait_until(lambda: trips_on_screen(tmux.screen()) == 2, 20.0, "two trips")
    wait_for(lambda: prometheus.query('sum(rocof_trips_total{relay="site-12"})') == 2, 20.0,
             "Prometheus to count the two trips on the screen")

    # The frequency settles after the trips; Prometheus holds the value that
    # row 7 shows rounded.
    def frequency_matches():
        shown = frequency_on_screen(tmux.screen())
        held = prometheus.query('rocof_frequency_hertz{relay="site-12"}')
        return held is not None and abs(held - shown) <= 0.0005 + 1e-9
    wait_for(frequency_matches, 20.0, "rocof_frequency_hertz to match row 7")
    assert prometheus.alerts("RelaySilent") == []

    os.kill(sim.process.pid, signal.SIGSTOP)
    start.callback(os.kill, sim.process.pid, signal.SIGCONT)
    stopped = time.monotonic()
    wait_for(lambda: prometheus.alerts("RelaySilent") == ["firing"], 30.0,
             "the silent-relay alert to fire")
    # 2 s without a report, then the rule's 3 s (less the time between the
    # last report and the stop).
    assert time.monotonic() - stopped >= 4.5
    os.kill(sim.process.pid, signal.SIGCONT)
    wait_for(lambda: prometheus.alerts("RelaySilent") == [], 30.0,
             "the silent-relay alert to end")


def test_the_shipped_alert_rules_are_valid():
    checked = subprocess.run(["promtool", "check", "rules", RULES], capture_output=True,
                             text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert "SUCCESS: 3 rules found" in checked.stdout


def test_a_metrics_port_in_use_ends_the_run_before_the_serial_port_is_opened(programs, start):
    port = start.fake_port()
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        number = taken.getsockname()[1]
        run = subprocess.run([programs.viewer, "--headless", "--port", port.path,
                              "--metrics", str(number)],
                             capture_output=True, text=True, timeout=30)
    assert run.returncode == 1
    assert run.stderr == ("rocof-viewer: --metrics: cannot listen on 127.0.0.1:%d: "
                          "Address already in use\n" % number)
    assert termios.tcgetattr(port.master)[3] & termios.ICANON, "the serial port was opened"


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for %d" % pid)


def answer_to(port, request, timeout=10.0):
    """The status line the endpoint gives to a raw request, or '' when it
    closes the connection without one."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        try:
            s.sendall(request)
        except OSError:
            pass  # it may close before taking all of a request it refuses
        data = b""
        try:
            while b"\r\n" not in data:
                piece = s.recv(4096)
                if not piece:
                    break
                data += piece
        except ConnectionResetError:
            pass
        return data.split(b"\r\n", 1)[0].decode() if b"\r\n" in data else ""


def test_misbehaving_clients_hold_up_neither_other_clients_nor_the_screen(programs, start):
    import resource
    import threading
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < 1200:
        wanted = 1200 if hard == resource.RLIM_INFINITY else min(hard, 1200)
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
        start.callback(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
    sim, tmux, port = viewer_with_metrics(programs, start)
    viewer = tmux.pid()
    before = resident_kib(viewer)

    def reports():
        return samples(scrape(port))['rocof_reports_total{relay="site-12"}']

    def screen_refreshes():
        """Row 7 shows another report within a few seconds."""
        shown = tmux.screen()[6]
        tmux.wait_until(lambda: tmux.screen()[6] != shown, 10.0, "row 7 to change")

    # A client that sends its request one byte a second, for as long as the
    # test runs.
    stop = threading.Event()
    slow = socket.create_connection(("127.0.0.1", port))
    start.callback(slow.close)
    dribbled = []

    def dribble():
        for byte in b"GET /metrics HTTP/1.1\r\nHost: x\r\n" * 4:
            if stop.wait(1.0):
                return
            try:
                slow.send(bytes([byte]))
            except OSError:
                return
            dribbled.append(byte)
    dribbler = threading.Thread(target=dribble, daemon=True)
    dribbler.start()
    start.callback(dribbler.join, 5)
    start.callback(stop.set)

    # 1,000 connections at once: half silent, half with half a request.
    crowd = []
    start.callback(lambda: [s.close() for s in crowd])
    for i in range(1000):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        if i % 2:
            s.sendall(b"GET /metrics HTTP/1.1\r\nHost: crowd\r\n")
        crowd.append(s)
    first = reports()
    screen_refreshes()

    # Requests of 1 MB: in the request line, in a header, and as a body,
    # which is refused once its first kilobytes are in.
    megabyte = b"x" * (1 << 20)
    for request, expected in (
            (b"GET /metrics?" + megabyte + b" HTTP/1.1\r\nHost: x\r\n\r\n", "414"),
            (b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + megabyte + b"\r\n\r\n", "431"),
            (b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n"
             % len(megabyte) + megabyte[:65536], "413")):
        status = answer_to(port, request)
        assert status.startswith("HTTP/1.1 %s " % expected), status[:80]

    # Clients that go away in the middle of their answer, some with a reset.
    for i in range(50):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
        s.recv(100)
        if i % 2:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        s.close()

    # Over the slow client's next seconds, with the crowd still there, each
    # scrape is answered and the screen goes on.
    for _ in range(3):
        sent = len(dribbled)
        wait_for(lambda: len(dribbled) > sent, 10.0, "the slow client's next byte")
        later = reports()
        assert later > first, "the reports stopped while the clients misbehaved"
        first = later
        screen_refreshes()
    grown = resident_kib(viewer) - before
    assert grown < 64 * 1024, "the viewer grew by %d KiB" % grown
    assert tmux.info()["pane_dead"] == "0", "the viewer ended"

    for s in crowd:
        s.close()
    crowd.clear()
    text = scrape(port)
    assert subprocess.run(["promtool", "check", "metrics"], input=text, text=True,
                          capture_output=True).returncode == 0
    tmux.send_keys("C-c")
    assert tmux.wait_dead() == 0


def test_a_crowd_of_idle_clients_fills_the_table_never_the_descriptors_of_the_records(
        programs, start, tmp_path):
    """Under a limit of 256 open files, from four loopback addresses, more
    idle connections than the endpoint holds, renewed as the endpoint closes
    them: the trips still get their records, and a scrape is answered or
    refused at once."""
    import csv
    import http.client
    import resource
    import threading
    limit = 256
    log = os.path.join(tmp_path, "log")
    sim = start.simulator("--trip-every", "6")
    port = free_port()
    errors = open(os.path.join(tmp_path, "stderr"), "w+")
    start.callback(errors.close)

    def lowered():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    viewer = subprocess.Popen([programs.viewer, "--headless", "--port", sim.path, "--log", log,
                               "--record-seconds", "1,1", "--metrics", str(port)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                              preexec_fn=lowered)

    def end_viewer():
        if viewer.poll() is None:
            viewer.kill()
            viewer.wait()
    start.callback(end_viewer)
    wait_for(lambda: scrape(port), 10.0, "the metrics endpoint",
             ignoring=(OSError, urllib.error.URLError))

    # 4 x 100 connections that send half a request and wait; each one the
    # endpoint closes (beyond its table, or idle too long) is opened again.
    stop = threading.Event()
    refused = [0]

    def crowd():
        held = {}
        try:
            while not stop.is_set():
                for key in [(a, i) for a in range(2, 6) for i in range(100)]:
                    s = held.get(key)
                    if s is not None:
                        try:
                            if s.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK) == b"":
                                refused[0] += 1
                            else:
                                continue
                        except BlockingIOError:
                            continue
                        except OSError:
                            refused[0] += 1
                        s.close()
                    try:
                        s = socket.create_connection(("127.0.0.1", port), timeout=5,
                                                     source_address=("127.0.0.%d" % key[0], 0))
                        s.sendall(b"GET /metrics HTTP/1.1\r\n")
                        held[key] = s
                    except OSError:
                        held.pop(key, None)
                stop.wait(0.2)
        finally:
            for s in held.values():
                s.close()
    crowder = threading.Thread(target=crowd, daemon=True)
    crowder.start()
    start.callback(crowder.join, 10)
    start.callback(stop.set)
    # The crowd is larger than the table: the endpoint closes some of it.
    wait_for(lambda: refused[0] >= 100, 20.0, "the endpoint to refuse a part of the crowd")
    full_since_ms = int(time.time() * 1000)

    descriptors = len(os.listdir("/proc/%d/fd" % viewer.pid))
    assert descriptors <= limit - 64, "the viewer holds %d descriptors" % descriptors

    # A scrape beside the crowd is answered or refused, and never waited on.
    for _ in range(3):
        try:
            get("http://127.0.0.1:%d/metrics" % port, timeout=5.0)
        except urllib.error.URLError as e:
            assert not isinstance(e.reason, TimeoutError), "the scrape was left waiting"
        except (ConnectionError, http.client.HTTPException):
            pass

    def events():
        with open(os.path.join(log, "events.csv"), newline="") as f:
            return list(csv.DictReader(f))

    def recorded_trip():
        for row in events():
            if row["event"] in ("vector-trip", "rocof-trip") and \
                    int(row["unix_ms"]) > full_since_ms and row["record"]:
                files = os.listdir(os.path.join(log, "records"))
                if {row["record"] + ".cfg", row["record"] + ".dat"} <= set(files):
                    return row
        return None
    trip = wait_for(recorded_trip, 30.0, "a trip's record written beside the crowd",
                    interval=0.1, ignoring=(FileNotFoundError, KeyError, ValueError))
    assert viewer.poll() is None, "the viewer ended"

    stop.set()
    crowder.join(10)
    wait_for(lambda: scrape(port), 20.0, "a scrape once the crowd is gone",
             ignoring=(OSError, urllib.error.URLError, http.client.HTTPException))
    viewer.send_signal(signal.SIGTERM)
    assert viewer.wait(timeout=20) == 0
    errors.seek(0)
    said = errors.read()
    assert "Too many open files" not in said, said
    assert trip["record"], trip
