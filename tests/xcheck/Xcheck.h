// Shared by the cross-check programs: how many random cases a test runs. The bounded set keeps
// ctest fast; --long (or BRANNOC_XCHECK_LONG=1) runs ten times as many.
#pragma once

int xcheck_Repeat();
