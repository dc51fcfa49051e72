#pragma once

#include <QLoggingCategory>

// Why a request to the content service failed: the host, the transport's own error text or the
// status.
// Quiet by default; QT_LOGGING_RULES="vm.service.info=true" shows why something failed.
Q_DECLARE_LOGGING_CATEGORY(lcService)
