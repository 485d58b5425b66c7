"""A program (the viewer, or the benchmarks' spinning reader) on a
pseudo-terminal of its own, its controlling terminal, TERM=xterm at 80 x 25,
with a thread that reads everything it writes, notes when each piece
arrived and follows the picture in a ScreenModel. Unlike a tmux pane, the
terminal's own settings can be read after the program has ended. Leaving a
`with` block kills the program if it still runs and closes its terminal."""

import fcntl
import os
import pty
import signal
import struct
import termios
import threading
import time

from harness import Closing
from screen_model import ScreenModel
from waiting import TimedOut, wait_for

ROWS, COLUMNS = 25, 80


def set_window_size(fd, rows=ROWS, columns=COLUMNS):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class ProgramOnTerminal(Closing):
    def __init__(self, command, environment=None, rows=ROWS):
        """environment: variables to set, or to leave out with the value None;
        rows: the terminal's height (80 columns wide)."""
        env = {"TERM": "xterm", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "LANG": "C", "LC_ALL": "C"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        pid, master = pty.fork()
        if pid == 0:  # the child, on the new terminal as its controlling terminal
            try:
                set_window_size(1, rows)
                os.execve(command[0], command, env)
            finally:
                os._exit(127)
        self.pid, self.master = pid, master
        self.screen = ScreenModel(rows=rows)
        self.received = 0  # bytes so far
        self.tail = b""  # the last output, as it came
        self.status = None
        self.usage = None
        self._condition = threading.Condition()
        self._watch = None
        self._watch_time = None
        self._closed = False
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            arrived = time.perf_counter_ns()
            with self._condition:
                if not data:
                    self._condition.notify_all()
                    return
                self.screen.feed(data)
                self.received += len(data)
                self.tail = (self.tail + data)[-65536:]
                if self._watch is not None and self._watch_time is None and self._watch(self.screen):
                    self._watch_time = arrived
                self._condition.notify_all()

    # -- waiting for the picture ---------------------------------------------
    def watch(self, predicate):
        """From now on, notes the arrival time of the first piece of output
        after which predicate(screen) holds."""
        with self._condition:
            self._watch, self._watch_time = predicate, None
            if predicate(self.screen):
                self._watch_time = time.perf_counter_ns()

    def watched_time(self, timeout):
        """The arrival time noted by watch(), or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        with self._condition:
            while self._watch_time is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._condition.wait(left)
            return self._watch_time

    def wait_until(self, predicate, timeout=30.0, what="the picture awaited"):
        """Waits until predicate(screen) holds; a failure shows the screen."""
        def holds():
            with self._condition:
                return predicate(self.screen)
        return wait_for(holds, timeout, what, interval=0.01,
                        detail=lambda: "\n".join(self.screen.screen()))

    def quiet(self, seconds=0.1, timeout=5.0):
        """Waits until no output has come for `seconds`; returns the byte
        count (also when output still comes after `timeout` seconds)."""
        last = [-1]

        def unchanged():
            with self._condition:
                count = self.received
            same, last[0] = count == last[0], count
            return same
        try:
            wait_for(unchanged, timeout, "the terminal to fall quiet", interval=seconds)
        except TimedOut:
            pass
        return last[0]

    def row(self, number):
        with self._condition:
            return self.screen.text(number)

    def terminal_settings(self):
        """The termios settings of the program's terminal (also after it ended)."""
        return termios.tcgetattr(self.master)

    def field_updates(self):
        with self._condition:
            return self.screen.field_updates

    # -- the process -------------------------------------------------------
    def alive(self):
        if self.status is not None:
            return False
        done, status, usage = os.wait4(self.pid, os.WNOHANG)
        if done == 0:
            return True
        self.status, self.usage = status, usage
        return False

    def wait(self, timeout=30.0):
        """Waits for the end; returns the exit status (negative: the signal
        that killed it), or None when it is still running after timeout."""
        try:
            wait_for(lambda: not self.alive(), timeout, "the end of the program", interval=0.01)
        except TimedOut:
            return None
        # The program's last output may still be in the terminal: the reader
        # ends when it has taken all of it (the master reads EIO once the
        # slave is closed and empty), so the screen is then the final one.
        self._thread.join(timeout=2.0)
        return os.waitstatus_to_exitcode(self.status)

    def stop(self, how=signal.SIGTERM, timeout=30.0):
        """Sends `how` and waits for the end (killing the program when it
        does not come); returns the exit status. The terminal stays open."""
        if self.alive():
            os.kill(self.pid, how)
        status = self.wait(timeout)
        if status is None:
            os.kill(self.pid, signal.SIGKILL)
            status = self.wait(timeout)
        return status

    def close(self):
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
            self.wait()
        if not self._closed:
            self._closed = True
            os.close(self.master)
        self._thread.join(timeout=2)


# The settings a program must leave as it found them: line input, echo,
# signals from keys, CR to NL on input, flow control keys, output processing.
LOCAL_FLAGS = termios.ICANON | termios.ECHO | termios.ISIG
INPUT_FLAGS = termios.ICRNL | termios.IXON
OUTPUT_FLAGS = termios.OPOST | termios.ONLCR


def settings_restored(settings):
    iflag, oflag, _, lflag = settings[:4]
    return (lflag & LOCAL_FLAGS == LOCAL_FLAGS and iflag & INPUT_FLAGS == INPUT_FLAGS and
            oflag & OUTPUT_FLAGS == OUTPUT_FLAGS)


def check_clean_end(viewer, status, what):
    """The run ended with status 0 and left the terminal as it found it."""
    if status != 0:
        raise AssertionError("%s: exit status %r" % (what, status))
    settings = viewer.terminal_settings()
    if not settings_restored(settings):
        raise AssertionError("%s: terminal settings not restored: %r" % (what, settings))
    if not viewer.screen.cursor_visible:
        raise AssertionError("%s: the cursor is left hidden" % what)
    if viewer.screen.alternate:
        raise AssertionError("%s: left on the alternate screen" % what)


def cpu_nanoseconds(pid):
    """CPU time of all the process's threads so far, in nanoseconds, from the
    scheduler's own accounting (/proc/PID/task/*/schedstat)."""
    total = 0
    folder = "/proc/%d/task" % pid
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "schedstat")) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def memory_kib(pid, field):
    """A VmRSS / VmHWM line of /proc/PID/status, in KiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0
