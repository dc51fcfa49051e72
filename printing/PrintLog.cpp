/*
 * Defines the printing log category; by default only warnings and above appear.
 */
#include "PrintLog.h"

Q_LOGGING_CATEGORY(lcPrinting, "vm.printing", QtWarningMsg)
