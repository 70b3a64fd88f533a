#pragma once
// A stand-in for the player library's eight beautification functions, built as a shared library that
// the beauty binding loads by path. It copies every record it is handed during the call (the engine
// reads the records only then), keeps a journal and answers a scripted byte per function. Variants of
// it each leave out one function (1 to 8 in the order of FAKE_REELCTL_FUNCTIONS): the build hides it from
// the variant's exports.
//
// Tests reach its journal through the control functions below, found with dlsym on the same library.
#include <cstdint>

#define FAKE_REELCTL_FUNCTIONS                                                                               \
    "Reelo_FU_SetFaceBeautyEnable", "Reelo_FU_SetLightMakeupEnable", "Reelo_FU_SetFaceBeautyEffect",         \
        "Reelo_FU_SetFaceShapeEffect", "Reelo_FU_SetFilterEffect", "Reelo_FU_SetMakeupEffects",              \
        "Reelo_FU_SetFaceBeautyEffectsDefault", "Reelo_FU_SetFaceShapeEffectsDefault"

extern "C" {

// One call as the fake saw it.
struct FakeReelctlCall
{
    char function[48];
    int32_t port;
    int32_t intCount; // ints after the port: enable, or make-up id and level
    int32_t ints[2];
    int32_t recordSize; // bytes of the record argument, 0 for none
    unsigned char record[136];
};

typedef void (*FakeReelctlClearFn)();
typedef int (*FakeReelctlCountFn)();
typedef int (*FakeReelctlCallFn)(int index, FakeReelctlCall* out);
// Every later call of the function answers this byte (1 until set).
typedef void (*FakeReelctlAnswerFn)(const char* function, unsigned char answer);

} // extern "C"
