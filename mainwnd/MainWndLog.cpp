/*
 * Registers the lcMainWnd logging category under the name "vm.mainwnd", showing warnings and above
 * by default.
 */
#include "MainWndLog.h"

Q_LOGGING_CATEGORY(lcMainWnd, "vm.mainwnd", QtWarningMsg)
