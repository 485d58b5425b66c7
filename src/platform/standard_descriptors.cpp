#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace rocof {

void keepStandardDescriptorsOpen(bool withOutput) {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fd == STDOUT_FILENO && !withOutput) continue;
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free number: this one, unless a lower one is
    // closed (a standard output left closed), and then it is moved here.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool standardOutputClosed() {
  return ::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF;
}

}  // namespace rocof
