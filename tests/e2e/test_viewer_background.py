"""The viewer run from a script outside its terminal's foreground process
group: by timeout (which gives it a process group of its own) and as a
background job of a shell with job control. Neither may stop it at its
first change of the terminal's modes: it shows its screen, ends when told,
and leaves the terminal's modes as they were."""

import os
import re
import shutil
import tempfile

LIVE_VALUES = re.compile(r"  (50\.0|49\.9)\d\d {5} 8\.00 ")

# After the run the script says how the viewer ended and whether the
# terminal's modes are those from before it.
REPORT = ('[ "$modes" = "$(stty -g)" ] && kept=kept || kept=changed; '
          'echo "status $status modes $kept"; sleep 60')
CASES = [
    # timeout ends the viewer with SIGTERM after 5 seconds and says 124.
    ("timeout", 'modes=$(stty -g); timeout 5 "$0" --demo; status=$?; ' + REPORT, "124"),
    # A background job: the script ends it with SIGTERM once the test has
    # seen its screen.
    ("a background job", 'set -m; modes=$(stty -g); "$0" --demo & job=$!; '
     'while [ ! -e "$1/seen" ]; do sleep 0.05; done; '
     'kill -TERM $job; wait $job; status=$?; ' + REPORT, "0"),
]


def test_outside_the_foreground_the_viewer_shows_its_screen_and_ends_when_told(programs, start):
    for what, script, status in CASES:
        folder = tempfile.mkdtemp(prefix="rocof-background-")
        start.callback(shutil.rmtree, folder, True)
        tmux = start.tmux(["sh", "-c", script, programs.viewer, folder])
        tmux.wait_until(lambda: LIVE_VALUES.match(tmux.screen()[6]), 5.0,
                        "%s: the live values" % what)
        open(os.path.join(folder, "seen"), "w").close()
        ended = "status %s modes kept" % status
        tmux.wait_until(lambda: any(row.startswith("status ") for row in tmux.screen()), 15.0,
                        "%s: the end of the run" % what)
        rows = tmux.screen()
        said = [row.strip() for row in rows if row.startswith("status ")]
        assert said == [ended], "%s: %r\n%s" % (what, said, "\n".join(rows))
        assert LIVE_VALUES.match(rows[6]), "%s: the picture is gone\n%s" % (what, "\n".join(rows))
