// The parts of the windowed application that plug into it: each sets its
// hooks and commands here (see AppServices).
#include "app/app_services.h"

void installAppExtensions(AppServices&) {}
