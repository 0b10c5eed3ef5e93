#pragma once

// The production's track names (namespace track_names): `production_tracks`
// in registration order and `letter_tracks` in title order, configured from
// the content list. The track cache is keyed by the address of a name, so
// every caller passes these very constants (inline: one address in the
// whole program).
#include "production/production_content.h"
