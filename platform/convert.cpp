// PLACEHOLDER
#include "platform/convert.h"
