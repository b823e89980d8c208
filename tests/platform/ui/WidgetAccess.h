#pragma once
// For the tests of windows built on the component layer: a control's Qt
// widget, to send it real input or grab its pixels. The bridge is internal
// to the layer; this header lends it to the tests above it.
#include "platform/ui/internal/QtBridge.h"
