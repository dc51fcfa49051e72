#pragma once

#include <QLoggingCategory>

// Why an edit of the open product failed (a working copy not written, an earlier picture not
// rebuilt, a photograph not loaded).
Q_DECLARE_LOGGING_CATEGORY(lcMainWnd)
