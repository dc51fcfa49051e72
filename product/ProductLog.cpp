/*
 * Defines the product logging category; only warnings and above show unless logging rules enable
 * more.
 */
#include "ProductLog.h"

Q_LOGGING_CATEGORY(lcProduct, "vm.product", QtWarningMsg)
