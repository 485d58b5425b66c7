#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/capture_recorder.h"
#include "common/clock.h"
#include "common/result.h"
#include "link/receive_tap.h"

namespace rocof {

// A capture of the line in two files that grow by appends: FILE, the
// characters as the receiver took them, and FILE.timing, the timing lines.
// The receiver's thread hands them over; a thread of its own writes them and
// puts them on stable storage at least once a second. A write that fails
// stops the capture (the viewer carries on) and is reported by finish().
class CaptureWriter final : public ReceiveTap {
 public:
  // Creates both files; refuses when either exists or cannot be made.
  // `port` names the device in the header; `clock` gives the start time and
  // whether it is kept in step.
  [[nodiscard]] static Result<std::unique_ptr<CaptureWriter>> create(const std::string& path,
                                                                     const std::string& port,
                                                                     Clock& clock);
  ~CaptureWriter() override;
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  void started(const LineSettings& settings) override;
  void received(const std::uint8_t* characters, std::size_t count) override;
  void lineError() override;
  void portLost() override;
  void portBack() override;
  void cycleLooked(CyclePoint point, std::uint64_t received) override;

  // Writes and syncs what is left and closes the files. Returns the
  // problem that stopped the capture, or an empty text. Files of a run whose
  // port never opened hold nothing and are removed. Waits for the disk
  // however long it takes.
  [[nodiscard]] std::string finish();
  // The same, waiting at most `longest` for the writer: a disk that never
  // answers leaves the writer blocked in the system (stuck() says so, and
  // the process must end without destroying the capture).
  [[nodiscard]] std::string finish(std::chrono::milliseconds longest);
  [[nodiscard]] bool stuck() const { return stuck_; }
  // The characters the receiver handed over so far, from any thread.
  [[nodiscard]] std::uint64_t handedOver() const { return handedOver_.load(); }

 private:
  CaptureWriter(std::string path, std::string port, Clock& clock, int dataFd, int timingFd);
  [[nodiscard]] static std::int64_t steadyMicros();
  void writeLoop();
  [[nodiscard]] bool writeAll(int fd, const std::string& text, const std::string& name);
  void handOver(std::unique_lock<std::mutex>& lock);

  std::string path_;
  std::string port_;
  Clock& clock_;
  int dataFd_;
  int timingFd_;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable room_;
  std::condition_variable done_;  // the writer has returned
  bool writerDone_ = false;
  bool stuck_ = false;
  std::atomic<std::uint64_t> handedOver_{0};
  CaptureRecorder recorder_;
  std::string data_;
  std::string timing_;
  bool stopping_ = false;
  std::string problem_;
  std::thread writer_;
};

}  // namespace rocof
