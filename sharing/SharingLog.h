#pragma once

#include <QLoggingCategory>

// Why a share code was not made: which value from the service or the settings could not go
// into a web page.
// Quiet by default; QT_LOGGING_RULES="vm.sharing.info=true" shows it.
Q_DECLARE_LOGGING_CATEGORY(lcSharing)
