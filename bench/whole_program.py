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
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import FakePort, terminate  # noqa: E402
from relay_streams import PERIODS, UnpacedWriter, unique_stream, window  # noqa: E402
from pty_terminal import (ProgramOnTerminal, cpu_nanoseconds, memory_kib,  # noqa: E402
                             set_window_size)
from ser2net import Ser2net, ServedPort  # noqa: E402
from waiting import wait_for  # noqa: E402

SETTLE_SECONDS = 1.0


class Programs:
    def __init__(self, build_dir):
        self.viewer = os.path.join(build_dir, "rocof-viewer")
        self.sim = os.path.join(build_dir, "rocof-sim")
        self.spinner = os.path.join(build_dir, "bench-spinning-reader")
        self.blocking = os.path.join(build_dir, "bench-blocking-reader")


# The writer runs in a process of its own, so that the benchmark's own
# threads (the terminal reader) do not delay its writes.
_WRITER = """
import os, sys, time
fd, rate, data = int(sys.argv[1]), float(sys.argv[2]), sys.stdin.buffer.read()
start, sent = time.monotonic(), 0
while True:
    delay = start + sent / rate - time.monotonic()
    if delay > 0:
        time.sleep(delay)
    os.write(fd, data[sent % len(data):][:1])
    sent += 1
"""


class OneCharacterWriter:
    """Writes `data` over and over to the pseudo-terminal master `fd`, one
    character per write at `rate` characters a second. Each write has its
    own deadline counted from the start, so a late one is followed by the
    next at once and the pace stays the line's."""

    def __init__(self, fd, data, rate=960):
        self._process = subprocess.Popen([sys.executable, "-c", _WRITER, str(fd), str(rate)],
                                         stdin=subprocess.PIPE, pass_fds=[fd],
                                         stderr=subprocess.DEVNULL)
        self._process.stdin.write(data)
        self._process.stdin.close()

    def stop(self):
        self._process.kill()
        self._process.wait()


def context_switches(pid):
    """Voluntary and involuntary context switches of all the process's
    threads so far. A voluntary one is a wake-up: the thread slept and was
    woken. An involuntary one is a thread pushed off its CPU, by other work
    or by a thread it has just woken (the reader of its terminal)."""
    voluntary = involuntary = 0
    folder = "/proc/%d/task" % pid
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "status")) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        involuntary += int(line.split()[1])
        except OSError:
            pass
    return voluntary, involuntary


def thread_figures(pid):
    """CPU nanoseconds and voluntary context switches so far of each of the
    process's threads, by thread name (threads of one name summed)."""
    figures = {}
    folder = "/proc/%d/task" % pid
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "comm")) as f:
                name = f.read().strip()
            with open(os.path.join(folder, task, "schedstat")) as f:
                used = int(f.read().split()[0])
            with open(os.path.join(folder, task, "status")) as f:
                woken = next(int(line.split()[1]) for line in f
                             if line.startswith("voluntary_ctxt_switches:"))
        except (OSError, ValueError, IndexError, StopIteration):
            continue
        before = figures.get(name, (0, 0))
        figures[name] = (before[0] + used, before[1] + woken)
    return figures


def make_raw(fd):
    """Raw mode on a pseudo-terminal, set through its master side, for a
    program that reads the device as it finds it (cat)."""
    settings = termios.tcgetattr(fd)
    settings[0] = settings[1] = settings[3] = 0
    settings[2] = (settings[2] & ~termios.CSIZE) | termios.CS8 | termios.CREAD | termios.CLOCAL
    settings[6][termios.VMIN], settings[6][termios.VTIME] = 1, 0
    termios.tcsetattr(fd, termios.TCSANOW, settings)


def one_character_stream(program, seconds, sets_raw=True):
    """Per cent of one core, voluntary and involuntary context switches a
    second (all threads) and terminal bytes a second of `program` (a command taking the serial device as its
    last argument) on a pseudo-terminal fed one character per write at 960
    characters a second, with reports whose values change at every report."""
    port = FakePort()
    if not sets_raw:
        make_raw(port.master)
    running = ProgramOnTerminal(program + [port.path])
    writer = None
    try:
        if sets_raw:
            port.wait_until_raw()
        writer = OneCharacterWriter(port.master, unique_stream())
        time.sleep(SETTLE_SECONDS)
        if not running.alive():
            raise RuntimeError("%s ended early:\n%s" % (program[0], "\n".join(running.screen.screen())))
        start_cpu, start_switches = cpu_nanoseconds(running.pid), context_switches(running.pid)
        start_threads = thread_figures(running.pid)
        start_bytes, start = running.received, time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        used = cpu_nanoseconds(running.pid) - start_cpu
        voluntary, involuntary = (now - then for now, then in
                                  zip(context_switches(running.pid), start_switches))
        written = running.received - start_bytes
        threads = {name: (100.0 * (cpu - start_threads.get(name, (0, 0))[0]) / 1e9 / elapsed,
                          (woken - start_threads.get(name, (0, 0))[1]) / elapsed)
                   for name, (cpu, woken) in thread_figures(running.pid).items()}
        return (100.0 * used / 1e9 / elapsed, voluntary / elapsed, involuntary / elapsed,
                written / elapsed, threads)
    finally:
        if writer:
            writer.stop()
        running.stop()
        running.close()
        port.close()


class PacedRelay:
    """rocof-sim on a pseudo-terminal of its own, at 960 characters a second."""

    def __init__(self, sim):
        self.process = subprocess.Popen([sim, "--pty"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.path = self.process.stdout.readline().strip()
        if not self.path:
            raise RuntimeError("rocof-sim gave no pseudo-terminal")

    def close(self):
        terminate(self.process)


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


def cpu_percent_side_by_side(commands, sim, seconds):
    """Per cent of one core that each command (taking the serial device as
    its last argument) uses over the same `seconds`, each on a rocof-sim of
    its own streaming at 960 characters a second: all of them meet the same
    machine at the same time, so that they can be compared."""
    relays, running = [], []
    try:
        for command in commands:
            relays.append(PacedRelay(sim))
            running.append(ProgramOnTerminal(command + [relays[-1].path]))
        time.sleep(SETTLE_SECONDS)
        for program in running:
            if not program.alive():
                raise RuntimeError("ended early:\n" + "\n".join(program.screen.screen()))
        start_cpu, start = [cpu_nanoseconds(p.pid) for p in running], time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        return [100.0 * (cpu_nanoseconds(p.pid) - before) / 1e9 / elapsed
                for p, before in zip(running, start_cpu)]
    finally:
        for program in running:
            program.stop()
            program.close()
        for relay in relays:
            relay.close()


class Scraper:
    """Scrapes http://127.0.0.1:PORT/metrics every second on a thread, as
    Prometheus does (over one connection kept open), until stopped; counts
    the scrapes answered."""

    def __init__(self, port):
        self.port = port
        self.answered = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        import http.client
        connection = None
        while not self._stop.wait(1.0):
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=1.0)
                connection.request("GET", "/metrics")
                connection.getresponse().read()
                self.answered += 1
            except (OSError, http.client.HTTPException):
                if connection is not None:
                    connection.close()
                connection = None
        if connection is not None:
            connection.close()

    def stop(self):
        self._stop.set()
        self._thread.join()


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_and_wakeups_side_by_side(runs, sim, seconds):
    """Like cpu_percent_side_by_side, for runs given as (command, rows,
    environment): each on a terminal of `rows` rows, its per cent of one
    core and its wake-ups a second (voluntary context switches of all its
    threads) over the same `seconds`."""
    relays, running = [], []
    try:
        for command, rows, environment in runs:
            relays.append(PacedRelay(sim))
            running.append(ProgramOnTerminal(command + [relays[-1].path], environment, rows))
        time.sleep(SETTLE_SECONDS)
        for program in running:
            if not program.alive():
                raise RuntimeError("ended early:\n" + "\n".join(program.screen.screen()))
        start_cpu = [cpu_nanoseconds(p.pid) for p in running]
        start_woken = [context_switches(p.pid)[0] for p in running]
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        return [(100.0 * (cpu_nanoseconds(p.pid) - cpu) / 1e9 / elapsed,
                 (context_switches(p.pid)[0] - woken) / elapsed)
                for p, cpu, woken in zip(running, start_cpu, start_woken)]
    finally:
        for program in running:
            program.stop()
            program.close()
        for relay in relays:
            relay.close()


def _percentile(values, share):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(share * (len(ordered) - 1)))))
    return ordered[index]


def _write_paced(fd, data, rate=960):
    start = time.monotonic()
    for i in range(len(data)):
        delay = start + i / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        os.write(fd, data[i:i + 1])


def latencies(program, reports, paced, sets_raw=True):
    """Times each of `reports` windows whose report completes at their last
    character, from the write of that character to the arrival on the
    terminal of what shows it: for the viewer the new last digit of the
    frequency on row 7, for a program that copies the line (cat) the
    character itself. The rest of each window is written at once (`paced`
    False) or one character per write at 960 a second. Returns the
    latencies in ms."""
    port = FakePort()
    if not sets_raw:
        make_raw(port.master)
    running = ProgramOnTerminal(program + [port.path])
    viewer = sets_raw
    times = []
    try:
        if sets_raw:
            port.wait_until_raw()
        running.quiet()
        for k in range(reports + 1):
            period, shown = PERIODS[k % 2]
            data = window(period)
            if paced:
                _write_paced(port.master, data[:-1])
                time.sleep(1 / 960)
            else:
                os.write(port.master, data[:-1])
            if viewer:
                running.watch(lambda screen, shown=shown: screen.text(7)[2:8] == shown)
            else:
                running.wait_until(lambda screen, n=(k + 1) * len(data) - 1:
                                   running.received >= n, 5.0,
                                   "%s to copy window %d" % (program[0], k))
                running.watch(lambda screen, n=(k + 1) * len(data): running.received >= n)
            sent = time.perf_counter_ns()
            os.write(port.master, data[-1:])
            arrived = running.watched_time(timeout=5.0)
            if arrived is None:
                raise RuntimeError("%s showed nothing for report %d" % (program[0], k))
            running.quiet(0.02)
            if k > 0:  # the viewer's first refresh writes the whole row and the trip log
                times.append((arrived - sent) / 1e6)
        return times
    finally:
        running.stop()
        running.close()
        port.close()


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
    def shown_after_writing():
        running.watch(lambda screen: screen.text(7)[2:8] == shown)
        os.write(port.master, window(period))
        return running.watched_time(timeout=0.5) is not None
    wait_for(shown_after_writing, timeout, "the viewer to show values",
             detail=lambda: "row 7: %r" % running.row(7))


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


def flooded_network_run(viewer, seconds):
    """The viewer on tcp:// to a server on 127.0.0.1 that sends the unique
    stream without pause, as fast as the socket takes it: per cent of one
    core the viewer uses, and reports shown per second (frequency updates
    counted on the terminal's side)."""
    import socket
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    stopping = threading.Event()
    stream = unique_stream() * 4

    def serve():
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        try:
            while not stopping.is_set():
                connection.sendall(stream)
        except OSError:
            pass
        finally:
            connection.close()
    server = threading.Thread(target=serve, daemon=True)
    server.start()
    running = ProgramOnTerminal([viewer, "--port",
                                 "tcp://127.0.0.1:%d" % listener.getsockname()[1]])
    try:
        time.sleep(SETTLE_SECONDS)
        if not running.alive():
            raise RuntimeError("the viewer ended during the flood")
        start_cpu, start_updates, start = (cpu_nanoseconds(running.pid), running.field_updates(),
                                           time.monotonic())
        time.sleep(seconds)
        used, updates, elapsed = (cpu_nanoseconds(running.pid) - start_cpu,
                                  running.field_updates() - start_updates,
                                  time.monotonic() - start)
        return 100.0 * used / 1e9 / elapsed, updates / elapsed
    finally:
        stopping.set()
        running.stop()
        running.close()
        listener.close()
        server.join(timeout=5.0)


def summary(latencies):
    return statistics.median(latencies), _percentile(latencies, 0.99)
