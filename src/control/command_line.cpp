#include "control/command_line.h"

#include <charconv>

namespace rocof {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool speedGiven = false;
  const auto usage = [&](std::string problem) {
    CommandLine wrong;
    wrong.action = CommandLine::Action::Usage;
    wrong.problem = std::move(problem);
    return wrong;
  };
  // "--name VALUE" or "--name=VALUE"; false when `argument` is another option.
  std::string value;
  std::string missing;
  const auto valued = [&](std::size_t& i, const std::string& name) {
    const std::string& argument = arguments[i];
    if (argument == name) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        missing = name;
        return true;
      }
      value = arguments[++i];
      return true;
    }
    if (argument.rfind(name + "=", 0) == 0) {
      value = argument.substr(name.size() + 1);
      if (value.empty()) missing = name;
      return true;
    }
    return false;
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
      line.port = arguments[++i];
    } else if (argument.rfind("--port=", 0) == 0 && argument.size() > 7) {
      line.port = argument.substr(7);
    } else if (valued(i, "--capture")) {
      if (!missing.empty()) return usage("--capture needs a file");
      line.capture = value;
    } else if (valued(i, "--replay")) {
      if (!missing.empty()) return usage("--replay needs a file");
      line.replay = value;
    } else if (valued(i, "--speed")) {
      if (!missing.empty()) return usage("--speed needs a factor from 0.1 to 100, or max");
      double speed = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), speed);
      if (value == "max") {
        line.fastest = true;
      } else if (error != std::errc{} || end != value.data() + value.size() || !(speed >= 0.1) ||
                 !(speed <= 100)) {
        return usage("--speed: '" + value + "' is not a factor from 0.1 to 100, or max");
      } else {
        line.speed = speed;
        line.fastest = false;
      }
      speedGiven = true;
    } else {
      return usage("unknown argument '" + argument + "'");
    }
  }
  if (line.demo && line.port) return usage("--demo and --port exclude each other");
  if (line.replay && (line.demo || line.port)) {
    return usage("--replay plays a capture in place of a port: it excludes --port and --demo");
  }
  if (line.replay && line.capture) return usage("--replay and --capture exclude each other");
  if (speedGiven && !line.replay) return usage("--speed is the speed of a --replay");
  return line;
}

std::string usageText(const std::string& programName) {
  return "Usage: " + programName +
         " [--port DEVICE | --demo] [--capture FILE]\n"
         "       " +
         programName +
         " --replay FILE [--speed X|max]\n"
         "Shows the live values and the trip log of a loss-of-mains protection relay\n"
         "that reports on a serial port (9600 baud, 8 data bits, no parity).\n"
         "\n"
         "  --port DEVICE  the serial device to listen on (default /dev/ttyS0),\n"
         "                 for example /dev/ttyUSB0 or /dev/serial/by-id/...\n"
         "  --demo         listen to a simulated relay built into the viewer\n"
         "  --capture FILE write every character the line delivers to FILE, and\n"
         "                 their times to FILE.timing (FILE must not exist)\n"
         "  --replay FILE  play a capture (or any raw log of the line) to the viewer:\n"
         "                 at its recorded pace when FILE.timing is beside it, with\n"
         "                 the capture's own times; otherwise at 960 characters/s\n"
         "  --speed X      of a replay: X times as fast (0.1 to 100); max: as fast as\n"
         "                 it goes, the same every time, also without a terminal\n"
         "                 (then the last picture is printed as text at the end)\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "Ctrl+C ends the viewer; the last picture stays on the terminal.\n";
}

}  // namespace rocof
