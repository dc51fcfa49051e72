/*
 * Defines the toolkit's logging category, showing only warnings and above unless configured
 * otherwise.
 */
#include "ToolkitLog.h"

Q_LOGGING_CATEGORY(lcToolkit, "vm.toolkit", QtWarningMsg)
