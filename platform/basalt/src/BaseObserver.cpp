#include "basalt/IBaseObserver.h"
