"""The viewer run unattended, with real parts: --headless against rocof-sim
on a pseudo-terminal, standard input and output on /dev/null and an unknown
TERM; a datagram socket that stands for the service manager; a
systemd-journald of the test's own in a private mount namespace; the package
installed into a scratch root, and its unit checked by systemd-analyze."""

import csv
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import termios
import textwrap
import threading

import pytest

from waiting import wait_for

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# One event line: "2026-12-22T18:11:53.318Z vector-trip: MESSAGE[, frequency F Hz]".
LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) ([a-z-]+): (.*?)"
                  r"(?:, frequency (-?[0-9.e+-]+) Hz)?$")
TRIPS = ("vector-trip", "rocof-trip")


def needs_root(what):
    if os.geteuid() != 0:
        pytest.skip(what + " needs root (a mount namespace, a scratch root)")


def needs(*programs):
    for program in programs:
        if shutil.which(program) is None and not os.path.exists(program):
            pytest.skip("needs " + program)


# -- the parts -------------------------------------------------------------------

class Headless:
    """rocof-viewer --headless with standard input and output on /dev/null,
    and an unknown TERM; its standard error read line by line on a thread, so
    that the pipe never fills."""

    def __init__(self, viewer, arguments, env=None, stderr=subprocess.PIPE, prefix=()):
        environment = dict(os.environ, TERM="no-such-terminal")
        environment.update(env or {})
        self.process = subprocess.Popen([*prefix, viewer, "--headless", *arguments],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=stderr, env=environment)
        self.lines = []
        self._lock = threading.Lock()
        self._reader = None
        if stderr is subprocess.PIPE:
            self._reader = threading.Thread(target=self._read, daemon=True)
            self._reader.start()

    def _read(self):
        for raw in self.process.stderr:
            with self._lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def all_lines(self):
        with self._lock:
            return list(self.lines)

    def events(self, *kinds):
        """(kind, message, frequency) of each event line of the kinds given."""
        found = []
        for line in self.all_lines():
            match = LINE.match(line)
            if match and (not kinds or match.group(2) in kinds):
                found.append((match.group(2), match.group(3), match.group(4)))
        return found

    def end(self, how=signal.SIGTERM, patience=10.0):
        """Sends `how` and returns the exit status (SIGKILL after `patience`
        seconds, which shows as -9)."""
        if self.process.poll() is None:
            self.process.send_signal(how)
        try:
            status = self.process.wait(timeout=patience)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        if self._reader:
            self._reader.join(timeout=10)
        return status

    def close(self):
        self.end(signal.SIGKILL)
        if self.process.stderr:
            self.process.stderr.close()


def headless(start, programs, arguments, **options):
    """A headless run that ends with the test."""
    run = Headless(programs.viewer, arguments, **options)
    start.callback(run.close)
    return run


class NotifyListener:
    """A datagram socket where NOTIFY_SOCKET points, as systemd binds one. Each
    message is kept with whether `port` was in raw mode as it arrived."""

    def __init__(self, folder, port=None):
        self.path = os.path.join(folder, "notify")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.socket.settimeout(0.1)
        self.port = port
        self.messages = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def _listen(self):
        while not self._stop.is_set():
            try:
                data = self.socket.recv(4096)
            except socket.timeout:
                continue
            raw = None
            if self.port is not None:
                raw = not termios.tcgetattr(self.port.master)[3] & (termios.ICANON | termios.ECHO)
            with self._lock:
                self.messages.append((data.decode(), raw))

    def received(self):
        with self._lock:
            return [message for message, _ in self.messages]

    def raw_at(self, assignment):
        with self._lock:
            return [raw for message, raw in self.messages if assignment in message.split("\n")]

    def count(self, assignment):
        return sum(assignment in message.split("\n") for message in self.received())

    def barrier(self, name):
        """Returns once every message that reached the socket before now has
        been taken: a marker of the test's own, sent now, has come through."""
        marker = "MARKER=" + name
        with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as sender:
            sender.sendto(marker.encode(), self.path)
        wait_for(lambda: marker in self.received(), 10, "the marker " + name)

    def close(self):
        self._stop.set()
        self._thread.join()
        self.socket.close()


def listener(start, folder, port=None):
    heard = NotifyListener(str(folder), port)
    start.callback(heard.close)
    return heard


def events_csv(folder):
    with open(os.path.join(folder, "events.csv"), newline="") as f:
        return list(csv.DictReader(f))


def trips_sent(copy):
    """The kinds of the trips in a stream as rocof-sim sent it: a run of
    reports with a vector-shift count (field 3) is one vector-shift trip, a
    run with a tripped R.O.C.O.F. value (field 6) one R.O.C.O.F. trip."""
    with open(copy, "rb") as f:
        lines = f.read().split(b"\r")
    kinds = []
    showing = {"vector-trip": False, "rocof-trip": False}
    for i in range(len(lines) - 6):
        fields = lines[i + 1:i + 7]
        if lines[i] != b"" or not all(re.fullmatch(rb"[0-9A-F]{4}", f) for f in fields):
            continue
        for kind, field in (("vector-trip", fields[2]), ("rocof-trip", fields[5])):
            tripped = int(field, 16) != 0
            if tripped and not showing[kind]:
                kinds.append(kind)
            showing[kind] = tripped
    return kinds


def both_trips_in(log):
    kinds = [row["event"] for row in events_csv(log)]
    return "vector-trip" in kinds and "rocof-trip" in kinds


# -- --headless ------------------------------------------------------------------

def test_every_trip_of_the_stream_is_a_line_on_stderr_and_a_row_of_the_journal(
        programs, start, tmp_path):
    copy = os.path.join(tmp_path, "sent")
    log = os.path.join(tmp_path, "log")
    sim = start.simulator("--trip-every", "6", "--copy", copy)
    run = headless(start, programs, ["--port", sim.path, "--log", log])
    wait_for(lambda: len(run.events(*TRIPS)) >= 3, 60, "three trips on standard error")
    sim.stop()  # the pseudo-terminal hangs up: the port is lost
    wait_for(lambda: run.events("port-lost"), 20, "the port-lost line")
    assert run.end(signal.SIGTERM) == 0

    lines = run.all_lines()
    assert all(LINE.match(line) for line in lines), lines
    kinds = [kind for kind, _, _ in run.events()]
    assert kinds[0] == "start" and kinds[-1] == "end", kinds
    assert re.search(re.escape(" listening on " + sim.path) + r" as [A-Za-z0-9._-]+$",
                     run.events("start")[0][1]), run.events("start")
    assert run.events("end")[0][1] == "ended by a signal to end (SIGTERM or another)"

    told = run.events(*TRIPS)
    assert [kind for kind, _, _ in told] == trips_sent(copy), told
    rows = [row for row in events_csv(log) if row["event"] in TRIPS]
    assert [(row["event"], row["message"], row["frequency_hz"]) for row in rows] == told


def test_sigterm_sigint_and_sighup_end_the_run_in_order_with_status_0(programs, start):
    for how, words in ((signal.SIGTERM, "ended by a signal to end (SIGTERM or another)"),
                       (signal.SIGINT, "ended by the break key (Ctrl+C)"),
                       (signal.SIGHUP, "ended by a signal to end (SIGTERM or another)")):
        run = headless(start, programs, ["--demo"], env={"TERM": ""})
        wait_for(lambda: run.events("start"), 20, "the start line")
        assert run.end(how) == 0, how
        assert run.events()[-1] == ("end", words, None), run.all_lines()


def test_a_port_that_cannot_be_opened_ends_with_one_line_and_status_1(programs, start):
    run = headless(start, programs, ["--port", "/dev/rocof-no-such-port"])
    assert run.process.wait(timeout=20) == 1
    run.end()
    lines = run.all_lines()
    assert len(lines) == 2, lines  # the start, and the failure
    kind, message, _ = run.events()[-1]
    assert kind == "end" and message.startswith("ended by error 68: "), lines
    assert "/dev/rocof-no-such-port" in message, lines


def test_a_replay_keeps_its_pace_and_ends_by_itself(programs, start, tmp_path):
    stream = os.path.join(tmp_path, "stream")
    with open(stream, "wb") as f:
        subprocess.run([programs.sim, "--no-pacing", "--reports", "300", "--trip-every", "6"],
                       stdout=f, check=True)
    reference = os.path.join(tmp_path, "reference")
    subprocess.run([programs.viewer, "--replay", stream, "--speed", "max", "--log", reference],
                   stdout=subprocess.DEVNULL, check=True)
    run = headless(start, programs, ["--replay", stream, "--speed", "10"])
    assert run.process.wait(timeout=60) == 0
    run.end()
    assert run.events()[-1][:2] == ("end", "end of replay"), run.all_lines()
    trips = [kind for kind, _, _ in run.events(*TRIPS)]
    expected = [row["event"] for row in events_csv(reference) if row["event"] in TRIPS]
    assert trips == expected and trips, (trips, expected)


@pytest.mark.parametrize("case", ["full disk", "reader gone"])
def test_standard_error_that_fails_costs_no_journal_row(programs, start, tmp_path, case):
    log = os.path.join(tmp_path, "log")
    if case == "full disk":
        with open("/dev/full", "wb") as full:  # every write fails (ENOSPC)
            run = headless(start, programs, ["--demo", "--log", log], stderr=full)
    else:
        reader, writer = os.pipe()
        os.close(reader)  # every write fails (EPIPE)
        run = headless(start, programs, ["--demo", "--log", log], stderr=writer)
        os.close(writer)
    wait_for(lambda: both_trips_in(log), 60, "both trips of the demo in events.csv",
             ignoring=(OSError, KeyError))
    assert run.end(signal.SIGTERM) == 0
    kinds = [row["event"] for row in events_csv(log)]
    assert kinds[0] == "start" and kinds[-1] == "end", kinds


# -- the service manager ---------------------------------------------------------

WATCHDOG_USEC = 600000  # a ping every 0.3 s

# Starts the viewer with WATCHDOG_PID naming it, as systemd names a service's
# main process.
WITH_WATCHDOG_PID = ("sh", "-c", 'WATCHDOG_PID=$$ exec "$@"', "sh")


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def test_the_service_manager_hears_ready_watchdog_pings_and_stopping(programs, start, tmp_path):
    port = start.fake_port()  # nothing ever arrives on it
    heard = listener(start, tmp_path, port)
    run = headless(start, programs, ["--port", port.path],
                   env={"NOTIFY_SOCKET": heard.path, "WATCHDOG_USEC": str(WATCHDOG_USEC)},
                   prefix=WITH_WATCHDOG_PID)
    wait_for(lambda: heard.count("READY=1") == 1, 20, "READY=1")
    # Sent once the port was open and programmed: in raw mode by then.
    assert heard.raw_at("READY=1") == [True]
    received = heard.received()
    ready = next(i for i, m in enumerate(received) if "READY=1" in m.split("\n"))
    assert "STATUS=port %s opening" % port.path in received[:ready], received
    assert received[ready] == "READY=1\nSTATUS=port %s open, no report yet, 0 trips" % port.path

    # Nothing arrives on the line, and the pings go on: a silent line is no hang.
    wait_for(lambda: heard.count("WATCHDOG=1") >= 4, 20, "four watchdog pings")

    # A stopped program sends none. The absence is seen over three whole
    # intervals, between two markers that show every ping sent so far taken.
    run.process.send_signal(signal.SIGSTOP)
    wait_for(lambda: process_state(run.process.pid) == "T", 10, "the viewer stopped")
    heard.barrier("stopped")
    before = heard.count("WATCHDOG=1")
    threading.Event().wait(3 * WATCHDOG_USEC / 1e6)
    heard.barrier("still stopped")
    assert heard.count("WATCHDOG=1") == before
    run.process.send_signal(signal.SIGCONT)
    wait_for(lambda: heard.count("WATCHDOG=1") > before, 20, "the pings again")

    assert run.end(signal.SIGTERM) == 0
    last = heard.received()[-1].split("\n")
    assert last == ["STOPPING=1", "STATUS=ended by a signal to end (SIGTERM or another)"], last
    assert heard.count("READY=1") == 1


def test_a_port_that_cannot_be_opened_is_never_ready(programs, start, tmp_path):
    heard = listener(start, tmp_path)
    run = headless(start, programs, ["--port", "/dev/rocof-no-such-port"],
                   env={"NOTIFY_SOCKET": heard.path})
    assert run.process.wait(timeout=20) == 1
    wait_for(lambda: heard.count("STOPPING=1"), 10, "STOPPING=1")
    assert heard.count("READY=1") == 0, heard.received()


@pytest.mark.parametrize("target", ["missing", "a plain file"])
def test_a_notify_socket_that_cannot_be_told_is_said_once_and_the_run_goes_on(
        programs, start, tmp_path, target):
    path = os.path.join(tmp_path, target.replace(" ", "-"))
    if target == "a plain file":
        open(path, "w").close()
    run = headless(start, programs, ["--demo"], env={"NOTIFY_SOCKET": path})
    wait_for(lambda: run.events("start"), 20, "the start line")
    assert run.end(signal.SIGTERM) == 0
    told = [line for line in run.all_lines() if "NOTIFY_SOCKET" in line]
    assert len(told) == 1 and path in told[0], run.all_lines()
    assert run.events()[-1][0] == "end"


# -- the system journal ----------------------------------------------------------

JOURNALD = "/lib/systemd/systemd-journald"

# Runs inside a private mount namespace: a journald of its own on tmpfs, and
# the viewer with its standard error on the journal's stream, JOURNAL_STREAM
# set as systemd sets it for a service. Nothing reaches the host's journal.
IN_NAMESPACE = textwrap.dedent("""\
    set -eu
    out=$1; viewer=$2
    for d in /run/systemd/journal /run/log/journal /var/log/journal; do
      mkdir -p "$d"; mount -t tmpfs tmpfs "$d"
    done
    {journald} &
    journald=$!
    for _ in $(seq 500); do [ -S /run/systemd/journal/stdout ] && break; sleep 0.02; done
    systemd-cat -t rocof-viewer sh -c \\
      'JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec "$@" </dev/null' sh \\
      "$viewer" --demo --headless --log "$out/log" &
    run=$!
    for _ in $(seq 3000); do
      grep -q rocof-trip "$out/log/events.csv" 2>/dev/null && break; sleep 0.02
    done
    kill -TERM "$run"; status=0; wait "$run" || status=$?
    echo "$status" > "$out/status"
    journalctl --sync || true
    journalctl --no-pager -o json ROCOF_EVENT=vector-trip > "$out/vector-trip.json"
    journalctl --no-pager -o json -t rocof-viewer > "$out/all.json"
    kill "$journald"; wait "$journald" || true
    """).format(journald=JOURNALD)


def json_lines(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def test_trips_reach_a_real_journald_as_structured_entries(programs, tmp_path):
    needs_root("a journald of the test's own")
    needs("unshare", JOURNALD, "systemd-cat", "journalctl")
    folder = str(tmp_path)
    subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                    IN_NAMESPACE, "sh", folder, programs.viewer], check=True, timeout=120)
    with open(os.path.join(folder, "status")) as f:
        assert f.read().strip() == "0"
    entries = json_lines(os.path.join(folder, "vector-trip.json"))
    assert len(entries) == 1, entries
    entry = entries[0]
    row = next(r for r in events_csv(os.path.join(folder, "log")) if r["event"] == "vector-trip")
    expected = {
        "MESSAGE": row["message"],
        "PRIORITY": "4",
        "MESSAGE_ID": "216c82d4da794840b2a75b0d1ec4335b",
        "SYSLOG_IDENTIFIER": "rocof-viewer",
        "ROCOF_EVENT": "vector-trip",
        "ROCOF_VALUE": row["value"],
        "ROCOF_FREQUENCY_HZ": row["frequency_hz"],
        "ROCOF_SEQ": row["seq"],
        "ROCOF_CLOCK": row["clock"],
        "_TRANSPORT": "journal",
    }
    assert {k: entry.get(k) for k in expected} == expected, entry
    assert re.fullmatch(r"demo relay on /dev/pts/\d+", entry["ROCOF_PORT"]), entry

    everything = json_lines(os.path.join(folder, "all.json"))
    structured = [e for e in everything if e.get("_TRANSPORT") == "journal"]
    assert [e["ROCOF_EVENT"] for e in structured] == \
        ["start", "vector-trip", "rocof-trip", "end"], structured
    rocof = structured[2]
    assert (rocof["PRIORITY"], rocof["MESSAGE_ID"]) == ("4", "66e67599a91d4e67abc95a0f79e882c8")
    # The events are not written twice: no plain line of them on the stream.
    streamed = [str(e.get("MESSAGE", "")) for e in everything if e.get("_TRANSPORT") == "stdout"]
    assert not any("trip" in message for message in streamed), streamed

    # The catalog that the package installs explains every entry's id.
    root = os.path.join(folder, "catalog-root")
    catalog = os.path.join(root, "usr", "lib", "systemd", "catalog")
    os.makedirs(catalog)
    shutil.copy(os.path.join(SOURCE, "packaging", "rocof-viewer.catalog"), catalog)
    subprocess.run(["journalctl", "--root", root, "--update-catalog"], check=True)
    listed = subprocess.run(["journalctl", "--root", root, "--list-catalog"], check=True,
                            capture_output=True, text=True).stdout
    for e in structured:
        assert e["MESSAGE_ID"] in listed, (e["MESSAGE_ID"], listed)


# The same stream with no journald listening: no socket at all (an empty
# /run/systemd/journal), or the socket a journald left when it died. Every
# entry is refused, and each event is written as its plain line.
NO_JOURNALD = textwrap.dedent("""\
    set -eu
    out=$1; viewer=$2; socket=$3
    mount -t tmpfs tmpfs /run/systemd/journal
    if [ "$socket" = left ]; then
      python3 -c 'import socket; socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).bind(
          "/run/systemd/journal/socket")'
    fi
    : > "$out/stderr"
    JOURNAL_STREAM=$(stat -c %d:%i "$out/stderr") \\
      "$viewer" --demo --headless --log "$out/log" </dev/null 2>>"$out/stderr" &
    run=$!
    for _ in $(seq 3000); do
      grep -q rocof-trip "$out/log/events.csv" 2>/dev/null && break; sleep 0.02
    done
    kill -TERM "$run"; status=0; wait "$run" || status=$?
    echo "$status" > "$out/status"
    """)


@pytest.mark.parametrize("socket", ["missing", "left"])
def test_with_no_journald_listening_the_events_are_plain_lines_on_the_stream(programs,
                                                                           tmp_path, socket):
    needs_root("a /run/systemd/journal of the test's own")
    needs("unshare")
    folder = str(tmp_path)
    os.makedirs("/run/systemd/journal", exist_ok=True)
    subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                    NO_JOURNALD, "sh", folder, programs.viewer, socket], check=True,
                   timeout=120)
    with open(os.path.join(folder, "status")) as f:
        assert f.read().strip() == "0"
    with open(os.path.join(folder, "stderr")) as f:
        lines = f.read().splitlines()
    rows = events_csv(os.path.join(folder, "log"))
    events = [line.split(" ")[1] for line in lines if re.match(r"\d{4}-\d\d-\d\dT", line)]
    assert events == [row["event"] + ":" for row in rows], lines
    trip = next(r for r in rows if r["event"] == "vector-trip")
    assert any(line.startswith(trip["time_utc"] + " vector-trip: " + trip["message"] +
                               ", frequency ") for line in lines), lines


# -- the package and its unit ----------------------------------------------------

def test_the_package_makes_the_user_puts_its_files_in_place_and_its_unit_verifies(
        programs, tmp_path):
    needs_root("installing into a scratch root")
    needs("unshare", "cpack", "dpkg", "lintian", "systemd-analyze", "systemd-escape")
    folder = str(tmp_path)
    packed = subprocess.run(["cpack", "-G", "DEB", "--config",
                             os.path.join(programs.folder, "CPackConfig.cmake"), "-B", folder],
                            capture_output=True, text=True)
    assert packed.returncode == 0, packed.stdout + packed.stderr
    package = next(os.path.join(folder, name) for name in os.listdir(folder)
                   if name.endswith(".deb"))
    checked = subprocess.run(["lintian", "--fail-on", "error", package],
                             capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr

    # A scratch root with a dpkg database and the group dialout; the
    # maintainer scripts run outside it with DPKG_ROOT set.
    root = os.path.join(folder, "root")
    for d in ("var/lib/dpkg/info", "var/lib/dpkg/updates", "etc"):
        os.makedirs(os.path.join(root, d))
    open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
    with open(os.path.join(root, "etc/passwd"), "w") as f:
        f.write("root:x:0:0:root:/root:/bin/sh\n")
    with open(os.path.join(root, "etc/group"), "w") as f:
        f.write("root:x:0:\ndialout:x:20:\n")
    installed = subprocess.run(["dpkg", "--root", root, "--force-script-chrootless",
                                "--force-depends", "--log", os.devnull, "-i", package],
                               capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr

    with open(os.path.join(root, "etc/passwd")) as f:
        users = {line.split(":")[0]: line.strip().split(":") for line in f}
    assert "rocof-viewer" in users, users
    assert users["rocof-viewer"][6].endswith("nologin"), users["rocof-viewer"]
    with open(os.path.join(root, "etc/group")) as f:
        groups = {line.split(":")[0]: line.strip().split(":") for line in f}
    assert "rocof-viewer" in groups["dialout"][3].split(","), groups["dialout"]
    for path in ("usr/lib/systemd/system/rocof-viewer@.service",
                 "usr/lib/sysusers.d/rocof-viewer.conf",
                 "usr/lib/systemd/catalog/rocof-viewer.catalog",
                 "etc/rocof-viewer/example.conf",
                 "usr/bin/rocof-viewer"):
        assert os.path.isfile(os.path.join(root, path)), path
    with open(os.path.join(root, "var/lib/dpkg/info/rocof-viewer.conffiles")) as f:
        assert f.read().split() == ["/etc/rocof-viewer/example.conf"]
    with open(os.path.join(root, "etc/rocof-viewer/example.conf")) as f:
        assert all(not line.strip() or line.startswith("#") for line in f), \
            "the example sets something"

    # systemd-analyze verify on the installed unit, for two instances, with
    # its program and manual page seen where the package puts them, in a
    # private mount namespace. A good unit gives status 0 and no words.
    units = os.path.join(root, "usr/lib/systemd/system")
    by_id = subprocess.run(
        ["systemd-escape", "--path", "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"],
        check=True, capture_output=True, text=True).stdout.strip()
    script = ('mount -t overlay overlay -o lowerdir="$1/usr/bin:/usr/bin" /usr/bin && '
              'mount -t overlay overlay -o lowerdir="$1/usr/share/man:/usr/share/man" '
              '/usr/share/man && shift && exec systemd-analyze verify "$@"')
    verified = subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", root,
         os.path.join(units, "rocof-viewer@ttyUSB0.service"),
         os.path.join(units, "rocof-viewer@%s.service" % by_id)],
        capture_output=True, text=True, timeout=120)
    assert verified.returncode == 0 and verified.stdout + verified.stderr == "", \
        verified.stdout + verified.stderr
