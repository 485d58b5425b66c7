// The simulator's stream through the viewer's own poll cycles. The scripted
// serial device plays the line: each time the viewer waits, the next chunk of
// the stream arrives, and once the window's 62 characters are there, the
// characters that arrive while the viewer processes its report follow, to be
// thrown away by the next drain. The program's drain, window, framing,
// decoding and trip detection do the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "link/receive_window.h"
#include "sim/report_model.h"
#include "sim/stream_recording.h"
#include "sim/trip_schedule.h"
#include "support/program_fixture.h"
#include "trips/trip_log.h"

namespace rocof::sim {
namespace {

using testing::fieldValue;
using testing::Recording;

// How the characters of the line reach the viewer's queue. Everything that
// arrives during one cycle must fit the queue with the window.
struct LineTiming {
  const char* name;
  std::vector<std::size_t> waitChunks;  // arriving per wait of the viewer, in turn
  std::vector<std::size_t> processing;  // arriving while a report is processed, per cycle in turn
};

const LineTiming Timings[] = {
    // Exactly the window, and nothing during processing: the windows follow
    // each other without a gap.
    {"back_to_back", {62}, {0}},
    // One wake-up per window, a few characters late, and processing that
    // takes up to 70 ms.
    {"one_wake_per_window", {62, 66, 70, 64, 68}, {0, 4, 34, 67, 12}},
    // The simulator's pacing: nine or ten characters every 10 ms.
    {"paced", {10, 9, 10, 10, 9}, {3, 10, 1}},
};

struct OptionsCase {
  const char* name;
  SimOptions options;
};

void PrintTo(const LineTiming& timing, std::ostream* out) {
  *out << timing.name;
}
void PrintTo(const OptionsCase& options, std::ostream* out) {
  *out << options.name;
}

SimOptions withTrips(double vectorLimit, double rocofLimit, double every, std::uint64_t start,
                     double frequency = 50.0, double noise = 0.02) {
  SimOptions options;
  options.frequency = frequency;
  options.noise = noise;
  options.vectorShiftLimit = vectorLimit;
  options.rocofLimit = rocofLimit;
  options.tripEvery = every;
  options.randomStart = start;
  return options;
}

// Frequencies up to about 55 Hz keep the rounding of the trip count below half
// a hundredth of a degree, so a jump of a whole tenth shows as exactly that.
const OptionsCase OptionsCases[] = {
    {"defaults", SimOptions{}},
    {"every_6_s", withTrips(8.0, 0.5, 6.0, 7)},
    {"wide_limits", withTrips(20.0, 1.5, 13.0, 12345)},
    {"noisy_48_Hz", withTrips(5.0, 0.25, 7.0, 99, 48.0, 0.05)},
};

constexpr LocalTime StreamStart{1994, 6, 21, 14, 3, 0};
constexpr int StartSecondOfDay = 14 * 3600 + 3 * 60;

// The clock `seconds` into the stream (less than an hour).
LocalTime clockAt(int seconds) {
  LocalTime time = StreamStart;
  time.minute += seconds / 60;
  time.second += seconds % 60;
  return time;
}

class SimulatedLine {
 public:
  SimulatedLine(const std::string& wire, const LineTiming& timing,
                rocof::testing::FixedClock& clock)
      : wire_(wire), timing_(timing), clock_(clock) {
    clock_.time = StreamStart;
  }

  // One wait of the viewer.
  void waitStep(ReceiveQueue& queue) {
    if (queue.count() == 0) windowStart_ = sent_;  // the first wait after the drain
    send(queue, next(timing_.waitChunks, waits_));
    if (queue.count() >= ReceiveWindowLength) send(queue, next(timing_.processing, cycles_));
  }

  std::size_t windowStart() const { return windowStart_; }
  std::size_t stepsNeeded() const {
    return wire_.size() / *std::min_element(timing_.waitChunks.begin(), timing_.waitChunks.end()) +
           2;
  }

 private:
  static std::size_t next(const std::vector<std::size_t>& amounts, std::size_t& index) {
    return amounts[index++ % amounts.size()];
  }

  void send(ReceiveQueue& queue, std::size_t amount) {
    amount = std::min(amount, wire_.size() - sent_);
    for (std::size_t i = 0; i < amount; ++i) {
      queue.receive(static_cast<std::uint8_t>(wire_[sent_ + i]), false);
    }
    sent_ += amount;
    clock_.time = clockAt(static_cast<int>(static_cast<double>(sent_) / LineCharactersPerSecond));
  }

  const std::string& wire_;
  const LineTiming& timing_;
  rocof::testing::FixedClock& clock_;
  std::size_t sent_ = 0;
  std::size_t windowStart_ = 0;
  std::size_t waits_ = 0;
  std::size_t cycles_ = 0;
};

// What the viewer held after a poll cycle, and the report it had processed.
struct Sample {
  std::size_t report;  // index in the recording
  MeasurementSet values;
};

struct LoggedMessage {
  Text text;
  std::size_t report;  // the report whose processing wrote it
};

// A tripped value written with two decimals, as in the trip messages.
std::string twoDecimals(long hundredths) {
  char text[32];
  if (hundredths < 100) {
    std::snprintf(text, sizeof text, "0.%02ld", hundredths);
  } else {
    std::snprintf(text, sizeof text, " %ld.%02ld", hundredths / 100, hundredths % 100);
  }
  return text;
}

// The message for the first report of `event` that shows the trip, with the
// time stamp given. A jump of a whole tenth of a degree is shown as exactly
// that; so is a tripped R.O.C.O.F. value, whose single precision value
// for some step counts lies just below the multiple of 0.05 sent.
std::string expectedMessage(const Recording& recording, const TripEvent& event,
                            const std::string& stamp) {
  const bool vector = event.kind == TripKind::VectorShift;
  const std::size_t field = vector ? 2 : 5;
  const auto& reports = recording.reports;
  const auto first = std::find_if(reports.begin(), reports.end(), [&](const StreamReport& r) {
    return r.time >= event.start && fieldValue(r.fields[field]) != 0.0;
  });
  if (first == reports.end()) return "no report shows the trip at " + std::to_string(event.start);
  const double value = fieldValue(first->fields[field]);
  const std::string date = " on 06-21-1994";
  if (vector) {
    const double period = fieldValue(first->fields[0]);
    const long tenths = std::lround(3600.0 * (period - value) / period);
    return "Vector Trip of " + twoDecimals(10 * tenths) + " Degrees at " + stamp + date +
           std::string(10, ' ');
  }
  const auto steps = static_cast<long>(value);
  return "R.O.C.O.F. Trip of " + twoDecimals(5 * steps) + " Hz/second at " + stamp + date;
}

// The "HH:MM:SS" after " at " in a message, as seconds into the stream.
std::optional<int> stampSeconds(const std::string& message, std::string& stamp) {
  const std::size_t at = message.find(" at ");
  if (at == std::string::npos || at + 12 > message.size()) return std::nullopt;
  stamp = message.substr(at + 4, 8);
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (std::sscanf(stamp.c_str(), "%2d:%2d:%2d", &hour, &minute, &second) != 3) return std::nullopt;
  return hour * 3600 + minute * 60 + second - StartSecondOfDay;
}

class ViewerSamplingTest : public rocof::testing::ProgramTest {
 protected:
  // Runs the whole recording through the viewer; samples and messages are
  // collected after every poll cycle.
  void runThrough(const Recording& recording, const LineTiming& timing) {
    SimulatedLine line(recording.wire, timing, clock);
    for (std::size_t i = 0; i < line.stepsNeeded(); ++i) {
      device.then([&line](ReceiveQueue& queue) { line.waitStep(queue); });
    }
    program.setBetweenCycles([&] { observe(recording, line.windowStart()); });
    ASSERT_EQ(run(), 0);
  }

  void observe(const Recording& recording, std::size_t windowStart) {
    const LineTable& table = program.pipeline().state().lineTable;
    const FieldTexts fields{table[1], table[2], table[3], table[4], table[5], table[6]};
    // The report must lie wholly inside the window.
    const auto& offsets = recording.offsets;
    std::optional<std::size_t> found;
    for (auto i = static_cast<std::size_t>(
             std::lower_bound(offsets.begin(), offsets.end(), windowStart) - offsets.begin());
         i < offsets.size() &&
         offsets[i] + recording.reports[i].wireText.size() <= windowStart + ReceiveWindowLength;
         ++i) {
      if (recording.reports[i].fields == fields) found = i;
    }
    if (!found) {
      ADD_FAILURE() << "the report processed is no whole report of the window at " << windowStart;
      return;
    }
    samples.push_back({*found, program.pipeline().state().measurements});
    const TripLog& log = program.pipeline().state().tripLog;
    while (seenSlot != log.newestSlot) {
      seenSlot = followingTripSlot(seenSlot);
      messages.push_back({log.slots[static_cast<std::size_t>(seenSlot)], *found});
    }
  }

  std::vector<Sample> samples;
  std::vector<LoggedMessage> messages;
  int seenSlot = 0;
};

class ViewerSampling : public ViewerSamplingTest,
                       public ::testing::WithParamInterface<std::tuple<OptionsCase, LineTiming>> {};

TEST_P(ViewerSampling, EachScheduledTripGivesExactlyOneMessageWithTheRelaysValue) {
  const auto& [optionsCase, timing] = GetParam();
  const SimOptions& options = optionsCase.options;
  const auto plan = testing::planTrips(options.tripEvery, 75.0);
  const Recording recording = testing::recordSeconds(options, plan.recordSeconds);
  runThrough(recording, timing);

  ASSERT_EQ(messages.size(), plan.events.size());
  for (std::size_t k = 0; k < plan.events.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "trip " << k);
    const TripEvent& event = plan.events[k];
    const LoggedMessage& message = messages[k];
    std::string stamp;
    const auto seconds = stampSeconds(message.text, stamp);
    ASSERT_TRUE(seconds.has_value()) << message.text;
    EXPECT_EQ(message.text, expectedMessage(recording, event, stamp));
    // Written for a report of the trip, within half a second of the relay
    // showing it; stamped with the time the report came in.
    const double reportTime = recording.reports[message.report].time;
    const double showing = event.kind == TripKind::VectorShift ? 0.0 : ReportModel::RocofTripDelay;
    EXPECT_GE(reportTime, event.start + showing);
    EXPECT_LT(reportTime, event.start + showing + 0.5);
    EXPECT_GE(*seconds, static_cast<int>(std::floor(reportTime)));
    EXPECT_LE(*seconds, static_cast<int>(std::floor(reportTime + 0.5)));
  }
  // The ring keeps the last eight, oldest first.
  std::vector<Text> lastEight;
  for (std::size_t k = messages.size() > 8 ? messages.size() - 8 : 0; k < messages.size(); ++k) {
    lastEight.push_back(messages[k].text);
  }
  EXPECT_EQ(listTripMessages(program.pipeline().state().tripLog), lastEight);
}

bool duringRocofEvent(const std::vector<TripEvent>& events, double time) {
  return std::any_of(events.begin(), events.end(), [time](const TripEvent& event) {
    return event.kind == TripKind::Rocof && time >= event.start &&
           time < event.start + TripSchedule::ShortestInterval;
  });
}

TEST_P(ViewerSampling, TheValuesShownAreThoseOfAFreshWholeReportAndMatchTheModel) {
  const auto& [optionsCase, timing] = GetParam();
  const SimOptions& options = optionsCase.options;
  const auto plan = testing::planTrips(options.tripEvery, 40.0);
  const Recording recording = testing::recordSeconds(options, plan.recordSeconds);
  runThrough(recording, timing);

  const double oneCount = options.frequency * options.frequency / TimeBaseHz;
  ASSERT_GT(samples.size(), 100u);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const Sample& sample = samples[k];
    const StreamReport& report = recording.reports[sample.report];
    SCOPED_TRACE(::testing::Message() << "report at " << report.time);
    if (k > 0) {
      // Each cycle takes a report that came after the one before, and no
      // cycle is lost to a window without a report.
      const StreamReport& before = recording.reports[samples[k - 1].report];
      EXPECT_GT(sample.report, samples[k - 1].report);
      EXPECT_LT(report.time - before.time, 0.3);
    }
    const MeasurementSet& values = sample.values;
    const double period = fieldValue(report.fields[0]);
    EXPECT_NEAR(values.frequency, TimeBaseHz / period, 1e-6 * options.frequency);
    if (!duringRocofEvent(plan.events, report.time)) {
      EXPECT_NEAR(values.frequency, options.frequency, options.noise + 2 * oneCount);
    }
    // The limits as set, also while the frequency is away from its setting;
    // the vector-shift limit to within the rounding of its count.
    EXPECT_NEAR(values.vectorShiftLimit, options.vectorShiftLimit, 180.0 / period + 1e-5);
    EXPECT_EQ(values.rocofLimit, static_cast<Real>(options.rocofLimit));
    EXPECT_NEAR(values.rocofPresent, 0.05 * fieldValue(report.fields[4]), 1e-6);
    EXPECT_NEAR(values.rocofTripped, 0.05 * fieldValue(report.fields[5]), 1e-6);
    const double tripCount = fieldValue(report.fields[2]);
    if (tripCount == 0.0) {
      EXPECT_EQ(values.vectorShiftTripped, 0);
    } else if (values.vectorShiftTripped != 0) {
      EXPECT_NEAR(values.vectorShiftTripped, 360.0 * (period - tripCount) / period, 0.02);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StreamsAndLines, ViewerSampling,
                         ::testing::Combine(::testing::ValuesIn(OptionsCases),
                                            ::testing::ValuesIn(Timings)),
                         [](const ::testing::TestParamInfo<ViewerSampling::ParamType>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" +
                                  std::get<1>(param.param).name;
                         });

TEST_F(ViewerSamplingTest, FixedFieldsGiveTheirOwnValuesAndOneTripOfEachKind) {
  // Field 3 gives 360 * (40000 - 39200) / 40000 = 7.2 degrees; field 6 0.35,
  // held in single precision just below it and logged as sent.
  SimOptions options;
  options.fixedFields = FieldTexts{"9C40", "0379", "9920", "000A", "0007", "0007"};
  const Recording recording = testing::recordSeconds(options, 2.0);
  runThrough(recording, Timings[1]);
  ASSERT_GE(samples.size(), 10u);
  for (const Sample& sample : samples) {
    EXPECT_EQ(sample.values.frequency, 50);
    EXPECT_EQ(sample.values.rocofLimit, 0.5f);
    EXPECT_EQ(sample.values.rocofTripped, 0.35f);
  }
  EXPECT_EQ(samples[0].values.vectorShiftTripped, 0);
  EXPECT_EQ(samples.back().values.vectorShiftTripped, 7.2f);
  // A trip count that never returns to 0 and a tripped value that stays: the
  // R.O.C.O.F. message with the first report, the vector shift with the second.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "R.O.C.O.F. Trip of 0.35 Hz/second at 14:03:00 on 06-21-1994");
  EXPECT_EQ(messages[1].text, "Vector Trip of  7.20 Degrees at 14:03:00 on 06-21-1994          ");
  EXPECT_EQ(messages[0].report, samples[0].report);
  EXPECT_EQ(messages[1].report, samples[1].report);
}

}  // namespace
}  // namespace rocof::sim
