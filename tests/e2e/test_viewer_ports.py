"""The viewer and the terminals around its port: a pseudo-terminal whose number
goes to another program after it hung up, the viewer's own terminal named as
its port, and the port's settings as the viewer found them."""

import contextlib
import ctypes
import fcntl
import os
import re
import select
import subprocess
import termios

from harness import Closing, FakePort
from pty_terminal import ProgramOnTerminal, check_clean_end
from relay_streams import report, unique_stream
from waiting import TimedOut, wait_for

REOPEN_INTERVAL = 0.25  # how often the viewer looks for a lost port

_libc = ctypes.CDLL(None, use_errno=True)
IN_OPEN = 0x20


class OpenWatch(Closing):
    """Tells when anyone opens the device at `path` (inotify), so that a test
    sees the viewer's look at a terminal as it happens."""

    def __init__(self, path):
        self.fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, path.encode(), IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + path)

    def opened_within(self, seconds):
        """Whether an open comes within `seconds`; takes the events so far."""
        if not select.select([self.fd], [], [], seconds)[0]:
            return False
        while True:
            try:
                os.read(self.fd, 4096)
            except BlockingIOError:
                return True

    def close(self):
        os.close(self.fd)


def holds(pid, path):
    """Whether the process has `path` open."""
    folder = "/proc/%d/fd" % pid
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == path:
                return True
        except OSError:
            pass
    return False


def remove_link(link):
    if os.path.lexists(link):
        os.unlink(link)


def pts_number(path):
    return int(path.rsplit("/", 1)[1])


def take_number(path, timeout=20.0):
    """A new pseudo-terminal that gets the number of `path`, as the next
    terminal window would: the kernel hands out the lowest free number once
    it has released the old terminal (which it does a moment after the last
    close). Lower free numbers are taken on the way and closed at the end.
    Returns its master and slave."""
    spare = []

    def new_terminal_with_the_number():
        while True:
            master, slave = os.openpty()
            got = os.ttyname(slave)
            if got == path:
                return master, slave
            if pts_number(got) < pts_number(path):
                spare.append((master, slave))
                continue
            os.close(master)
            os.close(slave)
            return None
    try:
        return wait_for(new_terminal_with_the_number, timeout,
                        "a new pseudo-terminal with the number of " + path, interval=0.01)
    finally:
        for descriptors in spare:
            for fd in descriptors:
                os.close(fd)


class Session(Closing):
    """`cat` in a session of its own on the terminal `slave` (its controlling
    terminal), as a shell in a terminal window would be."""

    def __init__(self, master, slave):
        self.master = master
        self.process = subprocess.Popen(
            ["cat"], stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))

    def has_terminal(self):
        """Whether cat has made the terminal its controlling one."""
        with open("/proc/%d/stat" % self.process.pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[4]) != 0

    def echoes(self, text=b"typed in the window\n"):
        """What is typed reaches cat: it comes back twice, echoed by the
        terminal and written by cat."""
        os.write(self.master, text)
        seen = bytearray()

        def twice():
            while select.select([self.master], [], [], 0)[0]:
                seen.extend(os.read(self.master, 4096))
            return seen.count(text.rstrip()) >= 2
        try:
            return wait_for(twice, 20.0, "what is typed to come back twice")
        except TimedOut:
            return False

    def close(self):
        self.process.kill()
        self.process.wait()


def test_a_hung_up_pseudo_terminal_whose_number_another_terminal_got_is_left_alone(programs,
                                                                                   tmp_path):
    # How the port is named, whether the new terminal is a session's, and
    # whether the viewer may look at it (open it and close it again, changing
    # nothing): a name that is a link can come back to a new relay, so it is
    # looked at; a pseudo-terminal's own name never comes back to the relay.
    cases = [
        ("its own path", True, False),
        ("its own path", False, False),
        ("a link", True, True),
    ]
    for naming, session, looks in cases:
        what = "port named by %s, %s" % (naming, "a session's terminal" if session
                                          else "a terminal nobody runs on")
        link = os.path.join(tmp_path, "relay-port")
        with contextlib.ExitStack() as stack:
            port = stack.enter_context(FakePort())
            path = port.path
            os.symlink(path, link)
            stack.callback(remove_link, link)
            viewer = stack.enter_context(ProgramOnTerminal(
                [programs.viewer, "--port", link if naming == "a link" else path]))
            port.wait_until_raw()
            port.stream(lambda: unique_stream(16))
            viewer.wait_until(lambda screen: screen.text(9).strip() == "Trip Log", 20.0,
                              "%s: a refresh from the port" % what)
            # The link goes while the number changes hands, and comes back
            # once the new terminal has its session: meanwhile the new
            # terminal would be nobody's, which a link may be pointed at.
            os.unlink(link)
            port.close()  # the relay's program ended: its terminal hung up
            wait_for(lambda: not holds(viewer.pid, path), 20.0,
                     "%s: the viewer to let the hung-up terminal go" % what, interval=0.01)
            master, slave = take_number(path)
            stack.callback(os.close, slave)
            stack.callback(os.close, master)
            before = termios.tcgetattr(master)
            watch = stack.enter_context(OpenWatch(path))
            taker = None
            if session:
                taker = stack.enter_context(Session(master, slave))
                wait_for(taker.has_terminal, 20.0, "%s: a session on the new terminal" % what,
                         interval=0.01)
            os.symlink(path, link)
            if looks:
                assert watch.opened_within(4 * REOPEN_INTERVAL + 20.0), \
                    "%s: the viewer never looked at the terminal" % what
            # No (further) open of it in four of the viewer's reopen intervals.
            assert not watch.opened_within(4 * REOPEN_INTERVAL), \
                "%s: the viewer opened the terminal again" % what
            assert not holds(viewer.pid, path), "%s: the viewer holds the terminal" % what
            assert termios.tcgetattr(master) == before, "%s: its settings changed" % what
            if taker:
                assert taker.echoes(), "%s: what is typed there does not reach it" % what
            assert viewer.alive(), "%s: the viewer ended" % what
            check_clean_end(viewer, viewer.stop(), what)


REFUSED_OWN = re.compile(
    rb"rocof-viewer: cannot open serial device \S+: it is the terminal the viewer itself "
    rb"runs on; name the relay's serial port\r\n$")


def test_the_viewers_own_terminal_is_refused_as_its_port_by_any_name(programs, tmp_path):
    # Each --port names the terminal the viewer runs on, in the shell's words.
    names = ["/dev/tty", '"$(tty)"', "/dev/stdin", '"$link"']
    link = os.path.join(tmp_path, "my-terminal")
    for name in names:
        script = 'link=%s; ln -sf "$(tty)" "$link"; exec %s --port %s' % (
            link, programs.viewer, name)
        with ProgramOnTerminal(["/bin/sh", "-c", script]) as viewer:
            before = viewer.terminal_settings()
            status = viewer.wait(timeout=20.0)
            viewer.quiet()
            assert status == 1, "--port %s: exit status %r" % (name, status)
            assert viewer.screen.text(7).startswith("Error 55  at pgm-ctr: "), \
                "--port %s: row 7: %r" % (name, viewer.screen.text(7))
            assert REFUSED_OWN.search(viewer.tail), \
                "--port %s: the reason given: %r" % (name, viewer.tail[-200:])
            check_clean_end(viewer, 0, "--port %s" % name)
            after = viewer.terminal_settings()
            assert after[4:6] == before[4:6], "--port %s: the speed changed" % name


def set_other_settings(fd):
    """Settings that are neither the viewer's nor a new pseudo-terminal's:
    57600 baud, line input with echo but control characters echoed as they
    are, input flow control on, a VMIN of 5. Returns them as the port has
    them."""
    settings = termios.tcgetattr(fd)
    settings[0] |= termios.IXOFF
    settings[3] &= ~termios.ECHOCTL
    settings[4] = settings[5] = termios.B57600
    settings[6][termios.VMIN] = 5
    termios.tcsetattr(fd, termios.TCSANOW, settings)
    return termios.tcgetattr(fd)


def test_the_port_gets_back_the_settings_it_had_when_the_run_ends(programs, tmp_path):
    for reconnects in (0, 1):
        what = "%d reconnects" % reconnects
        link = os.path.join(tmp_path, "relay-port")
        with contextlib.ExitStack() as stack:
            port = stack.enter_context(FakePort())
            found = set_other_settings(port.master)
            os.symlink(port.path, link)
            stack.callback(remove_link, link)
            viewer = stack.enter_context(ProgramOnTerminal([programs.viewer, "--port", link]))
            for round_number in range(reconnects + 1):
                if round_number > 0:
                    # Unplugged, its name going with it (it never leads to a
                    # terminal another program got); plugged in again with
                    # the same settings.
                    os.unlink(link)
                    port.close()
                    port = stack.enter_context(FakePort())
                    assert set_other_settings(port.master) == found, "%s: a new port" % what
                    os.symlink(port.path, link)
                port.wait_until_raw()
                running = termios.tcgetattr(port.master)
                assert running[4:6] == [termios.B9600] * 2, \
                    "%s: the viewer does not run the port at 9600 baud" % what
                period = 40000 + round_number
                port.stream(lambda period=period: report(period) * 4)
                shown = "%6.3f" % (2000000 / period)
                viewer.wait_until(lambda screen: screen.text(7)[2:8] == shown, 20.0,
                                  "%s: a report from round %d" % (what, round_number))
                port.stop()
            check_clean_end(viewer, viewer.stop(), what)
            assert termios.tcgetattr(port.master) == found, \
                "%s: the port's settings after the run: %r, found %r" % (
                    what, termios.tcgetattr(port.master), found)
