// The in-memory records of a profile's sections, by feature: key assignments (the key library's),
// lighting, the mouse's, and the system settings.
#pragma once

#include "keys/key_assignment.h"
#include "profile/lighting_records.h"
#include "profile/mouse_records.h"
#include "profile/system_records.h"
