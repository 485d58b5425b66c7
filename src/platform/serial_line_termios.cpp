#include "platform/serial_line_termios.h"

#include <sys/ioctl.h>

namespace rocof {
namespace {

speed_t speedCode(int speed) {
  switch (speed) {
    case 75:
      return B75;
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    default:
      return B9600;
  }
}

tcflag_t dataBitsFlag(int bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t parityFlags(char parity) {
  switch (parity) {
    case 'E':
      return PARENB;
    case 'O':
      return PARENB | PARODD;
    case 'M':
      return PARENB | PARODD | CMSPAR;
    case 'S':
      return PARENB | CMSPAR;
    default:
      return 0;
  }
}

}  // namespace

termios programLine(int fd, const LineSettings& settings) {
  termios line{};
  termios programmed{};
  if (::tcgetattr(fd, &line) == 0) {
    ::cfmakeraw(&line);
    // Raw, but with errors marked in the data: framing errors and breaks.
    line.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON | IXOFF | IXANY);
    line.c_iflag |= INPCK | PARMRK;
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    line.c_cflag |= CREAD | CLOCAL | dataBitsFlag(settings.dataBits) |
                    parityFlags(settings.parity) | (settings.stopBits == 2 ? CSTOPB : 0);
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, speedCode(settings.speed));
    ::cfsetospeed(&line, speedCode(settings.speed));
    ::tcsetattr(fd, TCSANOW, &line);
    if (::tcgetattr(fd, &programmed) != 0) programmed = line;
  }
  setModemOutputs(fd, true, settings.rts);
  return programmed;
}

bool setReadyCount(int fd, termios& programmed, int count) {
  programmed.c_cc[VMIN] = static_cast<cc_t>(count);
  return ::tcsetattr(fd, TCSANOW, &programmed) == 0;
}

void setModemOutputs(int fd, bool on, bool rts) {
  int lines = TIOCM_DTR | (rts || !on ? TIOCM_RTS : 0);
  (void)::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines);
}

ModemLines modemLinesOf(int fd) {
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) != 0) return ModemLines{true, true, true};
  return ModemLines{(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_CD) != 0};
}

}  // namespace rocof
