// PLACEHOLDER
#include "count/report.h"
