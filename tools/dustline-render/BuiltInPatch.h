#pragma once
// The settings the host applies before the command line's own: the
// processor's parameters start at values that leave it monophonic and nearly
// silent (engine volume at its minimum, no sustain, the filter closed), so a
// basic patch makes the first engine audible on 16 voices.

#include "RenderOptions.h"

#include <vector>

namespace Orvanta::RenderHost
{

const std::vector<ParameterSetting>& BuiltInPatch();

} // namespace Orvanta::RenderHost
