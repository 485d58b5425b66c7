"""rocof-report on journals that real runs wrote: the viewer with --log
listening to rocof-sim on a pseudo-terminal (reached through a link named
<script>), the page opened in headless Chromium without a network, its
DOM, screenshot and printed PDF checked; and the ways a journal can be bad,
with the statuses and messages they give."""

import csv
import json
import os
import shutil
import signal
import subprocess

import pytest

from harness import terminate
from waiting import wait_for

CHROMIUM = shutil.which("chromium")
# What Chromium asks of its own accord (updates, the time, dictionaries):
# never the page's.
CHROMIUM_OWN_HOSTS = ("google.com", "googleapis.com", "gvt1.com")


def viewer_with_log(start, programs, port, log, *options):
    """rocof-viewer --headless --log LOG on `port`, ended with the test."""
    process = subprocess.Popen([programs.viewer, "--headless", "--port", port, "--log", log,
                                *options],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=dict(os.environ, TERM="dumb"))
    start.callback(terminate, process)
    return process


def events_of(log):
    try:
        with open(os.path.join(log, "events.csv"), newline="") as f:
            return list(csv.DictReader(f))
    except (FileNotFoundError, csv.Error):
        return []


def report(programs, *arguments):
    return subprocess.run([programs.report, *arguments], capture_output=True, text=True,
                          timeout=60)


def chromium(*arguments):
    """Headless Chromium in a network namespace of its own when it can have
    one, so that nothing the page asked for could reach anywhere."""
    isolate = ["unshare", "-n"] if os.geteuid() == 0 and shutil.which("unshare") else []
    command = [*isolate, CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu",
               "--no-first-run", "--disable-background-networking", *arguments]
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def urls_in_net_log(path):
    with open(path) as f:
        log = json.load(f)
    found = set()

    def walk(item):
        if isinstance(item, dict):
            for key, value in item.items():
                if key in ("url", "original_url") and isinstance(value, str):
                    found.add(value)
                walk(value)
        elif isinstance(item, list):
            for value in item:
                walk(value)

    walk(log.get("events", []))
    return found


@pytest.fixture
def live_journal(start, programs, tmp_path):
    """A journal that a run is still writing: rocof-sim with a trip every 6 s
    through a link named <script>, the viewer logging it, both trips of the
    first cycle in events.csv."""
    sim = start.simulator("--trip-every", "6")
    link = tmp_path / "<script>"
    os.symlink(sim.path, link)
    log = str(tmp_path / "log")
    viewer = viewer_with_log(start, programs, str(link), log)
    wait_for(lambda: {"vector-trip", "rocof-trip"} <= {row["event"] for row in events_of(log)},
             30, "a trip of each kind in events.csv")
    return viewer, log


def test_a_report_of_a_real_run_opens_prints_and_fetches_nothing(programs, live_journal,
                                                                 tmp_path):
    viewer, log = live_journal
    # While the run goes on, the report takes what is written and says so.
    running = report(programs, log, "--output", "-")
    assert running.returncode == 0, running.stderr
    assert "has no end row: it may still be going" in running.stderr
    assert running.stdout.startswith("<!DOCTYPE html>")

    viewer.send_signal(signal.SIGTERM)
    assert viewer.wait(timeout=20) == 0
    made = report(programs, log)
    assert made.returncode == 0, made.stderr
    pages = [name for name in os.listdir(log) if name.startswith("report-")]
    assert len(pages) == 1 and pages[0].endswith(".html"), pages
    page = os.path.join(log, pages[0])
    assert "wrote " + page in made.stderr
    trips = [row for row in events_of(log) if row["event"].endswith("-trip")]
    assert trips
    # Each trip's disturbance record, named in its row, is read and drawn.
    assert all(trip["record"] for trip in trips), trips
    assert "record" not in made.stderr, made.stderr

    if CHROMIUM is None:
        pytest.skip("chromium is not installed")
    net_log = str(tmp_path / "net-log.json")
    dom = chromium("--log-net-log=" + net_log, "--dump-dom", "file://" + page)
    assert dom.returncode == 0, dom.stderr[-2000:]
    html = dom.stdout
    # The trip table with the messages the screen showed, the port as text.
    assert '<table class="trips">' in html
    for trip in trips:
        assert '<span class="message">%s</span>' % trip["message"] in html
        assert "<td class=\"number\">%s</td>" % trip["seq"] in html
    assert "&lt;script&gt;" in html and "<script" not in html
    assert "ended by a signal to end" in html
    # The three plots of the period, and two small ones of each trip's record.
    records = {trip["record"] for trip in trips}
    assert html.count("<svg") == 3 + 2 * len(trips), html.count("<svg")
    for record in records:
        assert record in html
    asked = {url for url in urls_in_net_log(net_log)
             if not url.startswith(("file:", "data:", "about:", "chrome:"))
             and not any(host in url.split("/")[2] for host in CHROMIUM_OWN_HOSTS
                         if url.count("/") >= 2)}
    assert not asked, "the page asked for %r" % sorted(asked)

    screenshot = str(tmp_path / "report.png")
    shot = chromium("--screenshot=" + screenshot, "--window-size=1280,800", "file://" + page)
    assert shot.returncode == 0, shot.stderr[-2000:]
    with open(screenshot, "rb") as f:
        png = f.read()
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    assert int.from_bytes(png[16:20], "big") == 1280 and int.from_bytes(png[20:24], "big") == 800

    pdf = str(tmp_path / "report.pdf")
    printed = chromium("--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page)
    assert printed.returncode == 0, printed.stderr[-2000:]
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    size = next(line for line in info.splitlines() if line.startswith("Page size:"))
    width, height = (float(x) for x in size.split()[2:5:2])
    assert (round(width), round(height)) == (842, 595), size  # A4 landscape, in points
    pages_line = next(line for line in info.splitlines() if line.startswith("Pages:"))
    assert int(pages_line.split()[1]) >= 4, "sections start on pages of their own"
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    # A PDF's text keeps the words, not the blanks between them: the relay's
    # double blank may come out as a break.
    words = " ".join(text.split())
    for trip in trips:
        for part in trip["message"].split("  "):
            assert part.strip() in words, trip["message"]


def test_the_report_names_the_relay_as_the_run_named_it(start, programs, tmp_path):
    sim = start.simulator()
    log = str(tmp_path / "log")
    viewer = viewer_with_log(start, programs, sim.path, log, "--relay-id", "site-x1")
    wait_for(lambda: events_of(log), 30, "the start row")
    viewer.send_signal(signal.SIGTERM)
    assert viewer.wait(timeout=20) == 0
    assert events_of(log)[0]["message"].endswith(" listening on %s as site-x1" % sim.path)
    made = report(programs, log, "--output", "-")
    assert made.returncode == 0, made.stderr
    assert "<h1>Relay report: site-x1</h1>" in made.stdout


# -- bad input ----------------------------------------------------------------------

EVENTS = ("time_utc,unix_ms,seq,event,value,frequency_hz,message,clock\n"
          "2026-12-22T18:11:51.204Z,1797963111204,1,start,,,"
          "rocof-viewer 0.1.0 listening on /dev/ttyUSB0,synced\n"
          "2026-12-22T18:11:53.318Z,1797963113318,2,vector-trip,10.097242,49.99625,"
          "Vector Trip of  10.10 Degrees at 18:11:53 on 12-22-2026,synced\n")
VALUES = ("time_utc,unix_ms,frequency_hz,vector_limit_deg,vector_tripped_deg,rocof_limit_hz_s,"
          "rocof_present_hz_s,rocof_tripped_hz_s\n"
          "2026-12-22T18:11:52.318Z,1797963112318,49.99625,8.0004,0,0.5,0.25,0\n"
          "2026-12-22T18:11:53.318Z,1797963113318,49.99625,8.0004,10.097242,0.5,0.25,0\n")


def folder_of(tmp_path, files):
    folder = tmp_path / "journal"
    folder.mkdir()
    for name, text in files.items():
        (folder / name).write_text(text)
    return str(folder)


@pytest.mark.parametrize("files, arguments, status, message", [
    ({}, [], 1, "is not a journal: it holds neither events.csv"),
    ({"notes.txt": "hello\n"}, [], 1, "is not a journal"),
    ({"events.csv": "a,b\n1,2\n"}, [], 1, "events.csv is not the events file of a journal"),
    ({"events.csv": "", "values-2026-12-22.csv": ""}, [], 1, "holds no rows"),
    ({"events.csv": EVENTS}, ["--from", "2026-12-23", "--to", "2026-12-22"], 2,
     "is not before --to"),
    ({"events.csv": EVENTS}, ["--from", "yesterday"], 2, "neither an RFC 3339 time"),
    ({"events.csv": EVENTS}, ["--output", "/nonexistent-folder/report.html"], 1,
     "cannot write in /nonexistent-folder"),
    ({"events.csv": EVENTS, "values-2026-12-22.csv": VALUES}, ["--from", "2099-01-01"], 1,
     "the period from 2099-01-01T00:00:00.000Z on holds no rows of the journal in "),
], ids=["empty folder", "other files", "another csv", "empty files", "from after to",
        "not a time", "output folder missing", "from in the future"])
def test_bad_input_gives_a_message_a_status_and_no_page(programs, tmp_path, files, arguments,
                                                        status, message):
    folder = folder_of(tmp_path, files)
    before = sorted(os.listdir(folder))
    done = report(programs, folder, *arguments)
    assert done.returncode == status, done.stderr
    assert message in done.stderr
    assert done.stdout == ""
    assert sorted(os.listdir(folder)) == before, "a failed report left a file behind"


def test_faulty_rows_are_left_out_and_said(programs, tmp_path):
    folder = folder_of(tmp_path, {
        "events.csv": EVENTS + "2099-01-01T00:00:00.000Z,4070908800000,3,rocof-trip,0.8,49.7,"
                               "Trip from a wrong clock,synced\n" + "2026-12-22T18:11:5",
        "values-2026-12-20.csv": VALUES.replace("12-22", "12-20").replace("179796", "179779"),
        "values-2026-12-22.csv": VALUES + "2026-12-22T18:11:50.000Z,1797963110000,"
                                          "47,8,0,0.5,0,0\n",
    })
    done = report(programs, folder, "--from", "2026-12-20", "--to", "2026-12-22",
                  "--output", "-")
    assert done.returncode == 0, done.stderr
    for said in ("The last row of events.csv is incomplete",
                 "1 row of events.csv stamped in the future (a wrong clock) is left out.",
                 "No values file for 1 day: 2026-12-21.",
                 "1 value row came earlier than the row before"):
        assert said in done.stderr
        assert said in done.stdout
    assert "Trip from a wrong clock" not in done.stdout
    assert "<tr><th>Least frequency</th><td>49.99625 Hz" in done.stdout


def test_a_device_or_pipe_as_output_is_written_into_not_replaced(programs, tmp_path):
    folder = folder_of(tmp_path, {"events.csv": EVENTS, "values-2026-12-22.csv": VALUES})
    done = report(programs, folder, "--output", "/dev/stdout")
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("<!DOCTYPE html>") and done.stdout.endswith("</html>\n")
    assert sorted(os.listdir(folder)) == ["events.csv", "values-2026-12-22.csv"]
