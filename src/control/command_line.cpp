#include "control/command_line.h"

#include <charconv>

namespace rocof {
namespace {

// A whole number from `low` to `high`, written in decimal digits only.
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || error != std::errc() ||
      end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const auto usage = [&](std::string problem) {
    CommandLine wrong;
    wrong.action = CommandLine::Action::Usage;
    wrong.problem = std::move(problem);
    return wrong;
  };
  bool logOptionGiven = false;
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
    // "--name VALUE" or "--name=VALUE" for the options that take a value.
    std::string name = argument;
    std::optional<std::string> value;
    if (const auto equals = argument.find('=');
        argument.starts_with("--") && equals != argument.npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const char* needs = name == "--port"         ? "a device"
                        : name == "--log"        ? "a folder"
                        : name == "--log-every"  ? "a whole number of seconds from 0 to 86400"
                        : name == "--log-buffer" ? "a whole number of rows from 16 to 1000000"
                                                 : nullptr;
    if (needs != nullptr && !value && i + 1 < arguments.size()) {
      // The next option is never taken for a value ("--port=--x" is one).
      if (arguments[i + 1].starts_with("--")) {
        return usage(name + " needs " + needs + " (the next argument '" + arguments[i + 1] +
                     "' is an option)");
      }
      value = arguments[++i];
    }
    if (argument == "--demo") {
      line.demo = true;
    } else if (name == "--port") {
      if (!value || value->empty()) return usage(name + " needs " + needs);
      line.port = *value;
    } else if (name == "--log") {
      if (!value || value->empty()) return usage(name + " needs " + needs);
      line.logFolder = *value;
    } else if (name == "--log-every") {
      const auto seconds = wholeNumber(value.value_or(""), 0, 86400);
      if (!seconds) return usage(name + " needs " + needs);
      line.logEverySeconds = static_cast<int>(*seconds);
      logOptionGiven = true;
    } else if (name == "--log-buffer") {
      const auto rows = wholeNumber(value.value_or(""), 16, 1000000);
      if (!rows) return usage(name + " needs " + needs);
      line.logBufferRows = static_cast<std::size_t>(*rows);
      logOptionGiven = true;
    } else {
      return usage("unknown argument '" + argument + "'");
    }
  }
  if (line.demo && line.port) return usage("--demo and --port exclude each other");
  if (logOptionGiven && !line.logFolder) return usage("--log-every and --log-buffer need --log");
  if (line.port && namesNetworkPort(*line.port)) {
    NetworkPortParse parsed = parseNetworkPort(*line.port);
    if (!parsed.port) return usage("--port: " + parsed.problem);
    line.networkPort = std::move(parsed.port);
  }
  return line;
}

std::string usageText(const std::string& programName) {
  return "Usage: " + programName +
         " [--port DEVICE|URL | --demo] [--log DIR [--log-every SECONDS]]\n"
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
         "  --log DIR      keep a journal in the folder DIR (made when missing):\n"
         "                 DIR/events.csv, one row per start, trip, line fault,\n"
         "                 lost or returned port and end; DIR/values-YYYY-MM-DD.csv,\n"
         "                 the six values of the reports, one file per UTC day\n"
         "  --log-every SECONDS\n"
         "                 one value row per SECONDS, the newest report of each\n"
         "                 (default 1); 0 for every report shown\n"
         "  --log-buffer ROWS\n"
         "                 rows kept in memory while DIR cannot be written\n"
         "                 (default 4096; the oldest value rows go first)\n"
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
         "be opened or standard output is not a terminal it can draw on, when the\n"
         "journal's folder cannot be used or journal rows were lost, 2 for a wrong\n"
         "command line.\n";
}

}  // namespace rocof
