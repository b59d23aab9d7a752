#pragma once

// Every in-memory variable kind.
#include "bricks/variables/AnyVariable.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "bricks/variables/CombinedVariable.h"
#include "bricks/variables/StraightVariable.h"
#include "bricks/variables/ValueTransformingVariableWrapper.h"
#include "bricks/variables/VariableTypes.h"
