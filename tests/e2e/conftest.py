"""The end-to-end tests: the built programs driven through tmux, pseudo-
terminals, ser2net and picocom, the screen read back. Run one by name from
the top of the source tree:

    pytest tests/e2e/test_demo.py::test_demo_shows_live_values_and_both_kinds_of_trip --build-dir build

--build-dir names the folder that holds the built rocof-viewer and
rocof-sim: by default $ROCOF_BUILD_DIR, or else ./build. ctest runs each
file as the test e2e.<file name without .py>."""

import contextlib
import os

import pytest

from harness import FakePort, Simulator, Tmux
from pty_terminal import ProgramOnTerminal
from relay_streams import UnpacedWriter
from ser2net import Ser2net, ServedPort


def pytest_addoption(parser):
    parser.addoption("--build-dir", default=None,
                     help="the build folder with rocof-viewer and rocof-sim "
                          "(default: $ROCOF_BUILD_DIR, or else ./build)")


class Programs:
    """The built programs under test."""

    def __init__(self, folder):
        self.folder = folder
        self.viewer = os.path.join(folder, "rocof-viewer")
        self.sim = os.path.join(folder, "rocof-sim")
        self.report = os.path.join(folder, "rocof-report")


@pytest.fixture(scope="session")
def programs(pytestconfig):
    folder = (pytestconfig.getoption("--build-dir") or os.environ.get("ROCOF_BUILD_DIR") or
              "build")
    built = Programs(os.path.abspath(folder))
    for program in (built.viewer, built.sim):
        if not os.access(program, os.X_OK):
            pytest.fail("%s is not built (name the build folder with --build-dir)" % program,
                        pytrace=False)
    return built


class Starter:
    """Starts what a test needs. Everything it started is stopped when the
    test ends, passed or failed, the last started first; what a test closes
    itself on the way (a port unplugged) is not closed twice."""

    def __init__(self, stack, programs):
        self._stack = stack
        self._programs = programs

    def _kept(self, started):
        return self._stack.enter_context(started)

    def tmux(self, command, **size):
        """A tmux server of its own running `command` (Tmux's width, height)."""
        return self._kept(Tmux(command, **size))

    def fake_port(self):
        return self._kept(FakePort())

    def served_port(self):
        return self._kept(ServedPort())

    def ser2net(self, device, host="127.0.0.1", nodelay=False):
        return self._kept(Ser2net(device, host, nodelay))

    def on_terminal(self, command, environment=None):
        return self._kept(ProgramOnTerminal(command, environment))

    def unpaced_writer(self, fd, data, unit=1):
        return self._kept(UnpacedWriter(fd, data, unit))

    def simulator(self, *options):
        """rocof-sim --pty with `options`; its device is `path`."""
        return self._kept(Simulator(self._programs.sim, *options))

    def callback(self, function, *arguments):
        """Calls function(*arguments) at the end, in turn with the rest."""
        self._stack.callback(function, *arguments)


@pytest.fixture
def start(programs):
    with contextlib.ExitStack() as stack:
        yield Starter(stack, programs)
