#pragma once

// One figure for the table scripts/bench prints once every benchmark has run. The line is
// "@ratio<TAB>measure<TAB>ratio<TAB>goal"; a goal reads "<= 1.5" or ">= 0.5", empty for a
// figure that has none. scripts/bench takes these lines out of the running output.
#include <cstdio>

inline void reportRatio(const char* measure, double ratio, const char* goal = "")
{
    std::printf("@ratio\t%s\t%.3f\t%s\n", measure, ratio, goal);
}
