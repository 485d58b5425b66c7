"""Measurements of the whole running viewer: CPU use, latency from the serial
line to the terminal, terminal bytes per refresh, peak memory and the
reports it processes per second on an unpaced stream. CPU use and latency
are also taken with the line behind ser2net, over rfc2217://."""

import contextlib
import fcntl
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import FakePort  # noqa: E402
from relay_streams import PERIODS, UnpacedWriter, unique_stream, window  # noqa: E402
from pty_terminal import (ProgramOnTerminal, cpu_nanoseconds, memory_kib,  # noqa: E402
                             set_window_size)
from ser2net import Ser2net, ServedPort  # noqa: E402

SETTLE_SECONDS = 1.0


class Programs:
    def __init__(self, build_dir):
        self.viewer = os.path.join(build_dir, "rocof-viewer")
        self.sim = os.path.join(build_dir, "rocof-sim")
        self.spinner = os.path.join(build_dir, "bench-spinning-reader")


class PacedRelay:
    """rocof-sim on a pseudo-terminal of its own, at 960 characters a second."""

    def __init__(self, sim):
        self.process = subprocess.Popen([sim, "--pty"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.path = self.process.stdout.readline().strip()
        if not self.path:
            raise RuntimeError("rocof-sim gave no pseudo-terminal")

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@contextlib.contextmanager
def served(device, lock=True, nodelay=True):
    """ser2net serving `device` on 127.0.0.1 without character delay and,
    with `nodelay`, without Nagle's wait for acknowledgements; gives the
    viewer's rfc2217:// URL. With `lock`, the device is locked meanwhile, as
    a serial program would lock it (ser2net does not), so that nothing else
    on the machine reads it."""
    held = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK) if lock else -1
    if lock:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
    server = Ser2net(device, nodelay=nodelay)
    try:
        yield server.rfc2217_url("?ign_modem")
    finally:
        server.close()
        if lock:
            os.close(held)


def cpu_percent(program, streaming, sim, seconds, through_ser2net=False):
    """Per cent of one core that `program` (a command taking the serial
    device as its last argument) uses over `seconds`, on a silent line or
    with rocof-sim streaming at 960 characters a second; with
    `through_ser2net`, that stream reaches it over rfc2217://."""
    port = None if streaming else FakePort()
    relay = PacedRelay(sim) if streaming else None
    path = relay.path if streaming else port.path
    with contextlib.ExitStack() as stack:
        if through_ser2net:
            path = stack.enter_context(served(path))
        return _cpu_percent(program + [path], port, relay, seconds)


def _cpu_percent(program, port, relay, seconds):
    running = ProgramOnTerminal(program)
    try:
        if port:
            port.wait_until_raw()
        time.sleep(SETTLE_SECONDS)
        if not running.alive():
            raise RuntimeError("%s ended early:\n%s" % (program[0], "\n".join(running.screen.screen())))
        start_cpu, start = cpu_nanoseconds(running.pid), time.monotonic()
        time.sleep(seconds)
        used, elapsed = cpu_nanoseconds(running.pid) - start_cpu, time.monotonic() - start
        return 100.0 * used / 1e9 / elapsed
    finally:
        running.stop()
        running.close()
        if relay:
            relay.close()
        if port:
            port.close()


def _percentile(values, share):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(share * (len(ordered) - 1)))))
    return ordered[index]


def latency_and_bytes(viewer, reports, through_ser2net=False, nodelay=True):
    """Drives the viewer with whole windows, one at a time, and times each
    from the write of the character that completes its report to the
    arrival on the terminal of the output that changes the frequency's last
    digit. Returns the latencies in ms, the bytes each refresh wrote, and the
    bytes of a full redraw of the screen. With `through_ser2net`, the line
    reaches the viewer over rfc2217:// (`nodelay`: see served)."""
    with contextlib.ExitStack() as stack:
        if through_ser2net:
            port = ServedPort()
            stack.callback(port.close)
            device = stack.enter_context(served(port.path, lock=False, nodelay=nodelay))
        else:
            port = FakePort()
            stack.callback(port.close)
            device = port.path
        return _latency_and_bytes([viewer, "--port", device], port, reports)


def _until_shown(running, port, period, shown, timeout=10.0):
    """Writes the window of `period` until the terminal shows it: over the
    network, what the line carries before the connection stands is lost."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        running.watch(lambda screen: screen.text(7)[2:8] == shown)
        os.write(port.master, window(period))
        if running.watched_time(timeout=0.5) is not None:
            return
    raise RuntimeError("the viewer shows no values; row 7: %r" % running.row(7))


def _latency_and_bytes(command, port, reports):
    running = ProgramOnTerminal(command)
    latencies, refresh_bytes = [], []
    try:
        port.wait_until_raw()
        _until_shown(running, port, *PERIODS[1])
        running.quiet()
        for k in range(reports + 1):
            period, shown = PERIODS[k % 2]
            data = window(period)
            os.write(port.master, data[:-1])
            running.watch(lambda screen, shown=shown: screen.text(7)[2:8] == shown)
            before = running.received
            sent = time.perf_counter_ns()
            os.write(port.master, data[-1:])
            arrived = running.watched_time(timeout=5.0)
            if arrived is None:
                raise RuntimeError("no refresh for report %d; row 7: %r" % (k, running.row(7)))
            after = running.quiet(0.02)
            if k > 0:  # the first refresh writes the whole row and the trip log
                latencies.append((arrived - sent) / 1e6)
                refresh_bytes.append(after - before)
        # A full redraw: the viewer draws the whole grid again after a resize.
        before = running.quiet()
        set_window_size(running.master)
        os.kill(running.pid, signal.SIGWINCH)
        redraw = running.quiet(0.2) - before
        return latencies, refresh_bytes, redraw
    finally:
        running.stop()
        running.close()


def unpaced_run(viewer, seconds):
    """The viewer on an unpaced stream whose frequency changes at every
    report: reports processed per second (frequency updates counted on the
    terminal's side) and peak resident memory in KiB."""
    port = FakePort()
    running = ProgramOnTerminal([viewer, "--port", port.path])
    writer = None
    try:
        port.wait_until_raw()
        writer = UnpacedWriter(port.master, unique_stream())
        time.sleep(SETTLE_SECONDS)
        start_updates, start = running.field_updates(), time.monotonic()
        time.sleep(seconds)
        updates, elapsed = running.field_updates() - start_updates, time.monotonic() - start
        if not running.alive():
            raise RuntimeError("the viewer ended during the unpaced stream")
        peak = memory_kib(running.pid, "VmHWM")
        resident = memory_kib(running.pid, "VmRSS")
        return updates / elapsed, peak, resident
    finally:
        if writer:
            writer.stop()
        running.stop()
        running.close()
        port.close()


def summary(latencies):
    return statistics.median(latencies), _percentile(latencies, 0.99)
