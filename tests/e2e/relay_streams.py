"""The relay's side of the measurements: report texts, windows that complete
a report at their last character, and an unpaced writer."""

import os
import select
import threading

from harness import Closing

# Fields 2 to 6 of an ordinary report: vector-shift limit 8 degrees at 50 Hz,
# no vector-shift trip, R.O.C.O.F. limit 1 Hz/second, present 0.1, not tripped.
LIMIT, ROCOF_LIMIT, ROCOF_PRESENT = "0379", "0014", "0002"

# Period counts whose frequencies differ only in the last shown digit:
# 2000000 / 40000 = 50.000 and 2000000 / 39999 = 50.00125, shown as 50.001.
PERIODS = [(0x9C40, "50.000"), (0x9C3F, "50.001")]


def report(period, vector_trip=0, rocof_tripped=0):
    """One report on the wire: the empty line and six fields, 31 characters
    for four-digit fields."""
    fields = ["%04X" % period, LIMIT, "%04X" % vector_trip, ROCOF_LIMIT, ROCOF_PRESENT,
              "%04X" % rocof_tripped]
    return ("\r" + "\r".join(fields) + "\r").encode("ascii")


def window(period):
    """62 characters whose report completes at the last one: 30 characters
    with no carriage return (nothing synchronises on them), the carriage
    return that synchronises, then the report."""
    text = b"0" * 30 + b"\r" + report(period)
    assert len(text) == 62
    return text


def unique_stream(count=800):
    """`count` reports with period counts 40000, 40001, ...: every two of
    them show different frequencies (the steps are above 0.001 Hz), so a
    sampling viewer changes its frequency field at every report it takes.
    Reports 400 to 499 carry a vector-shift trip count and a R.O.C.O.F.
    tripped value, so that trips come and go."""
    reports = []
    for k in range(count):
        tripping = 400 <= k < 500
        reports.append(report(40000 + k, 39200 if tripping else 0, 7 if tripping else 0))
    return b"".join(reports)


class UnpacedWriter(Closing):
    """Writes `data` to the pseudo-terminal master `fd` over and over, as fast
    as the other end takes it, on a thread of its own. switch() changes what
    is written at the next boundary of `unit` characters (a report), so that
    the stream stays a sequence of whole reports. Closing it stops it."""

    def __init__(self, fd, data, unit=1):
        self.fd, self.unit = fd, unit
        self.written = 0
        self._data, self._next = data, None
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def switch(self, data):
        assert len(data) % self.unit == 0
        self._next = data

    def _run(self):
        os.set_blocking(self.fd, False)
        offset = 0
        while not self._stop.is_set():
            if self._next is not None and offset % self.unit == 0:
                self._data, self._next, offset = self._next, None, 0
            end = len(self._data)
            if self._next is not None:
                end = min(end, (offset // self.unit + 1) * self.unit)
            if not select.select([], [self.fd], [], 0.05)[1]:
                continue
            try:
                count = os.write(self.fd, memoryview(self._data)[offset:end])
            except BlockingIOError:
                continue
            except OSError:
                return
            self.written += count
            offset = (offset + count) % len(self._data)

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)

    def close(self):
        self.stop()
