/*
 * Defines the sharing log category; only warnings and worse show by default.
 */
#include "SharingLog.h"

Q_LOGGING_CATEGORY(lcSharing, "vm.sharing", QtWarningMsg)
