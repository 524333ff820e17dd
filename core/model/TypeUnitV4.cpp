#include "core/model/TypeUnitV4.h"
