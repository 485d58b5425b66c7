#include "control/command_line.h"

namespace rocof {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const auto usage = [&](std::string problem) {
    CommandLine wrong;
    wrong.action = CommandLine::Action::Usage;
    wrong.problem = std::move(problem);
    return wrong;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::Help;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    }
    if (argument == "--demo") {
      line.demo = true;
    } else if (argument == "--port") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        return usage("--port needs a device");
      }
      // The next option is never taken for a device ("--port=--x" is one).
      if (arguments[i + 1].rfind("--", 0) == 0) {
        return usage("--port needs a device (the next argument '" + arguments[i + 1] +
                     "' is an option)");
      }
      line.port = arguments[++i];
    } else if (argument.rfind("--port=", 0) == 0 && argument.size() > 7) {
      line.port = argument.substr(7);
    } else {
      return usage("unknown argument '" + argument + "'");
    }
  }
  if (line.demo && line.port) return usage("--demo and --port exclude each other");
  if (line.port && namesNetworkPort(*line.port)) {
    NetworkPortParse parsed = parseNetworkPort(*line.port);
    if (!parsed.port) return usage("--port: " + parsed.problem);
    line.networkPort = std::move(parsed.port);
  }
  return line;
}

std::string usageText(const std::string& programName) {
  return "Usage: " + programName +
         " [--port DEVICE|URL | --demo]\n"
         "Shows the live values and the trip log of a loss-of-mains protection relay\n"
         "that reports on a serial port (9600 baud, 8 data bits, no parity).\n"
         "\n"
         "  --port DEVICE  the serial device to listen on (default /dev/ttyS0),\n"
         "                 for example /dev/ttyUSB0 or /dev/serial/by-id/...\n"
         "  --port URL     a serial port behind a serial device server (ser2net):\n"
         "                 tcp://HOST:PORT (or socket://) for a raw TCP port,\n"
         "                 rfc2217://HOST:PORT for Telnet with COM port control;\n"
         "                 add ?ign_modem when the server's device has no modem\n"
         "                 lines. HOST is a name, an IPv4 or an [IPv6] address.\n"
         "  --demo         listen to a simulated relay built into the viewer\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "Ctrl+C ends the viewer within a second: at the next report, or half a\n"
         "second after the key on a silent line; a second Ctrl+C ends it at once.\n"
         "The last picture stays on the terminal, and the cursor is left at the\n"
         "start of the row below it. SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2\n"
         "end it at once, the same way.\n"
         "\n"
         "Exit status: 0 when ended by Ctrl+C or a signal, 1 when the port cannot\n"
         "be opened or standard output is not a terminal it can draw on, 2 for a\n"
         "wrong command line.\n";
}

}  // namespace rocof
