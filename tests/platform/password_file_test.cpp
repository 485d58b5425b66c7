/*
 * Checks that readPasswordFile takes a password from a regular file only, and what it reports
 * otherwise. Each test works in a temporary directory of its own, made and removed by the fixture,
 * and calls the reader on real files, links, FIFOs and a device. A success is compared by value, a
 * refusal by its message, which must name the path as it was passed in.
 */
#include "platform/password_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace rocof {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class PasswordFileTest : public ::testing::Test {
 protected:
  PasswordFileTest() {
    std::string pattern = (fs::temp_directory_path() / "rocof-password-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
    root = ::mkdtemp(pattern.data());
  }
  ~PasswordFileTest() override { fs::remove_all(root); }

  fs::path secret(const std::string& name, const std::string& text) const {
    const fs::path path = root / name;
    // The unnamed stream closes at the end of this statement, so the text is on file before anyone
    // reads it.
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }

  fs::path root;
};

TEST_F(PasswordFileTest, AFifoIsRefusedAtOnceWithoutWaitingForAWriter) {
  const fs::path fifo = root / "password";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Runs on its own thread because opening a FIFO for reading normally blocks until a writer
  // appears; called directly, that would hang the test.
  auto reading = std::async(std::launch::async, [&] { return readPasswordFile(fifo.string()); });
  if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Blocked in open: a writer that comes and goes lets it go, so that the
    // test ends.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    reading.wait();
    FAIL() << "reading a FIFO waited for a writer";
  }
  const Result<std::string> password = reading.get();
  ASSERT_FALSE(password);
  EXPECT_EQ(password.problem(), "the password file " + fifo.string() + " is not a plain file");
}

TEST_F(PasswordFileTest, OnlyAPlainFileIsTakenThroughAnyLinks) {
  const fs::path file = secret("password", "right horse\nsecond line\n");
  fs::create_symlink(file, root / "link");
  fs::create_directory(root / "folder");
  const fs::path fifo = root / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, root / "link-to-fifo");

  // Only the first line counts, without its newline: "right horse\nsecond line\n" gives "right
  // horse".
  EXPECT_EQ(readPasswordFile(file.string()).value(), "right horse");
  EXPECT_EQ(readPasswordFile((root / "link").string()).value(), "right horse");
  for (const fs::path& refused : {root / "folder", root / "link-to-fifo", fs::path("/dev/null")}) {
    const Result<std::string> password = readPasswordFile(refused.string());
    ASSERT_FALSE(password) << refused;
    EXPECT_EQ(password.problem(), "the password file " + refused.string() + " is not a plain file");
  }
  EXPECT_THAT(readPasswordFile((root / "missing").string()).problem(),
              HasSubstr("cannot read the password file " + (root / "missing").string() +
                        ": No such file or directory"));
}

}  // namespace
}  // namespace rocof
