// The fake engine library (see FakeReelctl.h). Single-threaded by design: the binding calls it from
// the test's thread only.
#include "FakeReelctl.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "reelctl/Reelctl.h"

// Gives each function default visibility, so it appears in the shared library's exports and dlsym
// can find it.
#define FAKE_EXPORT __attribute__((visibility("default")))

namespace {

// The journal of calls in the order they were made; only FakeReelctl_Clear empties it.
std::vector<FakeReelctlCall> g_calls;
// Scripted answers by function name; a function without an entry answers 1.
std::map<std::string, unsigned char> g_answers;

// Journals one call and returns its answer. The value-initialised call keeps the name
// zero-terminated, cut to 47 characters. Callers pass at most two ints, which fits ints[2], and a
// record must fit in 136 bytes.
unsigned char note(const char* function, int port, std::initializer_list<int> ints, const void* record,
                   size_t recordSize)
{
    FakeReelctlCall call{};
    std::strncpy(call.function, function, sizeof call.function - 1);
    call.port = port;
    for (int v : ints) {
        call.ints[call.intCount++] = v;
    }
    if (record) {
        call.recordSize = int32_t(recordSize);
        std::memcpy(call.record, record, recordSize);
    }
    g_calls.push_back(call);
    // The answer is looked up after the call is journaled, so a call scripted to fail still shows
    // in the journal.
    const auto it = g_answers.find(function);
    return it == g_answers.end() ? 1 : it->second;
}

} // namespace

extern "C" {

// Clears the scripted answers as well, so a test scripts them again after each clear.
FAKE_EXPORT void FakeReelctl_Clear()
{
    g_calls.clear();
    g_answers.clear();
}

FAKE_EXPORT int FakeReelctl_Count()
{
    return int(g_calls.size());
}

// Returns 0 and leaves out untouched when index is out of range or out is null; with three calls,
// index 3 returns 0.
FAKE_EXPORT int FakeReelctl_Call(int index, FakeReelctlCall* out)
{
    if (index < 0 || index >= int(g_calls.size()) || !out) {
        return 0;
    }
    *out = g_calls[size_t(index)];
    return 1;
}

FAKE_EXPORT void FakeReelctl_Answer(const char* function, unsigned char answer)
{
    g_answers[function] = answer;
}

FAKE_EXPORT unsigned char Reelo_FU_SetFaceBeautyEnable(int port, int enable)
{
    return note(__func__, port, {enable}, nullptr, 0);
}

FAKE_EXPORT unsigned char Reelo_FU_SetLightMakeupEnable(int port, int enable)
{
    return note(__func__, port, {enable}, nullptr, 0);
}

FAKE_EXPORT unsigned char Reelo_FU_SetFaceBeautyEffect(int port, const FuBeautyParam* param)
{
    return note(__func__, port, {}, param, sizeof *param);
}

FAKE_EXPORT unsigned char Reelo_FU_SetFaceShapeEffect(int port, const FuShapeParam* param)
{
    return note(__func__, port, {}, param, sizeof *param);
}

FAKE_EXPORT unsigned char Reelo_FU_SetFilterEffect(int port, const FuFilterParam* param)
{
    return note(__func__, port, {}, param, sizeof *param);
}

FAKE_EXPORT unsigned char Reelo_FU_SetMakeupEffects(int port, int makeupId, int level)
{
    return note(__func__, port, {makeupId, level}, nullptr, 0);
}

FAKE_EXPORT unsigned char Reelo_FU_SetFaceBeautyEffectsDefault(int port)
{
    return note(__func__, port, {}, nullptr, 0);
}

FAKE_EXPORT unsigned char Reelo_FU_SetFaceShapeEffectsDefault(int port)
{
    return note(__func__, port, {}, nullptr, 0);
}

} // extern "C"
