#pragma once
// Characters typed into a window as the keyboard types them, for automation
// (the host's scripts): each goes the way of a real key press, through the
// form's key handlers to the control's own editing.
#include "platform/ui/Controls.h"

// Types one printable ASCII character (an upper-case letter with Shift) on
// Target, normally the form's focused control. False, typing nothing, for
// any other character.
bool TypeCharacter(TWinControl& Target, char Ch);
