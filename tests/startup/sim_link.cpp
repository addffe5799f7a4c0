/*
 * Drives the simulated sensor from the PC layer's idle hook, which takes a plain function, so the
 * current object is reached through one file-wide pointer.
 */
#include "tests/startup/sim_link.h"

#include "platform/pc/pc.h"

namespace {
// One link at a time: a second would take over this pointer, and destroying either clears it and
// the hook.
SimLink* active = nullptr;
constexpr int64_t kTickMs = 55;  // one PC timer tick
}  // namespace

SimLink::SimLink(fd::sim::Config config, int com)
    : line_(pc_com_attach_memory(com)), sensor_(std::move(config)) {
  sensor_.transcript().keep_in_memory(true);
  active = this;
  pc_set_idle_hook(on_idle);
}

SimLink::~SimLink() {
  pc_set_idle_hook(nullptr);
  active = nullptr;
}

void SimLink::on_idle() {
  if (active) active->step();
}

void SimLink::step() {
  uint8_t buffer[1024];
  sensor_.set_awake(line_->settings().dtr);
  for (size_t n; (n = line_->read(buffer, sizeof buffer)) > 0;) {
    sensor_.receive(std::span<const uint8_t>(buffer, n));
  }
  sensor_.advance(kTickMs);
  const fd::sim::Bytes out = sensor_.take_output();
  if (!out.empty()) line_->write(out.data(), out.size());
  // Fires last, so the program's timer handler runs with this tick's answer already written to the
  // line.
  pc_timer_fire();
}

std::vector<fd::sim::Packet> SimLink::received() {
  std::vector<fd::sim::Packet> packets;
  for (const auto& e : sensor_.transcript().entries()) {
    if (!e.sent) packets.push_back(e.packet);
  }
  return packets;
}

std::vector<uint8_t> SimLink::received_ids() {
  std::vector<uint8_t> ids;
  for (const auto& p : received()) ids.push_back(p.id);
  return ids;
}
