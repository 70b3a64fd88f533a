/*
 * Holds one process-wide fault injector and one call journal, each created on first use, and turns
 * beautification call arguments into one-line text of space-separated "name=value" pairs, such as
 * "id=2 level=50 variant=1", with "null" for an absent record.
 */
#include "ReelctlJournal.h"

#include <sstream>

namespace reelctl {
namespace detail {

keelson::test::FaultInjector& Faults()
{
    // Built on the first call; C++11 runs this initialization once even under concurrent callers,
    // and every later call returns the same object.
    static keelson::test::FaultInjector faults;
    return faults;
}

keelson::test::CallJournal& CallLog()
{
    static keelson::test::CallJournal journal;
    return journal;
}

std::string describe(int enable)
{
    return "enable=" + std::to_string(enable);
}

std::string describe(const FuBeautyParam* p)
{
    // A null record gives "null" instead of being dereferenced.
    if (!p) {
        return "null";
    }
    std::ostringstream s;
    s << "whiten=" << p->iWhiten << " red=" << p->iRed << " sharpen=" << p->iSharpen
      << " eyeBright=" << p->iEyeBright << " toothWhiten=" << p->iToothWhiten
      << " removePouch=" << p->iRemovePouch << " removeNasolabial=" << p->iRemoveNasolabial
      << " buff=" << p->iBuff << " buffMode=" << p->iBuffMode << " buffRadius=" << p->iBuffRadius
      << " buffEnable=" << p->iBuffEnable;
    return s.str();
}

std::string describe(const FuShapeParam* p)
{
    if (!p) {
        return "null";
    }
    std::ostringstream s;
    s << "mode=" << p->iShapeMode << " intensity=" << p->iIntensity << " cheekThin=" << p->iCheekThin
      << " bigEye=" << p->iBigEye << " nose=" << p->iNose << " mouth=" << p->iMouth
      << " cheekV=" << p->iCheekV << " cheekNarrow=" << p->iCheekNarrow << " cheekBones=" << p->iCheekBones
      << " lowerJaw=" << p->iLowerJaw << " longNose=" << p->iLongNose << " smile=" << p->iSmile
      << " eyeCircle=" << p->iEyeCircle;
    return s.str();
}

std::string describe(const FuFilterParam* p)
{
    if (!p) {
        return "null";
    }
    std::ostringstream s;
    s << "id=" << p->iFilterId << " level=" << p->iLevel << " variant=" << p->iVariant;
    return s.str();
}

// Example: id 3 and level 50 give "id=3 level=50".
std::string describeMakeup(int id, int level)
{
    return "id=" + std::to_string(id) + " level=" + std::to_string(level);
}

} // namespace detail
} // namespace reelctl
