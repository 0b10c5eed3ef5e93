#pragma once

// Printed by --version; raised with every release of the production.
inline constexpr const char* zarmun_version = "1.0";
