#pragma once

// The Modbus RTU master library "modbus.so": the program loads it at run time
// and binds these entry points by name. Every argument is one 32-bit value
// (or a pointer); of a device address only the low 8 bits count, of a
// register, count or value only the low 16 bits.
//
// A master handle is an index into the library's own table of masters. Every
// request blocks until it is finished; a request on a handle that is not open
// fails at once with mbASK_timeout and sends nothing. Input left over from an
// earlier request is dropped before each request; bytes that are not the
// answer (noise, another address's frame) are passed over.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TERVANE_MODBUS_BUILD)
#define MODBUS_EXPORT __attribute__((visibility("default")))
#else
#define MODBUS_EXPORT
#endif

// Ask status: the result of a blocking request.
enum {
    mbASK_notExist = 0,
    mbASK_pending = 1,
    mbASK_processing = 2,
    mbASK_retry = 3,
    mbASK_done = 4,
    mbASK_timeout = 5,
    mbASK_error = 6,
    mbANS_crcError = 7,
    mbANS_ok = 8,
    mbANS_exception = 9
};

// Port names: "\\.\COM<n>" (or "COM<n>") stands for /dev/ttyS<n-1>; an
// absolute path names the device itself (a character device, a terminal).
// The line is 8 data bits, no parity, 1 stop bit, 9600 baud until
// setCOMSpeed. Fills *master and returns 1 when the port is open, else fills
// -1 and returns 0.
MODBUS_EXPORT int32_t OpenModBusRTUMaster(int32_t* master, const char* portName);
// Returns 1 when the master was open and is now closed; *master becomes -1.
MODBUS_EXPORT int32_t CloseModBusRTUMaster(int32_t* master);
// 110, 300, 600 and 1200 to 230400 baud (ModbusLineSpeed); other rates are ignored.
MODBUS_EXPORT void setCOMSpeed(int32_t master, int32_t baud);
// Whether setCOMSpeed runs the line at this rate (not an entry point).
static inline int ModbusLineSpeed(int32_t baud) {
    switch (baud) {
        case 110:
        case 300:
        case 600:
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
        case 38400:
        case 57600:
        case 115200:
        case 230400:
            return 1;
        default:
            return 0;
    }
}
// Time allowed for an answer to begin arriving, per attempt (default 1000 ms,
// 1 to 60000); the answer's own transmission time is added.
MODBUS_EXPORT void SetMBTimeouts(int32_t master, int32_t timeoutMs);
// Repetitions after a failed attempt (default 2, at most 20): 1 + n attempts.
// An exception answer is final; a time-out, a CRC error or a wrong answer is
// repeated.
MODBUS_EXPORT void SetMBnoRetry(int32_t master, int32_t retries);
// Silence kept on the line before each request, in character times (default 4,
// at most 64).
MODBUS_EXPORT void setCharSpace(int32_t master, int32_t chars);

// Function 06 without a result: a device's echo is awaited (so that it never
// meets the next request on the line); address 0 broadcasts and awaits nothing.
MODBUS_EXPORT void WriteSingleRegister(int32_t master, int32_t address, int32_t reg, int32_t value);
// Function 03: 1 to 125 registers into words[0..count-1]. Status 4 fills all
// words; status 9 puts the exception code into words[0]; other statuses leave
// the words alone.
MODBUS_EXPORT int32_t AskForWaitHoldRegisters(int32_t master, int32_t address, int32_t first,
                                              int32_t count, uint16_t* words);
// Function 06 and its echo. Address 0 broadcasts and waits for no answer.
MODBUS_EXPORT int32_t WriteWaitSingleRegister(int32_t master, int32_t address, int32_t reg,
                                              int32_t value);
// Function 16: 1 to 123 registers from words. Address 0 broadcasts.
MODBUS_EXPORT int32_t WriteWaitMultiRegisters(int32_t master, int32_t address, int32_t first,
                                              int32_t count, const uint16_t* words);

// The library works synchronously: these start a request, finish it and keep
// its outcome for GetAskStatus, GetExceptionCode and GetHoldRegisters. They
// return the ask status.
MODBUS_EXPORT int32_t AskForHoldRegisters(int32_t master, int32_t address, int32_t first,
                                          int32_t count);
MODBUS_EXPORT int32_t AskForInputRegisters(int32_t master, int32_t address, int32_t first,
                                           int32_t count);
// Copies at most maxCount words of the last read; returns the number copied.
MODBUS_EXPORT int32_t GetHoldRegisters(int32_t master, uint16_t* words, int32_t maxCount);
// Status and exception code of the master's last request (0 when none).
MODBUS_EXPORT int32_t GetAskStatus(int32_t master);
MODBUS_EXPORT int32_t GetExceptionCode(int32_t master);
// No requests are queued, so there are no events: both return 0.
MODBUS_EXPORT int32_t GetEventID(int32_t master);
MODBUS_EXPORT int32_t GetEvent(int32_t master);

// CRC-16 of Modbus (polynomial 0xA001 reflected, start 0xFFFF); the low byte
// goes first on the line.
MODBUS_EXPORT uint32_t CRC_Count(const uint8_t* data, int32_t length);

#ifdef __cplusplus
}
#endif
