"""Runs the built programs in a private tmux server at 80x25, against
pseudo-terminals that stand in for serial ports, and reads the screen.
Each helper is a context manager: leaving the block stops what it started."""

import os
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time

from waiting import wait_for

ROWS, COLUMNS = 25, 80

# Rows 1 to 5 of the viewer's screen from start-up on.
HEADER = [
    "Velmora R.O.C.O.F. Data Viewer, Version 2.2",
    "",
    "Frequency  ---- Vector Shift -----   ---- Rate of Change of Frequency ----",
    "             Limit   Tripped Value    Limit       Present     Tripped Value",
    "   (Hz)    (Degrees)   (Degrees)   (Hz/second)  (Hz/second)    (Hz/second)",
]


class Closing:
    """`with` closes the object at the end of the block, however it ends."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class Tmux(Closing):
    """A tmux server of its own, with one pane running one program."""

    def __init__(self, command, width=COLUMNS, height=ROWS, environment=None):
        """`environment` replaces the server's (and so the program's), as
        for a locale of its own."""
        # A short folder of its own: the socket's path must fit a socket address.
        self.folder = tempfile.mkdtemp(prefix="rocof-e2e-")
        self.socket = os.path.join(self.folder, "tmux.sock")
        config = os.path.join(self.folder, "tmux.conf")
        with open(config, "w") as f:
            f.write('set -g status off\nset -g remain-on-exit on\n'
                    'set -g remain-on-exit-format ""\n')
        try:
            self._tmux("-f", config, "new-session", "-d", "-x", str(width),
                       "-y", str(height), "--", *command, environment=environment)
        except BaseException:
            self.close()
            raise

    def _tmux(self, *arguments, environment=None):
        return subprocess.run(["tmux", "-S", self.socket, *arguments], env=environment,
                              check=True, capture_output=True, text=True,
                              encoding="utf-8").stdout

    def screen(self, columns=COLUMNS, rows=ROWS):
        """The pane as 25 rows of exactly 80 characters (or the size given)."""
        lines = self._tmux("capture-pane", "-p").split("\n")[:rows]
        lines += [""] * (rows - len(lines))
        return [line.ljust(columns)[:columns] for line in lines]

    def resize(self, width, height):
        """Gives the pane another size, as a user dragging its window would."""
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def info(self):
        fields = ["cursor_x", "cursor_y", "cursor_flag", "alternate_on",
                  "pane_dead", "pane_dead_status", "pane_pid", "pane_tty"]
        text = self._tmux("display", "-p", " ".join("#{%s}" % f for f in fields))
        return dict(zip(fields, (text.rstrip("\n").split(" ") + [""] * len(fields))))

    def send_keys(self, *keys):
        self._tmux("send-keys", *keys)

    def pid(self):
        return int(self.info()["pane_pid"])

    def wait_until(self, predicate, timeout=30.0, what="condition"):
        """Waits for predicate(); a failure shows the pane."""
        return wait_for(predicate, timeout, what, interval=0.05,
                        detail=lambda: "\n".join(self.screen()))

    def wait_dead(self, timeout=30.0):
        """Waits for the program to end and returns its exit status."""
        self.wait_until(lambda: self.info()["pane_dead"] == "1", timeout, "the end of the run")
        server = int(self._tmux("display", "-p", "#{pid}").strip())

        def status_collected():
            status = self.info()["pane_dead_status"]
            if status == "":
                os.kill(server, signal.SIGCHLD)  # makes tmux collect the status
            return status
        return int(wait_for(status_collected, timeout, "tmux to collect the exit status",
                            interval=0.05))

    def close(self):
        try:
            self._tmux("kill-server")
        except (subprocess.CalledProcessError, OSError):
            pass
        shutil.rmtree(self.folder, ignore_errors=True)


class FakePort(Closing):
    """A pseudo-terminal whose other end plays the relay."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)
        self._stop = threading.Event()
        self._thread = None

    def wait_until_raw(self, timeout=30.0):
        """Waits until the viewer has put the line into raw mode."""
        wait_for(lambda: not termios.tcgetattr(self.master)[3] & (termios.ICANON | termios.ECHO),
                 timeout, "the viewer to program " + self.path)

    def write_paced(self, data, rate=960):
        """Writes at the line's pace: 960 characters a second for 9600 baud."""
        start = time.monotonic()
        for i in range(0, len(data), 16):
            if self._stop.is_set():
                return
            os.write(self.master, data[i:i + 16])
            delay = start + (i + 16) / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)

    def stream(self, data_source, rate=960):
        """Streams the texts that data_source() yields, paced, on a thread."""
        def run():
            try:
                while not self._stop.is_set():
                    self.write_paced(data_source(), rate)
            except OSError:
                pass
        self._stop.clear()
        self._thread = threading.Thread(target=run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(timeout=5)
            self._thread = None

    def close(self):
        self.stop()
        if self.master is not None:
            try:
                os.close(self.master)
            except OSError:
                pass
            self.master = None


class Simulator(Closing):
    """rocof-sim on a pseudo-terminal of its own (--pty): `path` is its device."""

    def __init__(self, sim, *options):
        self.process = subprocess.Popen([sim, "--pty", *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.path = self.process.stdout.readline().strip()
        if not self.path.startswith("/dev/"):
            self.close()
            raise AssertionError("rocof-sim gave no device: %r" % self.path)

    def stop(self):
        terminate(self.process)

    def close(self):
        self.stop()
        self.process.stdout.close()


def terminate(process, patience=5.0):
    """Ends a helper program the way a user would: SIGTERM, then SIGKILL if
    it has not ended within `patience` seconds. Waits for it either way."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=patience)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def cpu_seconds(pid):
    """User and system CPU time a process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
