#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Death tests match only what the dying child writes on standard error; the
// engine writes its lines on standard output, so the child sends one to the
// other (anything already buffered goes out first).
void send_standard_output_to_error();

// What `action` prints on standard output, passed on afterwards so that the
// display wrapper still sees any validation message in it.
template <typename Action>
std::string printed_while(Action action)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    std::fputs(text.c_str(), stdout);
    return text;
}
