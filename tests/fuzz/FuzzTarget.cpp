#include "FuzzTarget.h"

// A target that needs no set-up leaves FuzzInitialize out.
__attribute__((weak)) int FuzzInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzOneInput(data, size);
}
