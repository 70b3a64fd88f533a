#pragma once
#include "basalt/BasaltExport.h"

namespace basalt {

// Common base of every observer interface.
class BASALT_API IBaseObserver
{
public:
    virtual ~IBaseObserver() = default;
};

} // namespace basalt
