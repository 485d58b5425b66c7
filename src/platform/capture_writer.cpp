#include "platform/capture_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace rocof {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto WriteInterval = std::chrono::milliseconds(100);
constexpr auto SyncInterval = std::chrono::milliseconds(500);
// The receiver waits when this much is still to be written, rather than
// losing a character of the capture.
constexpr std::size_t LargestBacklog = 4 << 20;

int createNew(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  if (errno == EEXIST) {
    problem = "capture file " + path +
              " exists already; a capture is never overwritten or added to: name a new file";
  } else {
    problem = "cannot create capture file " + path + ": " + std::strerror(errno);
  }
  return -1;
}

void syncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<std::unique_ptr<CaptureWriter>> CaptureWriter::create(const std::string& path,
                                                             const std::string& port,
                                                             Clock& clock) {
  using Made = Result<std::unique_ptr<CaptureWriter>>;
  std::string problem;
  const int dataFd = createNew(path, problem);
  if (dataFd < 0) return Made::failure(problem);
  const int timingFd = createNew(path + ".timing", problem);
  if (timingFd < 0) {
    ::close(dataFd);
    ::unlink(path.c_str());
    return Made::failure(problem);
  }
  syncFolderOf(path);
  return std::unique_ptr<CaptureWriter>(new CaptureWriter(path, port, clock, dataFd, timingFd));
}

CaptureWriter::CaptureWriter(std::string path, std::string port, Clock& clock, int dataFd,
                             int timingFd)
    : path_(std::move(path)),
      port_(std::move(port)),
      clock_(clock),
      dataFd_(dataFd),
      timingFd_(timingFd) {
  writer_ = std::thread([this] {
    writeLoop();
    const std::lock_guard lock(mutex_);
    writerDone_ = true;
    done_.notify_all();
  });
}

CaptureWriter::~CaptureWriter() {
  if (!stuck_) static_cast<void>(finish());
}

std::int64_t CaptureWriter::steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             SteadyClock::now().time_since_epoch())
      .count();
}

void CaptureWriter::started(const LineSettings& settings) {
  const std::int64_t startUnixMicros = clock_.unixMicroseconds();
  const bool synchronized = clock_.synchronized();
  std::lock_guard lock(mutex_);
  if (recorder_.started()) return;
  recorder_.start(startUnixMicros, synchronized, steadyMicros(), port_, settings, timing_);
  work_.notify_one();
}

void CaptureWriter::handOver(std::unique_lock<std::mutex>& lock) {
  room_.wait(lock, [&] { return data_.size() < LargestBacklog || stopping_ || !problem_.empty(); });
}

void CaptureWriter::received(const std::uint8_t* characters, std::size_t count) {
  const std::int64_t at = steadyMicros();
  std::unique_lock lock(mutex_);
  handOver(lock);
  recorder_.characters(characters, count, at, data_, timing_);
  handedOver_ += count;
}

void CaptureWriter::lineError() {
  const std::int64_t at = steadyMicros();
  std::lock_guard lock(mutex_);
  recorder_.lineError(at, timing_);
}

void CaptureWriter::portLost() {
  const std::int64_t at = steadyMicros();
  std::lock_guard lock(mutex_);
  recorder_.portLost(at, timing_);
}

void CaptureWriter::portBack() {
  const std::int64_t at = steadyMicros();
  std::lock_guard lock(mutex_);
  recorder_.portBack(at, timing_);
}

void CaptureWriter::cycleLooked(CyclePoint point, std::uint64_t received) {
  const std::int64_t at = steadyMicros();
  std::lock_guard lock(mutex_);
  if (!recorder_.started()) return;
  recorder_.cycleLooked(point, received, at, timing_);
}

bool CaptureWriter::writeAll(int fd, const std::string& text, const std::string& name) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      std::lock_guard lock(mutex_);
      problem_ = "the capture stopped: cannot write " + name + ": " +
                 (wrote < 0 ? std::strerror(errno) : "nothing written");
      room_.notify_all();
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

void CaptureWriter::writeLoop() {
  auto lastSync = SteadyClock::now();
  bool unsynced = false;
  std::string data;
  std::string timing;
  for (;;) {
    bool stop = false;
    {
      std::unique_lock lock(mutex_);
      work_.wait_for(lock, WriteInterval, [&] { return stopping_; });
      stop = stopping_;
      if (!problem_.empty()) {
        data_.clear();
        timing_.clear();
        if (stop) return;
        continue;
      }
      data.swap(data_);
      timing.swap(timing_);
      room_.notify_all();
    }
    // The characters first: a hard end then leaves characters without their
    // timing line, which a replay still plays, never a line without them.
    if (!data.empty() || !timing.empty()) {
      if (!writeAll(dataFd_, data, path_) || !writeAll(timingFd_, timing, path_ + ".timing")) {
        if (stop) return;
        continue;
      }
      data.clear();
      timing.clear();
      unsynced = true;
    }
    const auto now = SteadyClock::now();
    if (unsynced && (stop || now - lastSync >= SyncInterval)) {
      if (::fdatasync(dataFd_) != 0 || ::fdatasync(timingFd_) != 0) {
        std::lock_guard lock(mutex_);
        problem_ = std::string("the capture stopped: cannot bring it to stable storage: ") +
                   std::strerror(errno);
        room_.notify_all();
      }
      unsynced = false;
      lastSync = now;
    }
    if (stop) return;
  }
}

std::string CaptureWriter::finish() {
  return finish(std::chrono::milliseconds::max());
}

std::string CaptureWriter::finish(std::chrono::milliseconds longest) {
  if (stuck_) {
    const std::lock_guard lock(mutex_);
    return problem_;
  }
  if (writer_.joinable()) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_.notify_one();
    room_.notify_all();
    const auto writerDone = [this] { return writerDone_; };
    if (longest == std::chrono::milliseconds::max()) {
      done_.wait(lock, writerDone);
    } else if (!done_.wait_for(lock, longest, writerDone)) {
      // The writer is blocked in the system: it keeps its files.
      stuck_ = true;
      problem_ = "the capture's disk did not finish the last writes in time";
      std::string said = problem_;
      lock.unlock();
      writer_.detach();
      return said;
    }
    lock.unlock();
    writer_.join();
  }
  if (dataFd_ >= 0) {
    ::close(dataFd_);
    ::close(timingFd_);
    dataFd_ = timingFd_ = -1;
    if (!recorder_.started()) {
      // The port never opened: nothing was captured.
      ::unlink(path_.c_str());
      ::unlink((path_ + ".timing").c_str());
    }
  }
  return problem_;
}

}  // namespace rocof
