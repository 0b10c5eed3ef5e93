/*
 * Calls a tool's body and passes its status through, turning an escaped exception into one line on
 * standard error and status 1.
 */
#include "tools/tool-support/tool_main.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace {

int report(const char* tool, const std::string& what)
{
    // A library's message may run over several lines; the first says it.
    std::fprintf(stderr, "%s: %s\n", tool, what.substr(0, what.find('\n')).c_str());
    return 1;
}

} // namespace

int run_tool(const char* tool, int (*body)(int argc, char** argv), int argc, char** argv)
{
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler must come before the next
        // one to keep its own message.
        return report(tool, "ran out of memory");
    } catch (const std::exception& error) {
        return report(tool, std::string("stopped by an unexpected error: ") + error.what());
    } catch (...) {
        return report(tool, "stopped by an unexpected error");
    }
}
