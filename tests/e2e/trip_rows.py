"""The trip log as the screen shows it: each message's kind and value, and
its stamp as a time, so that two runs can be compared with the stamps a
second apart at most (a replay's clock is the capture's, to the
millisecond, so a stamp may fall on either side of a second's turn)."""

import datetime
import re

STAMP = r"(\d\d:\d\d:\d\d) on (\d\d-\d\d-\d\d\d\d)"
TRIP = re.compile(r"(Vector Trip of +-?[\d.]+ Degrees|R\.O\.C\.O\.F\. Trip of +[\d.]+ Hz/second)"
                  r" at " + STAMP)


def trips(rows):
    """(what, stamp) of each trip message on the screen, in order."""
    found = []
    for row in rows[9:]:
        match = TRIP.match(row)
        if match:
            stamp = datetime.datetime.strptime(match.group(3) + " " + match.group(2),
                                               "%m-%d-%Y %H:%M:%S")
            found.append((match.group(1), stamp))
    return found


def same_trips(first, second):
    return (len(first) == len(second) and
            all(a[0] == b[0] and abs((a[1] - b[1]).total_seconds()) <= 1
                for a, b in zip(first, second)))
