"""The viewer on terminals it cannot draw on, on one smaller than its
picture, and with the flow-control keys typed at it."""

import os
import subprocess
import termios

from harness import HEADER, FakePort
from pty_terminal import ProgramOnTerminal, check_clean_end
from relay_streams import unique_stream
from waiting import wait_for


def port_untouched(port):
    """The viewer never programmed the port: it is still in cooked mode."""
    lflag = termios.tcgetattr(port.master)[3]
    return lflag & (termios.ICANON | termios.ECHO) == termios.ICANON | termios.ECHO


def test_a_terminal_that_cannot_show_the_picture_is_refused_before_the_port_is_opened(programs):
    # TERM as the viewer finds it, and the line it must print.
    cases = [
        (None, "rocof-viewer: TERM is not set, so the type of the terminal is unknown"),
        ("no-such-terminal",
         "rocof-viewer: the terminal type 'no-such-terminal' (TERM) is unknown: "
         "no terminfo entry for it"),
        ("dumb", "rocof-viewer: the terminal type 'dumb' (TERM) cannot move the cursor"),
    ]
    for term, expected in cases:
        with FakePort() as port, ProgramOnTerminal([programs.viewer, "--port", port.path],
                                                   {"TERM": term}) as viewer:
            status = viewer.wait(timeout=20.0)
            viewer.quiet()
            assert status == 1, "TERM=%s: exit status %r" % (term, status)
            assert viewer.tail == (expected + "\n").encode().replace(b"\n", b"\r\n"), \
                "TERM=%s: the terminal got %r" % (term, viewer.tail)
            assert port_untouched(port), "TERM=%s: the port was opened" % term
            check_clean_end(viewer, 0, "TERM=%s" % term)


def test_standard_output_that_is_no_terminal_is_refused_before_the_port_is_opened(programs,
                                                                                  tmp_path):
    target = os.path.join(tmp_path, "output")
    # Where standard output goes, and the line on standard error.
    cases = [
        ("a file", "rocof-viewer: standard output is not a terminal; "
                   "the viewer draws a full-screen picture"),
        ("/dev/null", "rocof-viewer: standard output is not a terminal; "
                      "the viewer draws a full-screen picture"),
        ("closed", "rocof-viewer: standard output is closed; it must be a terminal"),
    ]
    for where, expected in cases:
        environment = dict(os.environ, TERM="xterm")
        with FakePort() as port:
            if where == "closed":
                result = subprocess.run([programs.viewer, "--port", port.path], env=environment,
                                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        timeout=60, preexec_fn=lambda: os.close(1))
            else:
                path = target if where == "a file" else where
                with open(path, "wb") as output:
                    result = subprocess.run([programs.viewer, "--port", port.path], env=environment,
                                            stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.PIPE, timeout=60)
            assert result.returncode == 1, "%s: exit status %d" % (where, result.returncode)
            assert result.stderr == (expected + "\n").encode(), \
                "%s: standard error %r" % (where, result.stderr)
            assert port_untouched(port), "%s: the port was opened" % where
            if where == "a file":
                assert os.path.getsize(target) == 0, "escape codes in the file"


def test_ctrl_s_does_not_freeze_the_picture(programs, start):
    port = start.fake_port()
    viewer = start.on_terminal([programs.viewer, "--port", port.path])
    port.wait_until_raw()
    port.stream(lambda: unique_stream(64))
    viewer.wait_until(lambda screen: screen.text(9).strip() == "Trip Log", 20.0, "a refresh")
    iflag = viewer.terminal_settings()[0]
    assert iflag & termios.IXON == 0, "flow control is on while the viewer runs"
    os.write(viewer.master, b"\x13")  # Ctrl+S
    before = viewer.field_updates()
    wait_for(lambda: viewer.field_updates() > before + 3, 20.0,
             "four refreshes after Ctrl+S")
    os.write(viewer.master, b"\x11")  # Ctrl+Q, as a user would try next
    check_clean_end(viewer, viewer.stop(), "after Ctrl+S")  # IXON is back


def test_a_terminal_smaller_than_the_picture_says_so_until_it_grows(programs, start):
    port = start.fake_port()
    tmux = start.tmux([programs.viewer, "--port", port.path], width=60, height=20)
    port.wait_until_raw()
    port.stream(lambda: unique_stream(64))
    tmux.wait_until(lambda: tmux.screen()[8].strip() == "Trip Log", 20.0, "a refresh")
    hint = "This terminal is 60x20, smaller than the picture's 80x25"
    tmux.wait_until(lambda: tmux.screen()[19].rstrip() == hint, 20.0, "the hint")
    screen = tmux.screen()
    assert screen[0].rstrip() == HEADER[0], "row 1: %r" % screen[0]
    assert screen[2].rstrip() == HEADER[2][:60].rstrip(), "row 3: %r" % screen[2]

    # Wider but still short of rows: the hint stays on the last row.
    tmux.resize(100, 24)
    hint = "This terminal is 100x24, smaller than the picture's 80x25: part of it is hidden"
    tmux.wait_until(lambda: tmux.screen(100)[23].rstrip() == hint, 20.0, "the hint at 100x24")
    # Tall enough and narrow: the hint goes below the picture, on row 26.
    tmux.resize(70, 30)
    hint = "This terminal is 70x30, smaller than the picture's 80x25"
    tmux.wait_until(lambda: tmux.screen(70, 30)[25].rstrip() == hint, 20.0,
                    "the hint below the picture")
    assert tmux.screen(70, 30)[24].strip() == "", "row 25 is not the picture's"

    tmux.resize(80, 25)
    tmux.wait_until(lambda: "smaller" not in "".join(tmux.screen()), 20.0, "the hint to go")
    screen = tmux.screen()
    for row, text in enumerate(HEADER):
        assert screen[row] == text.ljust(80), "row %d when grown: %r" % (row + 1, screen[row])
    assert (screen[9].startswith("No trips recorded") or
            screen[9].startswith("Vector Trip of")), "row 10 when grown: %r" % screen[9]
    tmux.send_keys("C-c")
    assert tmux.wait_dead() == 0, "non-zero exit status"
