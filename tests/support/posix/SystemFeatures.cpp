#include "support/SystemFeatures.h"

bool systemHas(SystemFeature) {
    return true;
}
