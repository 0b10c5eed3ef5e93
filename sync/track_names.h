#pragma once

// The production's track names (namespace track_names): `production_tracks`
// in registration order and `letter_tracks` in title order, configured from
// the content list. The cache finds a track by its name's text, so a copy of
// a name would do as well as these constants.
#include "production/production_content.h"
