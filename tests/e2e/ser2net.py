"""A real ser2net in the foreground, serving a pseudo-terminal that plays the
relay, on a loopback address: a raw TCP port and an RFC 2217 port. Both
are context managers."""

import fcntl
import os
import shutil
import socket
import subprocess
import tempfile
import tty

from harness import Closing, FakePort, terminate
from waiting import wait_for


def free_port(host):
    """A port nothing listens on now, on the loopback address `host`."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


def listening(port):
    """Whether something listens on the TCP port, IPv4 or IPv6."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[1].endswith(":%04X" % port) and fields[3] == "0A":
                    return True
    return False


class ServedPort(FakePort):
    """The relay's end of a pseudo-terminal that ser2net serves: its serial
    side is raw from the start and kept open, so that its settings stay
    while ser2net opens and closes it for each client. It also holds the
    lock that serial programs take (ser2net takes none), so that no other
    program that finds the device by its name reads from it meanwhile."""

    def __init__(self):
        super().__init__()
        self.slave = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.slave)
        fcntl.flock(self.slave, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def close(self):
        super().close()
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None


class Ser2net(Closing):
    """ser2net serving `device` on `host` (127.0.0.1 or ::1): raw TCP on
    one free port, Telnet with RFC 2217 on another. Started at once."""

    def __init__(self, device, host="127.0.0.1", nodelay=False):
        self.host = host
        self.folder = tempfile.mkdtemp(prefix="rocof-ser2net-")
        self.config = os.path.join(self.folder, "ser2net.yaml")
        self.raw_port, self.rfc2217_port = free_port(host), free_port(host)
        # No character delay: ser2net sends what it has at once, as a cable
        # would deliver it. With `nodelay`, it also sends a small piece
        # without waiting for the last one to be acknowledged (no Nagle).
        tcp = "tcp(nodelay)" if nodelay else "tcp"
        with open(self.config, "w") as f:
            f.write("%%YAML 1.1\n---\n"
                    "connection: &raw\n"
                    "  accepter: %s,%s,%d\n"
                    "  connector: serialdev,%s,9600n82,local\n"
                    "  options:\n    chardelay: false\n"
                    "connection: &rfc2217\n"
                    "  accepter: telnet(rfc2217),%s,%s,%d\n"
                    "  connector: serialdev,%s,9600n82,local\n"
                    "  options:\n    chardelay: false\n"
                    % (tcp, host, self.raw_port, device, tcp, host, self.rfc2217_port, device))
        self.process = None
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def start(self, timeout=5.0):
        self.process = subprocess.Popen(
            ["ser2net", "-n", "-u", "-c", self.config, "-P", os.path.join(self.folder, "pid")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def ready():
            if self.process.poll() is not None:
                raise AssertionError("ser2net ended with status %d" % self.process.returncode)
            return listening(self.raw_port) and listening(self.rfc2217_port)
        wait_for(ready, timeout, "ser2net to listen on ports %d and %d" % (
            self.raw_port, self.rfc2217_port), interval=0.005)

    def stop(self):
        if self.process:
            terminate(self.process)
        self.process = None

    def endpoint(self, port):
        return ("[%s]:%d" if ":" in self.host else "%s:%d") % (self.host, port)

    def tcp_url(self):
        return "tcp://" + self.endpoint(self.raw_port)

    def rfc2217_url(self, options="?ign_modem"):
        return "rfc2217://" + self.endpoint(self.rfc2217_port) + options

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
