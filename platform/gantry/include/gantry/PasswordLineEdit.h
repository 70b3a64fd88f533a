#pragma once
#include "gantry/LeftIconLineEdit.h"
