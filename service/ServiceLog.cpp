/*
 * Defines vm.service, which shows warnings and above unless logging rules enable more.
 */
#include "ServiceLog.h"

Q_LOGGING_CATEGORY(lcService, "vm.service", QtWarningMsg)
