"""Trips and values published to a real mosquitto on 127.0.0.1 (its own
configuration, port and persistence folder), with mosquitto_sub as the
witness: rocof-viewer --headless --log DIR --mqtt URL against rocof-sim on
a pseudo-terminal; the broker killed and started again; the viewer killed
and run again."""

import csv
import json
import os
import shutil
import signal
import subprocess
import threading
import time
import urllib.request

import pytest

from mqtt_broker import Broker, Witness
from ser2net import free_port
from waiting import wait_for

TRIPS = ("vector-trip", "rocof-trip")


def needs_mosquitto():
    for program in ("mosquitto", "mosquitto_sub"):
        if shutil.which(program) is None:
            pytest.skip("needs " + program)


class Viewer:
    """rocof-viewer --headless, its standard error read on a thread."""

    def __init__(self, programs, arguments, env=None):
        environment = dict(os.environ, TERM="no-such-terminal")
        environment.pop("ROCOF_MQTT_PASSWORD", None)
        environment.update(env or {})
        self.process = subprocess.Popen([programs.viewer, "--headless", *arguments],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=environment, text=True)
        self.lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def stderr(self):
        with self._lock:
            return list(self.lines)

    def said(self, words):
        return [line for line in self.stderr() if words in line]

    def end(self, how=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(how)
        try:
            status = self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self._reader.join(timeout=10)
        return status


def viewer(start, programs, arguments, env=None):
    run = Viewer(programs, arguments, env)
    start.callback(run.end, signal.SIGKILL)
    return run


def journal_events(folder):
    try:
        with open(os.path.join(folder, "events.csv"), newline="") as f:
            return list(csv.DictReader(f))
    except FileNotFoundError:
        return []


def journal_trips(folder):
    return [row for row in journal_events(folder) if row["event"] in TRIPS]


def cursor(folder):
    """The seq the cursor file names, or 0."""
    try:
        with open(os.path.join(folder, "mqtt-sent")) as f:
            return int(f.read().split()[1])
    except (OSError, IndexError, ValueError):
        return 0


def scrape(port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port, timeout=5) as answer:
            return answer.read().decode()
    except OSError as error:
        return str(error)


def broker(start, folder, extra=()):
    os.makedirs(folder, exist_ok=True)
    started = Broker(folder, extra)
    start.callback(started.close)
    return started


def witness(start, on, **options):
    started = Witness(on, **options)
    start.callback(started.close)
    return started


def test_a_stream_with_trips_arrives_with_the_trip_logs_messages_in_seq_order(
        programs, start, tmp_path):
    needs_mosquitto()
    mosquitto = broker(start, str(tmp_path / "broker"))
    seen = witness(start, mosquitto)
    sim = start.simulator("--trip-every", "6")
    log = str(tmp_path / "log")
    metrics_port = free_port("127.0.0.1")
    run = viewer(start, programs, ["--port", sim.path, "--log", log, "--relay-id", "site-1",
                                   "--mqtt", "mqtt://127.0.0.1:%d" % mosquitto.port,
                                   "--metrics", str(metrics_port)])
    wait_for(lambda: len([e for e in seen.events() if e["event"] in TRIPS]) >= 2, 40,
             "two trips at the broker", detail=lambda: "\n".join(run.stderr()))
    # The metrics tell that the broker is connected.
    wait_for(lambda: 'rocof_mqtt_connected{relay="site-1"} 1' in scrape(metrics_port), 20,
             "the broker connected in the metrics", detail=lambda: scrape(metrics_port))
    assert "rocof_mqtt_unsent_events{relay=\"site-1\"}" in scrape(metrics_port)
    assert run.end() == 0
    wait_for(lambda: "offline" in seen.received("site-1/status"), 10, "offline at the end")

    events = seen.events()
    # Every row of the journal, in order, each once, with its fields.
    rows = journal_events(log)
    assert [e["seq"] for e in events] == [int(row["seq"]) for row in rows]
    for event, row in zip(events, rows):
        assert event["event"] == row["event"]
        assert event["message"] == row["message"]
        assert event["time"] == row["time_utc"]
        assert event["clock"] == row["clock"]
        assert "historical" not in event
        if row["event"] in TRIPS:
            assert event["value"] == float(row["value"])
            assert event["frequency"] == float(row["frequency_hz"])
            # The trip's disturbance record, by the name its row gives.
            assert row["record"] and event["record"] == row["record"]
        else:
            assert "record" not in event
    assert events[0]["event"] == "start" and events[-1]["event"] == "end"
    assert seen.received("site-1/status")[0] == "online"
    assert seen.received("site-1/status")[-1] == "offline"
    # The broker acknowledged every row: the cursor names the last.
    with open(os.path.join(log, "mqtt-sent")) as f:
        assert f.read() == "acknowledged-seq %s\n" % rows[-1]["seq"]
    # The values: the six values of the journal's values file, and the clock.
    values = [json.loads(payload) for payload in seen.received("site-1/values")]
    assert values
    assert set(values[-1]) == {"time", "frequency_hz", "vector_limit_deg", "vector_tripped_deg",
                               "rocof_limit_hz_s", "rocof_present_hz_s", "rocof_tripped_hz_s",
                               "clock"}
    assert 45 < values[-1]["frequency_hz"] < 55
    assert run.said("publishing to the MQTT broker mqtt://127.0.0.1:%d/rocof as rocof/site-1"
                    % mosquitto.port)


def test_a_broker_killed_mid_stream_gets_every_trip_in_order_the_gaps_as_historical(
        programs, start, tmp_path):
    needs_mosquitto()
    mosquitto = broker(start, str(tmp_path / "broker"))
    seen = witness(start, mosquitto)
    sim = start.simulator("--trip-every", "6")
    log = str(tmp_path / "log")
    run = viewer(start, programs, ["--port", sim.path, "--log", log, "--relay-id", "site-2",
                                   "--mqtt", "mqtt://127.0.0.1:%d" % mosquitto.port])
    wait_for(lambda: [e for e in seen.events() if e["event"] in TRIPS], 30, "a first trip")
    mosquitto.kill()
    killed_at = time.time()
    before = len(journal_trips(log))
    # The broker stays away for 10 s, and at least one trip falls in the gap.
    wait_for(lambda: len(journal_trips(log)) > before and time.time() - killed_at >= 10, 30,
             "a trip while the broker is away, and 10 s")
    gap_trips = [int(row["seq"]) for row in journal_trips(log)[before:]]
    mosquitto.start()
    wait_for(lambda: run.said("lost the MQTT broker"), 10, "the loss told")
    wait_for(lambda: {e["seq"] for e in seen.events()} >= set(gap_trips), 60,
             "the gap's trips at the broker", detail=lambda: "\n".join(run.stderr()))
    # Once the viewer is back on the broker, a new trip goes out on time.
    connected = "New client connected from 127.0.0.1"
    wait_for(lambda: mosquitto.log().count("as rocof-viewer-site-2") >= 2, 30,
             "the viewer connected again")
    known = max(int(row["seq"]) for row in journal_events(log))
    wait_for(lambda: [e for e in seen.events() if e["event"] in TRIPS and e["seq"] > known], 30,
             "a trip after the viewer connected again")
    assert connected in mosquitto.log()
    acknowledged_during_run = wait_for(
        lambda: cursor(log) >= max(e["seq"] for e in seen.events()), 10,
        "the cursor at the newest event while running")
    assert run.end() == 0
    wait_for(lambda: any(e["event"] == "end" for e in seen.events()), 10, "the end")

    events = seen.events()
    seqs = [e["seq"] for e in events]
    # In order, with repeats only of what was unacknowledged at the kill.
    assert seqs == sorted(seqs)
    # Acknowledged while the run went on, not only at its end.
    assert acknowledged_during_run
    assert set(seqs) == {int(row["seq"]) for row in journal_events(log)}
    for event in events:
        if event["seq"] in gap_trips:
            assert event.get("historical") is True, event
    # A trip after the broker came back is on time.
    assert "historical" not in [e for e in events if e["event"] in TRIPS][-1]


def test_a_viewer_killed_leaves_offline_as_its_will_and_the_next_run_sends_the_rest(
        programs, start, tmp_path):
    needs_mosquitto()
    mosquitto = broker(start, str(tmp_path / "broker"))
    seen = witness(start, mosquitto)
    sim = start.simulator("--trip-every", "6")
    log = str(tmp_path / "log")
    arguments = ["--port", sim.path, "--log", log, "--relay-id", "site-3"]
    # A first run that cannot reach its broker: its trips wait in the journal.
    nobody = free_port("127.0.0.1")
    first = viewer(start, programs, arguments + ["--mqtt", "mqtt://127.0.0.1:%d" % nobody])
    wait_for(lambda: journal_trips(log), 30, "a trip in the journal")
    wait_for(lambda: first.said("cannot connect to the MQTT broker"), 10, "the refusal told")
    first.end(signal.SIGKILL)
    waiting = [int(row["seq"]) for row in journal_events(log)]

    second = viewer(start, programs, arguments + ["--mqtt", "mqtt://127.0.0.1:%d" % mosquitto.port])
    wait_for(lambda: {e["seq"] for e in seen.events()} >= set(waiting), 30,
             "the first run's events at the broker")
    wait_for(lambda: "online" in seen.received("site-3/status"), 10, "online")
    second.end(signal.SIGKILL)
    # The broker sees the connection drop and publishes the Last Will.
    wait_for(lambda: seen.received("site-3/status")[-1:] == ["offline"], 10, "the Last Will")

    events = seen.events()
    seqs = [e["seq"] for e in events]
    assert seqs[:len(waiting)] == waiting
    assert seqs == sorted(seqs)
    for event in events[:len(waiting)]:
        assert event.get("historical") is True, event
    # The second run begins with its start row; before it, when the killed
    # run had a disturbance record open, a log-gap row that names it lost.
    later = events[len(waiting):]
    while later and later[0]["event"] == "log-gap":
        assert "was lost" in later[0]["message"] and later[0]["record"], later[0]
        later = later[1:]
    assert later[0]["event"] == "start"
    assert "historical" not in later[0]


def password_broker(start, tmp_path, acl):
    folder = str(tmp_path / "broker")
    os.makedirs(folder)
    passwords = os.path.join(folder, "passwords")
    subprocess.run(["mosquitto_passwd", "-c", "-b", passwords, "site", "right horse"], check=True)
    subprocess.run(["mosquitto_passwd", "-b", passwords, "witness", "w"], check=True)
    acl_file = os.path.join(folder, "acl")
    with open(acl_file, "w") as f:
        f.write(acl)
    return broker(start, folder, ["password_file " + passwords, "acl_file " + acl_file])


def secret(tmp_path, text, mode=0o600):
    path = str(tmp_path / "password")
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)
    return path


def test_a_broker_with_passwords_and_an_acl_hears_the_right_user_and_refuses_the_rest(
        programs, start, tmp_path):
    needs_mosquitto()
    mosquitto = password_broker(start, tmp_path, "user site\ntopic write rocof/site-4/#\n"
                                                 "user witness\ntopic read rocof/#\n")
    seen = witness(start, mosquitto, options=("-u", "witness", "-P", "w"))
    sim = start.simulator("--trip-every", "0")
    url = "mqtt://site@127.0.0.1:%d" % mosquitto.port

    # The password from a file of the owner's only, and from the environment.
    by_file = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-4", "--mqtt", url,
                                       "--mqtt-password-file", secret(tmp_path, "right horse\n")])
    wait_for(lambda: any(e["event"] == "start" for e in seen.events()), 20, "the start event",
             detail=lambda: "\n".join(by_file.stderr()))
    assert by_file.end() == 0
    wait_for(lambda: len([e for e in seen.events() if e["event"] == "end"]) == 1, 10, "the end")
    by_environment = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-4",
                                              "--mqtt", url],
                            env={"ROCOF_MQTT_PASSWORD": "right horse"})
    wait_for(lambda: len([e for e in seen.events() if e["event"] == "start"]) == 2, 20,
             "the second run's start", detail=lambda: "\n".join(by_environment.stderr()))
    assert by_environment.end() == 0

    # A wrong password: one line naming the broker's reason, and the run goes on.
    wrong = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-4", "--mqtt", url],
                   env={"ROCOF_MQTT_PASSWORD": "wrong horse"})
    refusal = "the MQTT broker mqtt://127.0.0.1:%d/rocof refused the connection: " % mosquitto.port
    wait_for(lambda: wrong.said(refusal), 20, "the refusal")
    # mosquitto 2.0 names a wrong password "Not authorized", as it does a user
    # it does not know.
    reason = wrong.said(refusal)[0].lower()
    assert "not authorized" in reason or "user name or password" in reason, reason
    assert wrong.process.poll() is None
    assert wrong.end() == 0
    assert "wrong horse" not in "\n".join(wrong.stderr())
    assert len(wrong.said(refusal)) == 1  # at most once a minute

    # A topic the ACL denies: reported, and nothing is taken as sent.
    denied = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-5", "--mqtt", url,
                                      "--log", str(tmp_path / "log5")],
                    env={"ROCOF_MQTT_PASSWORD": "right horse"})
    wait_for(lambda: denied.said("refused to take events on rocof/site-5/events"), 20,
             "the denial", detail=lambda: "\n".join(denied.stderr()))
    assert "not authori" in denied.said("refused to take events")[0].lower()
    assert denied.end() == 0
    assert denied.said("not acknowledged by the MQTT broker (seq 1 to 2), kept in the journal")
    assert not [e for e in seen.events() if e["message"].endswith("site-5")]


def test_a_topic_the_acl_refuses_makes_the_viewer_try_again_after_growing_pauses(
        programs, start, tmp_path):
    # The status is taken, the events are not: each attempt is accepted,
    # says "online", has its event refused and ends (the Last Will says
    # "offline"). The pauses of 1, 2, 4, 8 s leave at most five attempts in
    # 12 s, where one each second made twelve.
    needs_mosquitto()
    mosquitto = password_broker(start, tmp_path, "user site\ntopic write rocof/site-6/status\n"
                                                 "user witness\ntopic read rocof/#\n")
    seen = witness(start, mosquitto, topic="rocof/site-6/status",
                   options=("-u", "witness", "-P", "w"))
    sim = start.simulator("--trip-every", "0")
    denied = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-6", "--mqtt",
                                      "mqtt://site@127.0.0.1:%d" % mosquitto.port,
                                      "--log", str(tmp_path / "log6")],
                    env={"ROCOF_MQTT_PASSWORD": "right horse"})
    wait_for(lambda: denied.said("refused to take events on rocof/site-6/events"), 20,
             "the denial", detail=lambda: "\n".join(denied.stderr()))
    wait_for(lambda: seen.received().count("online") >= 2, 20, "a second attempt",
             detail=lambda: "\n".join(denied.stderr()))
    time.sleep(12)
    attempts = seen.received().count("online")
    assert 2 <= attempts <= 5, seen.received()
    assert denied.process.poll() is None
    assert denied.end() == 0
    assert seen.received()[-1] == "offline"


def test_a_password_file_that_others_may_read_or_that_is_empty_or_missing_is_refused(
        programs, tmp_path):
    url = "mqtt://site@127.0.0.1:%d" % free_port("127.0.0.1")
    for text, mode, says in (("pw\n", 0o644, "chmod 600"),
                             ("pw\n", 0o640, "may be read by others (mode 0640)"),
                             ("", 0o600, "is empty"),
                             ("\nsecond line\n", 0o600, "is empty"),
                             (None, 0, "No such file")):
        path = str(tmp_path / "missing") if text is None else secret(tmp_path, text, mode)
        result = subprocess.run([programs.viewer, "--headless", "--demo", "--mqtt", url,
                                 "--mqtt-password-file", path],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=30)
        assert result.returncode == 1, (text, mode, result.stderr)
        assert says in result.stderr, result.stderr
        assert "--mqtt-password-file" in result.stderr


def test_a_fifo_or_a_tls_file_that_holds_no_certificate_is_refused_at_the_start(
        programs, tmp_path):
    # A FIFO is refused at once, never waited on (the start would hang with
    # SIGTERM blocked); a garbage CA file at the start, not at the first
    # connection.
    fifo = str(tmp_path / "fifo")
    os.mkfifo(fifo, 0o600)
    garbage = str(tmp_path / "ca.pem")
    with open(garbage, "w") as f:
        f.write("not a certificate\n")
    host = "127.0.0.1:%d" % free_port("127.0.0.1")
    for arguments, says in (
            (["--mqtt", "mqtt://site@" + host, "--mqtt-password-file", fifo],
             "--mqtt-password-file: the password file %s is not a plain file" % fifo),
            (["--mqtt", "mqtts://" + host, "--mqtt-ca", fifo],
             "--mqtt-ca: the CA file %s is not a plain file" % fifo),
            (["--mqtt", "mqtts://" + host, "--mqtt-ca", garbage],
             "--mqtt-ca: the CA file %s holds no certificate that OpenSSL can read" % garbage),
            (["--mqtt", "mqtts://" + host, "--mqtt-cert", garbage, "--mqtt-key", fifo],
             "--mqtt-cert: the client certificate %s holds no certificate" % garbage)):
        result = subprocess.run([programs.viewer, "--headless", "--demo", *arguments],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=30)
        assert result.returncode == 1, (arguments, result.stderr)
        assert len([line for line in result.stderr.splitlines() if says in line]) == 1, \
            result.stderr


def test_a_url_with_a_password_or_a_fault_is_refused_with_status_2(programs):
    for url, says in (("mqtt://site:pw@broker", "--mqtt-password-file"),
                      ("mqtt://broker:port", "not a number from 1 to 65535"),
                      ("broker", "is not mqtt://")):
        result = subprocess.run([programs.viewer, "--headless", "--demo", "--mqtt", url],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=30)
        assert result.returncode == 2, result.stderr
        assert says in result.stderr


def openssl(*arguments, folder):
    subprocess.run(["openssl", *arguments], cwd=folder, check=True, capture_output=True)


def certificates(folder):
    """A CA, the broker's certificate for the name localhost only, a
    client's certificate from the same CA, and a second CA that vouches
    for neither."""
    os.makedirs(folder)
    for ca in ("ca", "other-ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                "/CN=%s" % ca, "-keyout", ca + ".key", "-out", ca + ".pem", folder=folder)
    for name, extension in (("broker", "subjectAltName=DNS:localhost"),
                            ("client", "extendedKeyUsage=clientAuth")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout",
                name + ".key", "-out", name + ".csr", folder=folder)
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write(extension + "\n")
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem",
                folder=folder)
    return {name: os.path.join(folder, name) for name in
            ("ca.pem", "other-ca.pem", "broker.pem", "broker.key", "client.pem", "client.key")}


def test_a_tls_broker_hears_a_client_that_trusts_its_ca_and_wrong_ones_are_refused(
        programs, start, tmp_path):
    needs_mosquitto()
    if shutil.which("openssl") is None:
        pytest.skip("needs openssl")
    files = certificates(str(tmp_path / "certificates"))
    tls_port = free_port("127.0.0.1")
    # The witness listens on the broker's plain port; the viewer speaks TLS
    # with a client certificate on the other.
    mosquitto = broker(start, str(tmp_path / "broker"), [
        "listener %d 127.0.0.1" % tls_port, "cafile " + files["ca.pem"],
        "certfile " + files["broker.pem"], "keyfile " + files["broker.key"],
        "require_certificate true"])
    seen = witness(start, mosquitto)
    sim = start.simulator("--trip-every", "0")
    client = ["--mqtt-cert", files["client.pem"], "--mqtt-key", files["client.key"]]

    trusted = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-6",
                                       "--mqtt", "mqtts://localhost:%d" % tls_port,
                                       "--mqtt-ca", files["ca.pem"], *client])
    wait_for(lambda: any(e["event"] == "start" for e in seen.events()), 20,
             "the start over TLS", detail=lambda: "\n".join(trusted.stderr()))
    assert trusted.end() == 0

    # OpenSSL's reason for each: a CA that vouches for nothing in the chain,
    # a certificate for another name.
    for url, ca, reasons in (("mqtts://localhost:%d" % tls_port, "other-ca.pem",
                              ("self-signed certificate in certificate chain",
                               "unable to get local issuer certificate")),
                             ("mqtts://127.0.0.1:%d" % tls_port, "ca.pem", ("hostname mismatch",))):
        refused = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-7",
                                           "--mqtt", url, "--mqtt-ca", files[ca], *client])
        wait_for(lambda: refused.said("cannot connect to the MQTT broker"), 20,
                 "the TLS refusal with " + ca)
        line = refused.said("cannot connect to the MQTT broker")[0]
        assert "TLS: the broker's certificate is refused: " in line, line
        assert any(reason in line for reason in reasons), line
        assert refused.end() == 0
    assert not [e for e in seen.events() if e["message"].endswith("site-7")]


class FakeBroker:
    """A listener on 127.0.0.1 that is no broker: it closes each connection
    at once, answers it with garbage, or takes it and never answers."""

    def __init__(self, behaviour):
        import socket
        self.behaviour = behaviour
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.accepted = 0
        self.held = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        import socket
        while not self._stop.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            self.accepted += 1
            if self.behaviour == "close":
                connection.close()
            elif self.behaviour == "garbage":
                connection.sendall(b"\x20\x02\xff\xff garbage that is no CONNACK\r\n")
                self.held.append(connection)
            else:
                self.held.append(connection)  # never read, never answered

    def close(self):
        self._stop.set()
        self._thread.join()
        for connection in self.held:
            connection.close()
        self.listener.close()


def test_a_listener_that_is_no_broker_is_told_and_tried_again_as_the_run_goes_on(
        programs, start):
    # libmosquitto's words for the first two.
    cases = {"close": "connection was lost",
             "garbage": "protocol error",
             "silent": "no answer to CONNECT within 10 s"}
    runs = {}
    for behaviour in cases:
        fake = FakeBroker(behaviour)
        start.callback(fake.close)
        runs[behaviour] = (fake, viewer(start, programs, [
            "--demo", "--relay-id", behaviour,
            "--mqtt", "mqtt://127.0.0.1:%d" % fake.port]))
    for behaviour, says in cases.items():
        fake, run = runs[behaviour]
        told = "cannot connect to the MQTT broker mqtt://127.0.0.1:%d/rocof: " % fake.port
        wait_for(lambda: [line for line in run.said(told) if says in line], 30,
                 "the %s broker told" % behaviour,
                 detail=lambda: "\n".join(run.stderr()))
        # It is tried again after the pause, and the run goes on meanwhile.
        wait_for(lambda: fake.accepted >= 2, 30, "a second attempt at the %s broker" % behaviour)
        assert run.process.poll() is None
    for behaviour, (fake, run) in runs.items():
        assert run.end() == 0, "\n".join(run.stderr())
        assert run.said("1 event not acknowledged") or run.said("events not acknowledged"), \
            run.stderr()


def test_with_a_screen_the_clients_lines_wait_below_the_picture_until_the_end(programs, start):
    sim = start.simulator("--trip-every", "6")
    url = "mqtt://127.0.0.1:%d" % free_port("127.0.0.1")
    tmux = start.tmux([programs.viewer, "--port", sim.path, "--mqtt", url], height=30)
    # A trip on the screen, and by then several refused attempts.
    tmux.wait_until(lambda: any("Trip of" in row for row in tmux.screen(rows=30)), 20,
                    "a trip on the screen")
    running = tmux.screen(rows=30)
    assert not [row for row in running if "MQTT" in row], "\n".join(running)
    tmux.send_keys("C-c")
    tmux.send_keys("C-c")
    assert tmux.wait_dead() == 0
    after = tmux.screen(rows=30)
    # The picture stays, the lines come after it, where the cursor was left.
    assert any("Trip of" in row for row in after), "\n".join(after)
    told = [row for row in after if "cannot connect to the MQTT broker" in row]
    assert len(told) == 1, "\n".join(after)
    assert [row for row in after if "not acknowledged by the MQTT broker" in row]


def test_without_a_journal_a_full_queue_drops_the_oldest_and_the_next_event_says_so(
        programs, start, tmp_path):
    needs_mosquitto()
    mosquitto = broker(start, str(tmp_path / "broker"))
    seen = witness(start, mosquitto)
    # The witness's session is kept on disk, then the broker goes away.
    wait_for(lambda: os.path.exists(str(tmp_path / "broker" / "mosquitto.db")), 10,
             "the broker's saved sessions")
    mosquitto.kill()
    sim = start.simulator("--trip-every", "6")
    run = viewer(start, programs, ["--port", sim.path, "--relay-id", "site-8", "--mqtt-queue", "2",
                                   "--mqtt", "mqtt://127.0.0.1:%d" % mosquitto.port])
    # The start and two trips: one more than the queue holds.
    wait_for(lambda: len(run.said("-trip: ")) >= 2, 30, "two trips")
    mosquitto.start()
    wait_for(lambda: len(seen.events()) >= 2, 40, "the queue's events at the broker",
             detail=lambda: "\n".join(run.stderr()))
    events = seen.events()
    assert [e["event"] for e in events[:2]] == ["vector-trip", "rocof-trip"], events
    assert [e["seq"] for e in events[:2]] == [2, 3]
    assert events[0]["lost"] == 1  # the start
    assert "lost" not in events[1]
    assert all(e.get("historical") is True for e in events[:2])
    assert run.end() == 0
