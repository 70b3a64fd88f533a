#pragma once
// Test seam of the sign-in pages: while a UsersOverride lives, the pages work on the given account
// store instead of Basalt's process-wide one, so each test starts from a store of its own. While a
// LoginTaskHook lives, every login task calls it on its worker thread before it asks the store, so a
// test can hold a login in progress.
#include "keelson/TestControl.h"

#include <functional>

namespace basalt {
class UserManager;
}

namespace commontoolsfw {
namespace test {

class UsersOverride
{
public:
    explicit UsersOverride(basalt::UserManager* users);
    ~UsersOverride();
    UsersOverride(const UsersOverride&) = delete;
    UsersOverride& operator=(const UsersOverride&) = delete;

private:
    basalt::UserManager* m_pPrevious;
};

class LoginTaskHook
{
public:
    explicit LoginTaskHook(std::function<void()> hook);
    ~LoginTaskHook();
    LoginTaskHook(const LoginTaskHook&) = delete;
    LoginTaskHook& operator=(const LoginTaskHook&) = delete;
};

} // namespace test
} // namespace commontoolsfw
