#include "FaceBeautyCall.h"

#include <QFile>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <dlfcn.h>

#include "ReeloLibrary.h"

namespace camwise {

// The engine reads these records byte for byte: all fields int32, no pointers.
static_assert(sizeof(FuBeautyParam) == 80, "skin record");
static_assert(offsetof(FuBeautyParam, iWhiten) == 0 && offsetof(FuBeautyParam, iRed) == 4 &&
                  offsetof(FuBeautyParam, iSharpen) == 8 && offsetof(FuBeautyParam, iEyeBright) == 12 &&
                  offsetof(FuBeautyParam, iToothWhiten) == 16 &&
                  offsetof(FuBeautyParam, iRemovePouch) == 20 &&
                  offsetof(FuBeautyParam, iRemoveNasolabial) == 24 && offsetof(FuBeautyParam, iBuff) == 28 &&
                  offsetof(FuBeautyParam, iBuffMode) == 32 && offsetof(FuBeautyParam, iBuffRadius) == 36 &&
                  offsetof(FuBeautyParam, iBuffEnable) == 40,
              "skin record fields");
static_assert(sizeof(FuShapeParam) == 136, "shape record");
static_assert(offsetof(FuShapeParam, iShapeMode) == 0 && offsetof(FuShapeParam, iIntensity) == 4 &&
                  offsetof(FuShapeParam, iCheekThin) == 8 && offsetof(FuShapeParam, iBigEye) == 12 &&
                  offsetof(FuShapeParam, iNose) == 24 && offsetof(FuShapeParam, iMouth) == 28 &&
                  offsetof(FuShapeParam, iCheekV) == 32 && offsetof(FuShapeParam, iCheekNarrow) == 36 &&
                  offsetof(FuShapeParam, iCheekBones) == 44 && offsetof(FuShapeParam, iLowerJaw) == 48 &&
                  offsetof(FuShapeParam, iLongNose) == 64 && offsetof(FuShapeParam, iSmile) == 72 &&
                  offsetof(FuShapeParam, iEyeCircle) == 76,
              "shape record fields");
static_assert(sizeof(FuFilterParam) == 20, "filter record");
static_assert(offsetof(FuFilterParam, iFilterId) == 0 && offsetof(FuFilterParam, iLevel) == 4 &&
                  offsetof(FuFilterParam, iVariant) == 8,
              "filter record fields");

namespace {

// Taken from the layer's own declarations, so that caller and library cannot drift apart. Each answers
// one byte: compared with 0, never read as bool (a byte of 2 would be no valid bool).
using SetFaceBeautyEnableFn = decltype(&Reelo_FU_SetFaceBeautyEnable);
using SetLightMakeupEnableFn = decltype(&Reelo_FU_SetLightMakeupEnable);
using SetFaceBeautyEffectFn = decltype(&Reelo_FU_SetFaceBeautyEffect);
using SetFaceShapeEffectFn = decltype(&Reelo_FU_SetFaceShapeEffect);
using SetFilterEffectFn = decltype(&Reelo_FU_SetFilterEffect);
using SetMakeupEffectsFn = decltype(&Reelo_FU_SetMakeupEffects);
using SetFaceBeautyEffectsDefaultFn = decltype(&Reelo_FU_SetFaceBeautyEffectsDefault);
using SetFaceShapeEffectsDefaultFn = decltype(&Reelo_FU_SetFaceShapeEffectsDefault);

bool ok(unsigned char answer)
{
    return answer != 0;
}

} // namespace

const FaceBeautyCall::FilterEntry FaceBeautyCall::kFilters[kFilterCount] = {
    {0, kKeepVariant}, // origin
    {1, 4},            // bailiang4
    {2, 5},            // fennen5
    {3, 6},            // gexing6
    {4, 1},            // lengsediao1
    {5, 6},            // lengsediao6
    {10, 4},           // mitao4
    {6, 2},            // nuansediao2
    {7, 4},            // xiaoqingxin4
    {9, 5},            // zhiganhui5
    {8, 4},            // ziran4
    {8, 6},            // ziran6
};

// Remover, PeachFlower, NextDoor, Punk, MapleLeaf, Retro, KoiFish, Plum, Sweet, RedTea, Winter,
// MakeUpPersonal, Cream, Clean, GrapeFruit. The engine's ids 7, 10, 14 and 15 are never sent.
const int32_t FaceBeautyCall::kMakeupIds[kMakeupCount] = {0, 1, 16, 3, 4, 2, 5, 6, 17, 8, 9, 18, 11, 12, 13};

FaceBeautyCall::FaceBeautyCall() : FaceBeautyCall(ReeloLibrary::libraryPath()) {}

FaceBeautyCall::FaceBeautyCall(const QString& libraryPath)
{
    std::memset(&m_beauty, 0, sizeof m_beauty);
    std::memset(&m_shape, 0, sizeof m_shape);
    std::memset(&m_filter, 0, sizeof m_filter);
    m_shape.iIntensity = 100;
    load(libraryPath);
}

FaceBeautyCall::~FaceBeautyCall()
{
    // The library stays mapped (RTLD_NODELETE): its frame hooks keep running on the stream threads of
    // previews that nobody stopped before the exit-time destructors.
    if (m_handle) {
        dlclose(m_handle);
    }
}

void FaceBeautyCall::load(const QString& path)
{
    // Only an absolute path: a bare name would let the search path pick some other library. A failure
    // is not reported; every operation then answers false.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        return;
    }
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* FaceBeautyCall::symbol(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

int32_t FaceBeautyCall::toLevel(double value)
{
    // Casting a NaN or an out-of-range double to int is undefined; the pages only ever pass 0 to 100.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

bool FaceBeautyCall::setBeautyEffect(BeautyEffectType type, double value, int port)
{
    auto enable = reinterpret_cast<SetFaceBeautyEnableFn>(symbol("Reelo_FU_SetFaceBeautyEnable"));
    if (!enable) {
        return false;
    }
    // Every effect change switches skin and shape effects on for the port. Read by the default case,
    // which a type outside the enumeration reaches.
    const bool enabled = ok(enable(port, 1)); // NOLINT(clang-analyzer-deadcode.DeadStores)
    auto shape = reinterpret_cast<SetFaceShapeEffectFn>(symbol("Reelo_FU_SetFaceShapeEffect"));
    auto beauty = reinterpret_cast<SetFaceBeautyEffectFn>(symbol("Reelo_FU_SetFaceBeautyEffect"));
    auto filter = reinterpret_cast<SetFilterEffectFn>(symbol("Reelo_FU_SetFilterEffect"));
    if (!shape || !beauty || !filter) {
        return false;
    }
    const int32_t level = toLevel(value);
    int32_t* beautyField = nullptr;
    int32_t* shapeField = nullptr;
    bool detailedShape = false;
    switch (type) {
    case BeautyBuff:
        beautyField = &m_beauty.iBuff;
        // The smoothing settings go with every buff level.
        m_beauty.iBuffMode = 0;
        m_beauty.iBuffRadius = 4;
        m_beauty.iBuffEnable = 1;
        break;
    case BeautyWhiten:
        beautyField = &m_beauty.iWhiten;
        break;
    case BeautyRed:
        beautyField = &m_beauty.iRed;
        break;
    case BeautySharpen:
        beautyField = &m_beauty.iSharpen;
        break;
    case BeautyEyeBrighten:
        beautyField = &m_beauty.iEyeBright;
        break;
    case BeautyToothWhiten:
        beautyField = &m_beauty.iToothWhiten;
        break;
    case BeautyRemovePouch:
        beautyField = &m_beauty.iRemovePouch;
        break;
    case BeautyRemoveNasolabial:
        beautyField = &m_beauty.iRemoveNasolabial;
        break;
    case BeautyBigEye:
        shapeField = &m_shape.iBigEye;
        break;
    case BeautyCheekThin:
        shapeField = &m_shape.iCheekThin;
        break;
    case BeautyCheekV:
        shapeField = &m_shape.iCheekV;
        detailedShape = true;
        break;
    case BeautyCheekNarrow:
        shapeField = &m_shape.iCheekNarrow;
        detailedShape = true;
        break;
    case BeautyEyeCircle:
        shapeField = &m_shape.iEyeCircle;
        detailedShape = true;
        break;
    case BeautyCheekBones:
        shapeField = &m_shape.iCheekBones;
        detailedShape = true;
        break;
    case BeautyLowerJaw:
        shapeField = &m_shape.iLowerJaw;
        detailedShape = true;
        break;
    case BeautyNose:
        shapeField = &m_shape.iNose;
        detailedShape = true;
        break;
    case BeautyMouth:
        shapeField = &m_shape.iMouth;
        detailedShape = true;
        break;
    case BeautyLongNose:
        shapeField = &m_shape.iLongNose;
        detailedShape = true;
        break;
    case BeautySmile:
        shapeField = &m_shape.iSmile;
        detailedShape = true;
        break;
    case BeautyFilterLevel:
        m_filter.iLevel = level;
        return ok(filter(port, &m_filter));
    default:
        return enabled;
    }
    if (beautyField) {
        *beautyField = level;
        return ok(beauty(port, &m_beauty));
    }
    // Codes 8 and 9 leave the mode; the others switch the engine to its detailed shape mode for good.
    if (detailedShape) {
        m_shape.iShapeMode = 4;
    }
    *shapeField = level;
    return ok(shape(port, &m_shape));
}

bool FaceBeautyCall::setFilterEffect(int filterIndex, int port)
{
    auto filter = reinterpret_cast<SetFilterEffectFn>(symbol("Reelo_FU_SetFilterEffect"));
    if (!filter) {
        return false;
    }
    // An unknown index re-sends the record as it is.
    if (filterIndex >= 0 && filterIndex < kFilterCount) {
        const FilterEntry& entry = kFilters[filterIndex];
        m_filter.iFilterId = entry.engineId;
        if (entry.variant != kKeepVariant) {
            m_filter.iVariant = entry.variant;
        }
    }
    return ok(filter(port, &m_filter));
}

bool FaceBeautyCall::selectMakeup(int makeupIndex, int level, int port)
{
    auto enable = reinterpret_cast<SetLightMakeupEnableFn>(symbol("Reelo_FU_SetLightMakeupEnable"));
    if (!enable) {
        return false;
    }
    const bool enabled = ok(enable(port, 1));
    auto makeup = reinterpret_cast<SetMakeupEffectsFn>(symbol("Reelo_FU_SetMakeupEffects"));
    if (!makeup) {
        return false;
    }
    if (makeupIndex < 0 || makeupIndex >= kMakeupCount) {
        return enabled;
    }
    return ok(makeup(port, kMakeupIds[makeupIndex], level));
}

bool FaceBeautyCall::setMakeupEffect(int port, int makeupIndex, int level)
{
    auto makeup = reinterpret_cast<SetMakeupEffectsFn>(symbol("Reelo_FU_SetMakeupEffects"));
    if (!makeup || makeupIndex < 0 || makeupIndex >= kMakeupCount) {
        return false;
    }
    return ok(makeup(port, kMakeupIds[makeupIndex], level));
}

bool FaceBeautyCall::setFaceBeautyEnable(int port, bool enable)
{
    auto call = reinterpret_cast<SetFaceBeautyEnableFn>(symbol("Reelo_FU_SetFaceBeautyEnable"));
    return call && ok(call(port, enable ? 1 : 0));
}

bool FaceBeautyCall::setLightMakeupEnable(int port, bool enable)
{
    auto call = reinterpret_cast<SetLightMakeupEnableFn>(symbol("Reelo_FU_SetLightMakeupEnable"));
    return call && ok(call(port, enable ? 1 : 0));
}

bool FaceBeautyCall::setFaceBeautyEffectsDefault(int port)
{
    auto call =
        reinterpret_cast<SetFaceBeautyEffectsDefaultFn>(symbol("Reelo_FU_SetFaceBeautyEffectsDefault"));
    return call && ok(call(port));
}

bool FaceBeautyCall::setFaceShapeEffectsDefault(int port)
{
    auto call = reinterpret_cast<SetFaceShapeEffectsDefaultFn>(symbol("Reelo_FU_SetFaceShapeEffectsDefault"));
    return call && ok(call(port));
}

} // namespace camwise
