#include "app/ui/type_ahead.h"

#include <deque>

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
int runs_ending = 0;
// The key being handed on, while it is.
const finalcut::FKeyEvent* handing_on = nullptr;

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

// The toolkit keeps its count of open modal dialogs for widgets.
struct ModalCount : FWidget {
  static unsigned open() { return getModalDialogCounter(); }
};

// Sends `ev` to `receiver` as the key being handed on.
bool handOn(FWidget* receiver, finalcut::FKeyEvent* ev) {
  const finalcut::FKeyEvent* outer = handing_on;
  handing_on = ev;
  FApplication::sendEvent(receiver, ev);
  handing_on = outer;
  return ev->isAccepted();
}

}  // namespace

FWidget* keyReceiver() {
  FWidget* focus = FWidget::getFocusWidget();
  if ((focus == nullptr || !focus->isShown()) && FWidget::getOpenMenu() == nullptr &&
      ModalCount::open() == 0) {
    FWidget* active = FWidget::getActiveWindow();
    FWidget* main = FWidget::getMainWidget();
    focus = active != nullptr && active->isShown() ? active : main;
    if (focus != nullptr) focus->setFocus();
  }
  if (FWidget* moving = FWidget::getMoveSizeWidget()) return moving;
  return focus;
}

void routeKeysToFocus() {
  finalcut::FKeyboard::getInstance().setReleaseCommand(finalcut::FKeyboardCommand{[] {
    // The toolkit's own release: the key's up event to its receiver.
    if (FWidget* receiver = FApplication::getKeyboardWidget()) {
      finalcut::FKeyEvent up{Event::KeyUp, finalcut::FKeyboard::getInstance().getKey()};
      FApplication::sendEvent(receiver, &up);
    }
    if (runEnding()) return;
    if (FWidget* next = keyReceiver()) FApplication::setKeyboardWidget(next);
  }});
}

void runEnded() { ++runs_ending; }

void runReturned() {
  if (runs_ending > 0) --runs_ending;
}

bool runEnding() { return runs_ending > 0; }

void keepTypeAhead(FKey key) { kept().push_back(key); }

bool typeAheadKept() { return !kept().empty(); }

bool typeAheadDue() { return !kept().empty() && !runEnding(); }

bool keepsKey(const finalcut::FKeyEvent* ev, bool ending) {
  return ev != handing_on && (ending || !kept().empty());
}

void sendTypeAhead() {
  if (kept().empty()) return;
  const FKey key = kept().front();
  kept().pop_front();
  FWidget* focus = FWidget::getFocusWidget();
  if (focus == nullptr) focus = FWidget::getMainWidget();
  if (focus == nullptr) return;
  finalcut::FKeyEvent down{Event::KeyDown, key};
  const bool downTaken = handOn(focus, &down);
  finalcut::FKeyEvent press{Event::KeyPress, key};
  const bool pressTaken = handOn(focus, &press);
  // As the toolkit does: the accelerators only for a key nobody took,
  // and not while a menu is open.
  if (!downTaken && !pressTaken && FWidget::getOpenMenu() == nullptr &&
      !sendAccelerator(FWidget::getActiveWindow(), focus, key))
    sendAccelerator(focus->getRootWidget(), focus, key);
  finalcut::FKeyEvent up{Event::KeyUp, key};
  handOn(focus, &up);
}

}  // namespace tv
