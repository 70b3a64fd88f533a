/*
 * Maps each private type to its support flag, register id and value field, and each bit position
 * of the capability field to a type. The tables are static; isSupported and value read one
 * DevPrivateCap through them.
 */
#include "devices/DevPrivateCap.h"

namespace camwise {

namespace {

// Register ids of types 1..24 (index = type). Type 23 is only ever read.
constexpr int kIds[25] = {-1,   0x84, 0x89, 0x80, 0x85, 0x81, 0x83, 0x8D, 0x8B, 0x8C, 0x8E, 0x8F, 0x91,
                          0x93, 0x92, 0x94, 0x96, 0x95, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D};

// Type of each bit position of the 32-bit capability field, 0 where the position carries nothing.
constexpr int kBitTypes[32] = {3, 5,  0, 6,  1,  4,  0,  0,  0,  2,  0,  8,  9,  7,  10, 11,
                               0, 12, 0, 13, 15, 17, 16, 18, 19, 20, 21, 22, 23, 24, 0,  0};

} // namespace

// Flags follow types 1 to 13, then 16, 17 and 15, then 18 onward shifted down by two, which fills
// exactly the 23 flags. For example, type 20 gives 18 and type 15 gives 15.
int DevPrivateCap::flagIndex(int type)
{
    if (type >= 1 && type <= 13) {
        return type - 1;
    }
    switch (type) {
    case 16:
        return 13;
    case 17:
        return 14;
    case 15:
        return 15;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
        return type - 2;
    default:
        return -1; // 14 and anything outside 1..24
    }
}

int DevPrivateCap::readId(int type)
{
    // The range check keeps the index inside the 25-entry table, so entry 0 is never reached.
    if (type < 1 || type > 24) {
        return -1;
    }
    return kIds[type];
}

int DevPrivateCap::writeId(int type)
{
    // Every other type, including ones outside 1..24, goes through readId and so gets the same id
    // and range handling.
    if (type == 23) {
        return -1;
    }
    return readId(type);
}

int DevPrivateCap::typeOfBit(int position)
{
    if (position < 0 || position >= 32) {
        return 0;
    }
    return kBitTypes[position];
}

bool DevPrivateCap::isSupported(int type) const
{
    const int index = flagIndex(type);
    return index >= 0 && bSupport[index];
}

int32_t* DevPrivateCap::valueSlot(int type)
{
    switch (type) {
    case 1:
        return &iType1;
    case 2:
        return &iType2;
    case 3:
        return &iType3;
    case 4:
        return &iType4;
    case 5:
        return &iType5;
    case 6:
        return &iType6;
    case 7:
        return &iType7;
    case 8:
        return &iType8;
    case 9:
        return &iType9;
    case 12:
        return &iType12;
    case 13:
        return &iType13;
    case 16:
        return &iType16;
    case 17:
        return &iType17;
    case 18:
        return &iType18;
    case 19:
        return &iType19;
    case 21:
        return &iType21;
    case 22:
        return &iType22;
    case 23:
        return &iType23;
    case 24:
        return &iType24;
    default:
        return nullptr;
    }
}

// Reuses the non-const switch so the type-to-field mapping exists once; that version only returns
// an address and writes nothing.
const int32_t* DevPrivateCap::valueSlot(int type) const
{
    return const_cast<DevPrivateCap*>(this)->valueSlot(type);
}

int32_t DevPrivateCap::value(int type) const
{
    const int32_t* slot = valueSlot(type);
    return slot ? *slot : 0;
}

} // namespace camwise
