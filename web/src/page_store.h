// What the page's saved settings (web/src/store.js) tell the game and the automation.
#pragma once

#include <string>

/// The answer to an automation command line, as the page gives it: a store_set whose flush
/// reached the page's memory while the flushes are not saved (the browser refused the last
/// save, or this tab stopped saving) answers "ok": false, as a store file that cannot be
/// written does on the desktop.
std::string pageStoreAnswer(const char* line, std::string answer);
