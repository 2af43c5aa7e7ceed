#pragma once
// The interface's actions (the action type and its drain are the core's: main/actions.hpp,
// main/drain.hpp).

#include "main/actions.hpp"
#include "ui/forward.hpp"
