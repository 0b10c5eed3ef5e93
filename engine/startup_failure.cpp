/*
 * Both failures print their line and leave through std::exit, so destructors of objects on the
 * stack do not run.
 */
#include "engine/startup_failure.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void end_start_up(const std::string& message, int status)
{
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    std::exit(status);
}

} // namespace

void fail_startup(const std::string& message)
{
    end_start_up(message, 1);
}

void fail_without_gpu(const std::string& message)
{
    end_start_up(message, status_no_usable_gpu);
}
