#include "sim/command_line.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "common/whole_number.h"
#include "sim/trip_schedule.h"

namespace rocof::sim {
namespace {

struct Refusal {
  std::string problem;
};

std::optional<double> parseReal(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

double realIn(std::string_view option, std::string_view text, double low, double high,
              std::string_view range) {
  const auto value = parseReal(text);
  if (!value)
    throw Refusal{"--" + std::string(option) + ": not a number: '" + std::string(text) + "'"};
  if (*value < low || *value > high) {
    throw Refusal{"--" + std::string(option) + ": " + std::string(text) + " is out of range (" +
                  std::string(range) + ")"};
  }
  return *value;
}

// Digits, with a minus sign before them or not: a whole number, if perhaps
// not one the option takes.
bool writtenWhole(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::uint64_t wholeAtLeast(std::string_view option, std::string_view text, std::uint64_t low) {
  const auto value = wholeNumber(text);
  if (!value && !writtenWhole(text)) {
    throw Refusal{"--" + std::string(option) + ": not a whole number: '" + std::string(text) + "'"};
  }
  if (!value || *value < low) {
    throw Refusal{"--" + std::string(option) + ": " + std::string(text) + " is out of range (" +
                  std::to_string(low) + " to " +
                  std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")"};
  }
  return *value;
}

FieldTexts fieldsFrom(std::string_view text) {
  FieldTexts fields;
  std::size_t count = 0;
  for (std::size_t from = 0;; ++count) {
    const std::size_t comma = text.find(',', from);
    const std::string_view field = text.substr(from, comma - from);
    if (count < fields.size()) fields[count] = std::string(field);
    if (field.find('\r') != std::string_view::npos) {
      throw Refusal{"--fields: a field may not hold a carriage return"};
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (count + 1 != fields.size()) {
    throw Refusal{"--fields: needs six texts separated by commas, not " +
                  std::to_string(count + 1)};
  }
  return fields;
}

void readCommandLine(const std::vector<std::string_view>& arguments, CommandLine& line) {
  SimOptions& options = line.options;
  bool portGiven = false;
  bool ptyGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("--")) {
      throw Refusal{"unexpected argument '" + std::string(argument) + "'"};
    }
    std::string_view name = argument.substr(2);
    std::optional<std::string_view> attached;
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const auto noValue = [&] {
      if (attached) throw Refusal{"--" + std::string(name) + " takes no value"};
    };
    // A value after "=" is taken as it stands; as the next argument it may
    // not start with "--", which names the next option.
    const auto value = [&]() -> std::string_view {
      if (attached) return *attached;
      if (i + 1 == arguments.size()) throw Refusal{"--" + std::string(name) + " needs a value"};
      if (arguments[i + 1].starts_with("--")) {
        throw Refusal{"--" + std::string(name) + " needs a value (the next argument '" +
                      std::string(arguments[i + 1]) + "' is an option)"};
      }
      return arguments[++i];
    };

    if (name == "help") {
      noValue();
      line.action = CommandLine::Action::ShowHelp;
      return;
    } else if (name == "version") {
      noValue();
      line.action = CommandLine::Action::ShowVersion;
      return;
    } else if (name == "frequency") {
      options.frequency = realIn(name, value(), 1.0, 1000.0, "1 to 1000 Hz");
    } else if (name == "noise") {
      options.noise = realIn(name, value(), 0.0, 1.0, "0 to 1 Hz");
    } else if (name == "vector-limit") {
      options.vectorShiftLimit = realIn(name, value(), 0.0, 180.0, "0 to 180 degrees");
    } else if (name == "rocof-limit") {
      options.rocofLimit = realIn(name, value(), 0.05, 10.0, "0.05 to 10 Hz/second");
    } else if (name == "trip-every") {
      const std::string_view text = value();
      options.tripEvery = realIn(name, text, 0.0, 86400.0, "0, or 6 to 86400 seconds");
      if (options.tripEvery != 0.0 && options.tripEvery < TripSchedule::ShortestInterval) {
        throw Refusal{"--trip-every: " + std::string(text) +
                      " is out of range (0, or 6 to 86400 seconds)"};
      }
    } else if (name == "random-start") {
      options.randomStart = wholeAtLeast(name, value(), 0);
    } else if (name == "reports") {
      options.reportLimit = wholeAtLeast(name, value(), 1);
    } else if (name == "fields") {
      options.fixedFields = fieldsFrom(value());
    } else if (name == "no-pacing") {
      noValue();
      options.pacing = false;
    } else if (name == "port") {
      line.portPath = std::string(value());
      if (line.portPath.empty()) throw Refusal{"--port needs a device name"};
      portGiven = true;
    } else if (name == "copy") {
      line.copyPath = std::string(value());
      if (line.copyPath.empty()) throw Refusal{"--copy needs a file name"};
    } else if (name == "pty") {
      noValue();
      ptyGiven = true;
    } else {
      throw Refusal{"unknown option '--" + std::string(name) + "'"};
    }
  }
  if (portGiven && ptyGiven) throw Refusal{"--port and --pty exclude each other"};
  if (options.noise > options.frequency / 10.0) {
    throw Refusal{"--noise: at most a tenth of the frequency"};
  }
  line.destination = portGiven  ? Destination::SerialPort
                     : ptyGiven ? Destination::PseudoTerminal
                                : Destination::StandardOutput;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  try {
    readCommandLine(arguments, line);
  } catch (const Refusal& refusal) {
    line = CommandLine{};
    line.action = CommandLine::Action::Refuse;
    line.problem = refusal.problem;
  }
  return line;
}

std::string usageText() {
  return R"(Usage: rocof-sim [OPTION]...
Send the report stream of a loss-of-mains protection relay, made from a small
model of the mains and the relay, to a serial port, a new pseudo-terminal or
standard output (the default).

Output:
  --port DEVICE         write to the serial device DEVICE, set to 9600 baud,
                        8N2 (8 data bits, no parity, 2 stop bits)
  --pty                 open a pseudo-terminal, print the path of its device
                        on standard output and serve it
  --copy FILE           also write every character sent to FILE (made anew),
                        exactly as the port took it
  --no-pacing           send as fast as the receiver takes the characters
                        (default: 960 characters a second, as on the line)
  --reports N           end after N reports (default: never)

Model:
  --frequency HZ        mains frequency, 1 to 1000 (default: 50)
  --noise HZ            largest wander of the mains frequency, 0 to 1 and at
                        most a tenth of the frequency (default: 0.02)
  --vector-limit DEG    vector-shift limit in degrees, 0 to 180 (default: 8)
  --rocof-limit HZ/S    R.O.C.O.F. limit in Hz/second, 0.05 to 10 (default: 0.5)
  --trip-every SECONDS  one trip every SECONDS, vector shift and R.O.C.O.F. in
                        turn, the first two at 2 and 6 seconds; 6 or more, or
                        0 for no trips (default: 10)
  --random-start N      start of the model's random numbers (default: 1)
  --fields F1,F2,F3,F4,F5,F6
                        send these six texts as the fields of every report
                        in place of the model's values

  --help                show this help and end
  --version             show the version and end
)";
}

}  // namespace rocof::sim
