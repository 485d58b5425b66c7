"""CPU use of the running viewer, in per cent of one core: on a silent line,
and while a relay streams reports at 9600 baud (960 characters a second).

    python3 bench/viewer_cpu.py --build-dir build [--seconds 10]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import FakePort, Tmux, cpu_seconds  # noqa: E402

# One report of six four-digit numerals: 50 Hz, no trips.
REPORT = b"\r9C40\r0379\r0000\r0014\r0002\r0000\r"


def measure(viewer, seconds, stream):
    port = FakePort()
    tmux = Tmux([viewer, "--port", port.path])
    try:
        port.wait_until_raw()
        if stream:
            port.stream(lambda: REPORT * 8)
        time.sleep(1.0)  # settle
        pid = tmux.pid()
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        used, elapsed = cpu_seconds(pid) - start_cpu, time.monotonic() - start
        return 100.0 * used / elapsed
    finally:
        port.close()
        tmux.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--seconds", type=float, default=10.0)
    options = parser.parse_args()
    viewer = os.path.join(os.path.abspath(options.build_dir), "rocof-viewer")
    print("%-40s %10s" % ("viewer CPU use", "% of a core"))
    print("%-40s %10.2f" % ("silent line", measure(viewer, options.seconds, False)))
    print("%-40s %10.2f" % ("relay streaming at 960 characters/s", measure(viewer, options.seconds, True)))


if __name__ == "__main__":
    main()
