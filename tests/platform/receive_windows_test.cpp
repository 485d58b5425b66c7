// The windows the viewer takes from a real pseudo-terminal are those that a
// receiver storing each character the moment it arrives would give, whether
// the line brings the characters one by one at its pace or in bursts: the
// same drains, the same 62 characters, the same 255 limit and overflow (69).
// (A pseudo-terminal cannot make line errors; their marks are parsed by
// MarkParser and raised by the queue, tested apart.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/run_time_error.h"
#include "link/receive_queue.h"
#include "link/serial_link.h"
#include "platform/linux_serial_device.h"
#include "platform/mark_parser.h"
#include "support/fixed_clock.h"
#include "support/pty_port.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;

// A receiver as the line sees it: every character is stored the moment it
// arrives, under the queue's rules. Characters fed to it arrive at the
// link's next look at the queue.
class ImmediateReceiver final : public SerialDevice {
 public:
  // The line's characters, marked as the terminal driver marks them.
  void feed(const std::string& characters) {
    for (char c : characters) pending_ += c == '\377' ? std::string("\377\377") : std::string(1, c);
  }

  AttachOutcome attach(int, ReceiveQueue& queue) override {
    queue_ = &queue;
    return AttachOutcome::Attached;
  }
  std::string attachFailure() const override { return {}; }
  std::string deviceName(int) const override { return "immediate"; }
  void program(const LineSettings&) override {}
  ModemLines modemLines() override { return ModemLines{true, true, true}; }
  void detach() override {}
  void awaitCharacters(ReceiveQueue&, int) override { storeReceived(*queue_); }
  void storeReceived(ReceiveQueue& queue) override {
    marks_.feed(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size(),
                [&](std::uint8_t c, bool error) { queue.receive(c, error); });
    pending_.clear();
  }

 private:
  ReceiveQueue* queue_ = nullptr;
  std::string pending_;
  MarkParser marks_;
};

using testing::PtyPort;

// Writes to the line one character per write at the line's pace, or all at
// once.
void lineWrite(const PtyPort& port, const std::string& bytes, bool oneByOne) {
  if (!oneByOne) {
    port.write(bytes);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::this_thread::sleep_until(start + i * 1042us);
    ASSERT_EQ(::write(port.master, &bytes[i], 1), 1);
  }
}

enum class Step { Feed, Drain, Window };

struct Action {
  Step step;
  std::string bytes;  // what the line brings first (during the window's wait, for Window)
};

// What each action came to: the window, the code raised, and what was left
// waiting. A window's characters come while the window waits, on a thread of
// their own when `whileWaiting`.
std::string outcome(SerialLink& link, const Action& action, const std::function<void()>& feed,
                    bool whileWaiting) {
  std::string result;
  try {
    if (action.step == Step::Drain) {
      link.drainReceiveQueue();
      result = "drained";
    } else if (action.step == Step::Window && !whileWaiting) {
      feed();
      result = "window " + link.fillReceiveWindow().value();
    } else if (action.step == Step::Window) {
      std::thread line(feed);
      try {
        result = "window " + link.fillReceiveWindow().value();
      } catch (...) {
        line.join();
        throw;
      }
      line.join();
    } else {
      feed();
      result = "fed";
    }
  } catch (const RunTimeError& error) {
    result = "error " + std::to_string(error.code);
  }
  return result + ", waiting " + std::to_string(link.charactersWaiting(1));
}

std::vector<std::string> throughImmediateReceiver(const std::vector<Action>& actions) {
  testing::FixedClock clock;
  ImmediateReceiver device;
  SerialLink link(device, clock);
  link.openLink(1, "COM1:9600,N,8", "R", 128);
  std::vector<std::string> outcomes;
  for (const Action& action : actions) {
    outcomes.push_back(outcome(
        link, action, [&] { device.feed(action.bytes); }, false));
  }
  return outcomes;
}

std::vector<std::string> throughPseudoTerminal(const std::vector<Action>& actions,
                                               const std::vector<std::string>& expected,
                                               bool oneByOne) {
  PtyPort port;
  testing::FixedClock clock;
  LinuxSerialDevice device({{1, port.path}});
  SerialLink link(device, clock);
  link.openLink(1, "COM1:9600,N,8", "R", 128);
  EXPECT_TRUE(port.raw());
  std::vector<std::string> outcomes;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& action = actions[i];
    outcomes.push_back(outcome(
        link, action, [&] { lineWrite(port, action.bytes, oneByOne); }, true));
    // What the kernel has not handed over yet has not arrived: a write to
    // the master returns before the line discipline has the characters
    // (the kernel hands them over from a work queue of its own, later on a
    // busy machine). So what is left waiting is looked at again until it is
    // what the receiver that stores each character at once left (it only
    // grows as the rest comes in), for two seconds at most. After a feed the
    // kernel first gets its moment: the queue may look full before the last
    // characters are in, and they must come before the next step.
    if (action.step == Step::Feed) std::this_thread::sleep_for(30ms);
    const std::string done = outcomes.back().substr(0, outcomes.back().rfind(", waiting "));
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (outcomes.back() != expected[i] && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
      outcomes.back() = done + ", waiting " + std::to_string(link.charactersWaiting(1));
    }
  }
  link.closeLink(1);
  return outcomes;
}

std::string counting(int count, int from = 0) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + (from + i) % 26));
  return text;
}

TEST(ReceiveWindows, AreThoseOfAReceiverThatStoresEachCharacterAsItComes) {
  struct Case {
    std::string what;
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {"a window while the line brings it",
       {{Step::Drain, ""},
        {Step::Window, counting(70)},
        {Step::Drain, ""},
        {Step::Window, counting(62, 70)}}},
      {"characters before the drain are thrown away",
       {{Step::Feed, counting(40)}, {Step::Drain, ""}, {Step::Window, counting(62, 40)}}},
      {"a window of what already waits, the rest left for the drain",
       {{Step::Feed, counting(100)}, {Step::Window, ""}, {Step::Drain, ""}}},
      {"more than the queue holds",
       {{Step::Feed, counting(300)},
        {Step::Drain, ""},
        {Step::Drain, ""},
        {Step::Window, counting(62, 300)}}},
      {"as many as the count can tell",
       {{Step::Feed, counting(255)}, {Step::Drain, ""}, {Step::Drain, ""}}},
      {"a byte 255, which the driver doubles",
       {{Step::Feed, counting(10) + "\377"},
        {Step::Drain, ""},
        {Step::Window, counting(30) + "\377" + counting(31)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto expected = throughImmediateReceiver(c.actions);
    EXPECT_EQ(throughPseudoTerminal(c.actions, expected, true), expected) << "one by one";
    EXPECT_EQ(throughPseudoTerminal(c.actions, expected, false), expected) << "in bursts";
  }
}

}  // namespace
}  // namespace rocof
