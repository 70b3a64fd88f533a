#pragma once
// Test seam of the player library: a journal of the calls into it with their records decoded, and
// scripted refusals. Tests and benchmarks only (keelson/TestControl.h).
//
// A journal entry carries the function, the port (loginId), the answer (result), the port's last
// error after the call (error) and the arguments in detail:
//   enable switches          "enable=1"
//   Reelo_FU_SetFaceBeautyEffect  "whiten=.. red=.. sharpen=.. eyeBright=.. toothWhiten=.. removePouch=..
//                            removeNasolabial=.. buff=.. buffMode=.. buffRadius=.. buffEnable=.."
//   Reelo_FU_SetFaceShapeEffect   "mode=.. intensity=.. cheekThin=.. bigEye=.. nose=.. mouth=.. cheekV=..
//                            cheekNarrow=.. cheekBones=.. lowerJaw=.. longNose=.. smile=.. eyeCircle=.."
//   Reelo_FU_SetFilterEffect      "id=.. level=.. variant=.."
//   Reelo_FU_SetMakeupEffects     "id=.. level=.."
//   a null record            "null"; functions without arguments beyond the port: ""
#include <string>
#include <vector>

#include "keelson/TestControl.h"
#include "reelctl/Reelctl.h"

namespace reelctl {
namespace test {

using keelson::test::Fault;
using JournalEntry = keelson::test::CallRecord;

// A refused call answers 0 with the rule's code as the port's last error and changes nothing. Rules
// name the exported function ("Reelo_FU_SetFaceBeautyEffect"); they add up, the first match is used.
REELCTL_API void FailCall(const Fault& fault);
REELCTL_API void ClearFaults();

REELCTL_API std::vector<JournalEntry> Journal();
// Entries of one function only.
REELCTL_API std::vector<JournalEntry> Journal(const std::string& function);
REELCTL_API void ClearJournal();

// Forgets refusals and journal.
REELCTL_API void Reset();

} // namespace test
} // namespace reelctl
