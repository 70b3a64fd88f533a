#pragma once
// Everything of the Gantry shared-GUI library.
#include "gantry/CToolTip.h"
#include "gantry/FrameLessWidget.h"
#include "gantry/LeftIconLineEdit.h"
#include "gantry/ShadowWidget.h"
#include "gantry/TipDialog.h"
