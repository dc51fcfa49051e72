#pragma once

#include <QLoggingCategory>

// Printers that could not be prepared, photographs that could not be printed and jobs that
// failed. Quiet by default; QT_LOGGING_RULES="vm.printing.info=true" shows why.
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
