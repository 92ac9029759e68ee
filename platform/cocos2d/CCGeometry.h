#pragma once
#include "CCPoint.h"
#include "CCRect.h"
#include "CCSize.h"
