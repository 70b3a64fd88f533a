#pragma once
// The snapshot writer's test control, in the test copy of the library only.
namespace camwise {
namespace test {

// While set, a snapshot's second name is refused as a file system without hard links refuses it (a
// FAT memory card: EPERM), so that the rename standing in for it is tried.
void RefuseSnapshotLinks(bool refuse);

} // namespace test
} // namespace camwise
