// Shared conventions of the project's guest test programs.
#pragma once
#include <stdint.h>

// Results live at the top of EWRAM, away from program data; the host reads them after the run.
#define KV_RESULTS ((volatile uint32_t*)0x0203FF00)
#define KV_RESULT_COUNT 63
// crt0 stores main's return value here before it parks on a branch to itself.
#define KV_EXIT_CODE (*(volatile uint32_t*)0x0203FFFC)

#define REG16(addr) (*(volatile uint16_t*)(addr))
#define REG32(addr) (*(volatile uint32_t*)(addr))
