"""The one way the tests wait: for a condition, never for a fixed time."""

import time


class TimedOut(AssertionError):
    """A condition did not come true in time."""


def wait_for(condition, timeout, what, interval=0.02, ignoring=(), detail=None):
    """Calls condition() until it returns a true value, and returns that value.

    Raises TimedOut, naming `what` (the awaited state, "the live values"),
    when `timeout` seconds pass first; the condition is asked once more at the
    deadline, so a slow machine that got there just in time passes. An
    exception of a type in `ignoring` counts as not yet (a file being
    written); any other ends the wait. `detail()`, when given, adds what the
    failure should show, such as the screen at that moment."""
    deadline = time.monotonic() + timeout
    while True:
        last_try = time.monotonic() >= deadline
        try:
            value = condition()
        except ignoring:
            value = None
        if value:
            return value
        if last_try:
            message = "timed out after %.1f s waiting for %s" % (timeout, what)
            if detail is not None:
                message += "\n" + detail()
            raise TimedOut(message)
        time.sleep(max(0.0, min(interval, deadline - time.monotonic())))
