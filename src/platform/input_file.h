#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rocof {

// A regular file read from its start, through a buffer of its own: small
// reads cost no system call each.
class InputFile {
 public:
  // nullptr with a sentence in `problem` when the file cannot be opened for
  // reading or is not a regular file; `missing` tells that it does not exist.
  [[nodiscard]] static std::unique_ptr<InputFile> open(const std::string& path,
                                                       std::string& problem,
                                                       bool* missing = nullptr);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Up to `capacity` bytes; 0 at the end. Throws CaptureError when a read fails.
  [[nodiscard]] std::size_t read(char* buffer, std::size_t capacity);
  // Back to the start.
  void rewind();

  [[nodiscard]] std::uint64_t size() const { return size_; }
  [[nodiscard]] std::int64_t modifiedUnixMicros() const { return modified_; }
  const std::string& path() const { return path_; }

 private:
  InputFile(std::string path, int fd, std::uint64_t size, std::int64_t modified)
      : path_(std::move(path)), fd_(fd), size_(size), modified_(modified) {}

  std::string path_;
  int fd_;
  std::string buffer_;
  std::size_t first_ = 0;  // the next byte of buffer_ to hand out
  std::uint64_t size_;
  std::int64_t modified_;
};

}  // namespace rocof
