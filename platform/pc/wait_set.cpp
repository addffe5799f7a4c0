// The claiming thread's repeated wait on epoll: the caller's descriptors
// level-triggered (whoever reads them may leave some), the lines' input
// edge-triggered (read here, and looked at again only after a read that
// took all it could), so nothing without news is polled.
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc/line.h"
#include "platform/pc/pc_hw.h"

using namespace pcx;

namespace {

constexpr uint64_t kWatchTag = 8;  // event data of the thread's watched descriptor
constexpr uint64_t kTimerTag = 9;  // of the due ticks' timerfd
constexpr uint64_t kLineTag = 16;  // event data: kLineTag + port index for a line
constexpr uint32_t kLineEvents = EPOLLIN | EPOLLET;

bool track(int epoll, int op, int fd, uint32_t events, uint64_t tag) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = tag;
  return epoll_ctl(epoll, op, fd, &ev) == 0;
}

}  // namespace

PcWaitSet::PcWaitSet(const int* fds, int count) {
  if (count > PC_WAIT_FDS_MAX) count = PC_WAIT_FDS_MAX;
  count_ = count < 0 ? 0 : count;
  for (int i = 0; i < count_; ++i) fds_[i] = fds[i];
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  for (int i = 0; i < count_ && epoll_ >= 0; ++i) {
    if (!track(epoll_, EPOLL_CTL_ADD, fds_[i], EPOLLIN, uint64_t(i))) {
      ::close(epoll_);  // a file epoll cannot watch (a regular file): poll instead
      epoll_ = -1;
    }
  }
  watched_ = pc_wait_watched();
  if (epoll_ >= 0 && watched_.fd >= 0) track(epoll_, EPOLL_CTL_ADD, watched_.fd, EPOLLIN, kWatchTag);
}

PcWaitSet::~PcWaitSet() {
  if (epoll_ >= 0) ::close(epoll_);
}

// Brings the lines' registrations up to date: a line that came, went, was
// opened again or has no room for input now; a line whose last read may
// have left bytes is asked again (a modification looks at it at once).
void PcWaitSet::follow_lines() {
  LineInput inputs[kComPorts];
  const bool claimed = lines_claimed_here();
  if (claimed) line_inputs(inputs);
  if (const int t = claimed ? timer_fd() : -1; t != timer_fd_) {
    if (timer_fd_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, timer_fd_, nullptr);
    timer_fd_ = t;
    if (t >= 0) track(epoll_, EPOLL_CTL_ADD, t, EPOLLIN, kTimerTag);
  }
  static_assert(kLines == kComPorts);
  for (int i = 0; i < kLines; ++i) {
    Registered& r = lines_[i];
    const LineInput& in = inputs[i];
    if (in.line == r.line && in.fd == r.fd && in.generation == r.generation) {
      if (r.more && r.fd >= 0) track(epoll_, EPOLL_CTL_MOD, r.fd, kLineEvents, kLineTag + i);
      r.more = false;
      continue;
    }
    // A closed descriptor left the set by itself; failures here are that.
    if (r.fd >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, r.fd, nullptr);
    r = Registered{in.line, in.fd, in.generation, false};
    if (r.fd < 0) continue;
    if (!track(epoll_, EPOLL_CTL_ADD, r.fd, kLineEvents, kLineTag + i) && errno == EEXIST)
      track(epoll_, EPOLL_CTL_MOD, r.fd, kLineEvents, kLineTag + i);
  }
}

unsigned PcWaitSet::wait(int timeout_ms) {
  lines_read_ = false;
  if (epoll_ < 0) return pc_wait(fds_, count_, timeout_ms);
  follow_lines();
  constexpr int kMost = PC_WAIT_FDS_MAX + 2 + kComPorts;
  epoll_event events[kMost];
  const int n = epoll_wait(epoll_, events, kMost, timeout_ms);
  unsigned ready = 0;
  for (int k = 0; k < n; ++k) {
    const uint64_t tag = events[k].data.u64;
    // The bits have poll's values.
    const auto revents = static_cast<short>(events[k].events & (EPOLLIN | EPOLLERR | EPOLLHUP));
    if (tag == kTimerTag) {
      timer_fd_ready();
      continue;
    }
    if (tag == kWatchTag) {
      if (watched_.ready) watched_.ready(watched_.context);
      continue;
    }
    if (tag < kLineTag) {
      if (events[k].events & EPOLLIN) ready |= 1u << tag;
      continue;
    }
    Registered& r = lines_[tag - kLineTag];
    if (r.line == nullptr) continue;
    r.more = r.line->read_input(revents);
    lines_read_ = true;
  }
  return ready;
}
