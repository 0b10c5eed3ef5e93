// Whatever escapes a tool's body ends it with one line and status 1.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "tools/tool-support/tool_main.h"

namespace {

struct Escape {
    const char* kind;
    int (*body)(int, char**);
    const char* line;
};

// Gives 7 only for the argument count of 1 passed to run_tool, so that status shows both that argc
// arrived and that the result came back unchanged.
int finishes(int argc, char**)
{
    return argc == 1 ? 7 : 0;
}
int throws_runtime_error(int, char**)
{
    // The expected output ends at this message's first newline, which keeps the report to one
    // line.
    throw std::runtime_error("the disk is full\nsecond line of detail");
}
int runs_out_of_memory(int, char**)
{
    throw std::bad_alloc();
}
int throws_a_number(int, char**)
{
    // An int does not derive from std::exception, so there is no what() text to report.
    throw 42;
}

} // namespace

TEST(ToolMain, WhatEscapesTheBodyEndsTheToolWithOneLine)
{
    const Escape escapes[] = {
        {"an exception", throws_runtime_error, "tool: stopped by an unexpected error: the disk is full\n"},
        {"memory running out", runs_out_of_memory, "tool: ran out of memory\n"},
        {"something that is no exception", throws_a_number, "tool: stopped by an unexpected error\n"},
    };
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    for (const Escape& escape : escapes) {
        SCOPED_TRACE(escape.kind);
        // GetCapturedStderr ends a capture, so each pass has to start a new one before the call.
        testing::internal::CaptureStderr();
        const int status = run_tool("tool", escape.body, 1, argv);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), escape.line);
        EXPECT_EQ(status, 1);
    }
}

TEST(ToolMain, ABodyThatReturnsKeepsItsStatusAndSaysNothing)
{
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_tool("tool", finishes, 1, argv), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
