#include "app/ui/type_ahead.h"

#include <deque>

#include "app/ui/tv_window.h"

namespace tv {

using finalcut::Event;
using finalcut::FApplication;
using finalcut::FKey;
using finalcut::FWidget;

namespace {

// Toolkit-level input state, like the keyboard's own buffer: one terminal,
// one queue.
std::deque<FKey>& kept() {
  static std::deque<FKey> keys;
  return keys;
}

bool dialogEnding() {
  if (const auto* windows = FWidget::getWindowList())
    for (auto* w : *windows)
      if (const auto* dialog = dynamic_cast<const TvWindow*>(w); dialog != nullptr && dialog->ending())
        return true;
  return false;
}

bool sendAccelerator(FWidget* owner, FWidget* focus, FKey key) {
  if (owner == nullptr) return false;
  for (const auto& a : owner->getAcceleratorList())
    if (a.key == key && a.object != nullptr) {
      finalcut::FAccelEvent ev{Event::Accelerator, focus};
      FApplication::sendEvent(a.object, &ev);
      return ev.isAccepted();
    }
  return false;
}

}  // namespace

void keepTypeAhead(FKey key) { kept().push_back(key); }

bool typeAheadKept() { return !kept().empty(); }

bool typeAheadDue() { return !kept().empty() && !dialogEnding(); }

void sendTypeAhead() {
  if (kept().empty()) return;
  const FKey key = kept().front();
  kept().pop_front();
  FWidget* focus = FWidget::getFocusWidget();
  if (focus == nullptr) focus = FWidget::getMainWidget();
  if (focus == nullptr) return;
  finalcut::FKeyEvent down{Event::KeyDown, key};
  FApplication::sendEvent(focus, &down);
  finalcut::FKeyEvent press{Event::KeyPress, key};
  FApplication::sendEvent(focus, &press);
  // As the toolkit does: the accelerators only for a key nobody took,
  // and not while a menu is open.
  if (!down.isAccepted() && !press.isAccepted() && FWidget::getOpenMenu() == nullptr &&
      !sendAccelerator(FWidget::getActiveWindow(), focus, key))
    sendAccelerator(focus->getRootWidget(), focus, key);
  finalcut::FKeyEvent up{Event::KeyUp, key};
  FApplication::sendEvent(focus, &up);
}

}  // namespace tv
