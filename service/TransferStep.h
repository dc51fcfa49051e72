#pragma once

#include <QMetaType>

// What a transfer worker (CDnThread, CUpThread) reports through its Progress signal, with one
// number beside it (the worker's header says which).
enum class TransferStep {
    Began = 0, // the body begins; the worker's total is known
    Advanced = 1, // bytes went through; the worker's count has grown
    Ended = 2, // the transfer ended: 1 beside it on success
};
Q_DECLARE_METATYPE(TransferStep)
