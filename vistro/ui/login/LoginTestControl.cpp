/*
 * Scoped test controls: each constructor installs its store or hook through the detail setters;
 * the destructor restores the previous store or clears the hook.
 */
#include "LoginTestControl.h"

#include "LoginUtil.h"

namespace commontoolsfw {
namespace test {

UsersOverride::UsersOverride(basalt::UserManager* users) : m_pPrevious(detail::usersOverride())
{
    detail::setUsersOverride(users);
}

UsersOverride::~UsersOverride()
{
    detail::setUsersOverride(m_pPrevious);
}

LoginTaskHook::LoginTaskHook(std::function<void()> hook)
{
    detail::setLoginTaskHook(std::move(hook));
}

LoginTaskHook::~LoginTaskHook()
{
    detail::setLoginTaskHook(nullptr);
}

} // namespace test
} // namespace commontoolsfw
