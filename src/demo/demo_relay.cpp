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

Problem DemoRelay::start() {
  sim::PseudoTerminal terminal;
  std::string problem;
  if (!sim::openPseudoTerminal(terminal, problem)) return Problem(problem);
  serverFd_ = terminal.serverFd;
  devicePath_ = terminal.devicePath;
  relay_ = std::thread([this] { sim::runSimulator(sim::SimOptions{}, serverFd_, stop_); });
  return {};
}

}  // namespace rocof
