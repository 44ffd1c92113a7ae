// Engine error codes. Every engine operation returns a signed code, 0 for success, and also
// stores it as the calling thread's last error. qv_ErrorText gives the text of a code from one
// fixed table; a code without a text reads "Invalid error code".
#pragma once

enum qvError : int {
    QV_OK = 0,
    QV_ERR_NO_MEMORY = 14, // out of memory, a token too long, console full
    QV_ERR_SHORT_READ = 15,
    QV_ERR_NOT_FOUND = 20,
    QV_ERR_PARAMETER_RANGE = 21,
    QV_ERR_INVALID_PARAM = 30,
    QV_ERR_ALREADY = 38,    // only allowed once (a key already mounted)
    QV_ERR_WRONG_SIZE = 41, // a write that did not write everything
    QV_ERR_HEAP_FAILED = 83,
    QV_ERR_TEMP_ABOVE_TOP = 92, // temporary-stack block freed above the stack's top
    QV_ERR_TEMP_UNKNOWN = 93,   // block neither on a temporary stack nor tracked
    QV_ERR_POOL_FIRST_BUNCH = 96,
    QV_ERR_POOL_NO_SLOT = 97,
    QV_ERR_POOL_GROW = 100,
    QV_ERR_REPLAY_NOT_RECORDING = 234,
    QV_ERR_REPLAY_SLOT_FULL = 238,
    QV_ERR_REPLAY_NO_SLOT = 239,
};

// The calling thread's last error.
extern thread_local int qv_LastError;
int qv_GetLastError();
void qv_SetLastError(int code);
// Stores code as the last error and gives it back, for "return qv_Fail(code);".
int qv_Fail(int code);

const char* qv_ErrorText(int code);
