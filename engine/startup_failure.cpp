#include "engine/startup_failure.h"

#include <cstdio>
#include <cstdlib>

void fail_startup(const std::string& message)
{
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    std::exit(1);
}
