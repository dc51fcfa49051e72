/*
 * Defines the Cancel button text and the label shown while work stops.
 */
#include "WorkerProgress.h"

const char *const CWorkerProgress::CancelText = "취소";
const char *const CWorkerProgress::StoppingText = "작업을 멈추고 있습니다.";
