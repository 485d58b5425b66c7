#include "support/pty_port.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>

namespace rocof::testing {

PtyPort::PtyPort() {
  int slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
  path = name;
  ::close(slave);
}

PtyPort::~PtyPort() {
  ::close(master);
}

void PtyPort::write(const std::string& bytes) const {
  ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

termios PtyPort::settings() const {
  termios line{};
  ::tcgetattr(master, &line);
  return line;
}

bool PtyPort::raw() const {
  termios line{};
  return ::tcgetattr(master, &line) == 0 && (line.c_lflag & (ICANON | ECHO)) == 0;
}

}  // namespace rocof::testing
