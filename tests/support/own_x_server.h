#pragma once
#include <string>
#include <sys/types.h>

// A virtual X display of the test's own (Xvfb), which the test can stop
// while a program is drawing on it.
class OwnXServer {
public:
    OwnXServer();  // starts Xvfb on a display number it finds free
    ~OwnXServer(); // stops it if it is still running
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; } // ":N"
    void stop();

private:
    pid_t pid_ = -1;
    std::string display_;
};
