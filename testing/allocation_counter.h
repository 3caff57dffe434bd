#pragma once

// How many allocations operator new has made in this process so far. Linking
// allocation_counter.cpp into a program replaces the global operator new to count them.
long AllocationCount();
