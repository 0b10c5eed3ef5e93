#pragma once

#include <optional>
#include <string>
#include <string_view>

// Who may use the console: the token, and the Host and Origin a command
// must come with so that no other site's page can send one through a
// browser. Pure: the facts of a request in, a verdict out.

struct ConsoleAccessRules {
    std::string address; // the served IPv4 address
    int port = 0;
    std::string token; // empty: no token in force
};

// What a request says about itself; a header or query parameter it does not
// carry is empty (an Origin header, when present, is never empty).
struct ConsoleRequestFacts {
    bool command = false; // a request that changes something: every POST to /api/*
    std::string authorization;
    std::optional<std::string> tokenParameter;
    std::string host;
    std::optional<std::string> origin;
    std::string contentType;
};

enum class AccessVerdict {
    allowed,
    token,        // a token is in force and the request does not carry it
    host,         // a command not addressed to the served address
    origin,       // a command from another site's page
    content_type, // a command that is not JSON
};

// The address that listens on every address of the machine.
inline constexpr std::string_view every_address = "0.0.0.0";

// 127.0.0.0/8 (the address is already known to be dotted IPv4).
bool is_loopback_address(const std::string& address);

// Compares in constant time for a given length, so the time taken tells
// nothing about how much of a guess was right.
bool same_token(std::string_view expected, std::string_view given);

// Applies to /api/* requests (the page's files are public).
AccessVerdict check_console_access(const ConsoleAccessRules& rules, const ConsoleRequestFacts& facts);

// The reason given with the 403 answer.
const char* access_refusal_reason(AccessVerdict verdict);
