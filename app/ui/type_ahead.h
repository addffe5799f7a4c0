// Keys typed ahead of a closing dialog.
//
// The toolkit reads the keys that came together and hands them out one by
// one, but once a modal dialog's run has ended it drops every event until
// the run returns. A key typed right after the one that ended a dialog
// (Enter on "OK", then Alt-X) was therefore lost when both came in one
// read. An ended dialog keeps such keys here instead, and the event loop
// hands them on, in order, once the dialog is gone.
//
// Kept keys were typed before any key read later, so they go first: a
// dialog that opens next gets them between its showing and its loop, and
// the event loop hands them on before it reads the terminal again.
//
// Keys read together also have to follow the focus: the toolkit picks the
// receiver once per read, so a key after one that opened a menu or moved
// the focus (Alt-L then its item's letter, Tab then Tab) went to the widget
// that had the focus before.
#pragma once

#include <sys/wait.h>  // before the toolkit's headers, which clash with its macros
#include <final/final.h>

namespace tv {

// Each key read goes to the widget that has the focus when it comes (the
// one being moved or resized first), as if it had been read alone; while a
// run is ending, to the ending dialog, which keeps it. Installed once, on
// the keyboard's key release, which follows every key read.
void routeKeysToFocus();
// The widget a key goes to now, the focus repaired first: after a menu
// closed it may be on nothing or on the hidden menu, and then goes to the
// active window, else to the main widget (not while a menu or a modal
// dialog is open, which own it).
finalcut::FWidget* keyReceiver();

// A modal run that was ended (endModal) and has not returned yet: each
// ending is counted once, and ends with runReturned().
void runEnded();
void runReturned();
// Whether such a run is on its way out: its loop must not sleep.
bool runEnding();

// Keeps `key` for the widget that has the focus once no run is ending.
void keepTypeAhead(finalcut::FKey key);
// Whether a key is kept.
bool typeAheadKept();
// Whether a kept key waits and no run is still on its way out.
bool typeAheadDue();
// Whether `ev`, a key that reached a window, is to be kept: the window's
// run is `ending` or keys wait, and `ev` is not the one being handed on
// (which comes back to the window from a child that did not take it).
bool keepsKey(const finalcut::FKeyEvent* ev, bool ending);
// Sends the oldest kept key to the widget with the focus as a key read from
// the terminal would go: down and press; if nobody took it, to the
// accelerators (the active window's, then the root's: the menu bar's
// letters); then up.
// Does nothing when no key is kept. The key may open a dialog: the next
// one then goes to it, from that dialog's own loop.
void sendTypeAhead();

}  // namespace tv
