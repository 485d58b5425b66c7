"""A replay of the viewer's own capture gives the live run's journal: the
live viewer with --capture and --log on rocof-sim's pseudo-terminal or
through ser2net, then the capture replayed with --log at full speed and in
real time (scaled), the two journals read back with Python's csv module."""

import csv
import os
import socket
import subprocess
import threading
import time

from harness import Tmux
from relay_streams import report
from waiting import wait_for


def journal_rows(folder):
    path = os.path.join(folder, "events.csv")
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def trip_rows(rows):
    return [row for row in rows if row["event"].endswith("-trip")]


def live_run(command, folder, trips_wanted):
    """Runs the viewer (`command`, with --log folder) until its journal has
    `trips_wanted` trips, then ends it with the break key."""
    with Tmux(command) as tmux:
        wait_for(lambda: len(trip_rows(journal_rows(folder))) >= trips_wanted, 60.0,
                 "%d trips in the live journal" % trips_wanted)
        tmux.send_keys("C-c")
        time.sleep(0.2)  # two presses apart, as a user makes them
        tmux.send_keys("C-c")
        assert tmux.wait_dead() == 0, "the live viewer's status"
    return journal_rows(folder)


def replayed(viewer, capture, folder, speed="max"):
    """The journal of a replay at `speed`; one in real time without a screen."""
    unattended = [] if speed == "max" else ["--headless"]
    done = subprocess.run([viewer, "--replay", capture, "--speed", speed, "--log", folder] +
                          unattended, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, "replay at %s: status %d: %s" % (speed, done.returncode,
                                                                  done.stderr)
    return journal_rows(folder)


def assert_same_trips(live, replay, tolerance_ms=2):
    """The same trip messages, values and frequencies, in the same order,
    stamped within `tolerance_ms`."""
    kept = ("event", "message", "value", "frequency_hz", "clock")
    live_trips, replay_trips = trip_rows(live), trip_rows(replay)
    assert [{k: row[k] for k in kept} for row in replay_trips] == \
        [{k: row[k] for k in kept} for row in live_trips], \
        "trip rows differ:\nlive   %r\nreplay %r" % (
            [(r["message"], r["value"], r["frequency_hz"]) for r in live_trips],
            [(r["message"], r["value"], r["frequency_hz"]) for r in replay_trips])
    late = [(a["unix_ms"], b["unix_ms"]) for a, b in zip(live_trips, replay_trips)
            if abs(int(a["unix_ms"]) - int(b["unix_ms"])) > tolerance_ms]
    assert not late, "trip stamps more than %d ms apart (live, replay): %r" % (tolerance_ms, late)


def test_a_pty_capture_replayed_at_full_speed_gives_the_live_trip_rows(programs, start,
                                                                       tmp_path):
    capture = str(tmp_path / "site.cap")
    sim = start.simulator("--trip-every", "6")
    live = live_run([programs.viewer, "--port", sim.path, "--capture", capture,
                     "--log", str(tmp_path / "live")], str(tmp_path / "live"), 4)
    for run in range(2):
        replay = replayed(programs.viewer, capture, str(tmp_path / ("max%d" % run)))
        assert_same_trips(live, replay)
    for speed in ("4", "100"):
        replay = replayed(programs.viewer, capture, str(tmp_path / ("at" + speed)), speed)
        assert_same_trips(live, replay, 2 * float(speed))


def test_a_ser2net_capture_replayed_at_full_speed_gives_the_live_trip_rows(programs, start,
                                                                           tmp_path):
    capture = str(tmp_path / "site.cap")
    sim = start.simulator("--trip-every", "6")
    server = start.ser2net(sim.path)
    live = live_run([programs.viewer, "--port", server.rfc2217_url("?ign_modem"), "--capture",
                     capture, "--log", str(tmp_path / "live")], str(tmp_path / "live"), 3)
    assert_same_trips(live, replayed(programs.viewer, capture, str(tmp_path / "max")))


# RFC 2217: the server's notification of the line's state, and its bits.
IAC, SB, SE, COM_PORT_OPTION, NOTIFY_LINESTATE = 255, 250, 240, 44, 106
FRAMING_ERROR, BREAK_DETECTED = 0x08, 0x10


def line_state(bits):
    return bytes([IAC, SB, COM_PORT_OPTION, NOTIFY_LINESTATE, bits, IAC, SE])


class FaultyComPortServer:
    """An RFC 2217 server on 127.0.0.1 that plays a relay at the line's pace:
    on its first connection reports with a framing error among them, then a
    break (three marked NULs with noise between them), then it drops the
    connection; on the next one, reports until it is closed."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(2)
        self.port = self.listener.getsockname()[1]
        self.served = 0  # connections served to their end
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def url(self):
        return "rfc2217://127.0.0.1:%d?ign_modem" % self.port

    def _paced(self, connection, pieces):
        """Sends the pieces (bytes) at 960 characters a second; a line-state
        notification takes no time of the line."""
        began = time.monotonic()
        sent = 0
        for piece in pieces:
            if self._stop.is_set():
                return
            connection.sendall(piece)
            if not piece.startswith(bytes([IAC])):
                sent += len(piece)
            delay = began + sent / 960 - time.monotonic()
            if delay > 0:
                time.sleep(delay)

    def _reports(self, first, count):
        return [report(0x9C40 + (first + k) % 40) for k in range(count)]

    def _serve(self):
        try:
            connection, _ = self.listener.accept()
            with connection:
                pieces = self._reports(0, 40)
                pieces += [report(0x9C40)[:12], line_state(FRAMING_ERROR), b"x",
                           report(0x9C40)[12:]]
                pieces += self._reports(1, 40)
                for _ in range(3):
                    # A break as a line that stays low: a marked NUL, then
                    # noise without a carriage return.
                    pieces += [line_state(BREAK_DETECTED | FRAMING_ERROR), b"\0", b"0" * 40]
                pieces += self._reports(2, 40)
                self._paced(connection, pieces)
            self.served = 1
            connection, _ = self.listener.accept()
            with connection:
                self._paced(connection, self._reports(3, 60))
                self.served = 2
                while not self._stop.is_set():
                    self._paced(connection, self._reports(0, 10))
        except OSError:
            pass

    def close(self):
        self._stop.set()
        self.listener.close()
        self._thread.join(timeout=5)


def event_rows(rows, port):
    """The rows between the start and the end, the port's name as PORT (a
    replay names its capture), burst messages cut before the time of their
    last restart (a time of their own)."""
    return [{"event": row["event"],
             "message": row["message"].split(", the last at ")[0].replace(port, "PORT"),
             "clock": row["clock"]}
            for row in rows if row["event"] not in ("start", "end")]


def test_line_errors_a_break_and_a_dropped_connection_replay_as_they_were_live(
        programs, start, tmp_path):
    capture = str(tmp_path / "faults.cap")
    server = FaultyComPortServer()
    start.callback(server.close)
    folder = str(tmp_path / "live")
    with Tmux([programs.viewer, "--port", server.url(), "--capture", capture,
               "--log", folder]) as tmux:
        wait_for(lambda: server.served == 2, 60.0, "the relay's second connection")
        tmux.send_keys("C-c")
        time.sleep(0.2)  # two presses apart, as a user makes them
        tmux.send_keys("C-c")
        assert tmux.wait_dead() == 0, "the live viewer's status"
    live = journal_rows(folder)
    expected = event_rows(live, server.url())
    kinds = [row["event"] for row in expected]
    assert "line-error" in kinds and "port-lost" in kinds and "port-back" in kinds, \
        "the live run met no faults: %r" % kinds
    for speed in ("max", "100", "10", "4", "1"):
        replay = replayed(programs.viewer, capture, str(tmp_path / ("at" + speed)), speed)
        got = event_rows(replay, "replay of " + capture)
        assert got == expected, \
            "events at --speed %s:\nlive   %r\nreplay %r" % (speed, expected, got)
        factor = 1 if speed == "max" else float(speed)
        late = [(a["event"], a["unix_ms"], b["unix_ms"])
                for a, b in zip([r for r in live if r["event"] not in ("start", "end")],
                                [r for r in replay if r["event"] not in ("start", "end")])
                if abs(int(a["unix_ms"]) - int(b["unix_ms"])) > 20 * factor]
        assert not late, "event stamps at --speed %s (live, replay): %r" % (speed, late)
