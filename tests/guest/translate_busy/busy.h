/*
 * Declares the Thumb routines that the ARM round in busy.c calls.
 */
#pragma once
#include <stdint.h>

uint32_t thumb_mix(uint32_t x);
void thumb_sort(uint32_t* values, int count);
uint32_t thumb_checksum(const uint32_t* values, int count);
