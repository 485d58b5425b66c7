#include "demo/demo_relay.h"

#include <unistd.h>

#include "sim/pseudo_terminal.h"
#include "sim/run_simulator.h"

namespace rocof {

DemoRelay::~DemoRelay() {
  stop_ = true;
  if (relay_.joinable()) relay_.join();
  if (serverFd_ >= 0) ::close(serverFd_);
}

bool DemoRelay::start(std::string& problem) {
  sim::PseudoTerminal terminal;
  if (!sim::openPseudoTerminal(terminal, problem)) return false;
  serverFd_ = terminal.serverFd;
  devicePath_ = terminal.devicePath;
  relay_ = std::thread([this] { sim::runSimulator(sim::SimOptions{}, serverFd_, stop_); });
  return true;
}

}  // namespace rocof
