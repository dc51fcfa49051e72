#pragma once

#include <QLoggingCategory>

// Settings that could not be written and pictures or files the toolkit could not read.
// Quiet by default; QT_LOGGING_RULES="vm.toolkit.info=true" shows why something failed.
Q_DECLARE_LOGGING_CATEGORY(lcToolkit)
