"""A network port whose server floods the connection: reports sent without
pause, as fast as the socket takes them. The viewer keeps its screen on what
the server sends now, costs little, and ends as it does on a relay's line."""

import csv
import os
import shutil
import signal
import socket
import tempfile
import threading
import time

from harness import HEADER, cpu_seconds
from pty_terminal import ProgramOnTerminal, check_clean_end
from relay_streams import report
from waiting import wait_for

# The server moves to the next period every STEP seconds: 40000, 40100 ...
# (50.000 Hz, 49.875 Hz ...), so that the screen tells which part of the
# stream it shows.
STEP = 0.5
FIRST_PERIOD, PERIOD_STEP = 40000, 100


def period_of(frequency_text):
    """The period a shown frequency comes from (the relay's 2 MHz count)."""
    return round(2e6 / float(frequency_text) / PERIOD_STEP) * PERIOD_STEP


class FloodingServer:
    """A server on 127.0.0.1 that sends reports without pause to each
    connection. Its send buffer is small, as a serial device server's are,
    so that what it has sent is what it sends now."""

    def __init__(self):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(4)
        self.port = self._listener.getsockname()[1]
        self._started = time.monotonic()
        self._stopping = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def period_now(self):
        step = int((time.monotonic() - self._started) / STEP)
        return FIRST_PERIOD + PERIOD_STEP * step

    def _serve(self):
        while not self._stopping:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
            try:
                while not self._stopping:
                    connection.sendall(report(self.period_now()) * 64)
            except OSError:
                pass
            finally:
                connection.close()

    def close(self):
        self._stopping = True
        self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        self._thread.join(timeout=5.0)


def shown_period(screen):
    text = screen.text(7)[2:8]
    try:
        return period_of(text)
    except ValueError:
        return None


def end_row(folder):
    with open(os.path.join(folder, "events.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    return rows[-1] if rows and rows[-1]["event"] == "end" else None


def test_a_flooding_server_costs_little_follows_the_server_and_ends_as_asked(programs):
    # Each case: the port's URL form, how the run is ended, and the end row's words.
    cases = [
        ("tcp://127.0.0.1:%d", "Ctrl+C", "ended by the break key (Ctrl+C)"),
        ("tcp://127.0.0.1:%d", "SIGTERM", "ended by a signal to end (SIGTERM or another)"),
        ("rfc2217://127.0.0.1:%d?ign_modem", "Ctrl+C", "ended by the break key (Ctrl+C)"),
        ("rfc2217://127.0.0.1:%d?ign_modem", "SIGTERM",
         "ended by a signal to end (SIGTERM or another)"),
    ]
    for url, ending, words in cases:
        what = "%s, %s" % (url.split(":")[0], ending)
        server = FloodingServer()
        folder = tempfile.mkdtemp(prefix="rocof-flood-")
        try:
            with ProgramOnTerminal([programs.viewer, "--port", url % server.port,
                                    "--log", folder]) as viewer:
                viewer.wait_until(lambda screen: screen.text(5).startswith(HEADER[4]) and
                                  shown_period(screen), 5.0, "%s: the live values" % what)
                # What the screen shows keeps up with what the server sends:
                # a period the server sent at most two seconds ago.
                since = server.period_now()
                viewer.wait_until(lambda screen: (shown_period(screen) or 0) >= since, 5.0,
                                  "%s: the period of %d or later shown" % (what, since))
                for _ in range(3):
                    behind = server.period_now() - 4 * PERIOD_STEP
                    viewer.wait_until(lambda screen: (shown_period(screen) or 0) >= behind,
                                      2.0, "%s: a period of %d or later" % (what, behind))
                # The flood costs a small share of a core (it took two).
                before = cpu_seconds(viewer.pid)
                time.sleep(2.0)  # the CPU it spends in two seconds
                used = cpu_seconds(viewer.pid) - before
                assert used < 1.0, "%s: %.2f s of CPU in 2 s" % (what, used)

                asked = time.monotonic()
                if ending == "Ctrl+C":
                    os.write(viewer.master, b"\x03")
                else:
                    os.kill(viewer.pid, signal.SIGTERM)
                status = viewer.wait(timeout=5.0)
                took = time.monotonic() - asked
                check_clean_end(viewer, status, what)
                assert took < 1.0, "%s: the end took %.2f s" % (what, took)
                row = wait_for(lambda: end_row(folder), 5.0, "%s: the journal's end row" % what,
                               ignoring=(OSError,))
                assert row["message"] == words, "%s: end row %r" % (what, row)
        finally:
            server.close()
            shutil.rmtree(folder, ignore_errors=True)
