#pragma once

#include <QLoggingCategory>

// Why a package could not be saved, opened or read: the step and the file.
// Quiet by default; QT_LOGGING_RULES="vm.product.info=true" shows why something failed.
Q_DECLARE_LOGGING_CATEGORY(lcProduct)
