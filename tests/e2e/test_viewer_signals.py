"""The viewer among the signals and the terminals of a Unix session: stray
signals, one Ctrl+C on a silent line, where the cursor is left for the
shell, and a terminal that goes away under a viewer that has no controlling
terminal."""

import contextlib
import os
import select
import signal
import subprocess
import termios
import time

from harness import HEADER, FakePort, Tmux, cpu_seconds, terminate
from pty_terminal import ProgramOnTerminal, check_clean_end
from relay_streams import report
from waiting import wait_for

TITLE = HEADER[0]
# Period 40000 and field 3 = 39200: a vector-shift trip of 7.2 degrees; the
# trip log then holds one message on row 10.
TRIPPING = report(40000, 39200) * 4
VECTOR_TRIP = "Vector Trip of  7.20 Degrees at "


def shows_trip(screen):
    return screen.text(10).startswith(VECTOR_TRIP)


def test_stray_signals_end_the_run_in_order(programs):
    # Each entry: the signals sent one after the other, and whether the
    # first alone ends the run.
    cases = [
        ([signal.SIGUSR1, signal.SIGTERM], True),
        ([signal.SIGUSR1], True),
        ([signal.SIGUSR2], True),
        ([signal.SIGQUIT], True),
        ([signal.SIGPIPE, signal.SIGTERM], False),
    ]
    for signals, first_ends in cases:
        what = " then ".join(s.name for s in signals)
        with FakePort() as port, \
                ProgramOnTerminal([programs.viewer, "--port", port.path]) as viewer:
            port.wait_until_raw()
            port.stream(lambda: TRIPPING)
            viewer.wait_until(shows_trip, 5.0, "%s: a trip shown" % what)
            os.kill(viewer.pid, signals[0])
            if not first_ends:
                time.sleep(0.3)  # a while for the signal to end the run, which it must not
                assert viewer.alive(), "%s: the first signal ended the viewer" % what
            for later in signals[1:]:
                if viewer.alive():
                    os.kill(viewer.pid, later)
            status = viewer.wait(timeout=5.0)
            check_clean_end(viewer, status, what)
            assert shows_trip(viewer.screen) and viewer.row(1).startswith(TITLE), \
                "%s: the picture is gone" % what


def test_one_ctrl_c_on_a_silent_line_ends_the_run_within_a_second(programs):
    for line in ("silent", "noise without a report"):
        with FakePort() as port, \
                ProgramOnTerminal([programs.viewer, "--port", port.path]) as viewer:
            port.wait_until_raw()
            if line != "silent":
                port.stream(lambda: b"no report here, just characters " * 4)
            viewer.wait_until(lambda screen: screen.text(5).startswith(HEADER[4]), 5.0,
                              "%s: the header" % line)
            time.sleep(0.2)  # the viewer waits on its line a while before the key
            pressed = time.monotonic()
            os.write(viewer.master, b"\x03")  # Ctrl+C typed on the viewer's terminal
            status = viewer.wait(timeout=5.0)
            took = time.monotonic() - pressed
            check_clean_end(viewer, status, "one Ctrl+C on a %s line" % line)
            assert took < 1.0, "one Ctrl+C on a %s line took %.2f s" % (line, took)
            for row, text in enumerate(HEADER, start=1):
                assert viewer.row(row) == text.ljust(80), "%s: row %d: %r" % (line, row,
                                                                              viewer.row(row))


def shell_running(command):
    """A pane whose shell runs `command` and then writes a prompt, as an
    interactive shell would; Ctrl+C only reaches the command."""
    script = "trap : INT; %s; printf 'prompt$ '; sleep 30" % command
    return Tmux(["sh", "-c", script])


def viewer_pid(tmux):
    found = subprocess.run(["pgrep", "-P", str(tmux.pid()), "-x", "rocof-viewer"],
                           capture_output=True, text=True).stdout.split()
    return int(found[0]) if found else None


def test_the_shell_prompt_comes_below_the_picture(programs):
    # How the run ends, and the row the prompt must come on.
    for how, prompt_row in (("Ctrl+C", 11), ("SIGTERM", 11), ("the failure report", 9)):
        with contextlib.ExitStack() as stack:
            port = stack.enter_context(FakePort())
            device = "/nonexistent/ttyS9" if how == "the failure report" else port.path
            tmux = stack.enter_context(shell_running("%s --port %s" % (programs.viewer, device)))
            if how != "the failure report":
                port.wait_until_raw()
                port.stream(lambda: TRIPPING)
                tmux.wait_until(lambda: tmux.screen()[9].startswith(VECTOR_TRIP), 5.0,
                                "the trip")
                if how == "Ctrl+C":
                    tmux.send_keys("C-c")
                else:
                    os.kill(viewer_pid(tmux), signal.SIGTERM)
            tmux.wait_until(lambda: tmux.screen()[prompt_row - 1].startswith("prompt$ "), 5.0,
                            "the prompt on row %d after %s" % (prompt_row, how))
            screen = tmux.screen()
            assert screen[0].startswith(TITLE), "%s: the title is gone" % how
            if how == "the failure report":
                assert screen[6].startswith("Error 68  at pgm-ctr: "), "row 7: %r" % screen[6]
                assert (screen[7].startswith("rocof-viewer: ") and
                        "/nonexistent/ttyS9" in screen[7]), "row 8: %r" % screen[7]
            else:
                assert screen[9].startswith(VECTOR_TRIP), "%s: row 10: %r" % (how, screen[9])
            info = tmux.info()
            assert (info["cursor_x"], info["cursor_y"]) == ("8", str(prompt_row - 1)), \
                "%s: the cursor is not after the prompt: %r" % (how, info)
            assert info["cursor_flag"] == "1", "%s: the cursor is hidden" % how


def test_a_picture_down_to_the_last_row_scrolls_by_one_line_at_the_end(programs, start):
    # On a terminal of 10 rows the picture reaches its last row ("No trips
    # recorded" on row 10): the end scrolls the terminal by one line, and the
    # prompt comes on the last row, under "No trips recorded".
    port = start.fake_port()
    script = "trap : INT; %s --port %s; printf 'prompt$ '; sleep 30" % (programs.viewer,
                                                                         port.path)
    tmux = start.tmux(["sh", "-c", script], height=10)
    port.wait_until_raw()
    port.stream(lambda: report(40000) * 4)
    tmux.wait_until(lambda: tmux.screen()[6].startswith("  50.000"), 5.0, "the live values")
    tmux.send_keys("C-c")
    tmux.wait_until(lambda: tmux.screen()[9].startswith("prompt$ "), 5.0,
                    "the prompt on the last row")
    screen = tmux.screen()
    # Rows 2 to 10 of the picture, one row higher.
    assert screen[1] == HEADER[2].ljust(80), "row 2: %r" % screen[1]
    assert screen[5].startswith("  50.000"), "row 6: %r" % screen[5]
    assert screen[8].startswith("No trips recorded"), "row 9: %r" % screen[8]


def test_a_viewer_without_a_controlling_terminal_ends_when_its_terminal_goes_away(programs,
                                                                                   start):
    # Started in a session of its own (as under "su -c"), the viewer gets no
    # SIGHUP when its window closes; every write would fail from then on.
    for line in ("streaming", "silent"):
        port = start.fake_port()
        master, terminal = os.openpty()
        termios.tcsetwinsize(terminal, (25, 80))
        environment = dict(os.environ, TERM="xterm")
        viewer = subprocess.Popen([programs.viewer, "--port", port.path], stdin=terminal,
                                  stdout=terminal, stderr=terminal, env=environment,
                                  start_new_session=True)
        os.close(terminal)
        start.callback(terminate, viewer)
        window = open(master, "rb", buffering=0)  # closed once, here or at the end
        start.callback(window.close)
        port.wait_until_raw()
        if line == "streaming":
            port.stream(lambda: TRIPPING)
        output = bytearray()

        def picture_drawn():
            while select.select([master], [], [], 0)[0]:
                output.extend(os.read(master, 65536))
            return TITLE.encode() in output
        wait_for(picture_drawn, 5.0, "%s: the picture" % line)
        time.sleep(0.3)  # the viewer runs on its window a while before it closes
        window.close()  # the window is closed
        try:
            status = viewer.wait(timeout=5.0)
        except subprocess.TimeoutExpired:
            before = cpu_seconds(viewer.pid)
            time.sleep(0.5)  # the CPU it spends in half a second
            raise AssertionError("%s line: the viewer runs on without its terminal "
                                 "(%.2f s of CPU in 0.5 s)" % (line, cpu_seconds(viewer.pid) -
                                                               before))
        assert status == 0, "%s line: exit status %d" % (line, status)
        port.close()
