#pragma once

namespace basalt {

// Common base of every observer interface.
class IBaseObserver
{
public:
    virtual ~IBaseObserver() = default;
};

} // namespace basalt
