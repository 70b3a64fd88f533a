#pragma once
// What the Keelson library exports. It builds with hidden visibility, so only declarations marked
// KEELSON_API leave it. The mark is the same for the library and its users: a class template's or an
// inline function's statics (the singletons) then resolve to one object in the whole process, and the
// typeinfo, vtables and Qt meta-objects of exported classes are shared by the host and the plug-in.
#define KEELSON_API __attribute__((visibility("default")))
