#pragma once
// Private parameters of a camera: which of the private types 1 to 24 it supports (taken from the
// capability field of its serial number) and the last value read or written for each type.
#include <cstdint>
#include <string>

namespace camwise {

// The private types: the type argument of the private reads and writes. Their register ids, support
// flags and value slots are the tables of DevPrivateCap. Types 5 and 9 are read with the others but no
// page shows them.
enum class PrivateType : int
{
    None = 0,         // the closing read of a session
    WhiteBalance = 1, // the picture page's switch; also the calibration state
    PictureMode = 2,
    Wdr = 3,
    Mirror = 4,
    Type5 = 5,
    NoiseSuppress = 6,
    ColorGamut = 7,
    FaceExposure = 8,
    Type9 = 9,
    PictureReset = 10,
    CameraControlReset = 11,
    AntiFlicker = 12,
    FocusSensitivity = 13,
    UpdateMode = 14, // no support flag: always sent
    AudioReset = 15,
    PickupPattern = 16,
    NoiseReduction = 17,
    BestView = 18,
    SpeakerFollow = 19,
    AiReset = 20,
    BestViewLevel = 21, // a 0 written is not kept
    SpeakerFollowLevel = 22,
    DeviceKind = 23, // read only
    FaceExposureZoom = 24
};

constexpr int toInt(PrivateType type)
{
    return static_cast<int>(type);
}

struct DevPrivateCap
{
    // Number of support flags: one per private type, type 14 has none.
    static constexpr int kFlagCount = 23;

    bool bHasPrivateCap = false; // at least one private type is supported
    bool bParsed = false;        // the serial carried a capability field
    // Support flags in the order of types 1..13, 16, 17, 15, 18, 19, 20, 21, 22, 23, 24.
    bool bSupport[kFlagCount] = {};

    int32_t iType2 = 0;
    int32_t iType3 = 0;
    int32_t iType4 = 0;
    int32_t iType5 = 0;
    int32_t iType6 = 0;
    int32_t iType7 = 0;
    int32_t iType8 = 0;
    int32_t iType9 = 0;
    int32_t iType1 = 0;              // white balance; also the calibration state (3 running, 4 done)
    int32_t iWhiteBalanceSwitch = 0; // the picture page's calibration switch
    int32_t iType12 = 0;
    int32_t iType13 = 0;
    int32_t iType16 = 0;
    int32_t iType17 = 0;
    int32_t iType18 = 0;
    int32_t iType19 = 0;
    int32_t iType21 = 0;
    int32_t iType22 = 0;
    int32_t iType23 = 0; // device kind
    int32_t iType24 = 0;

    // Index of the type's support flag in bSupport, -1 for type 14 and types outside 1..24.
    static int flagIndex(int type);
    // Register id that selects the type in the private protocol, -1 when the type has none.
    // readId knows every type the read protocol reads (23 included); writeId leaves out 23.
    static int readId(int type);
    static int writeId(int type);
    // Private type of a bit position (0..31) of the capability field, 0 for a position that carries none.
    static int typeOfBit(int position);

    // Whether the type has a support flag and it is set. Type 14 (no flag) gives false.
    [[nodiscard]] bool isSupported(int type) const;
    [[nodiscard]] bool isSupported(PrivateType type) const { return isSupported(toInt(type)); }
    // The type's value slot, null for the types that keep no value (10, 11, 14, 15, 20) and for 0.
    int32_t* valueSlot(int type);
    const int32_t* valueSlot(int type) const;
    // The stored value of the type, 0 for a type without a slot.
    int32_t value(int type) const;
    int32_t value(PrivateType type) const { return value(toInt(type)); }
};

} // namespace camwise
