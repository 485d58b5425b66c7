"""A simulator or viewer held up from outside: stopped with SIGSTOP and
continued with SIGCONT, as a suspended laptop or a busy machine holds it.
The viewer runs on a terminal of its own, not in tmux, which would continue
a stopped program at once."""

import csv
import os
import signal
import subprocess
import termios
import time

from harness import HEADER, cpu_seconds, terminate
from pty_terminal import check_clean_end, memory_kib, set_window_size
from relay_streams import unique_stream
from waiting import wait_for


def state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_until_stopped(pid):
    wait_for(lambda: state(pid) == "T", 5.0, "process %d to stop" % pid, interval=0.01)


def stop_and_continue(pid, rounds=3):
    """Stops the process for half a second, `rounds` times. The pauses are
    the test: time passes, on purpose, with nothing to wait for."""
    for _ in range(rounds):
        time.sleep(0.5)
        os.kill(pid, signal.SIGSTOP)
        wait_until_stopped(pid)
        time.sleep(0.5)
        os.kill(pid, signal.SIGCONT)


def check_back_to_normal(pid, what):
    """From half a second to two seconds after SIGCONT: no growing memory,
    no busy core (a runaway stream grows by hundreds of MB a second). Both
    are measured over a fixed time."""
    time.sleep(0.5)
    memory, cpu = memory_kib(pid, "VmRSS"), cpu_seconds(pid)
    time.sleep(1.5)
    grown = memory_kib(pid, "VmRSS") - memory
    used = cpu_seconds(pid) - cpu
    assert grown < 16 * 1024, "%s: memory grew by %d KiB in 1.5 s after SIGCONT" % (what, grown)
    assert used < 0.75, "%s: %.2f s of CPU in 1.5 s after SIGCONT" % (what, used)


def test_the_simulator_goes_on_at_the_lines_pace_after_a_pause(programs, start):
    sim = subprocess.Popen([programs.sim], stdout=subprocess.DEVNULL)
    start.callback(terminate, sim)
    stop_and_continue(sim.pid)
    check_back_to_normal(sim.pid, "rocof-sim")
    assert sim.poll() is None, "rocof-sim ended after the pauses: %r" % sim.returncode
    sim.send_signal(signal.SIGTERM)
    assert sim.wait(timeout=5) == 0, "rocof-sim's exit status is not 0"


def test_the_demo_goes_on_after_a_pause(programs, start):
    # A terminal of its own: a tmux pane would continue a stopped program at once.
    viewer = start.on_terminal([programs.viewer, "--demo"])
    viewer.wait_until(lambda screen: screen.text(7)[2:4] in ("49", "50"), 5.0, "live values")
    stop_and_continue(viewer.pid, rounds=5)
    check_back_to_normal(viewer.pid, "rocof-viewer --demo")
    before = viewer.field_updates()
    wait_for(lambda: viewer.field_updates() > before, 1.0,
             "the live values to move after the pauses")
    check_clean_end(viewer, viewer.stop(), "the demo after the pauses")


def test_a_stopped_viewer_takes_its_terminal_back_when_continued(programs, start):
    port = start.fake_port()
    viewer = start.on_terminal([programs.viewer, "--port", port.path])
    port.wait_until_raw()
    port.stream(lambda: unique_stream(64))
    viewer.wait_until(lambda screen: screen.text(9).strip() == "Trip Log", 5.0, "a refresh")
    os.kill(viewer.pid, signal.SIGSTOP)
    wait_until_stopped(viewer.pid)
    # Meanwhile a shell takes the terminal: its own modes, its own lines.
    terminal = os.open(os.readlink("/proc/%d/fd/1" % viewer.pid), os.O_RDWR | os.O_NOCTTY)
    start.callback(os.close, terminal)
    modes = termios.tcgetattr(terminal)
    modes[0] |= termios.IXON | termios.ICRNL
    modes[1] |= termios.OPOST | termios.ONLCR
    modes[3] |= termios.ICANON | termios.ECHO | termios.ISIG
    termios.tcsetattr(terminal, termios.TCSANOW, modes)
    os.write(terminal, b"\n[1]+  Stopped                 rocof-viewer\nuser@host:~$ ")
    viewer.wait_until(lambda screen: any("Stopped" in row for row in screen.screen()), 5.0,
                      "the shell's line")
    os.kill(viewer.pid, signal.SIGCONT)

    def whole_picture(screen):
        rows = screen.screen()
        return (all(rows[row] == text.ljust(80) for row, text in enumerate(HEADER)) and
                rows[8].strip() == "Trip Log" and rows[9].startswith("No trips recorded") and
                not any("Stopped" in row or "user@host" in row for row in rows))
    viewer.wait_until(whole_picture, 5.0, "the whole picture after SIGCONT")
    iflag, _, _, lflag = viewer.terminal_settings()[:4]
    assert lflag & (termios.ICANON | termios.ECHO) == 0, "line input or echo is on again"
    assert iflag & termios.IXON == 0, "flow control is on again"
    assert not viewer.screen.cursor_visible, "the cursor is shown while running"
    os.write(viewer.master, b"typed")
    time.sleep(0.5)  # an echo would show by now; nothing shows its absence sooner
    assert not any("typed" in row for row in viewer.screen.screen()), \
        "typed keys echo on the picture"
    before = viewer.field_updates()
    wait_for(lambda: viewer.field_updates() > before, 0.5, "a refresh after SIGCONT")
    check_clean_end(viewer, viewer.stop(), "after SIGSTOP and SIGCONT")


def test_one_rocof_trip_of_the_demo_is_listed_once_through_stops_resizes_and_keys(programs,
                                                                                  start,
                                                                                  tmp_path):
    # While the demo relay holds its R.O.C.O.F. tripped value (three seconds
    # of its own time, which stands still while the process is stopped):
    # resizes, Ctrl+Z, Ctrl+S, typed keys, SIGSTOP for two seconds, twice,
    # and SIGCONT. The relay trips once; the trip log and the journal list it
    # once.
    folder = str(tmp_path / "journal")
    viewer = start.on_terminal([programs.viewer, "--demo", "--log", folder])
    viewer.wait_until(lambda screen: screen.text(11).startswith("R.O.C.O.F. Trip of"), 15.0,
                      "the demo's R.O.C.O.F. trip")
    for size in ((20, 60), (30, 70)):
        set_window_size(viewer.master, *size)
        os.kill(viewer.pid, signal.SIGWINCH)
        os.write(viewer.master, b"\x1a\x13")  # Ctrl+Z, Ctrl+S
        os.kill(viewer.pid, signal.SIGSTOP)
        wait_until_stopped(viewer.pid)
        os.write(viewer.master, b"typed")
        set_window_size(viewer.master)
        time.sleep(2.0)  # the stop is the test
        os.kill(viewer.pid, signal.SIGCONT)
        os.write(viewer.master, b"\x11")  # Ctrl+Q
    # The hold ends: the R.O.C.O.F. tripped column is back at 0.00.
    viewer.wait_until(lambda screen: screen.text(7).rstrip().endswith(" 0.00") and
                      screen.text(7)[2:4] in ("49", "50"), 15.0, "the end of the trip's hold")
    rows = [viewer.row(row).rstrip() for row in range(10, 18)]
    listed = [row for row in rows if row.startswith("R.O.C.O.F. Trip of")]
    assert len(listed) == 1, "the trip log:\n" + "\n".join(rows)
    check_clean_end(viewer, viewer.stop(), "after the stops")
    with open(os.path.join(folder, "events.csv"), newline="") as f:
        trips = [r["message"] for r in csv.DictReader(f) if r["event"] == "rocof-trip"]
    assert trips == [listed[0]], trips
