#pragma once
// The beauty pages' one road to the face-beautification engine inside the player library. The library
// is loaded at run time by its absolute path in the program folder and never linked; every operation
// finds its engine functions by name at the moment it calls them, so a library without one of them
// still serves the operations that do not need it. Each operation answers the engine's verdict; a
// missing library or function answers false and calls nothing further.
//
// The three effect records are kept for the whole process and for every port: each change writes one
// or a few fields and hands the whole record over, so a value set for one port goes again, with the
// next change, to whichever port that change names. Product code reaches the binding only through
// CSingleton<FaceBeautyCall>::Instance, which makes that the one set of records; tests build their own
// instances over a fake library.
//
// Threads: GUI thread only. Nothing here is locked; the singleton's creation mutex is the only lock.
#include <QString>

#include <cstdint>

#include "keelson/Singleton.h"
#include "reelctl/Reelctl.h"

namespace camwise {

// The effect codes the pages hand to setBeautyEffect.
enum BeautyEffectType : int
{
    BeautyBuff = 0,
    BeautyWhiten = 1,
    BeautyRed = 2,
    BeautySharpen = 3,
    BeautyEyeBrighten = 4,
    BeautyToothWhiten = 5,
    BeautyRemovePouch = 6,
    BeautyRemoveNasolabial = 7,
    BeautyBigEye = 8,
    BeautyCheekThin = 9,
    BeautyCheekV = 10,
    BeautyCheekNarrow = 11,
    BeautyEyeCircle = 12,
    BeautyCheekBones = 13,
    BeautyLowerJaw = 14,
    BeautyNose = 15,
    BeautyMouth = 16,
    BeautyLongNose = 17,
    BeautySmile = 18,
    BeautyFilterLevel = 19
};

class FaceBeautyCall
{
public:
    // The filter page's button number to the engine's filter; kKeepVariant leaves the variant as it was.
    struct FilterEntry
    {
        int32_t engineId;
        int32_t variant;
    };
    static constexpr int32_t kKeepVariant = -1;
    static constexpr int kFilterCount = 12;
    static const FilterEntry kFilters[kFilterCount];
    // The make-up page's style number to the engine's make-up id.
    static constexpr int kMakeupCount = 15;
    static const int32_t kMakeupIds[kMakeupCount];

    // Loads "Reelctl/libReelctl.so" of the program folder.
    FaceBeautyCall();
    // Loads the library at that absolute path (tests load a fake this way).
    explicit FaceBeautyCall(const QString& libraryPath);
    ~FaceBeautyCall();
    FaceBeautyCall(const FaceBeautyCall&) = delete;
    FaceBeautyCall& operator=(const FaceBeautyCall&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }

    bool setBeautyEffect(BeautyEffectType type, double value, int port);
    bool setFilterEffect(int filterIndex, int port);
    bool selectMakeup(int makeupIndex, int level, int port);
    bool setMakeupEffect(int port, int makeupIndex, int level);
    bool setFaceBeautyEnable(int port, bool enable);
    bool setLightMakeupEnable(int port, bool enable);
    bool setFaceBeautyEffectsDefault(int port);
    bool setFaceShapeEffectsDefault(int port);

    // A slider level as the engine takes it: truncated toward zero, saturated at the int32 bounds, NaN 0.
    static int32_t toLevel(double value);

private:
    void load(const QString& path);
    void* symbol(const char* name) const;

    void* m_handle = nullptr;
    FuBeautyParam m_beauty;
    FuShapeParam m_shape;
    FuFilterParam m_filter;
};

} // namespace camwise
