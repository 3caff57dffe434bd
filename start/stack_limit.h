#pragma once

// Where the stack may not grow to what a start takes (ulimit -s), says so in the program's one
// line and returns true. Checked before stdio or Qt are used: with a stack of 16 KiB or less
// either may already crash, and the line is written with write(2) alone.
bool SaidStackTooSmall();
