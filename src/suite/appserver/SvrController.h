#pragma once
// The server-library interface lives in the runtime library, so that the
// forms (which run a library in the client's process) and the application
// server share it.
#include "runtime/SvrController.h"
