"""A real mosquitto on 127.0.0.1 with a configuration, a port and a
persistence folder of its own, and mosquitto_sub as a witness of what the
broker hands on. Both are context managers."""

import json
import os
import signal
import subprocess
import threading

from harness import Closing, terminate
from ser2net import free_port, listening
from waiting import wait_for


class Broker(Closing):
    """mosquitto -c FILE in the foreground. `extra` lines go into the
    configuration (a password file, an ACL, TLS files); `listener_extra`
    names the listener's own options."""

    def __init__(self, folder, extra=(), port=None):
        self.folder = folder
        self.port = port or free_port("127.0.0.1")
        self.config = os.path.join(folder, "mosquitto.conf")
        lines = ["listener %d 127.0.0.1" % self.port,
                 "persistence true",
                 "persistence_location %s/" % folder,
                 # The witness's session outlives a SIGKILL of the broker.
                 "autosave_interval 1",
                 "log_dest file %s" % os.path.join(folder, "mosquitto.log"),
                 "log_type all"]
        if not any(line.startswith("password_file") for line in extra):
            lines.append("allow_anonymous true")
        if os.geteuid() == 0:
            lines.append("user root")  # it would drop to "mosquitto" and lose its folder
        lines.extend(extra)
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(["mosquitto", "-c", self.config],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: listening(self.port) or self.process.poll() is not None, 10,
                 "mosquitto listening on %d" % self.port)
        assert self.process.poll() is None, "mosquitto ended: %s" % self.log()

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def log(self):
        try:
            with open(os.path.join(self.folder, "mosquitto.log")) as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        if self.process:
            terminate(self.process)


class Witness(Closing):
    """mosquitto_sub with a lasting session (QoS 1): after the broker comes
    back it gets what was published while it was away. Keeps each message
    as (topic, payload)."""

    def __init__(self, broker, topic="rocof/#", options=()):
        self.broker = broker
        self.messages = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-t", topic, "-v",
             "-q", "1", "-c", "-i", "witness-%d" % os.getpid(), *options],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(lambda: "Received SUBSCRIBE from witness-%d" % os.getpid() in broker.log(), 10,
                 "the witness subscribed")

    def _read(self):
        for line in self.process.stdout:
            topic, _, payload = line.rstrip("\n").partition(" ")
            with self._lock:
                self.messages.append((topic, payload))

    def received(self, suffix=""):
        with self._lock:
            return [payload for topic, payload in self.messages if topic.endswith(suffix)]

    def events(self):
        return [json.loads(payload) for payload in self.received("/events")]

    def close(self):
        terminate(self.process)
        self._reader.join(timeout=5)
        self.process.stdout.close()
