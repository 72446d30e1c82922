#include "common/utils/verbose.h"

int verboseFlag = 0;
