#include "SnapshotTestControl.h"

#include "SnapshotFile.h"

namespace camwise {
namespace test {

void RefuseSnapshotLinks(bool refuse)
{
    snapshotLinksRefused() = refuse;
}

} // namespace test
} // namespace camwise
