#pragma once

#include "TestSupport.h"

#include <QString>

namespace TestSupport {

// A DialogDriver handler that picks `code` in the language dialog and accepts it; any other dialog
// is rejected.
DialogDriver::Handler chooseLanguage(const QString& code);

// Clears the settings a main window reads, with the startup update check and the global memory off.
void resetWindowSettings();

} // namespace TestSupport
