#include "control/command_line.h"

#include <charconv>
#include <set>

#include "common/whole_number.h"
#include "control/relay_id.h"

namespace rocof {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const auto usage = [&](std::string problem) {
    CommandLine wrong;
    wrong.action = CommandLine::Action::Usage;
    wrong.problem = std::move(problem);
    return wrong;
  };
  bool logOptionGiven = false;
  bool speedGiven = false;
  bool mqttOptionGiven = false;
  // Every option counts once: a second one would silently replace the first
  // (a --log in ROCOF_OPTIONS would move the unit's journal elsewhere).
  std::set<std::string> optionsGiven;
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
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const char* needs = name == "--port"            ? "a device"
                        : name == "--log"           ? "a folder"
                        : name == "--log-every"     ? "a whole number of seconds from 0 to 86400"
                        : name == "--log-buffer"    ? "a whole number of rows from 16 to 1000000"
                        : name == "--capture"       ? "a file"
                        : name == "--replay"        ? "a file"
                        : name == "--speed"         ? "a factor from 0.1 to 100, or max"
                        : name == "--relay-id"      ? "a name"
                        : name == "--trend-minutes" ? "a number of minutes from 0.5 to 60, or 0"
                        : name == "--metrics"       ? "[ADDR:]PORT"
                        : name == "--mqtt"          ? "a broker's URL"
                        : name == "--mqtt-password-file" ? "a file"
                        : name == "--mqtt-ca"            ? "a file"
                        : name == "--mqtt-cert"          ? "a file"
                        : name == "--mqtt-key"           ? "a file"
                        : name == "--mqtt-every" ? "a whole number of seconds from 1 to 3600"
                        : name == "--mqtt-queue" ? "a whole number of events from 1 to 1000000"
                        : name == "--record-seconds"
                            ? "PRE,POST: two whole numbers of seconds from 1 to 60"
                            : nullptr;
    const bool flag =
        argument == "--demo" || argument == "--headless" || argument == "--trend-ascii";
    if ((needs != nullptr || flag) && !optionsGiven.insert(name).second) {
      return usage(name + " is given twice");
    }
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
    } else if (argument == "--headless") {
      line.headless = true;
    } else if (argument == "--trend-ascii") {
      line.trendAscii = true;
    } else if (name == "--trend-minutes") {
      const std::string text = value.value_or("");
      double minutes = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
      if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
          !(minutes == 0 || (minutes >= 0.5 && minutes <= 60))) {
        return usage(name + " needs " + needs);
      }
      line.trendMinutes = minutes;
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
    } else if (name == "--record-seconds") {
      const std::string text = value.value_or("");
      const auto comma = text.find(',');
      const auto pre = wholeNumber(text.substr(0, comma), 1, 60);
      const auto post =
          comma == std::string::npos ? std::nullopt : wholeNumber(text.substr(comma + 1), 1, 60);
      if (!pre || !post) return usage(name + " needs " + needs);
      line.recordPreSeconds = static_cast<int>(*pre);
      line.recordPostSeconds = static_cast<int>(*post);
      logOptionGiven = true;
    } else if (name == "--relay-id") {
      if (!value) return usage(name + " needs " + needs);
      if (const std::string problem = relayIdProblem(*value); !problem.empty()) {
        return usage("--relay-id: " + problem);
      }
      line.relayId = *value;
    } else if (name == "--metrics") {
      if (!value) return usage(name + " needs " + needs);
      ListenAddressParse parsed = parseListenAddress(*value);
      if (!parsed.address) return usage("--metrics: " + parsed.problem);
      line.metrics = std::move(parsed.address);
    } else if (name == "--mqtt") {
      if (!value || value->empty()) return usage(name + " needs " + needs);
      BrokerUrlParse parsed = parseBrokerUrl(*value);
      if (!parsed.url) return usage("--mqtt: " + parsed.problem);
      line.mqtt = std::move(parsed.url);
    } else if (name == "--mqtt-password-file" || name == "--mqtt-ca" || name == "--mqtt-cert" ||
               name == "--mqtt-key") {
      if (!value || value->empty()) return usage(name + " needs " + needs);
      (name == "--mqtt-password-file" ? line.mqttPasswordFile
       : name == "--mqtt-ca"          ? line.mqttCa
       : name == "--mqtt-cert"        ? line.mqttCert
                                      : line.mqttKey) = *value;
      mqttOptionGiven = true;
    } else if (name == "--mqtt-every") {
      const auto seconds = wholeNumber(value.value_or(""), 1, 3600);
      if (!seconds) return usage(name + " needs " + needs);
      line.mqttEverySeconds = static_cast<int>(*seconds);
      mqttOptionGiven = true;
    } else if (name == "--mqtt-queue") {
      const auto events = wholeNumber(value.value_or(""), 1, 1000000);
      if (!events) return usage(name + " needs " + needs);
      line.mqttQueue = static_cast<std::size_t>(*events);
      mqttOptionGiven = true;
    } else if (name == "--capture") {
      if (!value || value->empty()) return usage("--capture needs a file");
      line.capture = *value;
    } else if (name == "--replay") {
      if (!value || value->empty()) return usage("--replay needs a file");
      line.replay = *value;
    } else if (name == "--speed") {
      const std::string text = value.value_or("");
      double speed = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), speed);
      if (text == "max") {
        line.fastest = true;
      } else if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
                 !(speed >= 0.1) || !(speed <= 100)) {
        return usage("--speed needs a factor from 0.1 to 100, or max");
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
  if (logOptionGiven && !line.logFolder) {
    return usage("--log-every, --log-buffer and --record-seconds need --log");
  }
  if (line.replay && (line.demo || line.port)) {
    return usage("--replay plays a capture in place of a port: it excludes --port and --demo");
  }
  if (line.replay && line.capture) return usage("--replay and --capture exclude each other");
  if (speedGiven && !line.replay) return usage("--speed is the speed of a --replay");
  if (mqttOptionGiven && !line.mqtt) return usage("the --mqtt-... options need --mqtt");
  if (line.mqtt && !line.mqtt->tls && (line.mqttCa || line.mqttCert || line.mqttKey)) {
    return usage("--mqtt-ca, --mqtt-cert and --mqtt-key are for a mqtts:// broker");
  }
  if (line.mqttCert.has_value() != line.mqttKey.has_value()) {
    return usage("--mqtt-cert and --mqtt-key go together");
  }
  if (line.mqttPasswordFile && line.mqtt && line.mqtt->user.empty()) {
    return usage("--mqtt-password-file needs a user in the URL: mqtt://USER@HOST");
  }
  if (line.port && namesNetworkPort(*line.port)) {
    NetworkPortParse parsed = parseNetworkPort(*line.port);
    if (!parsed.port) return usage("--port: " + parsed.problem);
    line.networkPort = std::move(parsed.port);
  }
  if (line.relayId.empty()) {
    line.relayId = defaultRelayId(line.port, line.networkPort, line.replay, line.demo);
  }
  return line;
}

std::string usageText(const std::string& programName) {
  return "Usage: " + programName +
         " [--port DEVICE|URL | --demo] [--capture FILE] [--headless]\n"
         "       [--log DIR [--log-every SECONDS] [--log-buffer ROWS]\n"
         "                  [--record-seconds PRE,POST]] [--relay-id NAME]\n"
         "       [--metrics [ADDR:]PORT] [--trend-minutes M] [--trend-ascii]\n"
         "       [--mqtt URL [--mqtt-password-file FILE] [--mqtt-every SECONDS]\n"
         "        [--mqtt-queue N] [--mqtt-ca FILE] [--mqtt-cert FILE --mqtt-key FILE]]\n"
         "       " +
         programName +
         " --replay FILE [--speed X|max] [--headless]\n"
         "       [--log DIR [--log-every SECONDS] [--log-buffer ROWS]\n"
         "                  [--record-seconds PRE,POST]] [--relay-id NAME]\n"
         "       [--metrics [ADDR:]PORT] [--trend-minutes M] [--trend-ascii]\n"
         "       [--mqtt URL [--mqtt-password-file FILE] [--mqtt-every SECONDS]\n"
         "        [--mqtt-queue N] [--mqtt-ca FILE] [--mqtt-cert FILE --mqtt-key FILE]]\n"
         "Shows the live values and the trip log of a loss-of-mains protection relay\n"
         "that reports on a serial port (9600 baud, 8N2: 8 data bits, no parity,\n"
         "2 stop bits).\n"
         "\n"
         "  --port DEVICE  the serial device to listen on (default /dev/ttyS0),\n"
         "                 for example /dev/ttyUSB0 or /dev/serial/by-id/...\n"
         "  --port URL     a serial port behind a serial device server (ser2net):\n"
         "                 tcp://HOST:PORT (or socket://) for a raw TCP port,\n"
         "                 rfc2217://HOST:PORT for Telnet with COM port control;\n"
         "                 add ?ign_modem when the server's device has no modem\n"
         "                 lines. HOST is a name, an IPv4 or an [IPv6] address.\n"
         "  --demo         listen to a simulated relay built into the viewer\n"
         "  --capture FILE write every character the line delivers to FILE, and\n"
         "                 their times to FILE.timing (FILE must not exist)\n"
         "  --replay FILE  play a capture (or any raw log of the line) to the viewer:\n"
         "                 at its recorded pace when FILE.timing is beside it, with\n"
         "                 the capture's own times; otherwise at 960 characters/s\n"
         "  --speed X      of a replay: X times as fast (0.1 to 100); max: as fast as\n"
         "                 it goes, the same every time, also without a terminal\n"
         "                 (then the last picture is printed as text at the end)\n"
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
         "  --record-seconds PRE,POST\n"
         "                 each trip writes a COMTRADE record to DIR/records with\n"
         "                 the reports of PRE seconds before it and POST after it\n"
         "                 (1 to 60 each; default 10,10)\n"
         "  --headless     run without a screen, as a service does: nothing is drawn\n"
         "                 and standard output is not used; each start, trip, line\n"
         "                 error, lost or returned port and end is one line on\n"
         "                 standard error (any TERM, no terminal needed)\n"
         "  --relay-id NAME\n"
         "                 the name that stands for the relay where the run is\n"
         "                 told to other systems: letters, digits, '.', '_' and\n"
         "                 '-' (default: the port's file name, the host of a\n"
         "                 network port, the replayed file's name, or demo)\n"
         "  --metrics [ADDR:]PORT\n"
         "                 serve the run's state as Prometheus metrics at\n"
         "                 http://ADDR:PORT/metrics; ADDR is 127.0.0.1 unless given\n"
         "                 (0.0.0.0 or [::] for every interface)\n"
         "  --trend-minutes M\n"
         "                 on a terminal of 34 rows or more, plot the frequency and\n"
         "                 the R.O.C.O.F. of the last M minutes below the picture\n"
         "                 (0.5 to 60, default 2; 0 for no plots)\n"
         "  --trend-ascii  draw the plots in plain ASCII, not braille (for a font\n"
         "                 without braille; TERM=linux and locales that are not\n"
         "                 UTF-8 get ASCII anyway)\n"
         "  --mqtt URL     publish the relay's status, values and events to an MQTT\n"
         "                 broker: mqtt://[USER@]HOST[:PORT][/PREFIX], or mqtts://\n"
         "                 for TLS; topics PREFIX/RELAY-ID/status, .../values and\n"
         "                 .../events (PREFIX rocof by default). With --log every\n"
         "                 event reaches the broker, in order, after any outage\n"
         "  --mqtt-password-file FILE\n"
         "                 the user's password, from a file only its owner can read\n"
         "                 (or from the environment variable ROCOF_MQTT_PASSWORD;\n"
         "                 never in the URL)\n"
         "  --mqtt-every SECONDS\n"
         "                 one values message per SECONDS at the most (default 1)\n"
         "  --mqtt-queue N without --log, events kept in memory while the broker is\n"
         "                 away (default 10000; the oldest go first, and are counted)\n"
         "  --mqtt-ca FILE the CA certificates that vouch for a mqtts:// broker\n"
         "                 (default: the system's)\n"
         "  --mqtt-cert FILE --mqtt-key FILE\n"
         "                 a client certificate and its key for a mqtts:// broker\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "Ctrl+C ends the viewer within a second: at the next report, or half a\n"
         "second after the key on a silent line; a second Ctrl+C ends it at once.\n"
         "The last picture stays on the terminal, and the cursor is left at the\n"
         "start of the row below it. SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2\n"
         "end it at once, the same way. A replay ends by itself at the end of its\n"
         "capture.\n"
         "\n"
         "Exit status: 0 when ended by Ctrl+C, a signal or the end of a replay; 1\n"
         "when the port cannot be opened, standard output is not a terminal it can\n"
         "draw on (--headless and --speed max need none), the journal's folder\n"
         "cannot be used or journal rows were lost, a capture cannot be made,\n"
         "written or played, or the metrics' address cannot be listened on; 2 for\n"
         "a wrong command line (an option given twice among them).\n";
}

}  // namespace rocof
