"""The viewer on a relay behind ser2net: the server stopped and started
again while it runs, a capture of the line through it, a server that
refuses the connection at the start, and URLs that are not well formed."""

import os
import re
import signal
import socket
import subprocess
import threading
import time

from harness import HEADER, Tmux
from relay_streams import report
from ser2net import free_port
from trip_rows import same_trips, trips

VECTOR_TRIP = report(0x9C40, vector_trip=0x9DD0)
REPORT = rb"\r[0-9A-F]{4}(?:\r[0-9A-F]{4}){5}\r"  # one whole report of four-digit fields


class Relay:
    """Streams one report over and over, paced, until told to send another."""

    def __init__(self, port, first):
        self.current = first
        self.lock = threading.Lock()
        port.stream(self.next_chunk)

    def next_chunk(self):
        with self.lock:
            return self.current * 4

    def send(self, report_bytes):
        with self.lock:
            self.current = report_bytes


def frequency(tmux):
    return tmux.screen()[6][2:8]


def values_then_a_trip(port, tmux):
    """Streams 50.000 Hz until the viewer shows it, then one vector trip
    until it is logged, then 50.000 Hz again; returns the relay."""
    relay = Relay(port, report(0x9C40))
    tmux.wait_until(lambda: frequency(tmux) == "50.000", what="the first values")
    relay.send(VECTOR_TRIP)
    tmux.wait_until(lambda: tmux.screen()[9].startswith("Vector Trip of -3.60 Degrees"),
                    what="the trip")
    relay.send(report(0x9C40))
    return relay


def test_ser2net_stopped_and_started_again_gives_fresh_values_and_keeps_the_trip_log(
        programs, start):
    port = start.served_port()
    server = start.ser2net(port.path)
    tmux = start.tmux([programs.viewer, "--port", server.rfc2217_url("?ign_modem")])
    relay = values_then_a_trip(port, tmux)
    trip = tmux.screen()[9]

    server.stop()
    relay.send(report(0x9C3F))  # 50.001: only a new connection can show it
    time.sleep(1.5)  # away a while: a connection attempt is refused meanwhile
    assert tmux.info()["pane_dead"] == "0", "the viewer ended while the server was away"
    screen = tmux.screen()
    assert screen[6][2:8] == "50.000", "the last picture did not stay: %r" % screen[6]
    assert screen[9] == trip, "row 10 while away: %r" % screen[9]

    server.start()
    back = time.monotonic()
    tmux.wait_until(lambda: frequency(tmux) == "50.001", timeout=3.0,
                    what="fresh values within 3 s of the server's return")
    assert time.monotonic() - back < 3.0, "fresh values came late"
    screen = tmux.screen()
    assert screen[9] == trip, "the trip log was not kept: %r" % screen[9]
    assert screen[10].strip() == "", "a second trip appeared: %r" % screen[10]
    for row, text in enumerate(HEADER):
        assert screen[row] == text.ljust(80), "row %d: %r" % (row + 1, screen[row])


def test_a_capture_through_ser2net_holds_the_line_and_the_drop_and_replays_the_trip(
        programs, start, tmp_path):
    capture = os.path.join(tmp_path, "site.cap")
    port = start.served_port()
    server = start.ser2net(port.path)
    url = server.rfc2217_url("?ign_modem")
    with Tmux([programs.viewer, "--port", url, "--capture", capture]) as tmux:
        relay = values_then_a_trip(port, tmux)
        server.stop()
        relay.send(report(0x9C3F))
        time.sleep(1.0)  # the server stays away a while
        server.start()
        tmux.wait_until(lambda: frequency(tmux) == "50.001", timeout=5.0,
                        what="fresh values after the server's return")
        live = tmux.screen()
        tmux.send_keys("C-c")
        assert tmux.wait_dead() == 0, "the capturing viewer's status"
    port.stop()
    with open(capture, "rb") as f:
        captured = f.read()
    with open(capture + ".timing") as f:
        timing = f.read().splitlines()
    # The line's characters only: the reports the relay sent, cut only
    # at the start, at the drop and at the end; never a Telnet command.
    # What the server had read but not yet sent when it stopped is lost,
    # so the parts before and after the drop are taken one by one.
    offset, at_drop = 0, None
    for line in timing:
        if line.startswith("O "):
            offset += int(line.split()[2])
        elif line.endswith(" port-lost"):
            at_drop = offset
    assert at_drop is not None, "no port-lost line: %r" % timing
    known = {report(0x9C40), VECTOR_TRIP, report(0x9C3F)}
    seen = set()
    for part in (captured[:at_drop], captured[at_drop:]):
        whole = re.findall(REPORT, part)
        seen |= set(whole)
        rest = re.sub(REPORT, b"", part)
        assert len(rest) <= 2 * 31 and re.fullmatch(rb"[0-9A-F\r]*", rest), \
            "beyond whole reports: %r" % rest
    assert seen <= known and VECTOR_TRIP in seen and report(0x9C3F) in seen, \
        "the capture holds other reports: %r" % (seen - known)
    assert (sum(int(line.split()[2]) for line in timing if line.startswith("O ")) ==
            len(captured)), "the timing lines do not add up to the capture"
    assert timing[2] == "H 0.000000 PORT %s" % url, "header: %r" % timing[2]
    events = [line.split()[2] for line in timing if line.startswith("E ")]
    assert events == ["line-error", "port-lost", "port-back"], "events: %r" % events

    replay = subprocess.run([programs.viewer, "--replay", capture, "--speed", "max"],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    assert replay.returncode == 0, "replay status %d: %r" % (replay.returncode, replay.stderr)
    replayed = replay.stdout.decode().splitlines()
    assert len(trips(live)) == 1 and same_trips(trips(replayed), trips(live)), \
        "the replayed trip log:\n%s\nlive:\n%s" % (replayed[9:11], live[9:11])
    assert replayed[6] == live[6].rstrip(), "the last live row: %r" % replayed[6]


def run_to_its_end(viewer, device, folder):
    """Runs the viewer on `device` until it ends: its status, its screen,
    and what it wrote on standard error (kept in `folder`)."""
    errors = os.path.join(folder, "stderr")
    with Tmux(["sh", "-c", 'exec "$0" --port "$1" 2>"$2"', viewer, device, errors]) as tmux:
        status = tmux.wait_dead(timeout=15.0)
        with open(errors) as f:
            said = f.read()
        os.unlink(errors)
        return status, tmux.screen(), said


def test_a_server_that_refuses_the_connection_is_reported_as_a_missing_device(programs,
                                                                              tmp_path):
    missing_status, missing_screen, _ = run_to_its_end(programs.viewer,
                                                       "/nonexistent/serial-device", tmp_path)
    assert missing_screen[6].startswith("Error 68  at pgm-ctr: "), "row 7: %r" % missing_screen[6]
    for url, endpoint in (("tcp://127.0.0.1:%d", "127.0.0.1:%d"),
                          ("rfc2217://[::1]:%d?ign_modem", "[::1]:%d")):
        free = free_port("::1" if "::1" in url else "127.0.0.1")
        status, screen, errors = run_to_its_end(programs.viewer, url % free, tmp_path)
        what = url % free
        assert status == missing_status, \
            "%s: status %d, a missing device gives %d" % (what, status, missing_status)
        assert screen[:7] == missing_screen[:7], \
            "%s: not the same report:\n%s" % (what, "\n".join(screen[:8]))
        expected = "rocof-viewer: cannot connect to %s: Connection refused\n" % (endpoint % free)
        assert errors == expected, "%s: standard error %r" % (what, errors)


def test_a_server_without_modem_lines_fails_the_handshake_unless_ign_modem(programs, start,
                                                                          tmp_path):
    port = start.served_port()
    server = start.ser2net(port.path)
    missing_status, _, _ = run_to_its_end(programs.viewer, "/nonexistent/serial-device",
                                          tmp_path)
    status, screen, errors = run_to_its_end(programs.viewer, server.rfc2217_url(""),
                                            tmp_path)
    assert status == missing_status, "status %d" % status
    assert screen[6].startswith("Error 24  at pgm-ctr: "), "row 7: %r" % screen[6]
    assert "CTS and DSR did not come up" in errors and "ign_modem" in errors, \
        "standard error: %r" % errors


class ClosingServer:
    """A server on 127.0.0.1 that accepts each connection and closes it at
    once; it counts them."""

    def __init__(self):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(4)
        self.port = self._listener.getsockname()[1]
        self.accepted = 0
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            self.accepted += 1
            connection.close()

    def close(self):
        self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        self._thread.join(timeout=5.0)


def test_a_server_that_accepts_and_closes_at_once_is_a_dropped_connection(programs, start):
    # Through Telnet the handshake lines are never told: that is the drop's
    # doing, not lines that stay down, and the viewer connects again.
    for url in ("tcp://127.0.0.1:%d", "rfc2217://127.0.0.1:%d"):
        server = ClosingServer()
        start.callback(server.close)
        tmux = start.tmux([programs.viewer, "--port", url % server.port])
        tmux.wait_until(lambda: server.accepted >= 2, 10.0,
                        "%s: a second connection" % url)
        screen = tmux.screen()
        assert tmux.info()["pane_dead"] == "0", "%s: ended:\n%s" % (url, "\n".join(screen))
        assert screen[:5] == [row.ljust(80) for row in HEADER], "\n".join(screen)
        assert "Error" not in "\n".join(screen), "\n".join(screen)
        os.kill(tmux.pid(), signal.SIGTERM)
        assert tmux.wait_dead() == 0, "%s: exit status" % url


def test_malformed_urls_are_usage_errors(programs):
    for url, fault in (("tcp://relay-box", "no port"),
                       ("tcp://relay-box:0", "out of range"),
                       ("rfc2217://relay-box:65536", "out of range"),
                       ("ftp://relay-box:21", "unknown scheme 'ftp'"),
                       ("rfc2217://relay-box:7002?parity=N", "unknown option 'parity=N'"),
                       ("tcp://::1:7002", "IPv6")):
        result = subprocess.run([programs.viewer, "--port", url], capture_output=True, text=True,
                                timeout=10)
        assert result.returncode == 2, "%s: status %d" % (url, result.returncode)
        first = result.stderr.splitlines()[0] if result.stderr else ""
        assert first.startswith("rocof-viewer: --port: ") and fault in first and url in first, \
            "%s: %r" % (url, first)
        assert result.stdout == "", "%s: wrote %r" % (url, result.stdout)
