// The property model in one include: the base, the value and structure classes and the
// collection handed to the host.
#pragma once

#include "model/Properties.h"
#include "model/Property.h"
#include "model/PropertyOwner.h"
#include "model/Structure.h"
#include "model/ValueProperties.h"
