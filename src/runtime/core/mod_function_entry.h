#pragma once
// Mod function hooks: a mod may take over a guest function at its entry. Asked before every
// instruction that the interpreter runs for the dispatcher, and at the entry of translated
// functions; gba_mod_function_entry is declared with the generated-code interface.
#include "runtime/runtime_arm.h"
