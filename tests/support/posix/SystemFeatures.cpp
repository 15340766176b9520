/*
 * Answers true for every feature except ExclusiveOpens, without probing the system.
 */
#include "support/SystemFeatures.h"

bool systemHas(SystemFeature feature) {
    return feature != SystemFeature::ExclusiveOpens;
}
