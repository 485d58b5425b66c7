"""The viewer's screen as a user sees it while a relay streams reports at
960 characters a second: the live values, the long form of a value too large
for its column, vector-shift and R.O.C.O.F. trips with today's date, the ring
of eight, and Ctrl+C leaving the picture. The same screens on a local port,
and on a port behind ser2net over raw TCP and over RFC 2217."""

import re
import threading
import time


def report(period="9C40", limit="0064", trip="0000", rocof_limit="0002", present="0001",
           tripped="0000"):
    return ("\r" + "\r".join([period, limit, trip, rocof_limit, present, tripped]) + "\r").encode()


NORMAL = report()
# Blanks and pictures of the live-values row: 2, "##.###", 5, "##.##", 6,
# "###.##", 8, "###.##", 9, "#.##", 9, "###.##".
NORMAL_ROW = ("  " + "50.000" + " " * 5 + " 0.90" + " " * 6 + "  0.00" + " " * 8 + "  0.10" +
              " " * 9 + "0.05" + " " * 9 + "  0.00")
# 360 x 11111 / 40000 is 99.999: too large for "##.##".
WIDE_LIMIT = report(limit="2B67")
VECTOR_TRIP = report(trip="9DD0")  # 40400 counts: -3.6 degrees
ROCOF_TRIP = report(tripped="0007")  # 0.35 Hz/second, stored just below, logged as sent
VECTOR_MESSAGE = re.compile(r"^Vector Trip of -3\.60 Degrees at \d\d:\d\d:\d\d on (\d\d-\d\d-\d{4}) {10}")
ROCOF_MESSAGE = re.compile(r"^R\.O\.C\.O\.F\. Trip of 0\.35 Hz/second at \d\d:\d\d:\d\d on (\d\d-\d\d-\d{4})")


class Relay:
    """Streams one report over and over until told to send another."""

    def __init__(self, port):
        self.port = port
        self.current = NORMAL
        self.lock = threading.Lock()
        port.stream(self.next_chunk)

    def next_chunk(self):
        with self.lock:
            return self.current * 4

    def send(self, report_bytes):
        with self.lock:
            self.current = report_bytes


def today():
    return time.strftime("%m-%d-%Y")


def listed_as(tmux, patterns):
    """The trip log lists messages of the kinds `patterns` names, in order,
    and nothing after them."""
    rows = tmux.screen()[9:17]
    return (all(pattern.match(row) for pattern, row in zip(patterns, rows)) and
            all(row.strip() == "" for row in rows[len(patterns):]))


def check_reports_trips_and_the_ring(viewer, start, port, device):
    """The viewer listening on `device`, where what is written to `port`
    arrives."""
    tmux = start.tmux([viewer, "--port", device])
    port.wait_until_raw()
    relay = Relay(port)

    def normal_values():
        return tmux.screen()[6].rstrip() == NORMAL_ROW
    tmux.wait_until(normal_values, what="the live values")
    screen = tmux.screen()
    assert screen[8].rstrip() == " " * 18 + "Trip Log", "row 9: %r" % screen[8]
    assert screen[9].rstrip() == "No trips recorded", "row 10: %r" % screen[9]

    relay.send(WIDE_LIMIT)
    tmux.wait_until(lambda: tmux.screen()[6].startswith("  50.000     %99.99900054931641 "),
                    what="the long form of the vector-shift limit")
    row = tmux.screen()[6]
    # The later items move right; the last no longer fits and goes to row 8,
    # which the refresh then blanks.
    assert row.rstrip().endswith("  0.10         0.05"), "later items not moved: %r" % row
    assert tmux.screen()[7].strip() == "", "row 8: %r" % tmux.screen()[7]
    relay.send(NORMAL)
    tmux.wait_until(normal_values, what="the live values after the long form")

    # Each trip until it is listed, then ordinary reports until the
    # tripped value is back at 0 (a new trip needs that).
    trips = []
    for number in range(5):
        for report_bytes, message in ((VECTOR_TRIP, VECTOR_MESSAGE),
                                      (ROCOF_TRIP, ROCOF_MESSAGE)):
            trips.append(message)
            relay.send(report_bytes)
            tmux.wait_until(lambda: listed_as(tmux, trips[-8:]),
                            what="trip %d in the trip log" % len(trips))
            relay.send(NORMAL)
            tmux.wait_until(normal_values, what="the live values after trip %d" % len(trips))
    screen = tmux.screen()
    listed = screen[9:17]
    # Ten trips in a ring of eight: the third is the oldest listed.
    for number, (text, pattern) in enumerate(zip(listed, trips[2:]), start=3):
        found = pattern.match(text)
        assert found, "trip %d on row %d: %r" % (number, number + 7, text)
        assert found.group(1) == today(), "not today's date: %r" % text
    assert screen[17].strip() == "", "a ninth row is listed: %r" % screen[17]
    assert screen[6].rstrip() == NORMAL_ROW, "row 7: %r" % screen[6]

    # One press is enough while reports complete: the next refresh ends the run.
    tmux.send_keys("C-c")
    status = tmux.wait_dead()
    assert status == 0, "exit status %d" % status
    after = tmux.screen()
    assert after[0].startswith("Velmora R.O.C.O.F. Data Viewer"), "the picture is gone"
    assert ROCOF_MESSAGE.match(after[16]), "the trip log is gone: %r" % after[16]
    assert tmux.info()["alternate_on"] == "0", "the pane is on the alternate screen"


def test_reports_trips_and_the_ring_on_a_local_port(programs, start):
    port = start.fake_port()
    check_reports_trips_and_the_ring(programs.viewer, start, port, port.path)


def test_the_same_screens_over_raw_tcp_through_ser2net(programs, start):
    port = start.served_port()
    server = start.ser2net(port.path, "127.0.0.1")
    check_reports_trips_and_the_ring(programs.viewer, start, port, server.tcp_url())


def test_the_same_screens_over_rfc2217_through_ser2net_on_ipv6(programs, start):
    port = start.served_port()
    server = start.ser2net(port.path, "::1")
    check_reports_trips_and_the_ring(programs.viewer, start, port,
                                     server.rfc2217_url("?ign_modem"))
