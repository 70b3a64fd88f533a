#pragma once
// What the Pvx library exports. It builds with hidden visibility, so only declarations marked
// PVX_API leave it. The mark is the same for the library and its users: a class template's or an
// inline function's statics (the singletons) then resolve to one object in the whole process, and the
// typeinfo, vtables and Qt meta-objects of exported classes are shared by the host and the plug-in.
#define PVX_API __attribute__((visibility("default")))
