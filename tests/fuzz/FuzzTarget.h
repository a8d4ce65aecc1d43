#pragma once
// One fuzz target: the libFuzzer entry points, forwarded to the target's
// FuzzInitialize and FuzzOneInput. Built with libFuzzer when fuzzing is
// asked for, and otherwise linked with ReplayMain.cpp into an ordinary
// test that runs every file of the target's corpus once.

#include <cstddef>
#include <cstdint>

// Set up what every input needs (an application object, folders); 0 on
// success. Optional: without it nothing is set up.
int FuzzInitialize(int* argc, char*** argv);
// Run one input; must return 0.
int FuzzOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
