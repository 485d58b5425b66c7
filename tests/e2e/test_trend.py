"""The trend plots below the picture in a terminal of 40 rows: a replayed
capture with a frequency ramp and two trips, watched in tmux beside the
same replay in a terminal of 25 rows, in a UTF-8 locale (braille) and in
the "C" locale (ASCII)."""

import os

import pytest

from harness import HEADER
from relay_streams import report
from trip_rows import trips
from waiting import wait_for

TALL = 40
REPORT_SECONDS = 31 / 960  # one report of 31 characters at the line's rate
RAMP_SECONDS = 90
VECTOR_TRIP_AT, ROCOF_TRIP_AT = 60.5, 75.5  # seconds into the capture
LOW, HIGH = 49.6, 50.4  # the ramp's frequencies, Hz
# The plot's cells: 7 columns of labels, 64 of plot.
PLOT = slice(7, 71)
# Rows of the tall terminal, counted from 0: the frequency plot, the
# R.O.C.O.F. plot, the time axis.
FREQUENCY_ROWS = range(26, 32)
ROCOF_ROWS = range(33, 39)
AXIS_ROW = 39


def ramp_capture(folder):
    """A capture of RAMP_SECONDS of reports, the frequency rising from LOW to
    HIGH, a vector-shift trip and a R.O.C.O.F. trip on the way, and then one
    last character that comes only after a very long pause: the replay
    shows the end of the ramp and waits."""
    path = os.path.join(folder, "ramp.cap")
    count = int(RAMP_SECONDS / REPORT_SECONDS)
    data, timing = [], ["H 0.000000 START_TIME 2026-12-24 07:48:05.000+00:00\n"]
    for k in range(count):
        at = k * REPORT_SECONDS
        frequency = LOW + (HIGH - LOW) * k / (count - 1)
        vector = 2000 if VECTOR_TRIP_AT <= at < VECTOR_TRIP_AT + 0.5 else 0
        rocof = 16 if ROCOF_TRIP_AT <= at < ROCOF_TRIP_AT + 0.5 else 0
        text = report(round(2000000 / frequency), vector, rocof)
        data.append(text)
        timing.append("O %.6f %d\n" % (0 if k == 0 else REPORT_SECONDS, len(text)))
    data.append(b"0")
    timing.append("O 100000.000000 1\n")
    with open(path, "wb") as f:
        f.write(b"".join(data))
    with open(path + ".timing", "w") as f:
        f.write("".join(timing))
    return path


def environment(language):
    kept = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    return dict(kept, LANG=language)


def is_braille(character):
    return 0x2801 <= ord(character) <= 0x28FF


def drawn(character):
    return is_braille(character) or character in "'-_|"


def line_rows(rows):
    """For each plot cell of the frequency plot, the topmost row drawn in
    it (counted in the plot), or None."""
    tops = []
    for column in range(PLOT.start, PLOT.stop):
        found = None
        for index, row in enumerate(FREQUENCY_ROWS):
            if drawn(rows[row][column]):
                found = index
                break
        tops.append(found)
    return tops


# The locale, the terminal's type (inside tmux) and the options; whether the
# plots are drawn in braille.
CASES = {
    "braille": ("C.UTF-8", None, [], True),
    "ascii-locale": ("C", None, [], False),
    "linux-console": ("C.UTF-8", "linux", [], False),
    "ascii-asked": ("C.UTF-8", None, ["--trend-ascii"], False),
}


@pytest.mark.parametrize("case", CASES)
def test_a_ramp_and_its_trips_below_an_unchanged_picture(programs, start, tmp_path, case):
    language, terminal, options, braille = CASES[case]
    capture = ramp_capture(str(tmp_path))
    command = [programs.viewer, "--replay", capture, "--speed", "10", "--trend-minutes", "1.5",
               *options]
    if terminal:  # tmux sets the pane's own TERM
        command = ["env", "TERM=" + terminal, *command]
    tall = start.tmux(command, height=TALL, environment=environment(language))
    short = start.tmux(command, environment=environment(language))

    # Both show the end of the ramp and both trips, then wait.
    def ended(tmux, rows):
        screen = tmux.screen(rows=rows)
        kinds = [what.split(" Trip")[0] for what, _ in trips(screen[:25])]
        shown = screen[6][:10].strip()
        return shown and float(shown) > HIGH - 0.002 and kinds == ["Vector", "R.O.C.O.F."]
    tall.wait_until(lambda: ended(tall, TALL), 30.0, "the end of the ramp at 80x40")
    short.wait_until(lambda: ended(short, 25), 30.0, "the end of the ramp at 80x25")
    wait_for(lambda: tall.screen(rows=TALL)[:25] == short.screen(), 5.0,
             "rows 1 to 25 at 80x40 the same as at 80x25",
             detail=lambda: "\n".join(tall.screen(rows=TALL)[:25] + ["--"] + short.screen()))
    assert tall.screen(rows=TALL)[0] == HEADER[0].ljust(80)

    def plotted():
        rows = tall.screen(rows=TALL)
        return "now" in rows[AXIS_ROW] and "-90 s" in rows[AXIS_ROW] and rows
    rows = tall.wait_until(plotted, 10.0, "the plot with its time axis")
    shown = "\n".join(rows[25:])
    assert rows[25].strip() == "", "row 26 stays blank:\n" + shown
    below = "".join(rows[25:])
    if braille:
        assert any(is_braille(c) for c in below), "braille:\n" + shown
    else:
        assert all(ord(c) < 128 for c in below), "ASCII only:\n" + shown

    # A rising line: from the bottom row at the left to the top at the right.
    tops = [top for top in line_rows(rows) if top is not None]
    assert len(tops) > 50, "the line covers the plot:\n" + shown
    assert tops[0] == len(FREQUENCY_ROWS) - 1 and tops[-1] == 0, "the ends:\n" + shown
    assert all(b <= a for a, b in zip(tops, tops[1:])), "the line never falls:\n" + shown
    top_label, bottom_label = float(rows[26][:6]), float(rows[31][:6])
    assert HIGH < top_label < HIGH + 0.2 and LOW - 0.2 < bottom_label < LOW, shown

    # Each trip marked at its column in both plots and on the axis. The
    # newest column is the latest report the plot shows, its value written
    # at the right; the ramp tells its time.
    latest = float(rows[26][71:])
    last = (latest - LOW) / (HIGH - LOW) * RAMP_SECONDS
    for letter, at in [("V", VECTOR_TRIP_AT), ("R", ROCOF_TRIP_AT)]:
        expected = 64 - 1 - (last - at) / RAMP_SECONDS * 64
        for row in (FREQUENCY_ROWS[0], ROCOF_ROWS[0], AXIS_ROW):
            column = rows[row][PLOT].find(letter)
            assert abs(column - expected) <= 1.5, \
                "%s on row %d at %d, not %.1f:\n%s" % (letter, row + 1, column, expected, shown)

    # Smaller and back: the plot goes, rows 1 to 25 stay, the plot comes back
    # (told meanwhile how long the line has been silent).
    tall.resize(80, 25)
    tall.wait_until(lambda: tall.screen() == short.screen(), 10.0,
                    "the 25 rows alone after the resize to 80x25")
    tall.resize(80, TALL)

    def back():
        again = tall.screen(rows=TALL)
        axis = again[AXIS_ROW]
        return (again[26][:7] == rows[26][:7] and "now" in axis and "V" in axis and
                "R" in axis and len([top for top in line_rows(again) if top is not None]) > 50
                and "since the last report" in again[32])
    wait_for(back, 10.0, "the plot back after the resize to 80x40",
             detail=lambda: "\n".join(tall.screen(rows=TALL)))
    assert tall.screen(rows=TALL)[:25] == short.screen()

    # The end of the run leaves the picture as it is and clears the plots.
    for tmux in (tall, short):
        tmux.send_keys("C-c")
        assert tmux.wait_dead() == 0
    end = tall.screen(rows=TALL)
    assert end[:25] == short.screen(), "\n".join(end)
    assert all(row.strip() == "" for row in end[25:]), "\n".join(end)
