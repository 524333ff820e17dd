// Every entry point of the bus library but WriteWaitSingleRegister; it counts
// the calls that reach it.
#include "bus/modbus.h"

extern "C" {

// Default visibility and C linkage let dlsym find the counter under its plain name, even in a
// build that hides symbols.
__attribute__((visibility("default"))) int32_t StubCalls = 0;

// Each stub returns or ends through this function, so a call cannot go uncounted.
static int32_t Called(int32_t result) {
    ++StubCalls;
    return result;
}

int32_t OpenModBusRTUMaster(int32_t* master, const char*) {
    *master = 0;
    return Called(1);
}
int32_t CloseModBusRTUMaster(int32_t*) {
    return Called(1);
}
void setCOMSpeed(int32_t, int32_t) {
    Called(0);
}
void SetMBTimeouts(int32_t, int32_t) {
    Called(0);
}
void SetMBnoRetry(int32_t, int32_t) {
    Called(0);
}
void setCharSpace(int32_t, int32_t) {
    Called(0);
}
void WriteSingleRegister(int32_t, int32_t, int32_t, int32_t) {
    Called(0);
}
int32_t AskForWaitHoldRegisters(int32_t, int32_t, int32_t, int32_t, uint16_t*) {
    // The answer is "done" with the buffer untouched. A binding that wrongly passed a request on
    // would return this instead of the expected timeout, and the counter would show it as well.
    return Called(mbASK_done);
}
int32_t WriteWaitMultiRegisters(int32_t, int32_t, int32_t, int32_t, const uint16_t*) {
    return Called(mbASK_done);
}
int32_t AskForHoldRegisters(int32_t, int32_t, int32_t, int32_t) {
    return Called(mbASK_done);
}
int32_t AskForInputRegisters(int32_t, int32_t, int32_t, int32_t) {
    return Called(mbASK_done);
}
int32_t GetHoldRegisters(int32_t, uint16_t*, int32_t) {
    return Called(0);
}
int32_t GetAskStatus(int32_t) {
    return Called(0);
}
int32_t GetExceptionCode(int32_t) {
    return Called(0);
}
int32_t GetEventID(int32_t) {
    return Called(0);
}
int32_t GetEvent(int32_t) {
    return Called(0);
}
uint32_t CRC_Count(const uint8_t*, int32_t) {
    return static_cast<uint32_t>(Called(0));
}

}  // extern "C"
